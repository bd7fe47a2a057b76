#pragma once

#include <cstdint>
#include <optional>

#include "tape/tape_format.hpp"

namespace brelkom::tape {

// The blocks of a tape grouped into files, as the MO5 ROM groups them: every reader of blocks
// (an image's, a recording's) groups them with this one rule.
//
// A file is a header block, data blocks, an end block. When it searches for a file, the ROM reads
// block after block and takes as a file's header any block of type 0 whose checksum holds and
// which holds a name, a type and a mode (13 bytes: the ASCII flag may lack), whatever its file
// type and whatever follows the mode; a block whose checksum fails stops it (an I/O error).
// (Measured in MAME's MO5: RUN" and RUN"PROG after headers of each kind, and a program of type
// 0x52 that loads.) So:
//
//   header block                                      is
//   checksum holds, 13 bytes or more                  a file (its blocks judged strictly)
//   13 or 14 bytes, checksum of no rule               a file whose header is damaged (the ROM
//                                                     stops there: a damage, not a note)
//   anything else (a checksum that is the plain sum,  no file: a loader's own header; it and the
//   another layout, fewer than 13 bytes)              blocks after it up to the next file are
//                                                     the loader's data, which its own code reads
//
// A header taken for no file, whose checksum fails the ROM's rule (which stops the ROM), is a
// damaged header when what follows it is the ROM's own file: data blocks and then an end block,
// every checksum the ROM's. A header whose length byte was changed is one: MAME's MO5 loads
// nothing from it, where it loads the tape whole; its checksum may even be the plain sum (a
// header run 2 bytes long holds its own checksum and a leader byte, and the next leader byte is
// their plain sum). Blocks after it of a plain sum, or of no rule, or anything after the end
// block, are a loader's data.
//
// A file ends at its end block (whose checksum counts: the ROM refuses a file whose end block's
// checksum fails), or where the next file's header, or a loader's, interrupts it.

enum class HeaderVerdict : std::uint8_t { File, DamagedFile, NotAFile };

inline HeaderVerdict headerVerdict(const TapeBlock& header) {
  if (header.follows(ChecksumRule::Rom) && header.payload.size() >= kLeastHeaderLength) {
    return HeaderVerdict::File;
  }
  const bool fileLayout =
      header.payload.size() == kLeastHeaderLength || header.payload.size() == kHeaderPayloadLength;
  if (fileLayout && !header.follows(ChecksumRule::PlainSum)) {
    return HeaderVerdict::DamagedFile;
  }
  return HeaderVerdict::NotAFile;
}

// Where a block stands.
enum class Place : std::uint8_t {
  OpensFile,   // a file's header: a file starts
  InFile,      // a block of the open file
  ClosesFile,  // the open file's end block
  Loader,      // a loader's data: its header, or a block after it
  Outside,     // a block outside files and loaders' data
};

// Groups blocks into files one block at a time, as the ROM does, and looks ahead where the rule
// needs it: a loader's header is judged once its data end (at the next file's header, or at the
// end of the tape: `endOfTape()`) by all that followed it, and the step that ends them settles it,
// as no file (a loader's note) or as the ROM's file whose header is damaged (a damage). A reader
// keeps what it makes of the loader's data until then (an image's reader keeps no block: it reads
// in a buffer of fixed size); none judges them itself.
class FileGrouping {
 public:
  struct Step {
    Place place = Place::Outside;
    bool interrupts = false;  // the file open before it ends here, without its end block
    HeaderVerdict header = HeaderVerdict::NotAFile;  // OpensFile: its header's verdict
    bool opensLoader = false;                        // a loader's header: its data start here
    // the loader's data open before it end here: their header's verdict, NotAFile, or
    // DamagedFile when they were the ROM's file
    std::optional<HeaderVerdict> settles;
  };

  Step take(const TapeBlock& block) {
    Step step;
    if (block.blockType() == BlockType::Header && readable(block)) {
      return takeHeader(block);
    }
    switch (state_) {
      case State::File:
        step.place = Place::InFile;
        if (block.blockType() == BlockType::End && readable(block)) {
          step.place = Place::ClosesFile;
          state_ = State::None;
        }
        break;
      case State::Loader:
        step.place = Place::Loader;
        evidence_.take(block);
        break;
      case State::None:
        break;
    }
    return step;
  }

  // At the end of the tape: the verdict of the loader's header whose data it ends, if any.
  [[nodiscard]] std::optional<HeaderVerdict> endOfTape() const { return settle(); }

  [[nodiscard]] bool inFile() const { return state_ == State::File; }
  [[nodiscard]] bool inLoader() const { return state_ == State::Loader; }

 private:
  // The evidence, taken from a loader's header block and then each block up to the next file,
  // that they are the ROM's file whose header is damaged.
  class DamagedHeaderEvidence {
   public:
    explicit DamagedHeaderEvidence(const TapeBlock& header)
        : failsRom_(!header.follows(ChecksumRule::Rom)) {}
    DamagedHeaderEvidence() = default;
    void take(const TapeBlock& block) {
      const bool romBlock =
          !ended_ && block.follows(ChecksumRule::Rom) &&
          (block.blockType() == BlockType::Data || block.blockType() == BlockType::End);
      romBlocks_ = romBlocks_ && romBlock;
      ended_ = ended_ || block.blockType() == BlockType::End;
    }
    [[nodiscard]] bool romFile() const { return failsRom_ && romBlocks_ && ended_; }

   private:
    bool failsRom_ = false;
    bool romBlocks_ = true;
    bool ended_ = false;
  };

  static bool readable(const TapeBlock& block) { return !block.cutShort && block.hasChecksum(); }

  Step takeHeader(const TapeBlock& header) {
    Step step;
    step.interrupts = state_ == State::File;
    step.header = headerVerdict(header);
    if (step.header != HeaderVerdict::NotAFile) {
      step.settles = settle();
      step.place = Place::OpensFile;
      state_ = State::File;
    } else if (state_ == State::Loader) {
      step.place = Place::Loader;
      evidence_.take(header);
    } else {
      step.place = Place::Loader;
      step.opensLoader = true;
      state_ = State::Loader;
      evidence_ = DamagedHeaderEvidence(header);
    }
    return step;
  }
  [[nodiscard]] std::optional<HeaderVerdict> settle() const {
    if (state_ != State::Loader) {
      return std::nullopt;
    }
    return evidence_.romFile() ? HeaderVerdict::DamagedFile : HeaderVerdict::NotAFile;
  }

  enum class State : std::uint8_t { None, File, Loader };
  State state_ = State::None;
  DamagedHeaderEvidence evidence_;
};

// The checksum rule that a run of blocks follows: the ROM's if all of theirs hold, else the plain
// sum if all follow it, else none. Blocks without a checksum, or cut short, say nothing.
class RuleOfBlocks {
 public:
  void take(const TapeBlock& block) {
    if (block.cutShort || !block.hasChecksum()) {
      return;
    }
    rom_ = rom_ && block.follows(ChecksumRule::Rom);
    plain_ = plain_ && block.follows(ChecksumRule::PlainSum);
  }
  [[nodiscard]] ChecksumRule rule() const {
    return rom_ ? ChecksumRule::Rom : plain_ ? ChecksumRule::PlainSum : ChecksumRule::None;
  }

 private:
  bool rom_ = true;
  bool plain_ = true;
};

}  // namespace brelkom::tape
