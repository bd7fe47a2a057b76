#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// Writes the sound of the cassette image `imageName` to the WAV file `soundName` ("-": standard
// output), for a real MO5 to load from a player that never stops the tape, with `fileGapBits` zero
// bits between files at least, or in one sound per file (kSoundPerFile). Every byte of the image is
// played; a damaged image gets --list's damage lines as warnings. Only an image that cannot be
// read, or holds no block, has no sound.
std::optional<Failure> writeSound(const Run& run, const std::string& soundName,
                                  const std::string& imageName, std::uint64_t fileGapBits);

// The file gap that stands for SECONDS 0: no pause, the sound stops after each file, in one sound
// per file (SOUND-1.wav, SOUND-2.wav...), for a program that waits between its parts for as long
// as it likes.
inline constexpr std::uint64_t kSoundPerFile = 0;

// The zero bits between files that the optional operand SECONDS asks for: a whole number of
// seconds, no fewer than the measured pause, or 0 (kSoundPerFile). Nothing for anything else.
std::optional<std::uint64_t> fileGapOf(std::string_view seconds);

}  // namespace brelkom
