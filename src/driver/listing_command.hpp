#pragma once

#include <optional>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Writes the BASIC program of `inputName` as the text the MO5's SAVE"NAME",A writes, to
// `textName` ("-": to the run's standard output). The input is a nanoreseau file of type 0, in
// either mode, or a cassette image: the program `programName` names on it, or else every BASIC
// program of the image, each under a line of its cassette name.
std::optional<Failure> writeListing(const Run& run, const std::string& textName,
                                    const std::string& inputName,
                                    const std::optional<std::string>& programName);

}  // namespace brelkom
