#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Describes every file of the cassette image `path`, checks every block and says whether the image
// is sound; a damaged one fails.
std::optional<Failure> listImage(const Run& run, const std::string& path);

// Reads the whole cassette image `image`, named `path`, and prints a line for each damage, and for
// each file when `describeFiles`. The number of files of a sound image; the failure of a damaged
// one or of a failed read.
std::variant<std::uint64_t, Failure> checkImage(std::istream& image, const std::string& path,
                                                std::ostream& console, bool describeFiles);

}  // namespace brelkom
