#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <optional>
#include <variant>
#include <vector>

#include "k5/k5_image.hpp"

namespace brelkom::k5 {

// Reads any MO5 cassette image (K5 or K7), not only brelkom's: leaders of any length, the 254-byte
// blocks of the MO5 ROM's own saves (whose length byte 0 stands for 256), files one after the
// other, a trailer or none. Between blocks, bytes that are no leader (zero trailers, an emulator's
// signature such as "DCMOTO") are skipped. A block starts at its sync, 0x3C 0x5A, right after a
// leader byte 0x01; its length byte is the payload length + 2, modulo 256.
//
// The blocks are grouped into files: a header block, data blocks, an end block. What breaks that
// shape, or a checksum, is reported as a Damage, and reading goes on.
inline constexpr std::size_t kMaxReadPayload = 255;  // a length byte of 1

// One file, reported once its end block is read (or the next header, or the end, take its place).
struct FileSummary {
  std::uint64_t offset = 0;  // of its header block's sync
  CassetteName name{};
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  std::uint64_t dataLength = 0;
  std::uint64_t dataBlocks = 0;
};

enum class Defect {
  BadChecksum,        // a block whose checksum does not hold
  CutShort,           // the image ends inside a block
  ShortHeader,        // a header block without name, type and mode
  DataWithoutHeader,  // a data block before any header block
  EndWithoutHeader,   // an end block before any header block
  UnknownBlockType,   // a block whose type is none of header, data, end
  MissingEndBlock,    // a file that the next header block, or the end of the image, interrupts
  NoBlock,            // not one block in the whole image
};

struct Damage {
  Defect defect;
  std::uint64_t offset = 0;          // of the block's sync, or where the end block lacks
  std::optional<CassetteName> file;  // the file it is in, when there is one
};

using CassetteEvent = std::variant<FileSummary, Damage>;

class CassetteReader {
 public:
  explicit CassetteReader(std::istream& input);

  // The next file or damage, in the order of the image; nothing once it is all read.
  std::optional<CassetteEvent> next();
  // The stream failed with an error other than its end.
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  struct Block {
    std::uint64_t offset = 0;
    std::uint8_t type = 0;
    std::size_t payloadLength = 0;
    std::array<std::uint8_t, kMaxReadPayload> payload{};
    bool checksumHolds = false;
  };

  // Reads the next block; false at the end of the image, where `cutShort_` tells a block cut short.
  bool readBlock(Block& block);
  // Reads up to just past the next sync; false at the end of the image.
  bool findSync();
  // The next byte, or -1 at the end of the image.
  int readByte();
  // Queues what the block means to the file it belongs to.
  void take(const Block& block);
  void takeHeader(const Block& block);
  void endOfImage();
  // Reports the open file, whose blocks have all been read.
  void closeFile();
  void report(Defect defect, std::uint64_t offset, const std::optional<CassetteName>& file);
  [[nodiscard]] std::optional<CassetteName> openFileName() const;

  std::istream& input_;
  std::vector<char> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
  std::uint64_t offset_ = 0;          // of the next byte to read
  std::uint64_t syncOffset_ = 0;      // of the last sync found
  std::optional<FileSummary> file_;   // the file whose end block is awaited
  std::deque<CassetteEvent> events_;  // at most the few that one block gives
  bool sawBlock_ = false;
  bool cutShort_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace brelkom::k5
