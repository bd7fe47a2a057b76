#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/failure.hpp"
#include "driver/run.hpp"
#include "files/file_system.hpp"
#include "recording/recording_decoder.hpp"

namespace brelkom {

// --decode: reads the recordings of one tape (WAV, FLAC and the other files libsndfile reads),
// in chunks, and writes the image of what they hold as `imageName`, with the report.
std::optional<Failure> decodeRecordings(const Run& run, const std::string& imageName,
                                        std::span<const std::string> recordings);

// The blocks one recording of the tape gave.
struct Take {
  std::string name;
  std::vector<recording::Block> blocks;
  std::vector<recording::UnframedBits> unframed;  // bits after a leader without a sync
};

// A time in a recording as the report says it: m:ss.s.
std::string timeText(double seconds);

// Prints the line that says what a recording gave.
void reportTake(const Run& run, const Take& take, double seconds);

// The failure of a recording of fewer samples a second than carry the signal, if it is one.
std::optional<Failure> rateRefused(const std::string& name, double rate);

// A recording that cannot be read: its failure when it is the only one; among several, said, and
// left aside for the others to be read.
std::optional<Failure> leaveAside(const Run& run, Failure failure, std::size_t recordings);

// Writes the image of the tape that the takes recorded into `output` (created before any recording
// is read, so that a place where it cannot be written is said first), named `imageName`: each block
// with a leader of 64 bytes 0x01, its sync and its bytes (a damaged one as heard, completed with
// 0x00 to the length its length byte gives), then the bytes heard after it; the trailer of 16 bytes
// 0x00 ends it. Reports every file and block, and where to record the damaged ones again.
std::optional<Failure> writeDecodedTape(const Run& run, const std::string& imageName,
                                        files::Output& output, std::span<const Take> takes);

// One recording as samples in memory, for the page.
struct SampledRecording {
  std::string name;                // named in the report
  std::span<const float> samples;  // frames * channels, interleaved, of any scale
  double sampleRate = 0;
  unsigned channels = 1;
};

// --decode over recordings in memory: the image written as `imageName`, the report on the
// console, as the command does with recording files.
std::optional<Failure> decodeSamples(const Run& run, const std::string& imageName,
                                     std::span<const SampledRecording> recordings);

}  // namespace brelkom
