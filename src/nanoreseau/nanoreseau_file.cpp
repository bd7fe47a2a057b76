/*
 * Turns the fixed-size header of a file into its fields and back, and hands out the data behind it
 * in chunks. Reading goes in order on one stream: the header first, then a DataReader given its
 * end offset, which counts from kHeaderSize on its own. Both readers judge a short read by
 * gcount() and bad().
 */
#include "nanoreseau/nanoreseau_file.hpp"

#include <algorithm>

namespace brelkom::nanoreseau {

std::variant<NanoreseauHeader, ReadError> readNanoreseauHeader(std::istream& input) {
  std::array<char, kHeaderSize> bytes{};  // what a short file lacks stays 0x00
  input.read(bytes.data(), bytes.size());
  const auto length = static_cast<std::size_t>(input.gcount());
  // A short file sets eofbit and failbit but not badbit, so it passes here and is judged by its
  // length.
  if (input.bad()) {
    return ReadError::ReadFailed;
  }
  if (length < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    return ReadError::NotNanoreseau;
  }
  // Through unsigned char: a signed char of 0x80 or more would extend its sign over the higher
  // bytes of the end offset.
  const auto byteAt = [&bytes](std::size_t offset) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset]));
  };
  return NanoreseauHeader{
      .fileType = static_cast<std::uint8_t>(byteAt(kFileTypeOffset)),
      .fileMode = static_cast<std::uint8_t>(byteAt(kFileModeOffset)),
      .endOffset = byteAt(kEndOffsetOffset) | byteAt(kEndOffsetOffset + 1) << 8U |
                   byteAt(kEndOffsetOffset + 2) << 16U,
      .fieldsComplete = length >= kFieldsEnd,
  };
}

std::optional<std::array<std::uint8_t, kHeaderSize>> makeNanoreseauHeader(std::uint8_t fileType,
                                                                          std::uint8_t fileMode,
                                                                          std::size_t dataLength) {
  constexpr std::size_t kMaxEndOffset = 0xFFFFFF;
  // Subtracting on the constant's side keeps a huge dataLength from wrapping round.
  if (dataLength > kMaxEndOffset - kHeaderSize) {
    return std::nullopt;
  }
  std::array<std::uint8_t, kHeaderSize> header{};
  std::copy(kSignature.begin(), kSignature.end(), header.begin());
  header[kFileTypeOffset] = fileType;
  header[kFileModeOffset] = fileMode;
  const std::size_t endOffset = kHeaderSize + dataLength;
  for (std::size_t i = 0; i < 3; ++i) {
    // Low byte first: 1000 data bytes end at 1128 (0x468), stored as 68 04 00.
    header[kEndOffsetOffset + i] = static_cast<std::uint8_t>(endOffset >> (8 * i));
  }
  return header;
}

DataReader::DataReader(std::istream& input, std::uint32_t endOffset)
    : input_(input), endOffset_(endOffset) {}

std::size_t DataReader::readDataChunk(std::span<std::uint8_t> chunk) {
  // Also covers an end offset inside the header, which would make the unsigned subtraction below
  // wrap.
  if (offset_ >= endOffset_) {
    return 0;
  }
  const std::size_t wanted = std::min<std::size_t>(chunk.size(), endOffset_ - offset_);
  // char and unsigned char may alias any object
  input_.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(wanted));
  const auto got = static_cast<std::size_t>(input_.gcount());
  offset_ += static_cast<std::uint32_t>(got);
  if (got < wanted) {
    failed_ = input_.bad();
    endedEarly_ = !failed_;
  }
  return got;
}

}  // namespace brelkom::nanoreseau
