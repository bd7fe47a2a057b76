#include "basic/basic_program.hpp"

#include <array>
#include <numeric>

#include "basic/basic_tokens.hpp"
#include "basic/mo5_characters.hpp"

namespace brelkom::basic {
namespace {

constexpr std::uint8_t kEndOfKeyword = 0x80;  // set on a keyword's last character in the ROM
constexpr std::uint8_t kAccent = 0x16;        // 0x16, accent, letter: an accented letter
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint32_t kMemoryEnd = 0xA000;  // the end of the MO5's RAM
constexpr char kLineEnd = '\r';

constexpr bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

// A table as the ROM holds it: its keywords one after the other, each one's last character with
// bit 7 set.
template <std::size_t N>
constexpr std::size_t packedLength(const std::array<Token, N>& table) {
  return std::accumulate(
      table.begin(), table.end(), std::size_t{0},
      [](std::size_t sum, const Token& token) { return sum + token.keyword.size(); });
}

template <std::size_t Length, std::size_t N>
constexpr std::array<std::uint8_t, Length> pack(const std::array<Token, N>& table) {
  std::array<std::uint8_t, Length> bytes{};
  std::size_t at = 0;
  for (const Token& token : table) {
    for (const char c : token.keyword) {
      bytes[at++] = static_cast<std::uint8_t>(c);
    }
    bytes[at - 1] |= kEndOfKeyword;
  }
  return bytes;
}

constexpr auto kPackedStatements = pack<packedLength(kStatements)>(kStatements);
constexpr auto kPackedFunctions = pack<packedLength(kFunctions)>(kFunctions);

// One line's text turned into what the BASIC stores, as the ROM's tokenizer does it: a cursor on
// the text, whose end reads as 0x00, and the bytes stored so far.
class LineTokenizer {
 public:
  explicit LineTokenizer(std::span<const std::uint8_t> text) : text_(text) {}

  std::vector<std::uint8_t> run() {
    std::uint8_t c = next();
    while (true) {
      if (c == 0x00) {
        stored_.push_back(c);
        return stored_;
      }
      if (isDigit(c) || c == ':' || c == ' ') {
        stored_.push_back(c);
        c = next();
        continue;
      }
      if (c == '?') {
        stored_.push_back(kPrint);
        c = next();
        continue;
      }
      if (c == '\'') {
        stored_.insert(stored_.end(), {':', kApostrophe});
        copyUpTo(0x00);
        return stored_;
      }
      if (c == '"') {
        stored_.push_back(c);
        if (!copyUpTo('"')) {
          return stored_;
        }
        c = next();
        continue;
      }
      const std::size_t start = at_ - 1;
      if (const auto code = keyword(start)) {
        if (*code == kRem || *code == kData) {
          copyUpTo(0x00);
          return stored_;
        }
        c = next();
        continue;
      }
      const auto following = other(start);
      if (!following) {
        return stored_;
      }
      c = *following;
    }
  }

 private:
  [[nodiscard]] std::uint8_t byteAt(std::size_t at) const {
    return at < text_.size() ? text_[at] : 0x00;
  }
  std::uint8_t next() { return byteAt(at_++); }

  // The next character as keywords and names see it: an accented letter as its letter, a
  // lower-case letter as the capital.
  std::uint8_t nextFolded() {
    std::uint8_t c = next();
    if (c == kAccent) {
      c = byteAt(at_ + 1);
      at_ += 2;
    }
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c ^ 0x20) : c;
  }

  // Copies the text up to `last` or the line's end, whichever comes first, both included;
  // false at the line's end.
  bool copyUpTo(std::uint8_t last) {
    while (true) {
      const std::uint8_t c = next();
      stored_.push_back(c);
      if (c == 0x00) {
        return false;
      }
      if (c == last) {
        return true;
      }
    }
  }

