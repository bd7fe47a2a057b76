// Fuzzes the name builders, the whole run of the command over files in memory and the reading back
// of its image. Input: one byte whose value modulo 14 gives the length of the argument, one byte
// whose lowest bit puts the file on a cassette (--cassette) instead of converting it alone, the
// argument, then the bytes of a nanoreseau file. Each
// property below is stated from the formats' rules, not from the code it checks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "driver/commands.hpp"
#include "driver/names.hpp"
#include "files/file_system.hpp"
#include "fixtures.hpp"
#include "k5/k5_reader.hpp"
#include "property.hpp"

namespace {

using namespace brelkom;

using brelkom::fuzzing::require;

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

// The header's end offset: bytes 19 to 21, little-endian, 0 where the file lacks them.
std::size_t endOffsetOf(const std::string& file) {
  return byteOf(file, 19) | byteOf(file, 20) << 8U | byteOf(file, 21) << 16U;
}

std::vector<k5::CassetteEvent> listingOf(const std::string& image) {
  std::istringstream input(image);
  k5::CassetteReader reader(input);
  std::vector<k5::CassetteEvent> events;
  while (auto event = reader.next()) {
    events.push_back(*event);
  }
  require(!reader.failed(), "no read failure in memory");
  return events;
}

// A damage, or a note: what the listing says of a block that is not what the file needs (a header
// block whose type or sync changed leaves the file's other blocks outside any file).
bool remarked(const std::vector<k5::CassetteEvent>& events) {
  return std::any_of(events.begin(), events.end(), [](const k5::CassetteEvent& event) {
    return !std::holds_alternative<k5::FileSummary>(event);
  });
}

constexpr std::size_t kChangesTried = 8;

// Where one byte of a block lies in the image, and what changing it must do.
struct BlockByte {
  std::size_t offset;
  bool lengthByte;
};

// The bytes of the image's blocks that a reader must notice when they change: the type, the
// length byte, the payload and the checksum of the header block, of each data block (253 bytes
// each, the last one shorter) and of the end block; not the leader or the sync.
std::vector<BlockByte> checkedBytes(std::size_t dataLength) {
  std::vector<std::size_t> payloads = {14};
  for (std::size_t left = dataLength;; left -= 253) {
    payloads.push_back(std::min<std::size_t>(left, 253));
    if (left < 253) {
      break;
    }
  }
  payloads.push_back(0);
  std::vector<BlockByte> bytes;
  std::size_t at = 0;
  for (const std::size_t payload : payloads) {
    const std::size_t type = at + 64 + 2;  // past the leader and the sync
    bytes.push_back({type, false});
    bytes.push_back({type + 1, true});
    for (std::size_t i = 0; i <= payload; ++i) {  // the payload, then the checksum
      bytes.push_back({type + 2 + i, false});
    }
    at = type + 3 + payload;
  }
  return bytes;
}

// Reads the image back: one file, as it was written, and no damage. Then, with one byte of a
// block changed, a few chosen by `seed` one at a time, at least one damage: a change of the payload
// or of the checksum breaks the sum that the checksum brings to 0; a change of the type makes the
// block another kind (a header block data or end, a data block a header or an end, an end block a
// header without a name or a data block), which breaks the file's shape header, data, end; a length
// byte of 1 is a damage of its own. A length byte changed to any other value need not be caught:
// the block then ends elsewhere and the byte taken for its checksum holds by chance, 1 in 256; an
// end block lengthened into the trailer's zeros has a zero payload whose zero checksum always
// holds.
void checkListing(const std::string& image, const k5::CassetteName& name, std::size_t fileType,
                  std::size_t fileMode, std::size_t dataLength, std::size_t seed) {
  const auto events = listingOf(image);
  require(events.size() == 1, "the image lists one file and nothing else");
  const auto* file = std::get_if<k5::FileSummary>(&events.front());
  require(file != nullptr, "the one event is a file");
  require(file->offset == 64, "the file starts at the header block's sync");
  require(file->name == name, "the file keeps its cassette name");
  require(file->fileType == fileType, "the file keeps its type");
  require(file->fileMode == fileMode, "the file keeps its mode");
  require(file->dataLength == dataLength, "the file keeps its data length");
  require(file->dataBlocks == dataLength / 253 + 1, "one data block per 253 bytes, the last short");

  const std::vector<BlockByte> bytes = checkedBytes(dataLength);
  require(bytes.back().offset + 1 + 16 == image.size(),
          "the blocks and the trailer fill the image");
  for (std::size_t tries = 0; tries < kChangesTried; ++tries, seed = seed * 31 + 7) {
    const BlockByte& changed = bytes[seed % bytes.size()];
    const auto change = static_cast<unsigned char>(1 + (seed / bytes.size()) % 255);  // never 0
    std::string mutated = image;
    mutated[changed.offset] = static_cast<char>(mutated[changed.offset] + change);
    if (changed.lengthByte && change % 2 == 0) {
      mutated[changed.offset] = 1;  // often enough to be tried
    }
    if (!changed.lengthByte || static_cast<unsigned char>(mutated[changed.offset]) == 1) {
      require(remarked(listingOf(mutated)), "one byte of a block changed gives a damage or a note");
    }
  }
}

// The one image the run wrote, checked against the file it came from.
void checkImage(const std::string& image, const k5::CassetteName& name, const std::string& file) {
  const std::size_t fileType = byteOf(file, 17);
  const std::size_t fileMode = byteOf(file, 18);
  const std::size_t endOffset = endOffsetOf(file);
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
  checkListing(image, name, fileType, fileMode, n, std::hash<std::string>{}(file));
}

// Runs the command over `file`, in memory, under the name `argument`: alone, or on a cassette.
void checkConversion(const std::string& argument, const std::string& file, bool cassette) {
  if (!cassette && argument.starts_with("--")) {
    return;  // the options' spellings: their runs are tested on their own
  }
  files::MemoryFileSystem files;
  files.add(argument, file);
  const std::string cassetteImage = "OUT.K5";
  const std::vector<std::string> arguments =
      cassette ? std::vector<std::string>{"--cassette", cassetteImage, argument}
               : std::vector<std::string>{argument};
  std::ostringstream console;
  const ExitStatus status = runCommandLine(files, arguments, console);
  const std::string lines = console.str();
  require(lines.starts_with("conversion nano-reseau -> .k5 mo5\n"), "the banner comes first");

  const std::string fileName(cassette ? lastPathComponent(argument) : argument);
  const k5::CassetteName name = makeCassetteName(fileName);
  const std::string outputName = cassette ? cassetteImage : makeOutputFileName(name);
  const bool signedFile = file.starts_with("*NRUSTL*");
  // an empty argument names no file: it is refused as an invalid name
  const bool written =
      !argument.empty() && fileName.size() <= 12 && signedFile && outputName != argument;
  require((status == kSuccess) == written, "success exactly when the image can be written");
  require(files.written() ==
              (written ? std::vector<std::string>{outputName} : std::vector<std::string>{}),
          "one image written on success, none on failure");
  require(lines.ends_with("\n"), "every line ends");
  if (!written) {
    require(lines.find("erreur: ") != std::string::npos, "a failure says why");
    require(files.contents().at(argument) == file, "the input is left as it was");
    return;
  }
  const std::size_t endOffset = endOffsetOf(file);
  const bool truncated = file.size() < 22 || (endOffset > 128 && file.size() < endOffset);
  require(lines.ends_with("attention: fichier " + argument + " tronque, donnees incompletes.\n") ==
              truncated,
          "a truncated file is warned of, and only that");
  require(lines.find("creation de " + outputName + "\n") != std::string::npos,
          "the image is named");
  checkImage(files.contents().at(outputName), name, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t argumentLength = std::min<std::size_t>(bytes[0] % 14, size - 2);
  const bool cassette = (bytes[1] & 1U) != 0;
  const std::string argument = input.substr(2, argumentLength);
  checkNames(argument);
  checkConversion(argument, input.substr(2 + argumentLength), cassette);
  return 0;
}
