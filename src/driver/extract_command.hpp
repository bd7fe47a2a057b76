#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// What --extract writes of each file of an image: its blocks, as a one-file image, or its bytes.
enum class ExtractForm { Image, Bytes };

// Writes each file of the cassette image `imageName` into the directory `directory`: as a
// one-file image NAME.EXT.K5 of its blocks as they are, or as its bytes (ExtractForm::Bytes: a
// BASIC program as its text, NAME.EXT.txt; machine code as each of its parts, its load and start
// addresses in the name, NAME.EXT.LOAD-START.bin; anything else as it is, NAME.EXT.dat). Names are
// made safe for any host and kept apart from one another; each file is written or refused on its
// own. The failures, in order; none when all is written.
std::vector<Failure> extractFiles(const Run& run, const std::string& directory,
                                  const std::string& imageName, ExtractForm form);

}  // namespace brelkom