  // Matches the text from `from` against a packed table, keyword after keyword, the way the ROM
  // does: a character equal to the table's goes on, one that differs only by bit 7 ends the
  // match; anything else tries the next keyword. The index of the keyword, and the text past it.
  template <std::size_t Length>
  std::optional<std::size_t> match(const std::array<std::uint8_t, Length>& packed,
                                   std::size_t keywords, std::size_t from) {
    std::size_t y = 0;
    for (std::size_t index = 0; index < keywords; ++index) {
      at_ = from;
      while (y < packed.size()) {
        const auto difference = static_cast<std::uint8_t>(nextFolded() - packed[y++]);
        if (difference == kEndOfKeyword) {
          return index;
        }
        if (difference != 0) {
          break;
        }
      }
      // on to the character after the end of the keyword that failed
      for (--y; y < packed.size() && (packed[y++] & kEndOfKeyword) == 0;) {
      }
    }
    return std::nullopt;
  }

  // Stores the keyword that starts at `from` and steps past it: a statement's code, or the
  // function prefix for a function. Nothing, with the cursor where it was, when none does.
  std::optional<std::uint8_t> keyword(std::size_t from) {
    if (const auto index = match(kPackedStatements, kStatements.size(), from)) {
      const std::uint8_t code = kStatements[*index].code;
      if (code == kElse) {
        stored_.push_back(':');
      }
      stored_.push_back(code);
      return code;
    }
    if (const auto index = match(kPackedFunctions, kFunctions.size(), from)) {
      stored_.insert(stored_.end(), {kFunctionPrefix, kFunctions[*index].code});
      return kFunctionPrefix;
    }
    at_ = from;
    return std::nullopt;
  }

  // Stores what starts at `from` and is no keyword: a name, letters and digits in capitals, or
  // one other character. The character that follows, to be taken as any other; nothing when
  // the line has ended.
  std::optional<std::uint8_t> other(std::size_t from) {
    at_ = from;
    std::uint8_t c = nextFolded();
    if (isLetter(c)) {
      do {
        stored_.push_back(c);
        c = nextFolded();
      } while (isLetter(c) || isDigit(c));
      return c;
    }
    stored_.push_back(c);
    if (c == 0x00) {
      return std::nullopt;
    }
    // the ROM checks the stored byte as it checks a keyword's code: a byte 0x8C or 0x83 in the
    // text starts a remark or data, a byte 0xFF ends the line
    if (c == kRem || c == kData) {
      copyUpTo(0x00);
      return std::nullopt;
    }
    if (c == 0xFF) {
      stored_.push_back(0x00);
      return std::nullopt;
    }
    return next();
  }

  std::span<const std::uint8_t> text_;
  std::size_t at_ = 0;
  std::vector<std::uint8_t> stored_;
};

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
}

// One line of an ASCII program as the MO5 reads it: up to CR or LF, control characters dropped.
struct TextLine {
  std::vector<std::uint8_t> characters;
  std::size_t end = 0;  // where the next line starts
};

TextLine readTextLine(std::span<const std::uint8_t> text, std::size_t from) {
  TextLine line;
  std::size_t at = from;
  for (; at < text.size() && text[at] != '\r' && text[at] != '\n'; ++at) {
    if (text[at] >= kFirstPrintable || text[at] == kAccent) {
      line.characters.push_back(text[at]);
    }
  }
  if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
    ++at;
  }
  line.end = at + 1;
  return line;
}

}  // namespace

std::vector<std::uint8_t> tokenizeLine(std::span<const std::uint8_t> text) {
  return LineTokenizer(text).run();
}

