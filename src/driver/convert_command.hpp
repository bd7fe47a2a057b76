#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// The longest name of a file to convert, as the command takes it: an 8.3 name.
inline constexpr std::size_t kMaxNameLength = 12;

// Converts the one nanoreseau file `argument` names into NAME.K5. The whole argument is the name
// that the 12-character rule checks and the cassette carries.
std::optional<Failure> convertFile(const Run& run, const std::string& argument);

}  // namespace brelkom
