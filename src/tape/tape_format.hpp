#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <tuple>

namespace brelkom::tape {

// The MO5's cassette format, as its ROM reads and writes it: every other layer's home for it.
//
// The signal: a bit lasts 833 us, two half-bits of 416.5 us. The level changes at the start of
// every bit; a 1 changes again in its middle (a period of 1200 Hz), a 0 does not (half a period
// of 600 Hz). Bytes go most significant bit first, with no start or stop bit.
inline constexpr std::uint64_t kHalfBitTenthsOfMicroseconds = 4165;
inline constexpr std::uint64_t kHalfBitsPerBit = 2;
inline constexpr std::uint64_t kBitTenthsOfMicroseconds =
    kHalfBitsPerBit * kHalfBitTenthsOfMicroseconds;
inline constexpr std::uint64_t kTenthsOfMicrosecondsPerSecond = 10'000'000;
inline constexpr double kHalfBitSeconds =
    static_cast<double>(kHalfBitTenthsOfMicroseconds) / kTenthsOfMicrosecondsPerSecond;
inline constexpr std::size_t kBitsPerByte = 8;

// A block:
//
//   leader 0x01... | sync 0x3C 0x5A | type | length byte | payload | checksum
//
// The length byte is the payload's length + 2, modulo 256: 0 stands for the 254 bytes of the
// ROM's own saves; 1 is a block cut to its type, with neither payload nor checksum. The checksum
// brings the sum of the payload bytes to 0 modulo 256 (the length byte is not in it). The ROM
// reads a block as far as its length byte says, whatever lies inside it.
inline constexpr std::uint8_t kLeaderByte = 0x01;
inline constexpr std::array<std::uint8_t, 2> kSyncBytes = {0x3C, 0x5A};
inline constexpr std::uint8_t kNoChecksumLength = 1;
inline constexpr std::size_t kLongestPayload = 254;  // a length byte of 0

enum class BlockType : std::uint8_t { Header = 0x00, Data = 0x01, End = 0xFF };

// The syncs of other loaders' blocks, which follow a leader of their own (found on real tapes, and
// castool's "special blocks"): blocks of another format, no damaged block of the ROM's.
using Sync = std::array<std::uint8_t, 2>;
inline constexpr std::array<Sync, 5> kForeignSyncs = {
    {{0x55, 0x3D}, {0x55, 0x49}, {0x87, 0x4A}, {0xC3, 0x5A}, {0xC3, 0x3C}}};

constexpr std::uint8_t lengthByteOf(std::size_t payloadLength) {
  return static_cast<std::uint8_t>(payloadLength + 2);
}

// The payload's length for a length byte (none for a length byte of 1).
constexpr std::size_t payloadLengthOf(std::uint8_t lengthByte) {
  return lengthByte == kNoChecksumLength ? 0 : static_cast<std::uint8_t>(lengthByte - 2);
}

// The bytes of a block from its type on (type, length byte, payload, checksum).
constexpr std::size_t blockLength(std::uint8_t lengthByte) {
  return 2 + payloadLengthOf(lengthByte) + (lengthByte == kNoChecksumLength ? 0 : 1);
}

// The sum of the bytes modulo 256. Eight bytes are added at a time, as pairs in four 16-bit lanes
// (510 at most a word: 128 words cannot overflow a lane), then the lanes are added up.
inline std::uint8_t byteSum(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
  constexpr std::size_t kWordsPerRound = 128;
  std::uint32_t sum = 0;
  while (bytes.size() >= sizeof(std::uint64_t)) {
    const std::size_t words = std::min(bytes.size() / sizeof(std::uint64_t), kWordsPerRound);
    std::uint64_t lanes = 0;
    for (std::size_t word = 0; word < words; ++word) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, bytes.data() + word * sizeof eight, sizeof eight);
      lanes += (eight & kEvenBytes) + ((eight >> 8) & kEvenBytes);
    }
    for (; lanes != 0; lanes >>= 16) {
      sum += static_cast<std::uint32_t>(lanes & 0xFFFF);
    }
    bytes = bytes.subspan(words * sizeof(std::uint64_t));
  }
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), sum));
}

// The ROM's checksum of a payload.
inline std::uint8_t blockChecksum(std::span<const std::uint8_t> payload) {
  return static_cast<std::uint8_t>(0x100 - byteSum(payload));
}

