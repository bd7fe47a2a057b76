#pragma once

// Names for the cases of parametrized tests: readable, the same in every build, and each one
// that ctest -R can pick.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace brelkom::testing {

// The case's index, then the letters and digits of its text, runs of anything else as one '_'
// (GoogleTest takes no other character in a name), at most 40 of them.
inline std::string caseName(std::size_t index, std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string name = std::to_string(index) + '_';
  for (const char byte : text) {
    if (name.size() >= kLongest) {
      break;
    }
    const bool alphanumeric = std::isalnum(static_cast<unsigned char>(byte)) != 0 &&
                              static_cast<unsigned char>(byte) < 0x80;
    if (alphanumeric) {
      name += byte;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  while (name.back() == '_') {
    name.pop_back();
  }
  return name;
}

}  // namespace brelkom::testing
