/*
 * Cuts a cassette image into consecutive pieces and turns them into files, damage and notes.
 * BlockScanner looks ahead in a sliding buffer to tell what comes next; CassetteReader hands each
 * block to grouping_, whose answer decides whether it belongs to a file, a loader or neither. What
 * is under way lives in file_ and note_, and closing either queues an event in events_. next()
 * reads pieces until an event is there, while nextPiece() leaves the events to be drawn with
 * takeEvent().
 */
#include "k5/k5_reader.hpp"

#include <algorithm>
#include <cstring>

namespace brelkom::k5 {

namespace {

// Must exceed the longest look ahead, for available() would take a full buffer for the end of the
// image. That look ahead is a raw piece of 4096 bytes, a leader run of 32768 and a few bytes more,
// well under 65536.
constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;
// A raw piece or a run of zeros is given in pieces this long at most, so that what follows them
// is always in the buffer.
constexpr std::size_t kMaxRunPiece = 4096;
// A leader longer than this is given as a raw piece, so that the block after it fits the buffer.
constexpr std::size_t kMaxLeaderRun = std::size_t{32} * 1024;
constexpr std::size_t kBlockFields = kSyncBytes.size() + 2;  // sync, type, length byte

}  // namespace

BlockScanner::BlockScanner(std::istream& input) : input_(input), buffer_(kReadBufferSize) {}

std::size_t BlockScanner::available(std::size_t count) {
  if (bufferEnd_ - bufferStart_ < count && !ended_) {
    // Moving the unread bytes to the front makes room for the refill, and overwrites what earlier
    // spans from take() point at. So a piece's own bytes are taken last, after every look ahead
    // for it.
    std::memmove(buffer_.data(), buffer_.data() + bufferStart_, bufferEnd_ - bufferStart_);
    bufferEnd_ -= bufferStart_;
    bufferStart_ = 0;
    while (bufferEnd_ < count && !ended_) {
      input_.read(reinterpret_cast<char*>(buffer_.data() + bufferEnd_),
                  static_cast<std::streamsize>(buffer_.size() - bufferEnd_));
      const auto got = static_cast<std::size_t>(input_.gcount());
      bufferEnd_ += got;
      // A last, short read still counts its bytes; the read after it yields none and marks the
      // end. Only then is bad() asked, which tells a broken stream from a plain end of file.
      if (got == 0) {
        ended_ = true;
        failed_ = input_.bad();
      }
    }
  }
  return bufferEnd_ - bufferStart_;
}

// The -1 past the end equals no byte value, so the comparisons built on this need no end check of
// their own.
int BlockScanner::peek(std::size_t ahead) {
  return available(ahead + 1) > ahead ? buffer_[bufferStart_ + ahead] : -1;
}

std::span<const std::uint8_t> BlockScanner::take(std::size_t count) {
  const std::span<const std::uint8_t> bytes(buffer_.data() + bufferStart_, count);
  bufferStart_ += count;
  offset_ += count;
  return bytes;
}

bool BlockScanner::syncAt(std::size_t ahead) {
  return peek(ahead) == kSyncBytes[0] && peek(ahead + 1) == kSyncBytes[1];
}

std::size_t BlockScanner::signatureAt(std::size_t ahead) {
  for (const std::string_view signature : kEmulatorSignatures) {
    std::size_t at = 0;
    while (at < signature.size() && peek(ahead + at) == static_cast<unsigned char>(signature[at])) {
      ++at;
    }
    if (at == signature.size()) {
      return at;
    }
  }
  return 0;
}

std::optional<Sync> BlockScanner::foreignSyncAt(std::size_t ahead) {
  const int first = peek(ahead);
  const int second = peek(ahead + 1);
  const auto* sync = std::find_if(
      kForeignSyncs.begin(), kForeignSyncs.end(),
      [first, second](const Sync& each) { return each[0] == first && each[1] == second; });
  return sync == kForeignSyncs.end() ? std::nullopt : std::optional(*sync);
}

bool BlockScanner::somethingStartsAt(std::size_t ahead) {
  if (signatureAt(ahead) > 0) {
    return true;
  }
  // A padding byte counts only with a leader after it: 0xDC 0x01 0x01 0x3C 0x5A is a start, 0xDC
  // 0x3C 0x5A is not.
  std::size_t at = ahead + (peek(ahead) == kPaddingByte ? 1 : 0);
  if (peek(at) != kLeaderByte) {
    return false;
  }
  while (peek(at) == kLeaderByte) {
    if (++at - ahead == kMaxLeaderRun) {
      return true;
    }
  }
  return syncAt(at);
}

std::optional<Piece> BlockScanner::next() {
  std::optional<Piece> piece;
  if (available(1) == 0) {
    return piece;
  }
  piece.emplace();
  // The flags tell what the piece before was. They are cleared here, and each path below sets
  // again only those that hold for the piece it returns.
  const bool leaderlessSync = leaderlessSync_;
  const bool afterRaw = lastWasRaw_;
  const bool afterBlock = lastWasBlock_;
  leaderlessSync_ = false;
  lastWasRaw_ = false;
  lastWasBlock_ = false;
  // a leader, of any length, then what it leads to
  std::size_t leader = 0;
  while (leader < kMaxLeaderRun && peek(leader) == kLeaderByte) {
    ++leader;
  }
  if (leader > 0 || leaderlessSync) {
    if (syncAt(leader)) {
      take(leader);
      piece->leaderLength = leader;
      piece->offset = offset_;
      return readBlock(*piece);
    }
  }
  if (leader == 0) {
    if (const std::size_t signature = signatureAt(0); signature > 0) {
      piece->kind = PieceKind::Container;
      piece->offset = offset_;
      piece->bytes = take(signature);
      leaderlessSync_ = true;
      return piece;
    }
    if (peek(0) == kPaddingByte && peek(1) == kLeaderByte) {
      piece->kind = PieceKind::Container;
      piece->offset = offset_;
      piece->bytes = take(1);
      return piece;
    }
    // Zeros after a raw piece stay raw: readRaw does not stop at them, so a raw stretch cut at
    // 4096 bytes must not change kind when its next part begins with 0x00.
    if (peek(0) == 0x00 && !afterRaw) {
      std::size_t zeros = 0;
      while (zeros < kMaxRunPiece && peek(zeros) == 0x00) {
        ++zeros;
      }
      piece->kind = PieceKind::Zeros;
      piece->offset = offset_;
      piece->bytes = take(zeros);
      lastWasBlock_ = afterBlock;  // zeros right after a block: the same stretch of tape goes on
      return piece;
    }
  }
  // A leader of 40000 bytes before a sync comes here first: 32768 go as leaderLength and 1 as the
  // raw byte, and the next call finds the block with the other 7231 as its leader.
  take(leader);
  piece->leaderLength = leader;
  piece->offset = offset_;
  piece->foreignSync = afterRaw ? std::nullopt : foreignSyncAt(0);
  piece->continuesRaw = afterRaw;
  piece->continuesBlock = afterBlock && leader == 0;
  return readRaw(*piece);
}

Piece BlockScanner::readBlock(Piece piece) {
  piece.kind = PieceKind::Block;
  leaderlessSync_ = true;
  lastWasBlock_ = true;
  std::size_t length = kBlockFields;
  // The length byte is the fourth from the sync on. If the image ends before it, four bytes are
  // asked for and the piece gets the fewer that are there.
  if (const int lengthByte = peek(3); lengthByte >= 0) {
    length = kSyncBytes.size() + tape::blockLength(static_cast<std::uint8_t>(lengthByte));
  }
  piece.bytes = take(std::min(available(length), length));
  piece.block = tape::blockIn(piece.bytes.subspan(std::min(piece.bytes.size(), kSyncBytes.size())));
  return piece;
}

Piece BlockScanner::readRaw(Piece piece) {
  piece.kind = PieceKind::Raw;
  lastWasRaw_ = true;
  // the first byte is not where anything starts, or the piece would be that thing
  std::size_t length = 1;
  while (length < kMaxRunPiece && peek(length) >= 0) {
    if (peek(length) == kLeaderByte) {
      // a run of leader bytes, read once: a leader starts at its first byte, or nowhere in it
      std::size_t end = length;
      while (end - length < kMaxLeaderRun && peek(end) == kLeaderByte) {
        ++end;
      }
      if (end - length == kMaxLeaderRun || syncAt(end)) {
        break;
      }
      // No sync follows, so the run is raw data. With length at 4000 and a run of 200, the piece
      // stops at 4096 and the other 104 bytes become the next piece's leader.
      length = std::min(end, kMaxRunPiece);
    } else if (somethingStartsAt(length)) {
      break;
    } else {
      ++length;
    }
  }
  // Nothing is left to take when a leader alone ends the image: the piece then has a leaderLength
  // and empty bytes.
  piece.bytes = take(std::min(length, available(length)));
  return piece;
}

CassetteReader::CassetteReader(std::istream& input) : pieces_(input) {}

std::optional<CassetteEvent> CassetteReader::next() {
  while (events_.empty() && !ended_) {
    nextPiece();
  }
  return takeEvent();
}

std::optional<TaggedPiece> CassetteReader::nextPiece() {
  std::optional<TaggedPiece> tagged;
  if (ended_) {
    return tagged;
  }
  const auto piece = pieces_.next();
  if (!piece) {
    endOfImage();
    return tagged;
  }
  // a header block is its own file's; an end block, the file it closes
  const bool inFile = file_.has_value();
  // Saved because an end block closes the file inside take(), and its piece must still be tagged
  // with that file's mode.
  const std::uint8_t modeBefore = inFile ? file_->fileMode : 0;
  opened_ = false;
  take(*piece);
  tagged.emplace(TaggedPiece{.piece = *piece, .fileMode = std::nullopt, .opensFile = opened_});
  if (file_) {
    tagged->fileMode = file_->fileMode;
  } else if (inFile) {
    tagged->fileMode = modeBefore;
  }
  return tagged;
}

std::optional<CassetteEvent> CassetteReader::takeEvent() {
  std::optional<CassetteEvent> event;
  if (!events_.empty()) {
    event = events_.front();
    events_.pop_front();
  }
  return event;
}

void CassetteReader::take(const Piece& piece) {
  switch (piece.kind) {
    case PieceKind::Block:
      sawBlock_ = true;
      takeBlock(piece);
      break;
    case PieceKind::Raw:
      if (file_) {
        if (!piece.continuesRaw) {
          report(Defect::BytesInFile, piece.start());
        }
        break;
      }
      if (grouping_.inLoader()) {
        extendLoader(piece);
        break;
      }
      if (!piece.continuesRaw) {
        closeNote();
        note_ = Note{.kind = piece.foreignSync ? Outside::Foreign : Outside::Bytes,
                     .offset = piece.start(),
                     .sync = piece.foreignSync.value_or(Sync{})};
      }
      if (note_) {
        note_->length = piece.end() - note_->offset;
      }
      break;
    // Neither ends a note: the next block of the same kind stretches the note's length over the
    // zeros between them.
    case PieceKind::Zeros:
    case PieceKind::Container:
      break;
  }
}

void CassetteReader::takeBlock(const Piece& piece) {
  const TapeBlock& block = piece.block;
  const tape::FileGrouping::Step step = grouping_.take(block);
  // The order matters: a loader that this block settles is closed first, then an interrupted file,
  // and only then does the block open something. The missing end block is reported before
  // closeFile so that the damage still names the file.
  if (step.settles) {
    closeLoader(*step.settles);
  }
  if (step.interrupts) {
    report(Defect::MissingEndBlock, piece.offset);
    closeFile();
  }
  switch (step.place) {
    case tape::Place::OpensFile:
      openFile(piece, step.header);
      return;
    case tape::Place::Loader:
      if (step.opensLoader) {
        openLoader(piece);
      }
      extendLoader(piece);
      return;
    case tape::Place::Outside:
      takeOutside(piece);
      return;
    case tape::Place::InFile:
    case tape::Place::ClosesFile:
      break;
  }
  // The block is not counted, and the file stays open: endOfImage then reports MissingEndBlock
  // too, unless the stream failed.
  if (block.cutShort) {
    report(Defect::CutShort, piece.offset);
    return;
  }
  if (!block.hasChecksum()) {
    // the MO5 loads no file that holds one, and reads on past it
    report(Defect::LengthByteOne, piece.offset);
    return;
  }
  const auto type = block.blockType();
  // Counted before the checksum is checked, so a damaged block's payload is part of dataLength
  // too; an empty block raises only dataBlocks.
  if (type == BlockType::Data) {
    if (!file_->firstDataByte && !block.payload.empty()) {
      file_->firstDataByte = block.payload.front();
    }
    file_->dataLength += block.payload.size();
    ++file_->dataBlocks;
  } else if (type != BlockType::End) {
    report(Defect::UnknownBlockType, piece.offset);
  }
  if (!block.follows(tape::ChecksumRule::Rom)) {
    report(Defect::BadChecksum, piece.offset);
  }
  if (step.place == tape::Place::ClosesFile) {
    closeFile();
  }
}

void CassetteReader::openFile(const Piece& piece, tape::HeaderVerdict verdict) {
  closeNote();
  const TapeBlock& block = piece.block;
  const tape::HeaderFields fields = tape::headerFields(block.payload);
  file_ = FileSummary{.offset = piece.offset,
                      .name = fields.name,
                      .fileType = fields.fileType,
                      .fileMode = fields.fileMode};
  opened_ = true;
  if (verdict == tape::HeaderVerdict::DamagedFile) {
    report(Defect::BadChecksum, piece.offset);
  }
}

void CassetteReader::takeOutside(const Piece& piece) {
  const TapeBlock& block = piece.block;
  const bool header = block.blockType() == BlockType::Header;
  if (block.cutShort && (header || piece.bytes.size() <= kSyncBytes.size())) {
    report(Defect::CutShort, piece.offset);  // a file's header, or a block of no known type
    return;
  }
  if (header && !block.cutShort) {
    // a header that lost its length: the file it names cannot be loaded
    report(Defect::LengthByteOne, piece.offset);
    return;
  }
  // Only blocks alike share a note: three data blocks and then an end block, all whole and with
  // checksums, give two notes, with blocks at 3 and 1.
  const bool sameAsNote = note_ && note_->kind == Outside::Blocks &&
                          note_->blockType == block.type &&
                          note_->lengthByteOne == !block.hasChecksum() && !block.cutShort;
  if (!sameAsNote) {
    closeNote();
    note_ = Note{.kind = block.cutShort ? Outside::CutBlock : Outside::Blocks,
                 .offset = piece.offset,
                 .blockType = block.type,
                 .lengthByteOne = !block.hasChecksum()};
  }
  note_->length = piece.end() - note_->offset;
  ++note_->blocks;
  if (block.hasChecksum() && !block.cutShort && !block.follows(tape::ChecksumRule::Rom)) {
    ++note_->badChecksums;
  }
}

// takeBlock passes the same header to extendLoader next, so the header counts as the note's first
// block and its checksum feeds loaderRule_.
void CassetteReader::openLoader(const Piece& header) {
  closeNote();
  note_ = Note{.kind = Outside::Loader, .offset = header.offset};
  loaderRule_ = {};
  const tape::HeaderFields fields = tape::headerFields(header.block.payload);
  loaderName_ = fields.wholeName ? std::optional(fields.name) : std::nullopt;
}

void CassetteReader::extendLoader(const Piece& piece) {
  note_->length = piece.end() - note_->offset;
  if (piece.kind == PieceKind::Block) {
    ++note_->blocks;
    loaderRule_.take(piece.block);
    note_->rule = loaderRule_.rule();
  }
}

void CassetteReader::endOfImage() {
  ended_ = true;
  if (pieces_.failed()) {
    return;  // what follows was not read: nothing can be said of it
  }
  // Comes before closeNote: the verdict may turn the note into a damage, and closeLoader needs
  // note_ for its offset.
  if (const auto verdict = grouping_.endOfTape()) {
    closeLoader(*verdict);
  }
  closeNote();
  if (file_) {
    report(Defect::MissingEndBlock, pieces_.bytesRead());
    closeFile();
  }
  if (!sawBlock_) {
    report(Defect::NoBlock, 0);
  }
}

void CassetteReader::closeFile() {
  events_.emplace_back(*file_);
  file_.reset();
}

void CassetteReader::closeLoader(tape::HeaderVerdict verdict) {
  if (verdict == tape::HeaderVerdict::DamagedFile) {
    // the ROM's file, whose header is damaged: the ROM stops there and loads nothing
    events_.emplace_back(
        Damage{.defect = Defect::BadChecksum, .offset = note_->offset, .file = loaderName_});
    note_.reset();
  }
  closeNote();
}

void CassetteReader::closeNote() {
  if (note_) {
    events_.emplace_back(*note_);
    note_.reset();
  }
}

void CassetteReader::report(Defect defect, std::uint64_t offset) {
  // The note began earlier in the image, so it is queued first to keep the events in order.
  closeNote();
  events_.emplace_back(Damage{.defect = defect, .offset = offset, .file = openFileName()});
}

std::optional<CassetteName> CassetteReader::openFileName() const {
  return file_ ? std::optional(file_->name) : std::nullopt;
}

}  // namespace brelkom::k5
