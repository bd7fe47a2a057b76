#include "k5/k5_reader.hpp"

#include <algorithm>

namespace brelkom::k5 {

namespace {

constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;

std::size_t payloadLengthOf(std::uint8_t lengthByte) {
  return static_cast<std::uint8_t>(lengthByte - 2);  // modulo 256: 0x00 gives 254
}

}  // namespace

BlockScanner::BlockScanner(std::istream& input) : input_(input), buffer_(kReadBufferSize) {}

std::optional<TapeBlock> BlockScanner::next() {
  if (cutShort_ || !findSync()) {
    return std::nullopt;
  }
  TapeBlock block{.offset = syncOffset_, .leaderLength = leaderLength_};
  if (!readRest(block)) {
    cutShort_ = true;
    return std::nullopt;
  }
  return block;
}

int BlockScanner::readByte() {
  if (bufferStart_ == bufferEnd_) {
    input_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    bufferStart_ = 0;
    bufferEnd_ = static_cast<std::size_t>(input_.gcount());
    if (bufferEnd_ == 0) {
      failed_ = failed_ || input_.bad();
      return -1;
    }
  }
  const auto byte = static_cast<unsigned char>(buffer_[bufferStart_++]);
  if (offset_ < kEmulatorSignature.size() && signatureMatched_ == offset_ &&
      byte == kEmulatorSignature.at(offset_)) {
    ++signatureMatched_;
  }
  ++offset_;
  return byte;
}

bool BlockScanner::justAfterSignature() const {
  return offset_ == kEmulatorSignature.size() && signatureMatched_ == kEmulatorSignature.size();
}

bool BlockScanner::findSync() {
  // called at the start of the image or right after a block: a sync may come at once
  bool syncMayStart = true;
  std::size_t leader = 0;
  int byte = readByte();
  while (byte >= 0) {
    if (byte == kSyncBytes[0] && (leader > 0 || syncMayStart)) {
      const std::uint64_t at = offset_ - 1;
      byte = readByte();
      if (byte == kSyncBytes[1]) {
        syncOffset_ = at;
        leaderLength_ = leader;
        return true;
      }
      leader = 0;
      syncMayStart = false;
      continue;  // the byte after 0x3C may itself start a leader
    }
    leader = byte == kLeaderByte ? leader + 1 : 0;
    syncMayStart = justAfterSignature();
    byte = readByte();
  }
  return false;
}

bool BlockScanner::readRest(TapeBlock& block) {
  const int type = readByte();
  const int length = readByte();
  if (length < 0) {
    return false;
  }
  block.type = static_cast<std::uint8_t>(type);
  block.lengthByte = static_cast<std::uint8_t>(length);
  if (!block.hasChecksum()) {
    return true;
  }
  block.payloadLength = payloadLengthOf(block.lengthByte);
  for (std::size_t i = 0; i < block.payloadLength; ++i) {
    const int byte = readByte();
    if (byte < 0) {
      return false;
    }
    block.payload.at(i) = static_cast<std::uint8_t>(byte);
  }
  const int checksum = readByte();
  if (checksum < 0) {
    return false;
  }
  block.checksum = static_cast<std::uint8_t>(checksum);
  block.checksumHolds =
      blockChecksum(std::span(block.payload).first(block.payloadLength)) == block.checksum;
  return true;
}

CassetteReader::CassetteReader(std::istream& input) : blocks_(input) {}

std::optional<CassetteEvent> CassetteReader::next() {
  while (events_.empty() && !ended_) {
    if (const auto block = blocks_.next()) {
      sawBlock_ = true;
      take(*block);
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

void CassetteReader::take(const TapeBlock& block) {
  if (!block.hasChecksum()) {
    // the MO5 loads no file that holds one, and reads on past it
    report(Defect::LengthByteOne, block.offset, openFileName());
    return;
  }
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

void CassetteReader::takeHeader(const TapeBlock& block) {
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
  if (blocks_.failed()) {
    return;  // what follows was not read: nothing can be said of it
  }
  if (blocks_.cutShort()) {
    report(Defect::CutShort, blocks_.lastSync(), openFileName());
  }
  if (file_) {
    report(Defect::MissingEndBlock, blocks_.bytesRead(), file_->name);
    closeFile();
  }
  if (!sawBlock_ && !blocks_.cutShort()) {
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
