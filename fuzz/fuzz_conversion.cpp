// Fuzzes the name builders and the conversion in memory. Input: one byte whose value modulo 14
// gives the length of the argument, one byte that gives the length of the chunks the data are
// read in, the argument, then the bytes of a nanoreseau file. Each property below is stated from
// the formats' rules, not from the code it checks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/names.hpp"
#include "fixtures.hpp"
#include "in_memory_conversion.hpp"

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

// The byte at `offset`, 0 past the end.
std::size_t byteOf(const std::string& bytes, std::size_t offset) {
  return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0U;
}

void checkConversion(const k5::CassetteName& name, const std::string& file,
                     std::size_t chunkLength) {
  std::istringstream input(file);
  const auto headerRead = nanoreseau::readNanoreseauHeader(input);
  const auto* header = std::get_if<nanoreseau::NanoreseauHeader>(&headerRead);
  require((header != nullptr) == file.starts_with("*NRUSTL*"), "header accepted when signed");
  if (header == nullptr) {
    return;
  }
  const std::size_t fileType = byteOf(file, 17);
  const std::size_t fileMode = byteOf(file, 18);
  const std::size_t endOffset = byteOf(file, 19) | byteOf(file, 20) << 8U | byteOf(file, 21) << 16U;

  std::ostringstream output;
  nanoreseau::DataReader data(input, header->endOffset);
  testing::convertInMemory(output, name, *header, data, chunkLength);
  const std::string image = output.str();

  const std::size_t end = std::min(endOffset, file.size());
  const std::string expected = end > 128 ? file.substr(128, end - 128) : "";
  const std::size_t n = expected.size();
  require(image.size() == 237 + n + 69 * (n / 253), "image of 237 + n + 69 x (n / 253) bytes");
  // the header block's payload starts after 64 leader bytes, the sync, its type and its length
  require(image.compare(68, 11, std::string(name.begin(), name.end())) == 0,
          "header block carries the name");
  require(byteOf(image, 79) == fileType, "header block carries the file type");
  require(byteOf(image, 80) == fileMode, "header block carries the file mode");
  require(byteOf(image, 81) == (fileMode == 0 ? 0x00U : 0xFFU), "ASCII flag for modes but 0");

  const auto parsed = testing::parseK5Image(testing::toBytes(image));
  require(parsed.error.empty(), "image parses with every checksum right");
  require(testing::toString(parsed.data) == expected, "data are the file's bytes 128 to the end");
  require(header->fieldsComplete == (file.size() >= 22), "short header noticed");
  require(data.endedEarly() == (endOffset > 128 && file.size() < endOffset), "early end noticed");
  require(!data.failed(), "no read failure in memory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t argumentLength = std::min<std::size_t>(bytes[0] % 14, size - 2);
  const std::size_t chunkLength = std::size_t{bytes[1]} * 3 + 1;  // 1 to 766: across block edges
  const std::string argument = input.substr(2, argumentLength);
  checkNames(argument);
  checkConversion(makeCassetteName(argument), input.substr(2 + argumentLength), chunkLength);
  return 0;
}
