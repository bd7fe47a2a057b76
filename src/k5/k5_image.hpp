#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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
inline constexpr std::size_t kMaxBlockLength = kBlockFraming + kMaxPayload;
inline constexpr std::size_t kTrailerLength = 16;

enum class BlockType : std::uint8_t { Header = 0x00, Data = 0x01, End = 0xFF };

// Cassette name: name part in bytes 0-7, extension in 8-10, space-padded, no terminator.
inline constexpr std::size_t kNamePartLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
using CassetteName = std::array<std::uint8_t, kNamePartLength + kExtensionLength>;
inline constexpr std::size_t kFileTypeIndex = std::tuple_size_v<CassetteName>;
inline constexpr std::size_t kFileModeIndex = kFileTypeIndex + 1;
inline constexpr std::size_t kAsciiFlagIndex = kFileModeIndex + 1;
inline constexpr std::size_t kHeaderPayloadLength = kAsciiFlagIndex + 1;
inline constexpr std::uint8_t kBinaryMode = 0x00;
inline constexpr std::uint8_t kAsciiFlag = 0xFF;
inline constexpr std::uint8_t kBinaryFlag = 0x00;

std::uint8_t blockChecksum(std::span<const std::uint8_t> payload);

// A file of mode 0 is binary; of any other mode, ASCII.
constexpr bool isBinaryMode(std::uint8_t fileMode) { return fileMode == kBinaryMode; }

// Writes images to a binary stream, in one pass. For each file: writeHeaderBlock, appendData as
// often as the data come, finishDataBlocks, writeEndBlock; then writeTrailer once. Blocks are
// framed into a batch that goes to the stream in one write whenever it fills, and at the trailer.
// Write errors stay in the stream's state for the caller to see.
class K5ImageWriter {
 public:
  explicit K5ImageWriter(std::ostream& output);

  void writeHeaderBlock(const CassetteName& name, std::uint8_t fileType, std::uint8_t fileMode);
  // Frames the data into blocks of 253 bytes as they fill.
  void appendData(std::span<const std::uint8_t> data);
  // Closes the data with the last, short block: what is left, or nothing.
  void finishDataBlocks();
  void writeEndBlock();
  // Ends the image and hands every byte still in the batch to the stream.
  void writeTrailer();

 private:
  void writeBlock(BlockType type, std::span<const std::uint8_t> payload);
  // Starts a block at the end of the batch: leader, sync and type. Returns where its payload goes.
  std::span<std::uint8_t> openBlock(BlockType type);
  // Completes the open block, whose payload holds `payloadLength` bytes: length and checksum.
  void closeBlock(std::size_t payloadLength);
  // Completes the open data block with what it holds.
  void closeDataBlock();
  void makeRoom(std::size_t length);
  void writeBatch();
  std::span<std::uint8_t> batch();

  // Large enough that a 16 MiB image goes out in about 80 writes, small enough to stay in the
  // cache.
  static constexpr std::size_t kBatchCapacity = std::size_t{256} * 1024;
  using Batch = std::array<std::uint8_t, kBatchCapacity>;

  std::ostream& output_;
  std::unique_ptr<Batch> batch_;
  std::size_t batchLength_ = 0;
  std::size_t openBlockStart_ = 0;
  std::size_t dataPending_ = 0;  // payload bytes in the open data block
  bool dataBlockOpen_ = false;
};

}  // namespace brelkom::k5
