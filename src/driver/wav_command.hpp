#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/failure.hpp"
#include "driver/run.hpp"

namespace brelkom {

// The output name that stands for standard output, and the file that reaches it.
inline constexpr std::string_view kStandardOutputName = "-";
inline constexpr const char* kStandardOutput = "/dev/stdout";

// Writes the sound of the cassette image `imageName` to the WAV file `soundName` ("-": standard
// output), for a real MO5 to load from a player that never stops the tape, with `fileGapBits` zero
// bits between files at least. Every byte of the image is played; a damaged image gets --list's
// damage lines as warnings. Only an image that cannot be read, or holds no block, has no sound.
std::optional<Failure> writeSound(const Run& run, const std::string& soundName,
                                  const std::string& imageName, std::uint64_t fileGapBits);

// The zero bits between files that the optional operand SECONDS asks for: a whole number of
// seconds, no fewer than the measured pause. Nothing for anything else.
std::optional<std::uint64_t> fileGapOf(std::string_view seconds);

}  // namespace brelkom
