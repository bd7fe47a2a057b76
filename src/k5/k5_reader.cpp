#include "k5/k5_reader.hpp"

#include <algorithm>

namespace brelkom::k5 {

namespace {

constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;

std::size_t payloadLengthOf(std::uint8_t lengthByte) {
  return static_cast<std::uint8_t>(lengthByte - 2);  // modulo 256: 0x00 gives 254
}

}  // namespace

CassetteReader::CassetteReader(std::istream& input) : input_(input), buffer_(kReadBufferSize) {}

std::optional<CassetteEvent> CassetteReader::next() {
  Block block;
  while (events_.empty() && !ended_) {
    if (readBlock(block)) {
      sawBlock_ = true;
      take(block);
    } else {
      endOfImage();
    }
  }
  if (events_.empty()) {
    return std::nullopt;
  }
  CassetteEvent event = events_.front();
  events_.pop_front();
  return event;
}

int CassetteReader::readByte() {
  if (bufferStart_ == bufferEnd_) {
    input_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    bufferStart_ = 0;
    bufferEnd_ = static_cast<std::size_t>(input_.gcount());
    if (bufferEnd_ == 0) {
      failed_ = failed_ || input_.bad();
      return -1;
    }
  }
  ++offset_;
  return static_cast<unsigned char>(buffer_[bufferStart_++]);
}

bool CassetteReader::findSync() {
  int previous = -1;
  for (int byte = readByte(); byte >= 0; byte = readByte()) {
    if (previous == kLeaderByte && byte == kSyncBytes[0]) {
      const std::uint64_t at = offset_ - 1;
      byte = readByte();
      if (byte == kSyncBytes[1]) {
        syncOffset_ = at;
        return true;
      }
    }
    previous = byte;
  }
  return false;
}

bool CassetteReader::readBlock(Block& block) {
  if (!findSync()) {
    return false;
  }
  block.offset = syncOffset_;
  const int type = readByte();
  const int length = readByte();
  if (length < 0) {
    cutShort_ = true;
    return false;
  }
  block.type = static_cast<std::uint8_t>(type);
  block.payloadLength = payloadLengthOf(static_cast<std::uint8_t>(length));
  for (std::size_t i = 0; i < block.payloadLength; ++i) {
    const int byte = readByte();
    if (byte < 0) {
      cutShort_ = true;
      return false;
    }
    block.payload.at(i) = static_cast<std::uint8_t>(byte);
  }
  const int checksum = readByte();
  if (checksum < 0) {
    cutShort_ = true;
    return false;
  }
  block.checksumHolds =
      blockChecksum(std::span(block.payload).first(block.payloadLength)) == checksum;
  return true;
}

void CassetteReader::take(const Block& block) {
  switch (static_cast<BlockType>(block.type)) {
    case BlockType::Header:
      takeHeader(block);
      break;
    case BlockType::Data:
      if (file_) {
        file_->dataLength += block.payloadLength;
        ++file_->dataBlocks;
      } else {
        report(Defect::DataWithoutHeader, block.offset, std::nullopt);
      }
      break;
    case BlockType::End:
      if (!file_) {
        report(Defect::EndWithoutHeader, block.offset, std::nullopt);
      }
      break;
    default:
      report(Defect::UnknownBlockType, block.offset, openFileName());
      break;
  }
  if (!block.checksumHolds) {
    report(Defect::BadChecksum, block.offset, openFileName());
  }
  if (static_cast<BlockType>(block.type) == BlockType::End && file_) {
    closeFile();
  }
}

void CassetteReader::takeHeader(const Block& block) {
  if (file_) {
    report(Defect::MissingEndBlock, block.offset, file_->name);
    closeFile();
  }
  if (block.payloadLength < kAsciiFlagIndex) {
    report(Defect::ShortHeader, block.offset, std::nullopt);
    return;
  }
  FileSummary file{.offset = block.offset};
  std::copy_n(block.payload.begin(), file.name.size(), file.name.begin());
  file.fileType = block.payload[kFileTypeIndex];
  file.fileMode = block.payload[kFileModeIndex];
  file_ = file;
}

void CassetteReader::endOfImage() {
  ended_ = true;
  if (failed_) {
    return;  // what follows was not read: nothing can be said of it
  }
  if (cutShort_) {
    report(Defect::CutShort, syncOffset_, openFileName());
  }
  if (file_) {
    report(Defect::MissingEndBlock, offset_, file_->name);
    closeFile();
  }
  if (!sawBlock_ && !cutShort_) {
    report(Defect::NoBlock, 0, std::nullopt);
  }
}

void CassetteReader::closeFile() {
  events_.emplace_back(*file_);
  file_.reset();
}

void CassetteReader::report(Defect defect, std::uint64_t offset,
                            const std::optional<CassetteName>& file) {
  events_.emplace_back(Damage{.defect = defect, .offset = offset, .file = file});
}

std::optional<CassetteName> CassetteReader::openFileName() const {
  return file_ ? std::optional(file_->name) : std::nullopt;
}

}  // namespace brelkom::k5
