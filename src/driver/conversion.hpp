#pragma once

#include <ostream>
#include <span>
#include <string>

#include "files/file_system.hpp"

namespace brelkom {

enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

// The whole run: `arguments` are the command-line arguments after the program name, naming files
// of `files`; progress and errors go to `console`.
ExitStatus runConversion(files::FileSystem& files, std::span<const std::string> arguments,
                         std::ostream& console);

}  // namespace brelkom
