#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "k5/k5_image.hpp"
#include "tape/tape_files.hpp"
#include "tape/tape_format.hpp"

namespace brelkom::k5 {

// Reads any MO5 cassette image (K5 or K7), not only brelkom's, and accounts for every byte of it.
// An image is cut into pieces, one after the other (blocks as tape/tape_format.hpp has them):
//
//   piece      what it is
//   block      [leader 0x01...] | 0x3C 0x5A | type | length byte | payload | checksum
//   zeros      a run of 0x00 between blocks (a gap, a trailer)
//   container  an emulator's signature ("DCMOTO", "DCMO5", "DCMO6"), in front of the image or
//              in its middle, or a padding byte 0xDC before a leader: bytes of the image file,
//              not of the tape
//   raw        anything else: another loader's blocks, or bytes that are no block, up to the
//              next block or signature
//
// A block starts at its sync: right after a leader byte 0x01, or with no leader at the start of
// the image, right after a signature or right after the block before, as MAME and its MO5 find it.
// The MO5 ROM reads a block as far as its length byte says, whatever lies inside, a later header
// included: so does the scanner.
inline constexpr std::uint8_t kPaddingByte = 0xDC;
inline constexpr std::array<std::string_view, 3> kEmulatorSignatures = {"DCMOTO", "DCMO5", "DCMO6"};
// Other loaders' blocks (tape::kForeignSyncs) start a raw piece.
using tape::kForeignSyncs;
using tape::Sync;

enum class PieceKind : std::uint8_t { Block, Zeros, Container, Raw };

// The fields of a block, read from its type on.
using tape::TapeBlock;

// One piece of the image. Its bytes, and its block's payload, are valid until the next piece is
// asked for.
struct Piece {
  PieceKind kind = PieceKind::Raw;
  std::uint64_t offset = 0;             // of its first byte after the leader: a block's sync
  std::size_t leaderLength = 0;         // bytes 0x01 right before `offset`, part of the piece
  std::span<const std::uint8_t> bytes;  // from `offset` on: a block's, from its sync to its end
  TapeBlock block;                      // a block's fields
  std::optional<Sync> foreignSync;      // a raw piece that starts as another loader's block
  bool continuesRaw = false;            // a raw piece that goes on from the raw piece before
  // a raw piece with no leader right where a block ends, or after the zeros that follow it with
  // none: bytes that the block's length byte ran into, the same stretch of tape
  bool continuesBlock = false;

  [[nodiscard]] std::uint64_t start() const { return offset - leaderLength; }
  [[nodiscard]] std::uint64_t end() const { return offset + bytes.size(); }
};

// Cuts an image into pieces one by one, in a buffer of fixed size whatever the image's length.
class BlockScanner {
 public:
  explicit BlockScanner(std::istream& input);

  // The next piece; nothing at the end of the image.
  std::optional<Piece> next();
  // The stream failed with an error other than its end.
  [[nodiscard]] bool failed() const { return failed_; }
  // The bytes read: the image's length once `next()` has given nothing.
  [[nodiscard]] std::uint64_t bytesRead() const { return offset_; }

 private:
  // At least `count` bytes in the buffer from the next one, unless the image ends first; the bytes
  // that are there.
  std::size_t available(std::size_t count);
  // The byte `ahead` bytes from the next one, or -1 past the end of the image.
  int peek(std::size_t ahead);
  std::span<const std::uint8_t> take(std::size_t count);
  [[nodiscard]] bool syncAt(std::size_t ahead);
  [[nodiscard]] std::size_t signatureAt(std::size_t ahead);
  [[nodiscard]] std::optional<Sync> foreignSyncAt(std::size_t ahead);
  // A block, another loader's block or a signature starts `ahead` bytes from the next one: a raw
  // piece stops there.
  [[nodiscard]] bool somethingStartsAt(std::size_t ahead);
  Piece readBlock(Piece piece);
  Piece readRaw(Piece piece);

