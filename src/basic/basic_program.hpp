#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace brelkom::basic {

// An MO5 BASIC program as SAVE"NAME" writes it: the data of a file of type 0, mode 0.
//
//   offset  size  content
//   0       1     0xFF, or 0xFE for a protected program, whose bytes are scrambled
//   1       2     length of what follows, big-endian: the lines and the end mark
//   3       ...   lines, in the order of their numbers, then the end mark 0x00 0x00
//
// One line:
//
//   0       2     address of the next line in the MO5's memory, big-endian; never 0x0000,
//                 which is the end mark
//   2       2     line number, big-endian, 0 to 63999
//   4       ...   the text, its keywords as codes (basic_tokens.hpp), numbers and names as
//                 they were typed
//   ...     1     0x00
//
// The BASIC program area starts at 0x25A4, the address of the first line. On loading, the MO5
// links the lines again from the addresses they land at: only the end mark is read back.
//
// SAVE"NAME",A writes the same program as text: CR, then for each line its number, a space, its
// text with every code spelled out, and CR. No LF anywhere.
inline constexpr std::uint8_t kProgramMark = 0xFF;
inline constexpr std::uint8_t kProtectedMark = 0xFE;
inline constexpr std::size_t kProgramHeaderSize = 3;
inline constexpr std::uint16_t kProgramStart = 0x25A4;
inline constexpr std::size_t kLineHeaderSize = 4;
inline constexpr std::uint32_t kMaxLineNumber = 63999;
// The longest line the BASIC reads from an ASCII file, its number included; the rest of a longer
// line would come as a line of its own.
inline constexpr std::size_t kMaxLineLength = 255;

// Before it loads a program, the ROM adds its length field to the program's start, modulo
// 0x10000, then 58 bytes more, and refuses the load ("Out of memory", error 7) where that passes
// its stack (0xE2D3, 0xC305); on an MO5 just switched on, the stack there is at kStackAtLoad
// (measured in MAME: a length field of kLongestLoadedLength loads, one more does not; 0xFFFF
// wraps round and loads).
inline constexpr std::uint32_t kLoadMargin = 0x3A;
inline constexpr std::uint32_t kStackAtLoad = 0x9ECD;
inline constexpr std::uint32_t kLongestLoadedLength = kStackAtLoad - kProgramStart - kLoadMargin;

// ---- protection: SAVE"NAME",P
//
// A protected program's bytes after its first three are scrambled with two keys, of 13 and of
// 11 bytes, each byte with the next byte of both, round and round (the ROM's routine at 0xE0BE).
// The ROM unscrambles them when it loads the program (0xE113), keeping 0xFF at 0x217F
// (its protection flag, which refuses LIST and SAVE"NAME",A), and scrambles them again for each
// protected SAVE. The keys, at 0xDC1F and 0xDC38 in the ROM:
inline constexpr std::array<std::uint8_t, 13> kProtectionKey13 = {
    0x86, 0x1E, 0xD7, 0xBA, 0x87, 0x99, 0x26, 0x64, 0x87, 0x23, 0x34, 0x58, 0x86};
inline constexpr std::array<std::uint8_t, 11> kProtectionKey11 = {
    0x80, 0x19, 0x56, 0xAA, 0x80, 0x76, 0x22, 0xF1, 0x82, 0x38, 0xAA};

// The program `saved` as the MO5 has it in memory once it has loaded it: its bytes after the
// first three unscrambled when it is protected, the first byte 0xFF. Any other program as it is.
std::vector<std::uint8_t> unprotected(std::span<const std::uint8_t> saved);

// The bytes a saved program lacks: what its length field states beyond the bytes that follow it.
// The ROM's SAVE writes the field exact, and the MO5 loads every byte there is whatever it says:
// bytes lacking were lost on their way (a data block lost with its leader). Nothing where none
// lack, where the data are no program, or where the field says more than the MO5 loads (then it
// is no length, and says nothing sure).
std::optional<std::size_t> bytesLacking(std::span<const std::uint8_t> saved);

// ---- the listing: a saved program as text

enum class ProgramDefect {
  NotAProgram,    // first byte neither 0xFF nor 0xFE, or no room for the length
  CutShort,       // the data end inside a line, or without the end mark
  BadLineNumber,  // a number above 63999, or not above the one before
  UnknownCode,    // a code that stands for no keyword
};

struct ProgramError {
  ProgramDefect defect;
  std::size_t offset = 0;             // of the byte at fault, in the saved program
  std::optional<std::uint16_t> line;  // the line it is in, where one was read
};

// What the MO5 makes of a program it loads, where that is not what the bytes say. Each of these
// loads, lists and runs on the MO5 (its routine at 0xE2C9).
struct ProgramNotes {
  bool wasProtected = false;  // first byte 0xFE: unscrambled, as the MO5 does
  // The length field, where it does not count the bytes that follow: the MO5 takes the data
  // blocks' bytes whatever it says. It only checks first that its memory can hold that many,
  // and refuses to load a program whose field says more (lengthRefused).
  std::optional<std::size_t> statedLength;
  bool lengthRefused = false;
  // Bytes after the end mark: the MO5 loads them, keeps them in its own SAVE, and lists
  // and runs nothing of them.
  std::size_t bytesAfterTheEnd = 0;
  // Lines whose stored link is not the address of the next line: the MO5 links every line
  // again from where it lands, and reads no stored link but the end mark.
  std::size_t linksRebuilt = 0;
  // Lines whose listing, number included, passes the 255 characters the MO5 reads back from an
  // ASCII file, in order: here they are whole (the MO5's own listing cuts them after the number,
  // its space and 255 characters).
  std::vector<std::uint16_t> longLines;
};

struct Listing {
  std::string text;
  ProgramNotes notes;
};

// The text SAVE"NAME",A writes for `saved`, the bytes SAVE"NAME" (or SAVE"NAME",P) wrote, once
// the MO5 has loaded them. One departure: the MO5 cuts each listed line at 255 characters; here
// every line is whole, and named in the notes.
std::variant<Listing, ProgramError> listProgram(std::span<const std::uint8_t> saved);

// ---- the tokenizer: an ASCII program as the MO5 keeps it

enum class LineDefect {
  NoLineNumber,     // a line with text but no number: the MO5 would run it
  NumberTooLarge,   // above 63999
  TooLong,          // more than 255 characters
  OutOfOrder,       // a number not above the one before
  ProgramTooLarge,  // past the end of the MO5's memory
  Unshown,          // a character the MO5 cannot show (mo5_characters.hpp), or no UTF-8
};

struct LineError {
  LineDefect defect;
  std::size_t textLine = 0;  // counted from 1, in the text
};

// The bytes SAVE"NAME" writes once the MO5 has loaded `text`, an ASCII program (its accented
// letters in UTF-8 or as the MO5's bytes, mo5_characters.hpp): lines ending in CR LF, CR or LF.
// Blank lines are skipped, as the MO5 skips them; control characters other than 0x16 (which starts
// an accented letter) are dropped, as the MO5 drops them.
std::variant<std::vector<std::uint8_t>, LineError> tokenizeProgram(
    std::span<const std::uint8_t> utf8);

// The stored text of one line, from `text`, what follows its number and the one space the MO5
// drops after it; the 0x00 that ends the line included.
std::vector<std::uint8_t> tokenizeLine(std::span<const std::uint8_t> text);

}  // namespace brelkom::basic
