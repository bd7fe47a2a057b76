#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <tuple>

namespace brelkom::k5 {

// K5 cassette image: the bytes of one file as they lie on an MO5 cassette.
//
//   header block | data blocks | end block | trailer (16 x 0x00)
//
// Every block, with a payload of 0 to 253 bytes:
//
//   offset  size  content
//   0       64    leader, 0x01 in every byte
//   64      2     sync, 0x3C 0x5A
//   66      1     block type: 0x00 header, 0x01 data, 0xFF end
//   67      1     payload length + 2
//   68      n     payload
//   68 + n  1     checksum: brings the sum of the payload bytes to 0 modulo 256
//
// Header block payload, 14 bytes: cassette name (11) | file type | file mode | ASCII flag.
// The flag is 0xFF for any mode but binary (0x00), where it is 0x00: the MO5 BASIC refuses an
// ASCII program whose flag is 0x00, and an ASCII data file whose flag is not 0xFF.
// Data blocks carry 253 bytes each; the last one is shorter, and empty when the data length is a
// multiple of 253. The end block has no payload.
inline constexpr std::size_t kLeaderLength = 64;
inline constexpr std::uint8_t kLeaderByte = 0x01;
inline constexpr std::array<std::uint8_t, 2> kSyncBytes = {0x3C, 0x5A};
inline constexpr std::size_t kTypeOffset = kLeaderLength + kSyncBytes.size();
inline constexpr std::size_t kLengthOffset = kTypeOffset + 1;
inline constexpr std::size_t kPayloadOffset = kLengthOffset + 1;
inline constexpr std::size_t kMaxPayload = 253;
inline constexpr std::size_t kBlockFraming = kPayloadOffset + 1;  // everything but the payload
inline constexpr std::size_t kTrailerLength = 16;

enum class BlockType : std::uint8_t { Header = 0x00, Data = 0x01, End = 0xFF };

// Cassette name: name part in bytes 0-7, extension in 8-10, space-padded, no terminator.
inline constexpr std::size_t kNamePartLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
using CassetteName = std::array<std::uint8_t, kNamePartLength + kExtensionLength>;
inline constexpr std::size_t kHeaderPayloadLength = std::tuple_size_v<CassetteName> + 3;
inline constexpr std::uint8_t kBinaryMode = 0x00;
inline constexpr std::uint8_t kAsciiFlag = 0xFF;
inline constexpr std::uint8_t kBinaryFlag = 0x00;

std::uint8_t blockChecksum(std::span<const std::uint8_t> payload);

// Fills its buffer from the front with the next data bytes and returns how many; fewer than the
// buffer's size means the data have ended.
using DataSource = std::function<std::size_t(std::span<std::uint8_t>)>;

// Writes an image to a binary stream, in one pass. Call the four parts in order, once each.
// Write errors stay in the stream's state for the caller to see.
class K5ImageWriter {
 public:
  explicit K5ImageWriter(std::ostream& output);

  void writeHeaderBlock(const CassetteName& name, std::uint8_t fileType, std::uint8_t fileMode);
  void writeDataBlocks(const DataSource& source);
  void writeEndBlock();
  void writeTrailer();

  void writeBlock(BlockType type, std::span<const std::uint8_t> payload);

 private:
  // Frames the payload that stands in block_ and writes the block.
  void emitBlock(BlockType type, std::size_t payloadLength);
  std::span<std::uint8_t> payloadArea();

  std::ostream& output_;
  std::array<std::uint8_t, kBlockFraming + kMaxPayload> block_{};
};

}  // namespace brelkom::k5