std::variant<std::vector<std::uint8_t>, LineError> tokenizeProgram(
    std::span<const std::uint8_t> utf8) {
  auto converted = fromUtf8(utf8);
  if (const auto* unshown = std::get_if<UnshownCharacter>(&converted)) {
    std::size_t textLine = 1;
    for (std::size_t at = 0; at < unshown->offset;) {
      at = readTextLine(utf8, at).end;
      textLine += at <= unshown->offset;
    }
    return LineError{LineDefect::Unshown, textLine};
  }
  const std::vector<std::uint8_t>& text = std::get<std::vector<std::uint8_t>>(converted);
  std::vector<std::uint8_t> saved = {kProgramMark, 0x00, 0x00};
  std::optional<std::uint32_t> previous;
  std::size_t textLine = 0;
  for (std::size_t from = 0; from < text.size();) {
    const TextLine line = readTextLine(text, from);
    from = line.end;
    ++textLine;
    const std::vector<std::uint8_t>& c = line.characters;
    if (c.size() > kMaxLineLength) {
      return LineError{LineDefect::TooLong, textLine};
    }
    // the number: digits, spaces between them skipped, as leading spaces are
    std::size_t at = 0;
    while (at < c.size() && c[at] == ' ') {
      ++at;
    }
    if (at == c.size()) {
      continue;
    }
    if (!isDigit(c[at])) {
      return LineError{LineDefect::NoLineNumber, textLine};
    }
    std::uint32_t number = 0;
    std::size_t afterDigits = at;
    for (; at < c.size() && (isDigit(c[at]) || c[at] == ' '); ++at) {
      if (c[at] == ' ') {
        continue;
      }
      if (number > kMaxLineNumber / 10) {
        return LineError{LineDefect::NumberTooLarge, textLine};
      }
      number = number * 10 + (c[at] - '0');
      afterDigits = at + 1;
    }
    if (previous && number <= *previous) {
      return LineError{LineDefect::OutOfOrder, textLine};
    }
    previous = number;
    // one space after the number is dropped, the others kept
    const std::size_t textStart = afterDigits + (afterDigits < c.size() && c[afterDigits] == ' ');
    const std::vector<std::uint8_t> stored =
        tokenizeLine(std::span(c).subspan(std::min(textStart, c.size())));
    if (stored.size() == 1) {
      continue;  // a number alone: the MO5 deletes that line, and there is none
    }
    const std::size_t lineStart = saved.size();
    const std::size_t next = lineStart + kLineHeaderSize + stored.size();
    const std::uint32_t nextAddress =
        kProgramStart + static_cast<std::uint32_t>(next - kProgramHeaderSize);
    if (nextAddress + 2 > kMemoryEnd) {
      return LineError{LineDefect::ProgramTooLarge, textLine};
    }
    appendBigEndian(saved, nextAddress);
    appendBigEndian(saved, number);
    saved.insert(saved.end(), stored.begin(), stored.end());
  }
  saved.insert(saved.end(), {0x00, 0x00});
  const std::size_t length = saved.size() - kProgramHeaderSize;
  saved[1] = static_cast<std::uint8_t>(length >> 8);
  saved[2] = static_cast<std::uint8_t>(length & 0xFF);
  return saved;
}

std::vector<std::uint8_t> unprotected(std::span<const std::uint8_t> saved) {
  std::vector<std::uint8_t> program(saved.begin(), saved.end());
  if (program.empty() || program[0] != kProtectedMark) {
    return program;
  }
  program[0] = kProgramMark;
  // each key is used from its last byte down to its first, the byte's index the count that is
  // subtracted and added
  std::size_t k13 = kProtectionKey13.size();
  std::size_t k11 = kProtectionKey11.size();
  for (std::size_t at = kProgramHeaderSize; at < program.size(); ++at) {
    const auto scrambled = static_cast<std::uint8_t>(program[at] - k13);
    program[at] = static_cast<std::uint8_t>(
        (scrambled ^ kProtectionKey13[k13 - 1] ^ kProtectionKey11[k11 - 1]) + k11);
    k13 = k13 == 1 ? kProtectionKey13.size() : k13 - 1;
    k11 = k11 == 1 ? kProtectionKey11.size() : k11 - 1;
  }
  return program;
}

