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

// Reads any MO5 cassette image (K5 or K7), not only brelkom's: leaders of any length or none, the
// 254-byte blocks of the MO5 ROM's own saves (whose length byte 0 stands for 256), files one after
// the other, a trailer or none. A block starts at its sync, 0x3C 0x5A, found right after a leader
// byte 0x01, at the start of the image, right after an emulator's "DCMOTO" signature that starts
// it, or right after the block before; between blocks, other bytes (zero trailers, a signature)
// are skipped. Its length byte is the payload length + 2, modulo 256; a length byte of 1 has
// neither payload nor checksum, and the next block may follow at once.
//
//   [leader 0x01...] | 0x3C 0x5A | type | length byte | payload | checksum
inline constexpr std::size_t kMaxReadPayload = 254;   // a length byte of 0
inline constexpr std::uint8_t kNoChecksumLength = 1;  // the length byte of a block cut to its type
inline constexpr std::array<std::uint8_t, 6> kEmulatorSignature = {'D', 'C', 'M', 'O', 'T', 'O'};

// One block as it lies on the tape, from its sync to its checksum.
struct TapeBlock {
  std::uint64_t offset = 0;      // of its sync
  std::size_t leaderLength = 0;  // leader bytes 0x01 right before the sync
  std::uint8_t type = 0;
  std::uint8_t lengthByte = 0;
  std::size_t payloadLength = 0;
  std::array<std::uint8_t, kMaxReadPayload> payload{};
  std::uint8_t checksum = 0;
  bool checksumHolds = false;  // false too where there is no checksum

  // A length byte of 1: the block ends at it, with neither payload nor checksum.
  [[nodiscard]] bool hasChecksum() const { return lengthByte != kNoChecksumLength; }
  // The bytes from its sync to its last one.
  [[nodiscard]] std::uint64_t length() const {
    return kSyncBytes.size() + 2 + payloadLength + (hasChecksum() ? 1 : 0);
  }
};

// Finds the blocks of an image one by one, in a buffer of fixed size whatever the image's length.
class BlockScanner {
 public:
  explicit BlockScanner(std::istream& input);

  // The next block; nothing at the end of the image.
  std::optional<TapeBlock> next();
  // The image ended inside a block.
  [[nodiscard]] bool cutShort() const { return cutShort_; }
  // The stream failed with an error other than its end.
  [[nodiscard]] bool failed() const { return failed_; }
  // The sync of the last block found, the one cut short when `cutShort()`.
  [[nodiscard]] std::uint64_t lastSync() const { return syncOffset_; }
  // The bytes read: the image's length once `next()` has given nothing.
  [[nodiscard]] std::uint64_t bytesRead() const { return offset_; }

 private:
  // Reads up to just past the next sync; false at the end of the image.
  bool findSync();
  // Reads what follows the sync; false when the image ends first.
  bool readRest(TapeBlock& block);
  // The next byte, or -1 at the end of the image.
  int readByte();
  [[nodiscard]] bool justAfterSignature() const;

  std::istream& input_;
  std::vector<char> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
  std::uint64_t offset_ = 0;          // of the next byte to read
  std::uint64_t syncOffset_ = 0;      // of the last sync found
  std::size_t leaderLength_ = 0;      // before the last sync found
  std::size_t signatureMatched_ = 0;  // of the first bytes, how many match "DCMOTO"
  bool cutShort_ = false;
  bool failed_ = false;
};

// The blocks are grouped into files: a header block, data blocks, an end block. What breaks that
// shape, or a checksum, is reported as a Damage, and reading goes on.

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
  LengthByteOne,      // a block with neither payload nor checksum, whatever its type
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
  [[nodiscard]] bool failed() const { return blocks_.failed(); }

 private:
  // Queues what the block means to the file it belongs to.
  void take(const TapeBlock& block);
  void takeHeader(const TapeBlock& block);
  void endOfImage();
  // Reports the open file, whose blocks have all been read.
  void closeFile();
  void report(Defect defect, std::uint64_t offset, const std::optional<CassetteName>& file);
  [[nodiscard]] std::optional<CassetteName> openFileName() const;

  BlockScanner blocks_;
  std::optional<FileSummary> file_;   // the file whose end block is awaited
  std::deque<CassetteEvent> events_;  // at most the few that one block gives
  bool sawBlock_ = false;
  bool ended_ = false;
};

}  // namespace brelkom::k5