  std::istream& input_;
  std::vector<std::uint8_t> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
  std::uint64_t offset_ = 0;    // of the next byte to read
  bool leaderlessSync_ = true;  // a sync with no leader starts a block here
  bool lastWasRaw_ = false;
  bool lastWasBlock_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// The blocks are grouped into files by the ROM's rule (tape/tape_files.hpp). What breaks a file,
// or a checksum in it, is a Damage. What stands outside any file, a loader's data included, is a
// Note: no damage, for a program's own loader may read it, and no file is missing for it.

// One file, reported once its end block is read (or the next header, or the end, take its place).
struct FileSummary {
  std::uint64_t offset = 0;  // of its header block's sync
  CassetteName name{};
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  std::uint64_t dataLength = 0;
  std::uint64_t dataBlocks = 0;
  std::optional<std::uint8_t> firstDataByte = std::nullopt;  // 0xFE: a protected BASIC program
};

enum class Defect {
  BadChecksum,       // a block whose checksum does not hold
  CutShort,          // the image ends inside a block
  UnknownBlockType,  // a block whose type is none of header, data, end
  MissingEndBlock,   // a file that the next header block, or the end of the image, interrupts
  NoBlock,           // not one block in the whole image
  LengthByteOne,     // a block with neither payload nor checksum, whatever its type
  BytesInFile,       // bytes that are no block between a file's blocks (a block's sync damaged)
};

struct Damage {
  Defect defect;
  std::uint64_t offset = 0;          // of the block's sync, or where the end block lacks
  std::optional<CassetteName> file;  // the file it is in, when there is one
};

// What a region outside the files looks like.
enum class Outside : std::uint8_t {
  Blocks,    // blocks of one type (not a header), one after the other
  CutBlock,  // a block that the end of the image cuts
  Foreign,   // another loader's blocks, by their sync
  Bytes,     // bytes that are no block
  Loader,    // a loader's data: a header that the ROM takes as no file, and everything after it
             // up to the next file
};

struct Note {
  Outside kind = Outside::Bytes;
  std::uint64_t offset = 0;  // of its first byte: a block's sync
  std::uint64_t length = 0;  // up to its last byte
  std::uint8_t blockType = 0;
  bool lengthByteOne = false;                          // blocks with neither payload nor checksum
  std::uint64_t blocks = 0;                            // Blocks
  std::uint64_t badChecksums = 0;                      // of those blocks
  Sync sync{};                                         // Foreign
  tape::ChecksumRule rule = tape::ChecksumRule::None;  // Loader: what its blocks' checksums follow
};

using CassetteEvent = std::variant<FileSummary, Damage, Note>;

// A piece with what the sound needs of the file it is in.
struct TaggedPiece {
  Piece piece;
  std::optional<std::uint8_t> fileMode;  // of the file whose block it is
  bool opensFile = false;                // a file's header block: a file starts with it
};

class CassetteReader {
 public:
  explicit CassetteReader(std::istream& input);

  // The next file, damage or note, in the order of the image; nothing once it is all read.
  std::optional<CassetteEvent> next();
  // The next piece of the image, tagged; what it tells goes to the events that `next()` gives,
  // or that `takeEvent()` gives without reading further.
  std::optional<TaggedPiece> nextPiece();
  std::optional<CassetteEvent> takeEvent();
  // The stream failed with an error other than its end.
  [[nodiscard]] bool failed() const { return pieces_.failed(); }

 private:
  // Queues what the piece means to the file it belongs to.
  void take(const Piece& piece);
  void takeBlock(const Piece& piece);
  void openFile(const Piece& piece, tape::HeaderVerdict verdict);
  void takeOutside(const Piece& piece);
  void openLoader(const Piece& header);
  void extendLoader(const Piece& piece);
  void endOfImage();
  // Reports the open file, whose blocks have all been read.
  void closeFile();
  // Reports the loader's data, or the ROM's file whose header is damaged, as their header's
  // verdict says.
  void closeLoader(tape::HeaderVerdict verdict);
  void closeNote();
  void report(Defect defect, std::uint64_t offset);
  [[nodiscard]] std::optional<CassetteName> openFileName() const;

  BlockScanner pieces_;
  tape::FileGrouping grouping_;
  tape::RuleOfBlocks loaderRule_;           // of the loader's data being read
  std::optional<CassetteName> loaderName_;  // what its header names
  std::optional<FileSummary> file_;         // the file whose end block is awaited
  std::optional<Note> note_;                // the region outside files being read
  std::deque<CassetteEvent> events_;        // at most the few that one piece gives
  bool sawBlock_ = false;
  bool opened_ = false;  // the last piece opened a file
  bool ended_ = false;
};

}  // namespace brelkom::k5
