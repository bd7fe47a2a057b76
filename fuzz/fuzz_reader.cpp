// Fuzzes the reader of cassette images, which --list runs on images from anywhere. Input: the
// image; when its first byte is a multiple of 4, the input repeated to 150 KiB, so that blocks
// cross every boundary at which the image is read. Each property below is stated from the K5
// format (a block: leader, sync 0x3C 0x5A, type, length byte, payload, checksum), not from the
// code it checks.

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <variant>

#include "k5/k5_reader.hpp"
#include "property.hpp"

namespace {

using namespace brelkom;

constexpr std::size_t kRepeatedLength = std::size_t{150} * 1024;
constexpr std::uint64_t kMaxDataPerBlock = 254;  // a length byte of 0
constexpr std::uint64_t kMinBlockLength = 5;     // sync, type, length byte, checksum
// What reading may take beyond the reader itself, whatever the image: a few events at a time.
constexpr std::size_t kMaxReadingMemory = 4096;

using brelkom::fuzzing::require;

// The image's own bytes as a stream, not copied: a read past them is AddressSanitizer's to catch.
class ImageBuffer : public std::streambuf {
 public:
  explicit ImageBuffer(std::span<const char> image) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): a get area is never written
    char* begin = const_cast<char*>(image.data());
    setg(begin, begin, begin + image.size());
  }
  [[nodiscard]] bool drained() const { return gptr() == egptr(); }
};

bool syncAt(std::span<const char> image, std::uint64_t offset) {
  return offset + 2 <= image.size() && static_cast<unsigned char>(image[offset]) == 0x3C &&
         static_cast<unsigned char>(image[offset + 1]) == 0x5A;
}

// A damage placed at a block's sync, not where a block lacks.
bool atASync(k5::Defect defect) {
  return defect != k5::Defect::MissingEndBlock && defect != k5::Defect::NoBlock &&
         defect != k5::Defect::BytesInFile;
}

void checkReading(std::span<const char> image) {
  ImageBuffer buffer(image);
  std::istream input(&buffer);
  k5::CassetteReader reader(input);
  const std::size_t memoryMade = __sanitizer_get_current_allocated_bytes();

  std::optional<std::uint64_t> lastFile;     // the header sync of the last file reported
  std::optional<std::uint64_t> lastDamage;   // the offset of the last damage reported
  std::optional<std::uint64_t> lastNoteEnd;  // the end of the last region noted
  while (const auto event = reader.next()) {
    require(__sanitizer_get_current_allocated_bytes() <= memoryMade + kMaxReadingMemory,
            "memory bounded: nothing kept that grows with the image");
    std::uint64_t offset = 0;
    if (const auto* file = std::get_if<k5::FileSummary>(&*event)) {
      offset = file->offset;
      require(syncAt(image, offset), "a file's offset is its header block's sync");
      require(file->dataLength <= kMaxDataPerBlock * file->dataBlocks,
              "at most 254 data bytes a block");
      require(file->dataBlocks * kMinBlockLength <= image.size() - offset,
              "the data blocks fit in the image after the header");
      require(!lastFile || offset > *lastFile, "files in the order of their header blocks");
      lastFile = offset;
    } else if (const auto* note = std::get_if<k5::Note>(&*event)) {
      offset = note->offset;
      require(note->length > 0 && offset + note->length <= image.size(),
              "a note's region lies within the image");
      require(note->kind != k5::Outside::Blocks || syncAt(image, offset),
              "a note of blocks starts at a sync");
      require(!lastNoteEnd || offset >= *lastNoteEnd, "notes one after the other");
      lastNoteEnd = offset + note->length;
    } else {
      const auto& damage = std::get<k5::Damage>(*event);
      offset = damage.offset;
      require(offset <= image.size(), "a damage lies within the image");
      require(!atASync(damage.defect) || syncAt(image, offset), "a block's damage is at its sync");
      require(!lastDamage || offset >= *lastDamage, "damages in the order of the image");
      require(!lastFile || offset > *lastFile, "no damage before a file already reported");
      lastDamage = offset;
    }
  }
  require(!reader.failed(), "no read failure in memory");
  require(buffer.drained(), "the image read to its end");
  require(!reader.next(), "nothing more once the end is reported");
}

// The pieces of the image hold every byte of it, in order, as they are.
void checkPieces(std::span<const char> image) {
  ImageBuffer buffer(image);
  std::istream input(&buffer);
  k5::BlockScanner scanner(input);
  std::uint64_t at = 0;
  while (const auto piece = scanner.next()) {
    require(piece->start() == at, "each piece starts where the one before ends");
    require(piece->leaderLength + piece->bytes.size() > 0, "no empty piece");
    for (std::uint64_t i = at; i < piece->offset; ++i) {
      require(static_cast<unsigned char>(image[i]) == 0x01, "a leader is of bytes 0x01");
    }
    require(std::equal(piece->bytes.begin(), piece->bytes.end(),
                       image.begin() + static_cast<std::ptrdiff_t>(piece->offset),
                       [](std::uint8_t byte, char original) {
                         return byte == static_cast<unsigned char>(original);
                       }),
            "a piece's bytes are the image's");
    at = piece->end();
  }
  require(at == image.size(), "the pieces reach the end of the image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span image(reinterpret_cast<const char*>(bytes), size);
  if (size == 0 || bytes[0] % 4 != 0) {
    checkReading(image);
    checkPieces(image);
    return 0;
  }
  std::string repeated;
  while (repeated.size() < kRepeatedLength) {
    repeated.append(image.begin(), image.end());
  }
  checkReading(repeated);
  checkPieces(repeated);
  return 0;
}
