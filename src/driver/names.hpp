#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "k5/k5_image.hpp"

namespace brelkom {

// The longest name of a file to convert, as the command takes it (an 8.3 name), whole for the
// plain conversion, its last component for --cassette.
inline constexpr std::size_t kMaxNameLength = 12;

// The output operand that stands for standard output, for every command that writes a file, and
// the file that reaches it.
inline constexpr std::string_view kStandardOutputName = "-";
inline constexpr const char* kStandardOutput = "/dev/stdout";

// The file an output operand names: standard output for "-", else the file of that name.
inline std::string outputFile(const std::string& operand) {
  return operand == kStandardOutputName ? std::string(kStandardOutput) : operand;
}

// The argument's name part goes to bytes 0 on, its part after the first '.' to bytes 8 on, both
// cut at byte 10; letters a-z are upper-cased.
k5::CassetteName makeCassetteName(std::string_view argument);

// The file's own name in `path`: what follows its last separator ('/', and on Windows also '\\'
// and a drive's ':').
std::string_view lastPathComponent(std::string_view path);

// A cassette name as NAME.EXT, the padding dropped; bytes that a terminal could take for a
// control become '?'.
std::string displayName(const k5::CassetteName& name);

// The name part up to its first space, at most 8 bytes, then ".K5".
std::string makeOutputFileName(const k5::CassetteName& name);

}  // namespace brelkom
