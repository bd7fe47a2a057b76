#pragma once

#include <optional>
#include <string>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Writes the sound of the cassette image `imageName` to the WAV file `soundName`, for a real MO5
// to load from a player that never stops the tape. A damaged image gets --list's damage lines and
// no sound file.
std::optional<Failure> writeSound(const Run& run, const std::string& soundName,
                                  const std::string& imageName);

}  // namespace brelkom
