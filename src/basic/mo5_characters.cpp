#include "basic/mo5_characters.hpp"

// std::find_if rather than std::ranges::find: the page's libc++ (emscripten 3.1.6) lacks it
#include <algorithm>
#include <array>

namespace brelkom::basic {
namespace {

struct Accent {
  std::uint8_t code;   // the MO5's
  char32_t combining;  // Unicode's combining mark
};
constexpr std::array kAccents = std::to_array<Accent>({{0x41, U'\u0300'},
                                                       {0x42, U'\u0301'},
                                                       {0x43, U'\u0302'},
                                                       {0x48, U'\u0308'},
                                                       {0x4B, U'\u0327'}});
constexpr std::uint8_t kCedilla = 0x4B;

// The small letters that Unicode composes of a letter a-z and one of those accents (the cedilla:
// under c only), each as the MO5 writes it: every one that the MO5 draws and Unicode has.
struct Letter {
  char32_t character;
  std::uint8_t accent;
  char letter;
};
constexpr std::array kLetters = std::to_array<Letter>({
    {U'à', 0x41, 'a'}, {U'á', 0x42, 'a'}, {U'â', 0x43, 'a'}, {U'ä', 0x48, 'a'}, {U'ç', 0x4B, 'c'},
    {U'è', 0x41, 'e'}, {U'é', 0x42, 'e'}, {U'ê', 0x43, 'e'}, {U'ë', 0x48, 'e'}, {U'ì', 0x41, 'i'},
    {U'í', 0x42, 'i'}, {U'î', 0x43, 'i'}, {U'ï', 0x48, 'i'}, {U'ò', 0x41, 'o'}, {U'ó', 0x42, 'o'},
    {U'ô', 0x43, 'o'}, {U'ö', 0x48, 'o'}, {U'ù', 0x41, 'u'}, {U'ú', 0x42, 'u'}, {U'û', 0x43, 'u'},
    {U'ü', 0x48, 'u'}, {U'ý', 0x42, 'y'}, {U'ÿ', 0x48, 'y'}, {U'ć', 0x42, 'c'}, {U'ĉ', 0x43, 'c'},
    {U'ĝ', 0x43, 'g'}, {U'ĥ', 0x43, 'h'}, {U'ĵ', 0x43, 'j'}, {U'ĺ', 0x42, 'l'}, {U'ń', 0x42, 'n'},
    {U'ŕ', 0x42, 'r'}, {U'ś', 0x42, 's'}, {U'ŝ', 0x43, 's'}, {U'ŵ', 0x43, 'w'}, {U'ŷ', 0x43, 'y'},
    {U'ź', 0x42, 'z'}, {U'ǵ', 0x42, 'g'}, {U'ǹ', 0x41, 'n'}, {U'ḧ', 0x48, 'h'}, {U'ḱ', 0x42, 'k'},
    {U'ḿ', 0x42, 'm'}, {U'ṕ', 0x42, 'p'}, {U'ẁ', 0x41, 'w'}, {U'ẃ', 0x42, 'w'}, {U'ẅ', 0x48, 'w'},
    {U'ẍ', 0x48, 'x'}, {U'ẑ', 0x43, 'z'}, {U'ẗ', 0x48, 't'}, {U'ỳ', 0x41, 'y'},
});

// The entry of `table` whose `field` is `value`; nothing where none is.
template <typename Entry, std::size_t N, typename Field, typename Value>
const Entry* find(const std::array<Entry, N>& table, Field Entry::*field, Value value) {
  const auto* const found =
      std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.*field == value; });
  return found == table.end() ? nullptr : found;
}

// Whether the MO5 draws `accent` on `letter`.
constexpr bool shown(std::uint8_t accent, std::uint8_t letter) {
  return accent == kCedilla ? letter == 'c' : letter >= 'a' && letter <= 'z';
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | c >> 6));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xE0 | c >> 12));
    text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The character that starts at `at`, and its length; nothing where the bytes are no UTF-8.
struct Decoded {
  char32_t character;  // cppcheck-suppress unusedStructMember
  std::size_t length;  // cppcheck-suppress unusedStructMember
};
std::optional<Decoded> decodeUtf8(std::span<const std::uint8_t> text, std::size_t at) {
  const std::uint8_t first = text[at];
  if (first < 0x80) {
    return Decoded{first, 1};
  }
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || at + length > text.size()) {
    return std::nullopt;
  }
  char32_t c = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[at + i] & 0xC0) != 0x80) {
      return std::nullopt;
    }
    c = c << 6 | (text[at + i] & 0x3F);
  }
  constexpr std::array<char32_t, 5> kShortest = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{c, length};
}

constexpr std::array<std::uint8_t, 3> kByteOrderMark = {0xEF, 0xBB, 0xBF};

}  // namespace

std::string toUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const Accent* accent =
        at + 2 < text.size() && static_cast<std::uint8_t>(text[at]) == kAccentPrefix
            ? find(kAccents, &Accent::code, static_cast<std::uint8_t>(text[at + 1]))
            : nullptr;
    if (accent == nullptr) {
      out.push_back(text[at]);
      continue;
    }
    const char letter = text[at + 2];
    at += 2;
    if (!shown(accent->code, static_cast<std::uint8_t>(letter))) {
      out.push_back(letter);  // as the MO5 draws it: the letter alone
      continue;
    }
    const auto* const one = std::find_if(kLetters.begin(), kLetters.end(), [&](const Letter& l) {
      return l.accent == accent->code && l.letter == letter;
    });
    if (one != kLetters.end()) {
      appendUtf8(out, one->character);
    } else {
      out.push_back(letter);
      appendUtf8(out, accent->combining);
    }
  }
  return out;
}

std::variant<std::vector<std::uint8_t>, UnshownCharacter> fromUtf8(
    std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  std::size_t at = 0;
  if (text.size() >= kByteOrderMark.size() &&
      std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), text.begin())) {
    at = kByteOrderMark.size();
  }
  while (at < text.size()) {
    const auto decoded = decodeUtf8(text, at);
    if (!decoded) {
      return UnshownCharacter{at};
    }
    const char32_t c = decoded->character;
    if (c < 0x80) {
      out.push_back(static_cast<std::uint8_t>(c));
    } else if (const Letter* one = find(kLetters, &Letter::character, c);
               one != nullptr && shown(one->accent, static_cast<std::uint8_t>(one->letter))) {
      out.insert(out.end(), {kAccentPrefix, one->accent, static_cast<std::uint8_t>(one->letter)});
    } else if (const Accent* mark = find(kAccents, &Accent::combining, c);
               mark != nullptr && !out.empty() && shown(mark->code, out.back()) &&
               (out.size() < 3 || out[out.size() - 3] != kAccentPrefix)) {
      // a letter and a combining accent: the accent goes before the letter
      out.insert(out.end() - 1, {kAccentPrefix, mark->code});
    } else {
      return UnshownCharacter{at};
    }
    at += decoded->length;
  }
  return out;
}

}  // namespace brelkom::basic
