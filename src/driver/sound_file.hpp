#pragma once

#include <ostream>
#include <string>

#include "driver/conversion.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// Writes the sound of the cassette image `imageName` to the WAV file `soundName`, for a real MO5
// to load from a player that never stops the tape. A damaged image gets --list's damage lines and
// no sound file.
ExitStatus writeSound(files::FileSystem& files, const std::string& soundName,
                      const std::string& imageName, std::ostream& console);

}  // namespace brelkom
