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

// Writes the ASCII BASIC program of `inputName` (a nanoreseau file of type 0 in ASCII mode, or a
// plain text) as the nanoreseau file `outputName` of type 0, mode 0, whose data are what the
// MO5's SAVE"NAME" writes once it has loaded the program.
std::optional<Failure> writeTokenized(const Run& run, const std::string& outputName,
                                      const std::string& inputName);

}  // namespace brelkom
