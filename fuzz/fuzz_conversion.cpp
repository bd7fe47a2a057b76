// Fuzzes the name builders and the conversion in memory. Input: one byte whose value modulo 14
// gives the length of the argument, the argument, then the bytes of a nanoreseau file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/conversion.hpp"
#include "fixtures.hpp"

namespace {

using namespace brelkom;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

void checkNames(const std::string& argument) {
  const k5::CassetteName name = makeCassetteName(argument);
  require(
      std::none_of(name.begin(), name.end(), [](std::uint8_t b) { return b >= 'a' && b <= 'z'; }),
      "cassette name holds no lower-case letter");
  const std::string outputName = makeOutputFileName(name);
  require(outputName.size() <= 11, "output name of at most 11 characters");
  require(outputName.ends_with(".K5"), "output name ends with .K5");
}

void checkConversion(const k5::CassetteName& name, const std::string& file) {
  std::istringstream input(file);
  std::ostringstream output;
  const auto headerRead = nanoreseau::readNanoreseauHeader(input);
  const bool isSigned = file.starts_with("*NRUSTL*");
  const auto* header = std::get_if<nanoreseau::NanoreseauHeader>(&headerRead);
  require((header != nullptr) == isSigned, "header accepted exactly when signed");
  if (header == nullptr) {
    require(output.str().empty(), "nothing written for a file without the signature");
    return;
  }
  const auto typeName = nanoreseau::fileTypeName(header->fileType);
  require(typeName.has_value() == (header->fileType < 6), "a name for the six known types only");
  require(!typeName || (!typeName->empty() && typeName->size() <= 31),
          "type names of 1 to 31 bytes");

  nanoreseau::DataReader data(input, header->endOffset);
  writeImage(output, name, *header, data);

  const std::string image = output.str();
  const auto parsed = testing::parseK5Image(testing::toBytes(image));
  require(parsed.error.empty(), "image parses with every checksum right");
  require(std::equal(name.begin(), name.end(), parsed.headerPayload.begin()),
          "header block carries the name");
  require(parsed.headerPayload[11] == header->fileType, "header block carries the file type");
  require(parsed.headerPayload[12] == header->fileMode, "header block carries the file mode");
  require(parsed.headerPayload[13] == (header->fileMode == 0 ? 0x00 : 0xFF),
          "header block flags every mode but 0 as ASCII");
  const auto& lengths = parsed.dataBlockLengths;
  require(!lengths.empty() && lengths.back() < k5::kMaxPayload, "data end with a short block");
  require(std::all_of(lengths.begin(), lengths.end() - 1, [](std::size_t n) { return n == 253; }),
          "every data block but the last holds 253 bytes");

  const std::size_t end = std::min<std::size_t>(header->endOffset, file.size());
  const std::string expected = end > 128 ? file.substr(128, end - 128) : "";
  require(testing::toString(parsed.data) == expected, "data are the file's bytes 128 to the end");
  require(header->fieldsComplete == (file.size() >= 22), "short header noticed");
  require(data.endedEarly() == (header->endOffset > 128 && file.size() < header->endOffset),
          "early end noticed");
  require(!data.failed(), "no read failure in memory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t argumentLength = std::min<std::size_t>(bytes[0] % 14, size - 1);
  const std::string argument = input.substr(1, argumentLength);
  checkNames(argument);
  checkConversion(makeCassetteName(argument), input.substr(1 + argumentLength));
  return 0;
}