// The checksums that blocks follow: the ROM's, or the plain sum of the payload that some loaders
// write instead.
enum class ChecksumRule : std::uint8_t { Rom, PlainSum, None };

// A block, read from its type on: the fields its bytes give.
struct TapeBlock {
  std::uint8_t type = 0;
  std::uint8_t lengthByte = 0;
  std::span<const std::uint8_t> payload;
  std::uint8_t checksum = 0;
  bool cutShort = false;  // its bytes end before its length byte says

  // A length byte of 1: the block ends at it, with neither payload nor checksum.
  [[nodiscard]] bool hasChecksum() const { return lengthByte != kNoChecksumLength; }
  // Whole, with a checksum that follows the rule.
  [[nodiscard]] bool follows(ChecksumRule rule) const {
    if (cutShort || !hasChecksum()) {
      return false;
    }
    switch (rule) {
      case ChecksumRule::Rom:
        return blockChecksum(payload) == checksum;
      case ChecksumRule::PlainSum:
        return byteSum(payload) == checksum;
      case ChecksumRule::None:
        break;
    }
    return false;
  }
  [[nodiscard]] BlockType blockType() const { return static_cast<BlockType>(type); }
};

// The block in `bytes`, which start at its type and may go on past its end (or end before it).
inline TapeBlock blockIn(std::span<const std::uint8_t> bytes) {
  TapeBlock block;
  if (bytes.size() < 2) {
    block.type = bytes.empty() ? 0 : bytes[0];
    block.cutShort = true;
    return block;
  }
  block.type = bytes[0];
  block.lengthByte = bytes[1];
  const std::size_t length = blockLength(block.lengthByte);
  block.cutShort = bytes.size() < length;
  if (!block.cutShort && block.hasChecksum()) {
    block.payload = bytes.subspan(2, length - 3);
    block.checksum = bytes[length - 1];
  }
  return block;
}

// A header block's payload: cassette name (11) | file type | file mode | ASCII flag. The ROM
// takes the first 13 bytes (a header without the flag loads); the flag is 0xFF for any mode but
// binary (0x00), where it is 0x00: the MO5 BASIC refuses an ASCII program whose flag is 0x00, and
// an ASCII data file whose flag is not 0xFF.
//
// The cassette name: name part in bytes 0-7, extension in 8-10, space-padded, no terminator.
inline constexpr std::size_t kNamePartLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
using CassetteName = std::array<std::uint8_t, kNamePartLength + kExtensionLength>;
inline constexpr std::size_t kFileTypeIndex = std::tuple_size_v<CassetteName>;
inline constexpr std::size_t kFileModeIndex = kFileTypeIndex + 1;
inline constexpr std::size_t kAsciiFlagIndex = kFileModeIndex + 1;
inline constexpr std::size_t kHeaderPayloadLength = kAsciiFlagIndex + 1;
inline constexpr std::size_t kLeastHeaderLength = kFileModeIndex + 1;  // what the ROM reads
inline constexpr std::uint8_t kBinaryMode = 0x00;
inline constexpr std::uint8_t kAsciiFlag = 0xFF;
inline constexpr std::uint8_t kBinaryFlag = 0x00;

// The file types of the MO5's BASIC.
inline constexpr std::uint8_t kBasicProgram = 0;
inline constexpr std::uint8_t kDataFile = 1;
inline constexpr std::uint8_t kMachineCode = 2;

// A file of mode 0 is binary; of any other mode, ASCII.
constexpr bool isBinaryMode(std::uint8_t fileMode) { return fileMode == kBinaryMode; }

// A header block's fields, as far as its payload holds them (a damaged header may hold fewer than
// 13 bytes): the bytes of the name that it holds, the others `fill`; the file type and mode if it
// holds them, else 0.
struct HeaderFields {
  CassetteName name{};
  bool wholeName = false;  // it holds the 11 bytes of the name
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
};

inline HeaderFields headerFields(std::span<const std::uint8_t> payload, std::uint8_t fill = 0x00) {
  HeaderFields fields;
  fields.name.fill(fill);
  const std::size_t held = std::min(payload.size(), fields.name.size());
  std::copy_n(payload.begin(), held, fields.name.begin());
  fields.wholeName = held == fields.name.size();
  if (payload.size() >= kLeastHeaderLength) {
    fields.fileType = payload[kFileTypeIndex];
    fields.fileMode = payload[kFileModeIndex];
  }
  return fields;
}

}  // namespace brelkom::tape
