#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "driver/conversion.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// Describes every file of the cassette image `path`, checks every block and says whether the image
// is sound (kSuccess) or damaged (kFailure), on `console`.
ExitStatus listImage(files::FileSystem& files, const std::string& path, std::ostream& console);

// Reads the whole cassette image `image`, named `path`, and prints a line for each damage, and for
// each file when `describeFiles`; then, for a damaged image or a failed read, the line that says
// so. The number of files of a sound image; nothing for a damaged one.
std::optional<std::uint64_t> checkImage(std::istream& image, const std::string& path,
                                        std::ostream& console, bool describeFiles);

}  // namespace brelkom
