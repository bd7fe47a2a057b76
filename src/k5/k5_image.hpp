#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <tuple>

#include "tape/tape_format.hpp"

namespace brelkom::k5 {

// K5 cassette image: the bytes of one file as they lie on an MO5 cassette (the blocks of
// tape/tape_format.hpp), as brelkom writes them:
//
//   header block | data blocks | end block | trailer (16 x 0x00)
//
// Every block has a leader of 64 bytes. The header block's payload is 14 bytes, the ASCII flag
// included. Data blocks carry 253 bytes each; the last one is shorter, and empty when the data
// length is a multiple of 253. The end block has no payload.
using tape::blockChecksum;
using tape::BlockType;
using tape::CassetteName;
using tape::isBinaryMode;
using tape::kAsciiFlag;
using tape::kAsciiFlagIndex;
using tape::kBinaryFlag;
using tape::kBinaryMode;
using tape::kExtensionLength;
using tape::kFileModeIndex;
using tape::kFileTypeIndex;
using tape::kHeaderPayloadLength;
using tape::kLeaderByte;
using tape::kNamePartLength;
using tape::kSyncBytes;

inline constexpr std::size_t kLeaderLength = 64;
inline constexpr std::size_t kTypeOffset = kLeaderLength + kSyncBytes.size();
inline constexpr std::size_t kLengthOffset = kTypeOffset + 1;
inline constexpr std::size_t kPayloadOffset = kLengthOffset + 1;
inline constexpr std::size_t kMaxPayload = 253;
inline constexpr std::size_t kBlockFraming = kPayloadOffset + 1;  // everything but the payload
inline constexpr std::size_t kMaxBlockLength = kBlockFraming + kMaxPayload;
inline constexpr std::size_t kTrailerLength = 16;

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

  // A block as it was heard (from a recording, say): the leader and sync, then its bytes from its
  // type on as they are, whatever its length byte says. Not inside a file's data.
  void writeHeardBlock(std::span<const std::uint8_t> fromType);
  // Bytes that are no block (heard between blocks), as they are.
  void writeBytes(std::span<const std::uint8_t> bytes);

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
