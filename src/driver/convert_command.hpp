#pragma once

#include <optional>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Converts the one nanoreseau file `argument` names into NAME.K5. The whole argument is the name
// that the 12-character rule checks and the cassette carries.
std::optional<Failure> convertFile(const Run& run, const std::string& argument);

}  // namespace brelkom
