#pragma once

#include <optional>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Writes the ASCII BASIC program of `inputName` (a nanoreseau file of type 0 in ASCII mode, or a
// plain text) as the nanoreseau file `outputName` of type 0, mode 0, whose data are what the
// MO5's SAVE"NAME" writes once it has loaded the program.
std::optional<Failure> writeTokenized(const Run& run, const std::string& outputName,
                                      const std::string& inputName);

}  // namespace brelkom
