#pragma once

#include <ostream>
#include <string>

#include "driver/conversion.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// Describes every file of the cassette image `path`, checks every block and says whether the image
// is sound (kSuccess) or damaged (kFailure), on `console`.
ExitStatus listImage(files::FileSystem& files, const std::string& path, std::ostream& console);

}  // namespace brelkom
