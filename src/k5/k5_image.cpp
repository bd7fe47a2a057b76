/*
 * Builds cassette blocks in one memory batch and sends that batch to the stream when room runs
 * short and at the trailer. A block framed here is built in place: openBlock reserves space and
 * writes its start, the payload is copied in, then closeBlock fills in length and checksum and
 * counts the block into batchLength_. A data block may stay open between appendData calls, so the
 * other writing methods must wait for finishDataBlocks.
 */
#include "k5/k5_image.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

#include "buffer/unfilled.hpp"

namespace brelkom::k5 {

namespace {

// The bytes that open every block, up to its type.
constexpr auto kBlockStart = [] {
  std::array<std::uint8_t, kTypeOffset> start{};
  std::fill_n(start.begin(), kLeaderLength, kLeaderByte);
  std::copy(kSyncBytes.begin(), kSyncBytes.end(), start.begin() + kLeaderLength);
  return start;
}();

}  // namespace

K5ImageWriter::K5ImageWriter(std::ostream& output)
    : output_(output), batch_(buffer::makeUnfilled<Batch>()) {}

void K5ImageWriter::writeHeaderBlock(const CassetteName& name, std::uint8_t fileType,
                                     std::uint8_t fileMode) {
  std::array<std::uint8_t, kHeaderPayloadLength> payload{};
  std::copy(name.begin(), name.end(), payload.begin());
  payload[kFileTypeIndex] = fileType;
  payload[kFileModeIndex] = fileMode;
  payload[kAsciiFlagIndex] = isBinaryMode(fileMode) ? kBinaryFlag : kAsciiFlag;
  writeBlock(BlockType::Header, payload);
}

void K5ImageWriter::appendData(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    if (!dataBlockOpen_) {
      openBlock(BlockType::Data);
      dataBlockOpen_ = true;
    }
    // Takes what the block still has room for: 600 bytes given with no block open go as 253, 253
    // and 94, and the 94 stay pending until more data or finishDataBlocks comes.
    const std::size_t length = std::min(data.size(), kMaxPayload - dataPending_);
    std::copy_n(data.begin(), length,
                batch().subspan(openBlockStart_ + kPayloadOffset + dataPending_).begin());
    dataPending_ += length;
    data = data.subspan(length);
    if (dataPending_ == kMaxPayload) {
      closeDataBlock();
    }
  }
}

void K5ImageWriter::finishDataBlocks() {
  if (!dataBlockOpen_) {
    openBlock(BlockType::Data);  // the data filled their last block: an empty one ends them
  }
  closeDataBlock();
}

void K5ImageWriter::writeEndBlock() { writeBlock(BlockType::End, {}); }

void K5ImageWriter::writeTrailer() {
  assert(!dataBlockOpen_);
  makeRoom(kTrailerLength);
  // An earlier batch leaves its bytes behind, since writeBatch resets only the length, so the
  // zeros are stored explicitly.
  std::fill_n(batch().subspan(batchLength_).begin(), kTrailerLength, 0x00);
  batchLength_ += kTrailerLength;
  writeBatch();
}

void K5ImageWriter::writeHeardBlock(std::span<const std::uint8_t> fromType) {
  assert(!dataBlockOpen_);
  makeRoom(kTypeOffset);
  std::copy(kBlockStart.begin(), kBlockStart.end(), batch().subspan(batchLength_).begin());
  // Counted at once: nothing in a heard block is filled in later, so it may straddle two batches.
  batchLength_ += kTypeOffset;
  writeBytes(fromType);
}

void K5ImageWriter::writeBytes(std::span<const std::uint8_t> bytes) {
  assert(!dataBlockOpen_);
  while (!bytes.empty()) {
    // One free byte is enough for the loop to move on; a long run is split wherever the batch
    // ends.
    makeRoom(1);
    const std::size_t length = std::min(bytes.size(), kBatchCapacity - batchLength_);
    std::copy_n(bytes.begin(), length, batch().subspan(batchLength_).begin());
    batchLength_ += length;
    bytes = bytes.subspan(length);
  }
}

void K5ImageWriter::writeBlock(BlockType type, std::span<const std::uint8_t> payload) {
  assert(payload.size() <= kMaxPayload);
  std::copy(payload.begin(), payload.end(), openBlock(type).begin());
  closeBlock(payload.size());
}

std::span<std::uint8_t> K5ImageWriter::batch() { return *batch_; }

std::span<std::uint8_t> K5ImageWriter::openBlock(BlockType type) {
  assert(!dataBlockOpen_);
  // Room for the longest block, 322 bytes, is made before its start is noted. A batch written out
  // while the block is open would leave openBlockStart_ pointing at the wrong place.
  makeRoom(kMaxBlockLength);
  openBlockStart_ = batchLength_;
  const auto block = batch().subspan(openBlockStart_, kMaxBlockLength);
  std::copy(kBlockStart.begin(), kBlockStart.end(), block.begin());
  block[kTypeOffset] = static_cast<std::uint8_t>(type);
  return block.subspan(kPayloadOffset, kMaxPayload);
}

void K5ImageWriter::closeBlock(std::size_t payloadLength) {
  assert(payloadLength <= kMaxPayload);
  const auto block = batch().subspan(openBlockStart_, kBlockFraming + payloadLength);
  // At most 253 + 2 = 255, which still fits a byte. A 14-byte header payload gives 16, its
  // checksum lands at offset 82 and the block takes 83 bytes.
  block[kLengthOffset] = static_cast<std::uint8_t>(payloadLength + 2);
  block[kPayloadOffset + payloadLength] =
      blockChecksum(block.subspan(kPayloadOffset, payloadLength));
  batchLength_ = openBlockStart_ + block.size();
}

void K5ImageWriter::closeDataBlock() {
  closeBlock(dataPending_);
  dataBlockOpen_ = false;
  dataPending_ = 0;
}

void K5ImageWriter::makeRoom(std::size_t length) {
  if (kBatchCapacity - batchLength_ < length) {
    writeBatch();
  }
}

void K5ImageWriter::writeBatch() {
  // char and unsigned char may alias any object
  output_.write(reinterpret_cast<const char*>(batch_->data()),
                static_cast<std::streamsize>(batchLength_));
  batchLength_ = 0;
}

}  // namespace brelkom::k5
