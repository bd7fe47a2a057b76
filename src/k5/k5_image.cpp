#include "k5/k5_image.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace brelkom::k5 {

std::uint8_t blockChecksum(std::span<const std::uint8_t> payload) {
  // only the sum modulo 256 counts: a byte that wraps holds it exactly, and vectorises well
  const std::uint8_t sum = std::accumulate(payload.begin(), payload.end(), std::uint8_t{0},
                                           [](std::uint8_t total, std::uint8_t byte) {
                                             return static_cast<std::uint8_t>(total + byte);
                                           });
  return static_cast<std::uint8_t>(0x100 - sum);
}

K5ImageWriter::K5ImageWriter(std::ostream& output) : output_(output) {
  std::fill_n(block_.begin(), kLeaderLength, kLeaderByte);
  std::copy(kSyncBytes.begin(), kSyncBytes.end(), block_.begin() + kLeaderLength);
}

void K5ImageWriter::writeHeaderBlock(const CassetteName& name, std::uint8_t fileType,
                                     std::uint8_t fileMode) {
  std::array<std::uint8_t, kHeaderPayloadLength> payload{};
  std::copy(name.begin(), name.end(), payload.begin());
  payload[name.size()] = fileType;
  payload[name.size() + 1] = fileMode;
  payload[name.size() + 2] = fileMode == kBinaryMode ? kBinaryFlag : kAsciiFlag;
  writeBlock(BlockType::Header, payload);
}

void K5ImageWriter::writeDataBlocks(const DataSource& source) {
  std::size_t length = 0;
  do {
    length = source(payloadArea());
    assert(length <= kMaxPayload);
    emitBlock(BlockType::Data, length);
  } while (length == kMaxPayload && output_.good());
}

void K5ImageWriter::writeEndBlock() { writeBlock(BlockType::End, {}); }

void K5ImageWriter::writeTrailer() {
  constexpr std::array<char, kTrailerLength> kTrailer{};
  output_.write(kTrailer.data(), kTrailer.size());
}

void K5ImageWriter::writeBlock(BlockType type, std::span<const std::uint8_t> payload) {
  assert(payload.size() <= kMaxPayload);
  std::copy(payload.begin(), payload.end(), payloadArea().begin());
  emitBlock(type, payload.size());
}

void K5ImageWriter::emitBlock(BlockType type, std::size_t payloadLength) {
  block_[kTypeOffset] = static_cast<std::uint8_t>(type);
  block_[kLengthOffset] = static_cast<std::uint8_t>(payloadLength + 2);
  block_[kPayloadOffset + payloadLength] = blockChecksum(payloadArea().first(payloadLength));
  // char and unsigned char may alias any object
  output_.write(reinterpret_cast<const char*>(block_.data()),
                static_cast<std::streamsize>(kBlockFraming + payloadLength));
}

std::span<std::uint8_t> K5ImageWriter::payloadArea() {
  return std::span(block_).subspan(kPayloadOffset, kMaxPayload);
}

}  // namespace brelkom::k5
