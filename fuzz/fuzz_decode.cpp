// Fuzzes --decode: the decoder of recordings, the merging of takes and the report, over samples in
// memory as the page gives them. Input: one byte of settings, one byte of noise, then either the
// samples themselves (one signed byte each) or bytes played as a tape plays them. Settings: bit 0
// plays the bytes, bit 1 gives the recording twice (two takes), bit 2 two channels, bits 4 to 7
// the rate. Each property below is stated from the tape format (a level change at the start of
// every bit and in the middle of a 1, bytes most significant bit first; a block: leader 0x01...,
// sync 0x3C 0x5A, type, length byte, payload, checksum), not from the code it checks.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "driver/decode_command.hpp"
#include "files/file_system.hpp"
#include "k5/k5_reader.hpp"
#include "property.hpp"
#include "recording/recording_decoder.hpp"
#include "recording/take_merge.hpp"

namespace {

using namespace brelkom;

using brelkom::fuzzing::require;

constexpr std::array<double, 16> kRates = {1,     300,   1000,  4000,  5200,  6000,  8000, 11025,
                                           16000, 22050, 32000, 44100, 48000, 96000, 2000, 0.5};
constexpr double kHalfBitSeconds = 416.5e-6;
constexpr std::size_t kGapBits = 300;

struct Played {
  std::vector<float> samples;
  std::vector<bool> bits;  // as played, the gaps included
};

// At most this many bytes played: a few seconds of tape.
constexpr std::size_t kMostPlayed = 320;

// The bytes as a tape plays them after a gap of 0 bits, with noise of at most `noise` / 2560 of
// the signal's level (bounded, so that no bit can change).
Played play(std::span<const std::uint8_t> bytes, double rate, unsigned noise, unsigned channels) {
  Played played;
  float level = 0.5F;
  double time = 0;
  std::uint32_t random = noise + 1;
  const auto halfBit = [&] {
    time += kHalfBitSeconds;
    while (static_cast<double>(played.samples.size()) / channels < time * rate) {
      random = random * 1664525U + 1013904223U;
      const float added =
          static_cast<float>(noise) / 2560 * (static_cast<float>(random >> 8) / 8388608.0F - 1);
      for (unsigned channel = 0; channel < channels; ++channel) {
        played.samples.push_back(channel == 0 ? level + added : added);
      }
    }
  };
  const auto bit = [&](bool one) {
    level = -level;
    halfBit();
    if (one) {
      level = -level;
    }
    halfBit();
  };
  const auto playBit = [&](bool one) {
    played.bits.push_back(one);
    bit(one);
  };
  for (std::size_t i = 0; i < kGapBits; ++i) {
    playBit(false);
  }
  for (const std::uint8_t byte : bytes) {
    for (int at = 7; at >= 0; --at) {
      playBit(((byte >> at) & 1U) != 0);
    }
  }
  for (std::size_t i = 0; i < kGapBits; ++i) {
    playBit(false);
  }
  return played;
}

// Whether the bytes were played, at any bit: a block is a run of the bits a tape holds.
bool wasPlayed(std::span<const std::uint8_t> bytes, const std::vector<bool>& bits) {
  std::vector<bool> wanted;
  for (const std::uint8_t byte : bytes) {
    for (int at = 7; at >= 0; --at) {
      wanted.push_back(((byte >> at) & 1U) != 0);
    }
  }
  return std::search(bits.begin(), bits.end(), wanted.begin(), wanted.end()) != bits.end();
}

std::vector<recording::Block> decode(std::span<const float> samples, double rate, unsigned channels,
                                     std::vector<recording::UnframedBits>& bits) {
  recording::RecordingDecoder decoder(rate, channels);
  const std::size_t chunk = 997 * channels;
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    decoder.add(samples.subspan(at, std::min(chunk, samples.size() - at)));
  }
  auto blocks = decoder.finish();
  bits = decoder.unframed();
  for (const recording::Block& block : blocks) {
    require(!block.bytes.empty(), "a block has at least its type");
    require(block.soft.size() / 8 == block.bytes.size(), "a confidence for each bit");
    require(block.bytes.size() <= recording::blockLength(0), "no block longer than 257 bytes");
  }
  return blocks;
}

// The image of a run is blocks behind a leader and a sync, then the trailer, and reads whole.
void checkImage(const std::string& image) {
  std::istringstream input(image);
  k5::CassetteReader reader(input);
  while (reader.next()) {
  }
  require(!reader.failed(), "the image reads in memory");
  require(image.size() >= 64 + 2 + 1 + 16, "the image holds a block and the trailer");
  require(std::all_of(image.begin(), image.begin() + 64, [](char c) { return c == 1; }),
          "the image starts with a leader");
  require(image.compare(64, 2, "\x3C\x5A") == 0, "then a sync");
  require(std::all_of(image.end() - 16, image.end(), [](char c) { return c == 0; }),
          "the image ends with its trailer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::uint8_t settings = bytes[0];
  const unsigned noise = bytes[1];
  const std::span<const std::uint8_t> rest(bytes + 2, size - 2);
  const double rate = kRates.at(settings >> 4U);
  const unsigned channels = (settings & 4U) != 0 ? 2 : 1;
  const bool played = (settings & 1U) != 0;
  Played signal;
  if (played) {
    signal = play(rest.first(std::min(rest.size(), kMostPlayed)), rate, noise, channels);
  } else {
    for (std::size_t at = 0; at + channels <= rest.size(); ++at) {
      signal.samples.push_back(static_cast<float>(static_cast<std::int8_t>(rest[at])) / 128);
    }
    signal.samples.resize(signal.samples.size() / channels * channels);
  }
  const std::size_t takes = (settings & 2U) != 0 ? 2 : 1;

  std::vector<std::vector<recording::Block>> blocks(takes);
  std::vector<std::vector<recording::UnframedBits>> unframed(takes);
  for (std::size_t take = 0; take < takes; ++take) {
    blocks[take] = decode(signal.samples, rate, channels, unframed[take]);
  }
  const auto tape = recording::mergeTakes(blocks, unframed);
  for (const recording::MergedBlock& block : tape) {
    require(!block.bytes.empty(), "a block of the tape has at least its type");
    require(block.seconds.size() == takes, "a place in each take, or none");
    if (played && (block.merged || block.reading != recording::Reading::Damaged) &&
        !wasPlayed(block.bytes, signal.bits)) {
      std::fprintf(stderr, "take %zu, reading %d%s:", block.take, static_cast<int>(block.reading),
                   block.merged ? ", merged" : "");
      for (const std::uint8_t byte : block.bytes) {
        std::fprintf(stderr, " %02X", byte);
      }
      require(false, "a block read whole is one the tape holds");
    }
  }

  files::MemoryFileSystem memory;
  std::ostringstream console;
  std::vector<SampledRecording> recordings;
  for (std::size_t take = 0; take < takes; ++take) {
    recordings.push_back(SampledRecording{.name = "prise" + std::to_string(take + 1) + ".wav",
                                          .samples = signal.samples,
                                          .sampleRate = rate,
                                          .channels = channels});
  }
  Report report;
  const ExitStatus status = runDecodeSamples(memory, "image.k5", recordings, console, &report);
  require(console.str().find("interne") == std::string::npos, "no internal error");
  const auto image = memory.contents().find("image.k5");
  if (image != memory.contents().end()) {
    checkImage(image->second);
  } else {
    require(status == kFailure, "no image, a failure");
    require(report.failures.size() == 1, "a failure said once");
  }
  return 0;
}
