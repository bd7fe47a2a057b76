#pragma once

#include <ostream>
#include <span>
#include <string>

namespace brelkom {

enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

// The whole run: `arguments` are the command-line arguments after the program name; progress
// and errors go to `console`.
ExitStatus runConversion(std::span<const std::string> arguments, std::ostream& console);

}  // namespace brelkom
