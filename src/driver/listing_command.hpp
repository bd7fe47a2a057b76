#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// The program of an image to list: the one of NAME, or the RANK-th of several of that name (from
// 1). Without a name, every BASIC program of the image.
struct ProgramChoice {
  std::optional<std::string> name;
  std::optional<std::size_t> rank;
};

// Writes the BASIC program of `inputName` as the text the MO5's SAVE"NAME",A writes, to
// `textName` ("-": to the run's standard output, the MO5's accented letters in UTF-8). The input
// is a nanoreseau file of type 0, in either mode, or a cassette image: its one BASIC program, or
// the one `choice` names, or else each BASIC program of the image under a line of its cassette
// name, each listed or refused on its own. The failures, in order; none when all is written.
std::vector<Failure> writeListing(const Run& run, const std::string& textName,
                                  const std::string& inputName, const ProgramChoice& choice);

}  // namespace brelkom
