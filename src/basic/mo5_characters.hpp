#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brelkom::basic {

// The MO5's characters are ASCII, and its accented letters three bytes: 0x16, the accent, the
// letter. Its screen routine (0xF793 in the monitor) draws the accent over a small letter, and a
// cedilla under a c only; over anything else it draws the letter alone.
//
//   accent  0x41  0x42  0x43  0x48  0x4B
//           grave acute circ. diaer. cedilla
inline constexpr std::uint8_t kAccentPrefix = 0x16;

// The MO5's text `text` (a listing) in UTF-8, for a person, as the MO5 shows it: each accented
// letter as the one character it is (é), or its letter and the combining accent where Unicode has
// none (z̀); an accent that the MO5 does not draw (over a capital, a cedilla under another letter
// than c) left out; every other byte as it is.
std::string toUtf8(std::string_view text);

// The MO5's bytes of `text`, UTF-8 or ASCII, its byte-order mark skipped: each accented small
// letter (é, or e and a combining acute) as 0x16, accent, letter. Where a character is one the
// MO5 cannot show, its offset in `text`.
struct UnshownCharacter {
  std::size_t offset = 0;
};
std::variant<std::vector<std::uint8_t>, UnshownCharacter> fromUtf8(
    std::span<const std::uint8_t> text);

}  // namespace brelkom::basic