namespace {

bool isProgram(std::span<const std::uint8_t> saved) {
  return saved.size() >= kProgramHeaderSize &&
         (saved[0] == kProgramMark || saved[0] == kProtectedMark);
}

}  // namespace

std::optional<std::size_t> bytesLacking(std::span<const std::uint8_t> saved) {
  if (!isProgram(saved)) {
    return std::nullopt;
  }
  // the field is not scrambled in a protected program
  const std::size_t stated = bigEndianAt(saved, 1);
  const std::size_t present = saved.size() - kProgramHeaderSize;
  if (stated <= present || stated > kLongestLoadedLength) {
    return std::nullopt;
  }
  return stated - present;
}

std::variant<Listing, ProgramError> listProgram(std::span<const std::uint8_t> saved) {
  if (!isProgram(saved)) {
    return ProgramError{ProgramDefect::NotAProgram, 0, std::nullopt};
  }
  const std::vector<std::uint8_t> program = unprotected(saved);
  Listing listing{std::string(1, kLineEnd), {}};
  ProgramNotes& notes = listing.notes;
  std::string& text = listing.text;
  notes.wasProtected = saved[0] == kProtectedMark;
  if (const std::size_t stated = bigEndianAt(program, 1);
      stated != program.size() - kProgramHeaderSize) {
    notes.statedLength = stated;
    notes.lengthRefused = ((kProgramStart + stated) & 0xFFFF) + kLoadMargin > kStackAtLoad;
  }
  std::optional<std::uint16_t> line;
  std::size_t at = kProgramHeaderSize;
  const auto fault = [&](ProgramDefect defect, std::size_t offset) {
    return ProgramError{defect, offset, line};
  };
  while (true) {
    if (at + 2 > program.size()) {
      return fault(ProgramDefect::CutShort, program.size());
    }
    const std::uint32_t link = bigEndianAt(program, at);
    if (link == 0) {
      at += 2;
      break;
    }
    if (at + kLineHeaderSize > program.size()) {
      return fault(ProgramDefect::CutShort, program.size());
    }
    const std::uint32_t number = bigEndianAt(program, at + 2);
    if (number > kMaxLineNumber || (line && number <= *line)) {
      return fault(ProgramDefect::BadLineNumber, at + 2);
    }
    line = static_cast<std::uint16_t>(number);
    const std::size_t lineStart = text.size();
    text.append(std::to_string(number)).push_back(' ');
    at += kLineHeaderSize;
    while (true) {
      if (at >= program.size()) {
        return fault(ProgramDefect::CutShort, program.size());
      }
      const std::uint8_t c = program[at];
      if (c == 0x00) {
        ++at;
        break;
      }
      if (c >= kFirstCode) {
        const bool function = c == kFunctionPrefix;
        if (function && at + 1 >= program.size()) {
          return fault(ProgramDefect::CutShort, program.size());
        }
        const auto keyword =
            function ? keywordOf(kFunctions, program[at + 1]) : keywordOf(kStatements, c);
        if (!keyword) {
          return fault(ProgramDefect::UnknownCode, at);
        }
        text.append(*keyword);
        at += function ? 2 : 1;
        continue;
      }
      // the colon the tokenizer put before ELSE and ' is not listed
      const bool hidden = c == ':' && at + 1 < program.size() &&
                          (program[at + 1] == kElse || program[at + 1] == kApostrophe);
      if (!hidden) {
        text.push_back(static_cast<char>(c));
      }
      ++at;
    }
    if (link != kProgramStart + at - kProgramHeaderSize) {
      ++notes.linksRebuilt;
    }
    if (text.size() - lineStart > kMaxLineLength) {
      notes.longLines.push_back(*line);
    }
    text.push_back(kLineEnd);
  }
  notes.bytesAfterTheEnd = program.size() - at;
  return listing;
}

}  // namespace brelkom::basic
