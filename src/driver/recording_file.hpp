#pragma once

#include <optional>
#include <span>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// --decode: reads the recordings of one tape (WAV, FLAC and the other files libsndfile reads),
// in chunks, and writes the image of what they hold as `imageName`, with the report.
std::optional<Failure> decodeRecordings(const Run& run, const std::string& imageName,
                                        std::span<const std::string> recordings);

}  // namespace brelkom
