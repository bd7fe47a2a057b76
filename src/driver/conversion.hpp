#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

// The whole run: `arguments` are the command-line arguments after the program name; progress
// and errors go to `console`.
ExitStatus runConversion(std::span<const std::string> arguments, std::ostream& console);

// Writes the whole image of the data that `data` delivers, with the header's type and mode.
void writeImage(std::ostream& output, const k5::CassetteName& name,
                const nanoreseau::NanoreseauHeader& header, nanoreseau::DataReader& data);

// The argument's name part goes to bytes 0 on, its part after the first '.' to bytes 8 on, both
// cut at byte 10; letters a-z are upper-cased.
k5::CassetteName makeCassetteName(std::string_view argument);

// The name part up to its first space, at most 8 bytes, then ".K5".
std::string makeOutputFileName(const k5::CassetteName& name);

}  // namespace brelkom
