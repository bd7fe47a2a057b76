#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/commands.hpp"
#include "driver/decode_command.hpp"
#include "files/file_system.hpp"
#include "in_memory_run.hpp"
#include "recording/recording_decoder.hpp"
#include "recording/take_merge.hpp"

namespace {

using brelkom::recording::Block;
using brelkom::recording::Reading;
using Bytes = std::vector<std::uint8_t>;

// A block from its type: type, length byte, payload, checksum.
Bytes block(std::uint8_t type, const Bytes& payload) {
  // The length byte counts itself, the payload and the checksum, so 254 payload bytes make 256,
  // stored as 0. The checksum brings the payload's sum to 0 modulo 256: {1, 2, 3} gives 01 05 01
  // 02 03 FA, and an empty payload gives type, 2, 0.
  Bytes bytes(payload.size() + 2);
  bytes[0] = type;
  bytes[1] = static_cast<std::uint8_t>(payload.size() + 2);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 2);
  const auto sum = std::accumulate(payload.begin(), payload.end(), 0U);
  bytes.push_back(static_cast<std::uint8_t>(0x100U - sum % 0x100U));
  return bytes;
}

Bytes randomBytes(std::size_t count, unsigned seed) {
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random() & 0xFFU);
  }
  return bytes;
}

// A block of 254 bytes of payload carrying, after 40 bytes of its own, a leader, a sync at
// kCarriedAt from the block's type, then `inner`; its checksum holding or one off.
constexpr std::size_t kCarriedAt = 2 + 40 + 16;
Bytes blockCarrying(const Bytes& inner, bool holds) {
  Bytes carrier = {0x01, 0x00};
  const Bytes own = randomBytes(40, 9);
  EXPECT_NE(own.back(), 0x01);  // the leader starts after it
  carrier.insert(carrier.end(), own.begin(), own.end());
  carrier.insert(carrier.end(), 16, 0x01);
  carrier.insert(carrier.end(), {0x3C, 0x5A});
  carrier.insert(carrier.end(), inner.begin(), inner.end());
  const Bytes rest = randomBytes(2 + 255 - carrier.size(), 10);
  carrier.insert(carrier.end(), rest.begin(), rest.end());
  const auto sum = std::accumulate(carrier.begin() + 2, carrier.end() - 1, 0U);
  carrier.back() = static_cast<std::uint8_t>(0x100U - sum % 0x100U + (holds ? 0U : 1U));
  return carrier;
}

// The tests' own tape signal: a level change at the start of every bit and in the middle of a 1,
// bytes most significant bit first; a gap of 0 bits, a leader of 0x01 bytes and the sync before
// each block, a gap after.
struct Signal {
  // Set rate, speed, amplitude and offset before adding bits: halfBit() scales the whole elapsed
  // time by rate and speed, and samples already stored keep their old values.
  double rate = 44100;
  double speed = 1;  // of the tape: 1.3 plays the bits 1.3 times faster
  // A negative amplitude inverts the signal.
  double amplitude = 0.5;
  double offset = 0;
  std::vector<float> samples;
  double time = 0;  // in seconds of the tape, before the speed
  float level = 1;

  void halfBit() {
    const double end = time + 416.5e-6;
    // The sample count follows from the total time, not from a rounded length per half bit, so
    // rounding errors do not add up. At 44100 Hz a half bit is 18.37 samples: the first gets 19,
    // the second 18.
    while (static_cast<double>(samples.size()) < end / speed * rate) {
      samples.push_back(static_cast<float>(level * amplitude + offset));
    }
    time = end;
  }
  void bit(bool one) {
    // The level carries over from the previous bit, so a bit's value lies in its number of changes
    // (one for 0, two for 1), not in the polarity.
    level = -level;
    halfBit();
    if (one) {
      level = -level;
    }
    halfBit();
  }
  void byte(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
      // The loop variable hides the method of the same name, hence this->.
      this->bit(((value >> bit) & 1U) != 0);
    }
  }
  void zeroBits(int count) {
    for (int i = 0; i < count; ++i) {
      bit(false);
    }
  }
  void tapeBlock(const Bytes& bytes, int gapAfter = 400) {
    zeroBits(300);
    for (int i = 0; i < 16; ++i) {
      byte(0x01);
    }
    byte(0x3C);
    byte(0x5A);
    for (const auto value : bytes) {
      byte(value);
    }
    zeroBits(gapAfter);
  }
  // Silence from `from` seconds (of the samples) for `seconds`.
  void silence(double from, double seconds) {
    // These positions count samples already made, so they match `time` only at speed 1. A stretch
    // that runs past the end is cut there.
    const auto start = static_cast<std::size_t>(from * rate);
    for (std::size_t i = start;
         i < samples.size() && i < start + static_cast<std::size_t>(seconds * rate); ++i) {
      samples[i] = 0;
    }
  }
  void noise(double deviation, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0, static_cast<float>(deviation));
    for (auto& sample : samples) {
      sample += normal(random);
    }
  }
};

std::vector<Block> decode(const Signal& signal, std::size_t chunk = 4096, unsigned channels = 1,
                          std::span<const float> samples = {}) {
  // Without explicit samples the signal's own are decoded; with them, the signal supplies only the
  // rate.
  if (samples.empty()) {
    samples = signal.samples;
  }
  brelkom::recording::RecordingDecoder decoder(signal.rate, channels);
  // A step is a whole number of frames, so that the samples of one instant are never split between
  // two calls. The last piece may be shorter.
  const std::size_t step = chunk * channels;
  for (std::size_t at = 0; at < samples.size(); at += step) {
    decoder.add(samples.subspan(at, std::min(step, samples.size() - at)));
  }
  return decoder.finish();
}

const std::vector<Bytes>& tapeBlocks() {
  // Built once and shared, so that the signal and the expectations use the same bytes. The lengths
  // cover the edges: 253 payload bytes give length byte 255, 254 give 0, and the smallest blocks
  // have an empty payload or not even a checksum.
  static const std::vector<Bytes> blocks = [] {
    Bytes header = {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0};
    Bytes longest = randomBytes(254, 2);
    Bytes rom{0x01, 0x00};  // the MO5 ROM's 254-byte block: its length byte is 0
    rom.insert(rom.end(), longest.begin(), longest.end());
    rom.push_back(static_cast<std::uint8_t>(
        0x100U - std::accumulate(longest.begin(), longest.end(), 0U) % 0x100U));
    return std::vector<Bytes>{block(0x00, header),
                              block(0x01, randomBytes(253, 1)),
                              rom,
                              block(0x01, {}),
                              Bytes{0x01, 0x01},
                              block(0xFF, {})};
  }();
  return blocks;
}

// Takes the signal by value: the caller sets its conditions first and gets back a copy with the
// blocks added.
Signal tape(Signal signal) {
  for (const Bytes& bytes : tapeBlocks()) {
    signal.tapeBlock(bytes);
  }
  return signal;
}

void expectEveryBlock(const std::vector<Block>& blocks, Reading reading = Reading::Clean) {
  // A different count ends this helper, though not the calling test, before the loop can index
  // past the shorter list.
  ASSERT_EQ(blocks.size(), tapeBlocks().size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].bytes, tapeBlocks()[i]) << "block " << i;
    // Length byte 1 leaves no room for a checksum, so how well such a block was read is not
    // compared, only its bytes.
    if (tapeBlocks()[i][1] != 1) {
      EXPECT_EQ(blocks[i].reading, reading) << "block " << i;
    }
  }
}

TEST(RecordingDecoder, ChecksumsHoldOnlyForWholeBlocks) {
  EXPECT_TRUE(brelkom::recording::checksumHolds(block(0x01, {1, 2, 3})));
  EXPECT_TRUE(brelkom::recording::checksumHolds(block(0x01, {})));
  // Length 5 calls for 1 + 5 = 6 bytes, and only 5 are there.
  EXPECT_FALSE(brelkom::recording::checksumHolds(Bytes{0x01, 0x05, 1, 2, 3}));  // cut short
  EXPECT_FALSE(brelkom::recording::checksumHolds(Bytes{0x01, 0x01}));  // no checksum at all
  // The length fits, but 1 + 2 + 0 is not 0 modulo 256; the checksum would have to be 0xFD.
  EXPECT_FALSE(brelkom::recording::checksumHolds(Bytes{0x01, 0x04, 1, 2, 0}));
  EXPECT_EQ(brelkom::recording::blockLength(0), 2U + 254 + 1);
  EXPECT_EQ(brelkom::recording::blockLength(1), 2U);
  EXPECT_EQ(brelkom::recording::blockLength(2), 3U);
}

TEST(RecordingDecoder, AChecksumVouchesForAtMostOneUnsureBit) {
  // 0x82 + 0x7E = 0x100: both bytes' top bits flipped (0x02, 0xFE) still sum to 0
  const Bytes flipped{0x01, 0x04, 0x02, 0xFE, 0x00};
  // One value per bit, most significant bit first, so byte n starts at index 8n: 16 is the top bit
  // of 0x02, 24 that of 0xFE. With both near 0, two errors could cancel out in the sum, and the
  // checksum no longer proves the block.
  std::vector<std::int8_t> soft(flipped.size() * 8, 64);
  EXPECT_TRUE(brelkom::recording::isWhole(flipped, soft));
  soft[16] = 3;  // the first payload byte's top bit, hardly heard
  EXPECT_TRUE(brelkom::recording::isWhole(flipped, soft));
  soft[24] = -2;
  EXPECT_FALSE(brelkom::recording::isWhole(flipped, soft));
}

// The type and the length byte, which no checksum covers, are taken only on evidence; a repair
// changes only weakly heard bits.
TEST(RecordingDecoder, NoBitHeardSurelyIsChangedAndNoTypeTakenWithoutEvidence) {
  using brelkom::recording::changesOnlyWeakBits;
  using brelkom::recording::typeOnEvidence;
  const auto soft = [](std::size_t bits, std::size_t weakBit) {
    std::vector<std::int8_t> confidences(bits, 64);
    if (weakBit < bits) {
      confidences[weakBit] = 20;
    }
    return confidences;
  };
  const Bytes header = block(0x00, Bytes(14, 0x20));
  EXPECT_TRUE(typeOnEvidence(header, soft(header.size() * 8, 99)));
  EXPECT_FALSE(typeOnEvidence(header, soft(header.size() * 8, 7)));  // a data block, maybe
  EXPECT_TRUE(typeOnEvidence(header, soft(header.size() * 8, 0)));   // 0x80: no block of the ROM
  const Bytes almostEnd{0xFD, 0x02, 0x00};
  EXPECT_FALSE(typeOnEvidence(almostEnd, soft(24, 6)));  // an end block, maybe
  EXPECT_TRUE(typeOnEvidence(almostEnd, soft(24, 99)));  // a loader's own, heard surely

  const std::vector<std::int8_t> heard{20, -64, -64, -64, -64, -64, -64, 64};  // 0x81, 0x80 weak
  EXPECT_TRUE(changesOnlyWeakBits(Bytes{0x81}, heard));
  EXPECT_TRUE(changesOnlyWeakBits(Bytes{0x01}, heard));
  EXPECT_FALSE(changesOnlyWeakBits(Bytes{0x80}, heard));
}

// A header heard in hiss: the first reading heard every bit weakly, and the 0x04 bit of 'I'
// (block byte 11) as a 1, hardly. A second reading (of the edges: a noise's edge in a 0 sounds
// as a 1) that hears 'I' as 'M' too and 'T' (byte 5) as 'P' makes "PARP2   BMN": -4 and +4, the
// checksum holds, and every bit of it is heard more than hardly. It changes a bit that the first
// reading heard, weakly: it does not stand for it.
TEST(RecordingDecoder, ASecondReadingChangesOnlyBitsTheFirstHardlyHeard) {
  using brelkom::recording::standsFor;
  const Bytes tape = block(0x00, {'P', 'A', 'R', 'T', '2', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0});
  constexpr std::size_t kT = 5 * 8 + 5;  // the bits 0x04 of 'T' and of 'I'
  constexpr std::size_t kI = 11 * 8 + 5;
  const auto heard = [](const Bytes& bytes, std::int8_t confidence) {
    std::vector<std::int8_t> soft(bytes.size() * 8);
    for (std::size_t bit = 0; bit < soft.size(); ++bit) {
      const bool one = ((bytes[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
      soft[bit] = static_cast<std::int8_t>(one ? confidence : -confidence);
    }
    return soft;
  };
  std::vector<std::int8_t> first = heard(tape, 24);
  first[kI] = 5;
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::int8_t>> bits;  // of the second reading, heard so
    bool stands;
  };
  const Case cases[] = {
      {"two errors that cancel out", {{kT, -16}, {kI, 29}}, false},
      {"the bit the first weakly heard, changed surely", {{kT, -64}}, false},
      {"the bit the first hardly heard, changed", {{kI, -20}}, true},
      {"no bit changed", {}, true},
  };
  for (const Case& test : cases) {
    std::vector<std::int8_t> second = heard(tape, 64);
    second[kI] = 29;  // as the first heard it
    for (const auto& [bit, confidence] : test.bits) {
      second[bit] = confidence;
    }
    Bytes bytes(tape.size());
    for (std::size_t bit = 0; bit < second.size(); ++bit) {
      bytes[bit / 8] |= static_cast<std::uint8_t>(second[bit] > 0 ? 0x80U >> (bit % 8) : 0);
    }
    EXPECT_EQ(standsFor(bytes, first), test.stands) << test.name;
    if (test.bits.size() == 2) {
      // whole by the checksum and by the bits' own confidences: only the first reading tells
      EXPECT_TRUE(brelkom::recording::isWhole(bytes, second));
      EXPECT_EQ(bytes[5], 'P');
      EXPECT_EQ(bytes[11], 'M');
    }
  }
}

struct Conditions {
  const char* name;
  double rate;
  double speed;
  double amplitude;
  double offset;
};

class RecordingConditions : public testing::TestWithParam<Conditions> {};

TEST_P(RecordingConditions, EveryBlockIsReadClean) {
  const Conditions& conditions = GetParam();
  Signal signal;
  signal.rate = conditions.rate;
  signal.speed = conditions.speed;
  signal.amplitude = conditions.amplitude;
  signal.offset = conditions.offset;
  // The conditions must be in place before this call, which produces the samples.
  signal = tape(signal);
  expectEveryBlock(decode(signal));
}

// At 8000 Hz a half bit is only 3.3 samples. In the offset case the samples lie between 0.4 and
// 0.8 and never cross zero, so level changes must be found without relying on zero crossings. The
// names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingConditions,
    testing::Values(
        Conditions{"nominal", 44100, 1, 0.5, 0}, Conditions{"inverted", 44100, 1, -0.5, 0},
        Conditions{"slow", 44100, 0.75, 0.5, 0}, Conditions{"fast", 44100, 1.3, 0.5, 0},
        Conditions{"rate8000", 8000, 1, 0.5, 0}, Conditions{"rate11025", 11025, 1.1, 0.5, 0},
        Conditions{"rate96000", 96000, 0.9, 0.5, 0}, Conditions{"rate192000", 192000, 1, 0.5, 0},
        Conditions{"quiet", 44100, 1, 0.001, 0}, Conditions{"offset", 44100, 1, 0.2, 0.6}),
    [](const testing::TestParamInfo<Conditions>& info) { return std::string(info.param.name); });

// A second-order Butterworth section, as sox's highpass and lowpass are (the audio cookbook's).
void filter(std::vector<float>& samples, double rate, double hz, bool highPass) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double c = std::cos(w);
  const double edge = highPass ? (1 + c) / 2 : (1 - c) / 2;
  const double b0 = edge / (1 + alpha);
  const double b1 = (highPass ? -2 : 2) * edge / (1 + alpha);
  const double a1 = -2 * c / (1 + alpha);
  const double a2 = (1 - alpha) / (1 + alpha);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (auto& sample : samples) {
    const double y = b0 * sample + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
    x2 = std::exchange(x1, sample);
    y2 = std::exchange(y1, y);
    sample = static_cast<float>(y);
  }
}

// A deck with steep slopes: a high-pass at 200 Hz and a low-pass at 4 kHz of 4 poles each. The
// high-pass drops a long level across zero before the next edge, and the phase moves the edges
// of 0s and 1s apart from a steady clock by half a half-bit; the ROM, which times each bit from
// its own first edge, loads such a sound.
TEST(RecordingDecoder, ReadsADeckWithSteepSlopes) {
  Signal signal = tape(Signal{});
  for (const auto& [hz, highPass] : {std::pair{200.0, true}, std::pair{200.0, true},
                                     std::pair{4000.0, false}, std::pair{4000.0, false}}) {
    filter(signal.samples, signal.rate, hz, highPass);
  }
  // every block whole (the one of length byte 1, damaged by its nature, is heard as it may be)
  const std::vector<Block> blocks = decode(signal);
  ASSERT_EQ(blocks.size(), tapeBlocks().size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (tapeBlocks()[i][1] != 1) {
      EXPECT_EQ(blocks[i].bytes, tapeBlocks()[i]) << "block " << i;
      EXPECT_EQ(blocks[i].reading, Reading::Clean) << "block " << i;
    }
  }
}

TEST(RecordingDecoder, ChunksOfAnySizeGiveTheSameBlocks) {
  const Signal signal = tape(Signal{});
  // With one sample per call, whatever the decoder knows of a bit must carry over between calls;
  // with 977, the cuts fall at varying points within the bits.
  expectEveryBlock(decode(signal, 1));
  expectEveryBlock(decode(signal, 977));
}

// While the samples come, each block is given as it settles, as finish() then gives it: once the
// next block's sync is heard (the bytes after a block are its own up to there), so that a stream
// is said block by block; the last block, followed by bits to the end, at finish().
TEST(RecordingDecoder, EachBlockIsGivenOnceTheNextBlocksSyncIsHeardAsFinishGivesIt) {
  Signal clean = tape(Signal{});
  Signal noisy = clean;
  noisy.noise(0.25, 7);
  Signal dropout;
  double dropoutAt = 0;
  for (std::size_t i = 0; i < tapeBlocks().size(); ++i) {
    dropout.tapeBlock(tapeBlocks()[i]);
    if (i == 1) {
      dropoutAt = dropout.time - 400 * 833e-6 - 0.1;  // in the block's payload
    }
  }
  dropout.silence(dropoutAt, 0.01);
  for (const Signal* signal : {&clean, &noisy, &dropout}) {
    brelkom::recording::RecordingDecoder decoder(signal->rate, 1);
    std::vector<Block> given;
    std::vector<double> givenAt;  // the seconds of samples in when it was given
    constexpr std::size_t kChunk = 977;
    const std::span<const float> samples = signal->samples;
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
      const std::size_t count = std::min(kChunk, samples.size() - at);
      decoder.add(samples.subspan(at, count));
      const std::span<const Block> settled = decoder.settled();
      ASSERT_GE(settled.size(), given.size());
      for (std::size_t i = given.size(); i < settled.size(); ++i) {
        given.push_back(settled[i]);
        givenAt.push_back(static_cast<double>(at + count) / signal->rate);
      }
    }
    const std::vector<Block> blocks = decoder.finish();
    ASSERT_EQ(blocks.size(), tapeBlocks().size());
    ASSERT_EQ(given.size(), blocks.size() - 1);
    for (std::size_t i = 0; i < given.size(); ++i) {
      EXPECT_EQ(given[i].bytes, blocks[i].bytes) << "block " << i;
      EXPECT_EQ(given[i].soft, blocks[i].soft) << "block " << i;
      EXPECT_EQ(given[i].after, blocks[i].after) << "block " << i;
      EXPECT_EQ(given[i].reading, blocks[i].reading) << "block " << i;
      EXPECT_EQ(given[i].seconds, blocks[i].seconds) << "block " << i;
      EXPECT_GT(givenAt[i], blocks[i + 1].seconds) << "block " << i;
      EXPECT_LT(givenAt[i], blocks[i + 1].seconds + 0.1) << "block " << i;
    }
  }
  EXPECT_EQ(decode(dropout)[1].reading, Reading::Damaged);
}

TEST(RecordingDecoder, ReadsThroughNoise) {
  Signal signal = tape(Signal{});
  signal.noise(0.25, 7);  // 6 dB under the signal, over the whole band
  expectEveryBlock(decode(signal));
}

TEST(RecordingDecoder, ADropoutDamagesOneBlockAndTheNextIsReadAsWell) {
  Signal signal;
  signal.tapeBlock(tapeBlocks()[1]);
  // A bit lasts 833 us. Going back over the 400 gap bits reaches the block's end, and 0.1 s more
  // is about 120 bits, or 15 bytes, before it.
  const double dropout = signal.time - 400 * 833e-6 - 0.1;  // in the block's payload
  signal.tapeBlock(tapeBlocks()[2]);
  signal.silence(dropout, 0.01);
  const auto blocks = decode(signal);
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].reading, Reading::Damaged);
  // The length byte came before the dropout, so the damaged block still has its full size.
  EXPECT_EQ(blocks[0].bytes.size(), tapeBlocks()[1].size());
  EXPECT_EQ(blocks[1].reading, Reading::Clean);
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[2]);
}

// A dropout in a run of 0x00 that a reading skipped, bits and all, would slide the checksum into
// the payload, and the 0 bits after the block would end it with a checksum 0x00 that holds: the
// payload's sum with its checksum is 0. The bits through a dropout are hardly heard, so the
// block is damaged, whatever the dropout's length and place in the bits.
TEST(RecordingDecoder, ADropoutInARunOfZerosNeverGivesAWholeBlock) {
  Bytes payload(250, 0x00);
  std::copy_n(randomBytes(40, 5).begin(), 40, payload.begin());
  const Bytes zeros = block(0x01, payload);
  for (const double seconds : {0.005, 0.02, 0.04, 0.05}) {
    Signal signal;
    signal.tapeBlock(zeros);
    const double dropout = signal.time - 400 * 833e-6 - 0.08;  // in the run of zeros
    signal.tapeBlock(tapeBlocks()[5]);
    signal.silence(dropout, seconds);
    const auto blocks = decode(signal);
    ASSERT_EQ(blocks.size(), 2U) << seconds;
    EXPECT_EQ(blocks[0].reading, Reading::Damaged) << seconds;
    EXPECT_EQ(blocks[1].bytes, tapeBlocks()[5]) << seconds;
  }
}

TEST(RecordingDecoder, ASampleThatIsNoNumberIsSilence) {
  Signal signal;
  signal.tapeBlock(tapeBlocks()[1]);
  const std::size_t gap = signal.samples.size() - 100;
  signal.tapeBlock(tapeBlocks()[2]);
  signal.samples[gap] = std::numeric_limits<float>::quiet_NaN();
  signal.samples[gap + 1] = std::numeric_limits<float>::infinity();
  signal.samples[gap + 2] = -std::numeric_limits<float>::infinity();
  const auto blocks = decode(signal);
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[2]);
  EXPECT_EQ(blocks[1].reading, Reading::Clean);
}

// Rates far below what carries the signal, and a recording that ends right after a sync, or a
// few bits into the block: no block without its type, and nothing worse.
TEST(RecordingDecoder, RecordingsThatCannotHoldABlockGiveNone) {
  for (const double rate : {1.0, 100.0, 299.0, 300.0, 1000.0}) {
    Signal signal;
    signal.rate = rate;
    signal.tapeBlock(tapeBlocks()[1]);
    EXPECT_NO_THROW(decode(signal)) << rate;
  }
  for (const int bits : {0, 1, 7}) {
    Signal signal;
    signal.zeroBits(300);
    for (int i = 0; i < 16; ++i) {
      signal.byte(0x01);
    }
    signal.byte(0x3C);
    signal.byte(0x5A);
    for (int bit = 0; bit < bits; ++bit) {
      signal.bit(true);
    }
    EXPECT_TRUE(decode(signal).empty()) << bits;
  }
}

// A loader's own data after a block, read by its own routine: every byte of it, however many.
TEST(RecordingDecoder, EveryByteHeardAfterABlockIsKept) {
  Signal signal;
  const Bytes data = randomBytes(40000, 9);
  signal.tapeBlock(tapeBlocks()[1], 0);
  for (const auto value : data) {
    signal.byte(value);
  }
  signal.tapeBlock(tapeBlocks()[2]);
  const auto blocks = decode(signal);
  ASSERT_EQ(blocks.size(), 2U);
  ASSERT_GE(blocks[0].after.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), blocks[0].after.begin()));
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[2]);
}

// The ROM ends a block with a byte 02 whose last bit it stretches by a half-bit, then the next
// leader: what is kept after the block is that byte alone, not the leader heard paired the other
// way (bytes FF).
TEST(RecordingDecoder, TheRomsStretchedBitAfterABlockLeavesOnlyItsByte) {
  Signal signal;
  signal.tapeBlock(tapeBlocks()[1], 0);
  signal.zeroBits(6);  // 0000001, then the stretched 0
  signal.bit(true);
  signal.level = -signal.level;
  signal.halfBit();
  signal.halfBit();
  signal.halfBit();
  for (int i = 0; i < 16; ++i) {
    signal.byte(0x01);
  }
  signal.byte(0x3C);
  signal.byte(0x5A);
  for (const auto value : tapeBlocks()[2]) {
    signal.byte(value);
  }
  signal.zeroBits(400);
  const auto blocks = decode(signal);
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].after, Bytes{0x02});
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[2]);
}

// Machine code may hold a leader and a sync: a block whose length byte and checksum hold is whole
// whatever it carries; one cut short by the next block's leader and sync is broken off there.
TEST(RecordingDecoder, ABlockIsReadByItsLengthOverALeaderAndSyncItCarries) {
  Bytes code = randomBytes(200, 4);
  const Bytes inner = {0x01, 0x01, 0x01, 0x01, 0x01, 0x3C, 0x5A, 0x00, 0x10, 'P', 'R', 'O', 'G'};
  std::copy(inner.begin(), inner.end(), code.begin() + 50);
  const Bytes carrier = block(0x01, code);
  Signal signal;
  signal.tapeBlock(carrier);
  signal.tapeBlock(tapeBlocks()[5]);
  const auto blocks = decode(signal);
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].bytes, carrier);
  EXPECT_EQ(blocks[0].reading, Reading::Clean);
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[5]);

  Signal cut;
  Bytes shortened = carrier;
  shortened.resize(40);  // its length byte says 203 bytes
  cut.tapeBlock(shortened, 0);
  cut.tapeBlock(tapeBlocks()[1]);
  const auto pieces = decode(cut);
  ASSERT_EQ(pieces.size(), 2U);
  EXPECT_EQ(pieces[0].reading, Reading::Damaged);
  EXPECT_EQ(pieces[1].bytes, tapeBlocks()[1]);
  EXPECT_EQ(pieces[1].reading, Reading::Clean);
}

TEST(RecordingDecoder, AStereoRecordingIsReadOnTheChannelThatHasTheSignal) {
  Signal signal = tape(Signal{});
  std::vector<float> stereo;
  for (const float sample : signal.samples) {
    // Interleaved frames: the first channel is silent, the second carries the signal.
    stereo.push_back(0);
    stereo.push_back(sample);
  }
  expectEveryBlock(decode(signal, 4096, 2, stereo));
}

TEST(TakeMerge, TwoTakesDamagedInDifferentPlacesGiveEveryBlock) {
  Signal first = tape(Signal{});
  Signal second = first;
  // Each dropout covers about 24 bits. The second take's fall 0.3 s after the first's, so no
  // moment is lost in both.
  for (double at = 0.5; at < first.time; at += 0.6) {
    first.silence(at, 0.02);
    second.silence(at + 0.3, 0.02);
  }
  const std::vector<std::vector<Block>> takes = {decode(first), decode(second)};
  const auto blocks = brelkom::recording::mergeTakes(takes);
  ASSERT_EQ(blocks.size(), tapeBlocks().size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].bytes, tapeBlocks()[i]) << "block " << i;
    if (tapeBlocks()[i][1] != 1) {  // a block without checksum is never whole
      EXPECT_TRUE(blocks[i].merged || blocks[i].reading != Reading::Damaged) << "block " << i;
    }
    // Both takes must have located the block, each with its own time.
    EXPECT_TRUE(blocks[i].seconds.at(0) && blocks[i].seconds.at(1)) << "block " << i;
  }
}

TEST(TakeMerge, ATakeThatLacksABlockLeavesItToTheOther) {
  Signal whole;
  Signal partial;
  for (std::size_t i = 0; i < tapeBlocks().size(); ++i) {
    whole.tapeBlock(tapeBlocks()[i]);
    // The short block takes the third one's place, so the takes disagree there. The merge keeps
    // both, which makes one block more than the list has.
    partial.tapeBlock(i == 2 ? block(0x01, {}) : tapeBlocks()[i]);
  }
  const std::vector<std::vector<Block>> takes = {decode(partial), decode(whole)};
  const auto blocks = brelkom::recording::mergeTakes(takes);
  ASSERT_EQ(blocks.size(), tapeBlocks().size() + 1);
  EXPECT_EQ(blocks[2].bytes, tapeBlocks()[2]);
  EXPECT_EQ(blocks[2].take, 1U);
}

// A block as a take heard it: every bit at the same confidence.
Block heardBlock(const Bytes& bytes, double seconds, Reading reading, int confidence) {
  Block heard{.seconds = seconds,
              .endSeconds = seconds + static_cast<double>(bytes.size()) * 8 * 833e-6,
              .afterEndSeconds = 0,
              .bytes = bytes,
              .soft = {},
              .after = {},
              .reading = reading};
  heard.afterEndSeconds = heard.endSeconds;
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    const bool one = ((bytes[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
    heard.soft.push_back(static_cast<std::int8_t>(one ? confidence : -confidence));
  }
  return heard;
}

// Takes only help: a poor take's blocks, too unlike the good take's to be matched, and one it
// frames inside a good take's block, add nothing; in either order, the good take alone.
TEST(TakeMerge, APoorTakeNeverMakesTheTapeWorseThanTheGoodOne) {
  const Bytes data = block(0x01, randomBytes(250, 11));
  std::vector<Block> good;
  std::vector<Block> poor;
  for (std::size_t i = 0; i < 4; ++i) {
    const double at = 1 + 2.5 * static_cast<double>(i);
    good.push_back(heardBlock(i == 0 ? tapeBlocks()[0] : data, at, Reading::Clean, 64));
    if (i == 0) {
      poor.push_back(heardBlock(tapeBlocks()[0], at + 0.2, Reading::Clean, 64));
    } else {
      poor.push_back(heardBlock(block(0x01, randomBytes(250, 20 + static_cast<unsigned>(i))),
                                at + 0.2, Reading::Damaged, 20));
      poor.push_back(heardBlock(block(0x21, randomBytes(40, 30 + static_cast<unsigned>(i))), at + 1,
                                Reading::Damaged, 20));
    }
  }
  for (const bool goodFirst : {true, false}) {
    const std::vector<std::vector<Block>> takes =
        goodFirst ? std::vector{good, poor} : std::vector{poor, good};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), good.size()) << goodFirst;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].bytes, good[i].bytes) << goodFirst << " block " << i;
      EXPECT_EQ(blocks[i].reading, Reading::Clean) << goodFirst << " block " << i;
    }
  }
}

// A take of the second half of a long tape of short blocks, some of them damaged there: each block
// once, at its place, with the half's times where it has them (the takes aligned over a band held
// by the blocks whole in both, which the blocks the first take has more than the second widen no
// further).
TEST(TakeMerge, ATakeOfPartOfTheTapeIsMergedAtItsPlace) {
  constexpr std::size_t kBlocks = 600;
  constexpr std::size_t kHalf = kBlocks / 2;
  std::vector<Bytes> tape;
  std::vector<Block> whole;
  std::vector<Block> half;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    tape.push_back(block(0x01, randomBytes(16, 100 + static_cast<unsigned>(i))));
    whole.push_back(heardBlock(tape[i], 0.5 * static_cast<double>(i), Reading::Clean, 64));
    if (i >= kHalf) {
      const double at = 0.5 * static_cast<double>(i - kHalf) + 0.2;
      Block heard = heardBlock(tape[i], at, Reading::Clean, 64);
      if (i % 10 == 0) {
        heard = heardBlock(tape[i], at, Reading::Damaged, 20);
        heard.bytes[5] ^= 0x01U;
      }
      half.push_back(heard);
    }
  }
  for (const bool wholeFirst : {true, false}) {
    const std::vector<std::vector<Block>> takes =
        wholeFirst ? std::vector{whole, half} : std::vector{half, whole};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), kBlocks) << wholeFirst;
    const std::size_t inHalf = wholeFirst ? 1 : 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      EXPECT_EQ(blocks[i].bytes, tape[i]) << wholeFirst << " block " << i;
      ASSERT_EQ(blocks[i].seconds.at(inHalf).has_value(), i >= kHalf) << wholeFirst << " " << i;
      if (i >= kHalf) {
        EXPECT_NEAR(*blocks[i].seconds[inHalf], 0.5 * static_cast<double>(i - kHalf) + 0.2, 1e-9);
      }
    }
  }
}

// One recording given twice is no more evidence than once: the same blocks, read the same way.
TEST(TakeMerge, OneTakeGivenTwiceIsReadAsOnce) {
  for (const unsigned seed : {1U, 2U}) {
    Signal signal = tape(Signal{});
    signal.noise(0.5, seed);  // at the edge of what reads: blocks with a few unsure bits
    const std::vector<Block> take = decode(signal);
    const std::vector<std::vector<Block>> once = {take};
    const std::vector<std::vector<Block>> twice = {take, take};
    const auto alone = brelkom::recording::mergeTakes(once);
    const auto doubled = brelkom::recording::mergeTakes(twice);
    ASSERT_EQ(alone.size(), doubled.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(alone[i].bytes, doubled[i].bytes) << "block " << i;
      EXPECT_EQ(alone[i].merged || alone[i].reading != Reading::Damaged,
                doubled[i].merged || doubled[i].reading != Reading::Damaged)
          << "block " << i;
    }
  }
}

// The tape's bytes once. A data block whose length byte runs over the next blocks (a loader's:
// its bytes hold a header and a data block, leaders and syncs) is read by its length, as the ROM
// reads it, whether its checksum holds or not; the blocks inside it are its bytes, never given
// again; the bytes heard after it are the rest of the last one it holds.
TEST(TakeMerge, ABlockWhoseLengthRunsOverTheNextBlocksHoldsThem) {
  const auto framed = [](const Bytes& bytes) {
    Bytes out(16, 0x01);
    out.insert(out.end(), {0x3C, 0x5A});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  Bytes next =
      framed(block(0x00, {'N', 'E', 'X', 'T', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0}));
  const Bytes data = framed(block(0x01, randomBytes(200, 7)));
  next.insert(next.end(), data.begin(), data.end());
  for (const bool holds : {true, false}) {
    Bytes tape = {0x01, 0x00};
    const Bytes own = randomBytes(60, 8);
    tape.insert(tape.end(), own.begin(), own.end());
    tape.insert(tape.end(), next.begin(), next.end());
    // the byte at the long block's checksum is the data block's; its own first byte makes it hold
    const Bytes payload(tape.begin() + 2, tape.begin() + 2 + 254);
    const auto sum = std::accumulate(payload.begin(), payload.end(), 0U) + tape[2 + 254];
    tape[2] = static_cast<std::uint8_t>(tape[2] - sum % 0x100U + (holds ? 0 : 1));
    Signal signal;
    signal.tapeBlock(tape);
    signal.tapeBlock(tapeBlocks()[5]);
    const std::vector<std::vector<Block>> takes = {decode(signal)};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), 2U) << holds;
    EXPECT_EQ(blocks[0].bytes, Bytes(tape.begin(), tape.begin() + 2 + 255)) << holds;
    EXPECT_EQ(blocks[0].reading, holds ? Reading::Clean : Reading::Damaged);
    const Bytes rest(tape.begin() + 2 + 255, tape.end());
    ASSERT_GE(blocks[0].after.size(), rest.size()) << holds;
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), blocks[0].after.begin())) << holds;
    EXPECT_EQ(blocks[1].bytes, tapeBlocks()[5]) << holds;
  }
}

// Which reading the tape supports, where a damaged block holds a whole one: its type and length
// byte heard surely, the ROM reads it by its length, and the whole block inside gives it its bytes
// (another reading heard them better); its length byte weakly heard, it may be shorter: it ends
// where the whole block's leader starts, and that block stays, never lost.
TEST(TakeMerge, ADamagedBlockHoldsAWholeOneOnlyByALengthByteHeardSurely) {
  const Bytes inner = block(0x00, {'N', 'E', 'X', 'T', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0});
  const Bytes tape = blockCarrying(inner, false);
  ASSERT_FALSE(brelkom::recording::checksumHolds(tape));
  Bytes misheard = tape;
  misheard[kCarriedAt + 2 + 5] ^= 0x10U;  // a byte of the inner block's name
  const double at = 1;
  const double innerAt = at + static_cast<double>(2 + kCarriedAt) * 8 * 833e-6;
  for (const bool sure : {true, false}) {
    Block outer = heardBlock(misheard, at, Reading::Damaged, 64);
    if (!sure) {
      std::fill(outer.soft.begin() + 8, outer.soft.begin() + 16, std::int8_t{4});
    }
    const std::vector<std::vector<Block>> takes = {
        {outer, heardBlock(inner, innerAt, Reading::Clean, 64)}};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    if (sure) {
      ASSERT_EQ(blocks.size(), 1U);
      EXPECT_EQ(blocks[0].bytes, tape);
      EXPECT_EQ(blocks[0].reading, Reading::Damaged);
    } else {
      ASSERT_EQ(blocks.size(), 2U);
      EXPECT_EQ(blocks[0].bytes, Bytes(misheard.begin(), misheard.begin() + 2 + 40));
      EXPECT_EQ(blocks[1].bytes, inner);
    }
  }
}

struct Heard {
  std::vector<Block> blocks;
  std::vector<brelkom::recording::UnframedBits> unframed;
};

Heard hear(const Signal& signal) {
  brelkom::recording::RecordingDecoder decoder(signal.rate, 1);
  decoder.add(signal.samples);
  Heard heard{.blocks = decoder.finish(), .unframed = {}};
  // Fetched after finish(), once the decoder has been given the whole signal.
  heard.unframed = decoder.unframed();
  return heard;
}

std::vector<brelkom::recording::MergedBlock> merge(const std::vector<Heard>& takes, bool unframed) {
  std::vector<std::vector<Block>> blocks;
  std::vector<std::vector<brelkom::recording::UnframedBits>> bits;
  for (const Heard& take : takes) {
    blocks.push_back(take.blocks);
    bits.push_back(unframed ? take.unframed : std::vector<brelkom::recording::UnframedBits>{});
  }
  return brelkom::recording::mergeTakes(blocks, bits);
}

// The second block's sync lost in a dropout of the first take, which never frames that block;
// the second take has a dropout in its payload.
TEST(TakeMerge, ABlockWhoseSyncATakeLostIsReadThereWithTheOtherTakesFraming) {
  const auto record = [](const Bytes& second) {
    Signal signal;
    for (std::size_t i = 0; i < tapeBlocks().size(); ++i) {
      signal.tapeBlock(i == 1 ? second : tapeBlocks()[i]);
    }
    return signal;
  };
  const double sync = 300 * 833e-6 + 16 * 8 * 833e-6 + 400 * 833e-6 +
                      static_cast<double>(tapeBlocks()[0].size() * 8) * 833e-6 + 300 * 833e-6 +
                      16 * 8 * 833e-6;
  Signal first = record(tapeBlocks()[1]);
  // It has the same length as the block it replaces, so everything after it stays at the same time
  // and only the content differs.
  Signal other = record(block(0x01, randomBytes(253, 3)));  // another tape's block there
  Signal second = first;
  first.silence(sync - 0.01, 0.02);
  other.silence(sync - 0.01, 0.02);
  second.silence(sync + 0.1, 0.02);
  const Heard secondTake = hear(second);
  // Without the unframed bits the first take has nothing to add to this block, so the result is
  // not a merged one.
  EXPECT_FALSE(merge({hear(first), secondTake}, false).at(1).merged);
  const auto blocks = merge({hear(first), secondTake}, true);
  ASSERT_EQ(blocks.size(), tapeBlocks().size());
  EXPECT_TRUE(blocks[1].merged);
  EXPECT_EQ(blocks[1].bytes, tapeBlocks()[1]);
  // The first take gets a time for the block although it did not frame it itself.
  EXPECT_TRUE(blocks[1].seconds.at(0));
  // control: the other tape's bits there give no block
  EXPECT_FALSE(merge({hear(other), secondTake}, true).at(1).merged);
}

// A block whose sync the first take lost, read there among its unframed bits with the second
// take's reading, which a dropout spoiled: machine code that repeats its own bytes is read at its
// own place, not at the repeat; and each bit kept is one some take heard surely. By hand: the first
// take hears the block's bits at 40 (a worn tape), the repeated bytes' second copy at 64; the
// second take hears all at 64 but for 24 bits heard wrong, hardly, where the first heard them at
// `firstThere`.
TEST(TakeMerge, ABlockALostSyncHidesIsReadAtItsOwnPlaceOnBitsSomeTakeHeardSurely) {
  const Bytes repeated = {0x01, 0x01, 0x01, 0x01, 0x01, 0x3C, 0x5A, 0x00,
                          0x10, 'P',  'R',  'O',  'G',  ' ',  ' ',  ' '};
  Bytes payload = randomBytes(254, 12);
  std::copy(repeated.begin(), repeated.end(), payload.begin() + 20);
  std::copy(repeated.begin(), repeated.end(), payload.begin() + 120);
  const Bytes lost = block(0x01, payload);
  constexpr std::size_t kSecondCopy = (2 + 120) * 8;
  constexpr std::size_t kDropout = 1500;
  struct Row {
    int firstThere;  // the first take's confidence where the second heard wrong
    bool merged;
  };
  for (const Row row : {Row{40, true}, Row{20, false}}) {
    const double at = 3;
    const Block header = heardBlock(tapeBlocks()[0], 1, Reading::Clean, 64);
    const Block next = heardBlock(tapeBlocks()[2], 6, Reading::Clean, 64);
    Block second = heardBlock(lost, at, Reading::Damaged, 64);
    for (std::size_t bit = kDropout; bit < kDropout + 24; ++bit) {
      second.soft[bit] = static_cast<std::int8_t>(second.soft[bit] > 0 ? -2 : 2);
      second.bytes[bit / 8] ^= static_cast<std::uint8_t>(0x80U >> (bit % 8));
    }
    // the first take's bits from where its leader ended: the sync, then the block's, each at the
    // first of its two half-bits (the other pairing hardly heard)
    const Block first = heardBlock(lost, at, Reading::Damaged, 40);
    brelkom::recording::UnframedBits bits{.seconds = at - 0.01, .soft = {}};
    for (const unsigned sync : {0x3CU, 0x5AU}) {
      for (int bit = 7; bit >= 0; --bit) {
        bits.soft.insert(bits.soft.end(),
                         {static_cast<std::int8_t>((sync >> bit) & 1U ? 64 : -64), std::int8_t{0}});
      }
    }
    for (std::size_t bit = 0; bit < first.soft.size(); ++bit) {
      auto soft = first.soft[bit];
      if (bit >= kSecondCopy && bit < kSecondCopy + repeated.size() * 8) {
        soft = static_cast<std::int8_t>(soft > 0 ? 64 : -64);
      } else if (bit >= kDropout && bit < kDropout + 24) {
        soft = static_cast<std::int8_t>(soft > 0 ? row.firstThere : -row.firstThere);
      }
      bits.soft.insert(bits.soft.end(), {soft, std::int8_t{0}});
    }
    bits.soft.resize(bits.soft.size() + 400, 0);
    const std::vector<std::vector<Block>> takes = {{header, next}, {header, second, next}};
    const std::vector<std::vector<brelkom::recording::UnframedBits>> unframed = {{bits}, {}};
    const auto blocks = brelkom::recording::mergeTakes(takes, unframed);
    ASSERT_EQ(blocks.size(), 3U) << row.firstThere;
    EXPECT_EQ(blocks[1].merged, row.merged) << row.firstThere;
    EXPECT_EQ(blocks[1].bytes, row.merged ? lost : second.bytes) << row.firstThere;
  }
}

// A block whose sync is lost in every take: missing, with its place in each take.
TEST(TakeMerge, ABlockNoTakeHoldsIsMissingAtItsPlaceInEachTake) {
  Signal first = tape(Signal{});
  const double sync = 300 * 833e-6 + 16 * 8 * 833e-6 + 400 * 833e-6 +
                      static_cast<double>(tapeBlocks()[0].size() * 8) * 833e-6 + 300 * 833e-6 +
                      16 * 8 * 833e-6;
  Signal second = first;
  second.samples.insert(second.samples.begin(), 22050, 0.0F);  // half a second later
  first.silence(sync - 0.01, 0.03);
  second.silence(sync + 0.5 - 0.01, 0.03);
  const std::vector<Heard> takes = {hear(first), hear(second)};
  const auto blocks = merge(takes, true);
  EXPECT_EQ(blocks.size(), tapeBlocks().size() - 1);
  const std::vector<std::vector<brelkom::recording::UnframedBits>> unframed = {takes[0].unframed,
                                                                               takes[1].unframed};
  const auto missing = brelkom::recording::missingBlocks(blocks, unframed);
  ASSERT_EQ(missing.size(), 1U);
  ASSERT_TRUE(missing[0].seconds.at(0) && missing[0].seconds.at(1));
  EXPECT_NEAR(*missing[0].seconds[0], sync, 0.05);
  EXPECT_NEAR(*missing[0].seconds[1], sync + 0.5, 0.05);
  // control: where one take holds it, nothing is missing
  const std::vector<Heard> oneHolds = {hear(first), hear(tape(Signal{}))};
  const std::vector<std::vector<brelkom::recording::UnframedBits>> oneUnframed = {
      oneHolds[0].unframed, oneHolds[1].unframed};
  EXPECT_TRUE(brelkom::recording::missingBlocks(merge(oneHolds, true), oneUnframed).empty());
}

// A dropout over a short block's last bytes: the bits after it (the gap's zeros) are not the
// block's. The payload is such that the gap's zeros there make its checksum hold: by hand, its
// first 14 bytes add up to 0 modulo 256, its last two do not. Timed from edge to edge as the ROM
// reads, a dropout holds no edge, and what follows would be read as the block's next bits.
TEST(RecordingDecoder, ADropoutHoldsNoBitsAndTheBitsAfterItKeepTheirPlace) {
  Bytes payload = randomBytes(16, 14);
  payload[13] = static_cast<std::uint8_t>(
      payload[13] - std::accumulate(payload.begin(), payload.begin() + 14, 0U) % 0x100U);
  payload[14] = 0x5B;
  payload[15] = 0xC4;
  const Bytes shortBlock = block(0x01, payload);
  Bytes heardAfterTheDropout = shortBlock;
  std::fill(heardAfterTheDropout.end() - 3, heardAfterTheDropout.end(), 0x00);
  ASSERT_TRUE(brelkom::recording::checksumHolds(heardAfterTheDropout));
  Signal signal;
  signal.tapeBlock(tapeBlocks()[0]);
  signal.tapeBlock(shortBlock);
  signal.tapeBlock(tapeBlocks()[2]);
  const std::vector<Block> clean = decode(signal);
  ASSERT_EQ(clean.size(), 3U);
  EXPECT_EQ(clean[1].bytes, shortBlock);
  EXPECT_EQ(clean[1].reading, Reading::Clean);
  constexpr double kByte = 8 * 833e-6;
  signal.silence(clean[1].endSeconds - 3 * kByte, 3 * kByte);
  for (const Block& heard : decode(signal)) {
    EXPECT_TRUE(heard.reading == Reading::Damaged || heard.bytes != heardAfterTheDropout);
  }
}

// A leader that no sync followed: a block is missing there where the sync was lost (hardly heard
// in a dropout; or it, or a byte of the leader before it, heard wrong where weakly heard: noise),
// never where another loader's sync was heard well. By hand, the bits from where the leader was
// taken to end: three more leader bytes, a sync, a payload; the other pairing of half-bits heard
// as 1s.
TEST(TakeMerge, ALeaderIsAMissingBlockOnlyWhereTheSyncAfterItWasLost) {
  struct Row {
    const char* name;
    std::uint8_t leader;  // the second of the three leader bytes, as heard
    std::uint8_t sync;    // the sync's first byte, as heard (the ROM's: 0x3C)
    int wrongBits;        // the confidence of the bits heard wrong
    int confidence;       // of the others
    bool missing;
  };
  for (const Row row :
       {Row{"a dropout", 0x01, 0x3C, 2, 2, true}, Row{"noise", 0x05, 0x3E, 20, 40, true},
        Row{"another loader's sync", 0x05, 0x3E, 64, 64, false}}) {
    Bytes heard = {0x01, row.leader, 0x01, row.sync, 0x5A};
    const Bytes rom = {0x01, 0x01, 0x01, 0x3C, 0x5A};
    const Bytes payload = randomBytes(40, 13);
    heard.insert(heard.end(), payload.begin(), payload.end());
    brelkom::recording::UnframedBits bits{.seconds = 10, .soft = {}};
    for (std::size_t bit = 0; bit < heard.size() * 8; ++bit) {
      const auto value = [bit](const Bytes& bytes) {
        return bit / 8 >= bytes.size() ? 2 : (bytes[bit / 8] >> (7 - bit % 8)) & 1U;
      };
      const bool one = value(heard) == 1;
      const int size =
          value(heard) != value(rom) && value(rom) != 2 ? row.wrongBits : row.confidence;
      bits.soft.insert(bits.soft.end(),
                       {static_cast<std::int8_t>(one ? size : -size), std::int8_t{64}});
    }
    const std::vector<std::vector<brelkom::recording::UnframedBits>> unframed = {{bits}};
    const auto missing = brelkom::recording::missingBlocks({}, unframed);
    EXPECT_EQ(missing.size(), row.missing ? 1U : 0U) << row.name;
  }
}

// A tape of blocks heard one after another from `at`, each at its own place (a leader between).
std::vector<Block> heardTape(const std::vector<Bytes>& blocks, double at, Reading reading,
                             int confidence) {
  std::vector<Block> take;
  for (const Bytes& bytes : blocks) {
    take.push_back(heardBlock(bytes, at, reading, confidence));
    at = take.back().endSeconds + 0.3;
  }
  return take;
}

// Takes only help. At the place of a block the better take (more blocks whole) holds, nothing
// that only a poorer take claims is added: a data block whose bytes slipped in a dropout, its
// checksum holding (three bytes lost, the zero bits after it making up its length); an end block
// framed inside a data block's bytes (machine code holding a leader, a sync and an end block's
// bytes), which has the bytes of the tape's end block but not its place. In either order, the
// better take's blocks, each once.
TEST(TakesOnlyHelp, NoBlockOnlyAPoorerTakeClaimsAtABetterTakesBlock) {
  const Bytes header = tapeBlocks()[0];
  const Bytes payload = randomBytes(250, 41);
  const Bytes data = block(0x01, payload);
  Bytes slippedPayload(payload.begin(), payload.begin() + 100);
  slippedPayload.insert(slippedPayload.end(), payload.begin() + 103, payload.end());
  slippedPayload.insert(slippedPayload.end(), 3, 0x00);
  const Bytes slipped = block(0x01, slippedPayload);
  const Bytes code = block(0x01, randomBytes(250, 42));
  const Bytes end = block(0xFF, {});
  const std::vector<Block> good = heardTape({header, data, code, end}, 1, Reading::Clean, 64);
  std::vector<Block> poor = heardTape({header, slipped, code, end}, 1, Reading::Clean, 64);
  for (const std::size_t damaged : {std::size_t{0}, std::size_t{2}}) {
    poor[damaged] = heardBlock(poor[damaged].bytes, poor[damaged].seconds, Reading::Damaged, 20);
  }
  poor.insert(poor.begin() + 3, heardBlock(end, poor[2].seconds + 1, Reading::Clean, 64));
  for (const bool goodFirst : {true, false}) {
    const std::vector<std::vector<Block>> takes =
        goodFirst ? std::vector{good, poor} : std::vector{poor, good};
    const std::size_t poorTake = goodFirst ? 1 : 0;
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), good.size()) << goodFirst;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].bytes, good[i].bytes) << goodFirst << " block " << i;
      EXPECT_EQ(blocks[i].reading, Reading::Clean) << goodFirst << " block " << i;
    }
    // the end block at its own place in the poor take, not at the one inside the data block
    ASSERT_TRUE(blocks.back().seconds.at(poorTake)) << goodFirst;
    EXPECT_EQ(*blocks.back().seconds.at(poorTake), poor.back().seconds) << goodFirst;
  }
}

// A loader's block (its checksum the plain sum of its bytes, not the ROM's) heard surely by one
// take is taken as it heard it, not from a take more confident on the whole that heard one of its
// bits wrong, weakly.
TEST(TakesOnlyHelp, ABlockHeardSurelyIsTakenAsItWasHeard) {
  Bytes payload = randomBytes(120, 43);
  payload.back() = static_cast<std::uint8_t>(
      payload.back() + 0x40U - std::accumulate(payload.begin(), payload.end(), 0U) % 0x100U);
  Bytes loaders = {0x55, static_cast<std::uint8_t>(payload.size() + 2)};
  loaders.insert(loaders.end(), payload.begin(), payload.end());
  loaders.push_back(0x40);  // the plain sum: the ROM's checksum does not hold
  ASSERT_FALSE(brelkom::recording::checksumHolds(loaders));
  Block sure = heardBlock(loaders, 1, Reading::Damaged, 64);
  sure.heardSurely = true;
  Bytes misheard = loaders;
  misheard[50] ^= 0x01U;
  Block loud = heardBlock(misheard, 1, Reading::Damaged, 100);
  loud.soft[50 * 8 + 7] = static_cast<std::int8_t>(loud.soft[50 * 8 + 7] > 0 ? 10 : -10);
  for (const bool sureFirst : {true, false}) {
    const std::vector<std::vector<Block>> takes =
        sureFirst ? std::vector<std::vector<Block>>{{sure}, {loud}}
                  : std::vector<std::vector<Block>>{{loud}, {sure}};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), 1U) << sureFirst;
    EXPECT_EQ(blocks[0].bytes, loaders) << sureFirst;
    EXPECT_TRUE(blocks[0].heardSurely) << sureFirst;
  }
}

// Takes whose blocks do not align with the best take's are left apart: another tape (its blocks
// heard surely where the best take heard others), or a take with nothing in common with it (an
// end block, the same on every tape, is nothing in common). A poor take of the same tape, its
// blocks damaged, one of them slipped, is merged.
TEST(TakesOnlyHelp, TakesOfAnotherTapeAreLeftApart) {
  const Bytes end = block(0xFF, {});
  const auto tapeOf = [&end](const char* name, unsigned seed) {
    Bytes header = tapeBlocks()[0];
    std::copy(name, name + 8, header.begin() + 2);
    return std::vector<Bytes>{block(0x00, Bytes(header.begin() + 2, header.end() - 1)),
                              block(0x01, randomBytes(250, seed)),
                              block(0x01, randomBytes(250, seed + 1)), end};
  };
  const auto tape = tapeOf("PROG    ", 50);
  const std::vector<Block> good = heardTape(tape, 1, Reading::Clean, 64);
  const std::vector<Block> other = heardTape(tapeOf("AUTRE   ", 60), 1.2, Reading::Clean, 64);
  std::vector<Block> poor = heardTape(tape, 3, Reading::Damaged, 20);
  poor[1] = heardBlock(block(0x01, randomBytes(250, 70)), poor[1].seconds, Reading::Clean, 64);
  poor.back() = heardBlock(end, poor.back().seconds, Reading::Clean, 64);
  std::vector<Block> noise;
  for (unsigned i = 0; i < 3; ++i) {
    noise.push_back(
        heardBlock(block(0x01, randomBytes(200, 80 + i)), 1 + 2.0 * i, Reading::Damaged, 20));
  }
  noise.push_back(heardBlock(end, 7.5, Reading::Clean, 64));
  struct Case {
    const char* name;
    std::vector<std::vector<Block>> takes;
    std::size_t best;
    std::vector<std::size_t> apart;
  };
  const std::vector<Case> cases = {
      {"another tape", {good, other}, 0, {1}},
      {"another tape first, as good", {other, good}, 0, {1}},
      {"a poor take of the same tape", {poor, good}, 1, {}},
      {"nothing in common but an end block", {good, noise}, 0, {1}},
  };
  for (const Case& each : cases) {
    const auto apart = brelkom::recording::takesApart(each.takes);
    EXPECT_EQ(apart.best, each.best) << each.name;
    EXPECT_EQ(apart.takes, each.apart) << each.name;
  }
}

// The signal held at `level` for `bits` bits' time.
void hold(Signal& signal, double bits, double level) {
  const double end = signal.time + bits * 833e-6;
  while (static_cast<double>(signal.samples.size()) < end * signal.rate) {
    signal.samples.push_back(static_cast<float>(level * signal.amplitude));
  }
  signal.time = end;
}

// A click just after the middle of a 0 (a short pulse of the other level, `width` of a bit) is,
// to a reading of the edges, the edge of a 1; over its halves the 0 is still heard surely, unless
// the click is loud.
void clickedZero(Signal& signal, double width, double loudness) {
  signal.level = -signal.level;
  hold(signal, 0.52, signal.level);
  hold(signal, width, -signal.level * loudness);
  hold(signal, 0.48 - width, signal.level);
}

// A block whose checksum is one short, a click on a 0 whose 1 would make it hold: a second
// reading changes only bits that the first heard weakly, never one heard surely.
TEST(RepairEvidence, ASecondReadingChangesOnlyBitsTheFirstHeardWeakly) {
  Bytes payload = randomBytes(60, 6);
  payload[10] |= 1U;
  const Bytes clicked = block(0x01, payload);  // what the click makes of it, whole
  constexpr std::size_t kClickedBit = (2 + 10) * 8 + 7;
  Bytes tape = clicked;
  tape[kClickedBit / 8] &= 0xFEU;
  struct Case {
    double width;     // of the click, in bits
    double loudness;  // of the click, of the signal's
    Reading reading;
    const Bytes* bytes;
  };
  for (const Case& test :
       {Case{0.05, 3, Reading::Damaged, &tape}, Case{0.06, 3, Reading::Damaged, &tape},
        Case{0.07, 3, Reading::Damaged, &tape}, Case{0.08, 6, Reading::SecondReading, &clicked}}) {
    Signal signal;
    signal.tapeBlock({}, 0);
    for (std::size_t bit = 0; bit < tape.size() * 8; ++bit) {
      if (bit == kClickedBit) {
        clickedZero(signal, test.width, test.loudness);
      } else {
        signal.bit(((tape[bit / 8] >> (7 - bit % 8)) & 1U) != 0);
      }
    }
    signal.zeroBits(400);
    const auto blocks = decode(signal);
    ASSERT_EQ(blocks.size(), 1U) << test.width << " " << test.loudness;
    EXPECT_EQ(blocks[0].reading, test.reading) << test.width << " " << test.loudness;
    EXPECT_EQ(blocks[0].bytes, *test.bytes) << test.width << " " << test.loudness;
  }
}

// A block that only a second reading frames (a 1 of its sync a clicked 0: the edges hear the sync,
// the halves do not), whose type's 1 is heard weakly (its middle edge late): no first reading
// confirms it, and it is taken only with its type and length byte heard surely.
TEST(RepairEvidence, ABlockOnlyASecondReadingFramesNeedsItsHeadHeardSurely) {
  Bytes payload(30);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  const Bytes data = block(0x01, payload);
  for (const auto& [share, reading] :
       {std::pair{0.5, Reading::SecondReading}, std::pair{0.66, Reading::Damaged}}) {
    Signal signal;
    signal.zeroBits(300);
    for (int i = 0; i < 16; ++i) {
      signal.byte(0x01);
    }
    signal.bit(false);
    signal.bit(false);
    clickedZero(signal, 0.06, 3);  // 0x3C's first 1
    for (const bool one : {true, true, true, false, false}) {
      signal.bit(one);
    }
    signal.byte(0x5A);
    for (std::size_t bit = 0; bit < data.size() * 8; ++bit) {
      const bool one = ((data[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
      if (bit != 7) {
        signal.bit(one);
        continue;
      }
      signal.level = -signal.level;
      hold(signal, share, signal.level);
      hold(signal, 1 - share, -signal.level);
      signal.level = -signal.level;
    }
    signal.zeroBits(400);
    const auto blocks = decode(signal);
    ASSERT_EQ(blocks.size(), 1U) << share;
    EXPECT_EQ(blocks[0].reading, reading) << share;
    EXPECT_EQ(blocks[0].bytes, data) << share;
  }
}

// Two takes of one block, each damaged, merged bit by bit by the sum of their confidences: the
// merged block is kept only if it is whole as the sum hears it and changes no bit that a take
// heard surely.
TEST(RepairEvidence, BitsMergedFromTakesChangeOnlyWhatEveryTakeHeardWeakly) {
  Bytes payload = randomBytes(40, 12);
  payload[5] |= 0x80U;
  payload[20] &= 0x7FU;
  const Bytes tape = block(0x01, payload);
  // its two top bits flipped, one up and one down: the sum holds still
  Bytes flipped = tape;
  flipped[2 + 5] ^= 0x80U;
  flipped[2 + 20] ^= 0x80U;
  constexpr std::array<std::size_t, 2> kFlipped = {(2 + 5) * 8, (2 + 20) * 8};
  // a data block of a header's length, whose type's last bit heard a 0 makes a header
  const Bytes headerLength =
      block(0x01, Bytes{'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0});
  struct Confidence {
    std::size_t bit;
    int value;  // its sign the bit heard
  };
  // a take's reading of `bytes`, every bit at `confidence` but those given
  const auto take = [](const Bytes& bytes, double seconds, std::vector<Confidence> bits,
                       int confidence = 64) {
    Block heard = heardBlock(bytes, seconds, Reading::Damaged, confidence);
    for (const Confidence& bit : bits) {
      heard.soft.at(bit.bit) = static_cast<std::int8_t>(bit.value);
    }
    return heard;
  };
  const auto sign = [](const Bytes& bytes, std::size_t bit) {
    return ((bytes[bit / 8] >> (7 - bit % 8)) & 1U) != 0 ? 1 : -1;
  };
  // each take damaged by two bits it hardly heard
  const auto unsure = [&sign](const Bytes& bytes, std::size_t first, std::size_t second,
                              int confidence = 3) {
    return std::vector<Confidence>{{first, confidence * sign(bytes, first)},
                                   {second, confidence * sign(bytes, second)}};
  };
  const auto with = [](std::vector<Confidence> bits, std::vector<Confidence> more) {
    bits.insert(bits.end(), more.begin(), more.end());
    return bits;
  };
  struct Case {
    const char* name;
    Block first;
    Block second;
    bool merged;
  };
  const Case cases[] = {
      {"each take hardly heard bits the other heard surely", take(tape, 1, unsure(tape, 40, 41)),
       take(tape, 1.2, unsure(tape, 80, 81)), true},
      {"a bit one take heard weakly and wrong, the other surely",
       take(tape, 1, with(unsure(tape, 40, 41), {{kFlipped[0], -20 * sign(tape, kFlipped[0])}})),
       take(tape, 1.2, unsure(tape, 80, 81)), true},
      // the sum hears the flipped bits, louder, and holds
      {"two bits one take heard surely, the other louder and flipped",
       take(tape, 1, unsure(tape, 40, 41)),
       take(flipped, 1.2,
            with(unsure(flipped, 80, 81), {{kFlipped[0], 100 * sign(flipped, kFlipped[0])},
                                           {kFlipped[1], 100 * sign(flipped, kFlipped[1])}})),
       false},
      {"the same two bits hardly heard in both takes", take(tape, 1, unsure(tape, 40, 41)),
       take(tape, 1.2, unsure(tape, 40, 41, 2)), false},
      {"the type weakly heard in both takes, a header within its reach",
       take(headerLength, 1, {{7, 12}}, 40), take(headerLength, 1.2, {{7, 10}}, 40), false},
      // its sum no more hardly heard, but far less sure than the block's bits on the whole
      {"a bit of the length byte hardly heard in both takes", take(tape, 1, {{12, 6}}),
       take(tape, 1.2, {{12, 5}}), false},
  };
  for (const Case& test : cases) {
    const std::vector<std::vector<Block>> takes = {{test.first}, {test.second}};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), 1U) << test.name;
    EXPECT_EQ(blocks[0].merged, test.merged) << test.name;
    EXPECT_EQ(blocks[0].reading, Reading::Damaged) << test.name;
    if (test.merged) {
      EXPECT_EQ(blocks[0].bytes, tape) << test.name;
    }
  }
}

// A block that one take read whole as heard comes from it, said so, before any take's repair.
TEST(RepairEvidence, ABlockReadCleanByAnyTakeIsNoRepair) {
  const Bytes& data = tapeBlocks()[1];
  for (const Reading repaired : {Reading::SecondReading, Reading::LastBitChanged}) {
    const std::vector<std::vector<Block>> takes = {{heardBlock(data, 1, repaired, 64)},
                                                   {heardBlock(data, 1.2, Reading::Clean, 64)}};
    const auto blocks = brelkom::recording::mergeTakes(takes);
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0].reading, Reading::Clean);
    EXPECT_EQ(blocks[0].take, 1U);
  }
}

// A damaged block held by its length gives a whole block inside it its bytes there, but not where
// they would make its own checksum hold: that would be a repair on no evidence of its own bits.
TEST(RepairEvidence, AWholeBlockInsideADamagedOneNeverMakesItsChecksumHold) {
  const Bytes inner = block(0x00, {'N', 'E', 'X', 'T', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 0});
  const Bytes tape = blockCarrying(inner, true);
  ASSERT_TRUE(brelkom::recording::checksumHolds(tape));
  Bytes misheard = tape;
  misheard[kCarriedAt + 2 + 5] ^= 0x10U;  // a byte of the inner block's name, its only damage
  const double innerAt = 1 + static_cast<double>(2 + kCarriedAt) * 8 * 833e-6;
  const std::vector<std::vector<Block>> takes = {{heardBlock(misheard, 1, Reading::Damaged, 64),
                                                  heardBlock(inner, innerAt, Reading::Clean, 64)}};
  const auto blocks = brelkom::recording::mergeTakes(takes);
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_EQ(blocks[0].bytes, misheard);
  EXPECT_EQ(blocks[0].reading, Reading::Damaged);
  EXPECT_FALSE(blocks[0].merged);
}

// A take that did not frame a block is read among its unframed bits only at the block's place,
// and only where they are that block's, agreeing with the other take's reading. Bits that would
// make it whole (two top bits that the other take hardly heard, flipped one up, one down) are no
// reading of it where they agree with it over one window alone, weakly heard elsewhere, or where
// they lie far from its place (another block like it, say).
TEST(RepairEvidence, UnframedBitsUnlikeTheBlockOrElsewhereAreNoReadingOfIt) {
  Bytes payload = randomBytes(40, 13);
  payload[20] |= 0x80U;
  payload[30] &= 0x7FU;
  const Bytes tape = block(0x01, payload);
  constexpr std::array<std::size_t, 2> kFlipped = {(2 + 20) * 8, (2 + 30) * 8};
  Block framed = heardBlock(tape, 3, Reading::Damaged, 64);
  for (const std::size_t bit : kFlipped) {
    framed.soft[bit] = static_cast<std::int8_t>(framed.soft[bit] > 0 ? 4 : -4);
  }
  const std::vector<std::vector<Block>> takes = {
      {heardBlock(tapeBlocks()[0], 1, Reading::Clean, 64), framed,
       heardBlock(tapeBlocks()[5], 5, Reading::Clean, 64)},
      {heardBlock(tapeBlocks()[0], 1.5, Reading::Clean, 64),
       heardBlock(tapeBlocks()[5], 5.5, Reading::Clean, 64)}};
  for (const bool far : {false, true}) {
    // bit by bit at every other half-bit, after the sync's place
    std::mt19937 random(14);
    std::vector<std::int8_t> bits(48 + 2 * framed.soft.size() + 48, 0);
    for (std::size_t bit = 0; bit < framed.soft.size(); ++bit) {
      const bool agreeing = far || (bit >= 64 && bit < 128);
      const std::int8_t sure = framed.soft[bit] > 0 ? 64 : -64;
      const bool flipped = std::find(kFlipped.begin(), kFlipped.end(), bit) != kFlipped.end();
      bits[48 + 2 * bit] = static_cast<std::int8_t>(flipped    ? -sure
                                                    : agreeing ? sure
                                                               : ((random() & 1U) != 0 ? 4 : -4));
    }
    const std::vector<std::vector<brelkom::recording::UnframedBits>> unframed = {
        {}, {{.seconds = far ? 4.6 : 3.45, .soft = bits}}};
    const auto blocks = brelkom::recording::mergeTakes(takes, unframed);
    ASSERT_EQ(blocks.size(), 3U) << far;
    EXPECT_FALSE(blocks[1].merged) << far;
    EXPECT_EQ(blocks[1].reading, Reading::Damaged) << far;
    EXPECT_FALSE(blocks[1].seconds.at(1)) << far;
  }
}

struct DecodedTape {
  brelkom::ExitStatus status = brelkom::kFailure;
  std::string image;   // empty where none was written
  std::string report;  // the console's lines
};

// --decode of one recording in memory, as the page runs it.
DecodedTape decodeInMemory(const brelkom::SampledRecording& recording) {
  brelkom::files::MemoryFileSystem memory;
  std::ostringstream console;
  const auto status =
      brelkom::runDecodeSamples(memory, "image.k5", std::span(&recording, 1), console);
  // The image is looked up rather than assumed, since a failed run may leave none.
  const auto image = memory.contents().find("image.k5");
  return {.status = status,
          .image = image == memory.contents().end() ? "" : image->second,
          .report = console.str()};
}

TEST(TapeDecoding, TheImageHoldsEveryBlockBehindALeaderAndWhatWasHeardAfterIt) {
  Signal signal;
  const Bytes data = block(0x01, {0x10, 0x20});
  signal.tapeBlock(data, 16);  // then two bytes 0x00, and the end of the recording
  const brelkom::SampledRecording recording{
      .name = "prise.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
  const auto decoded = decodeInMemory(recording);
  ASSERT_EQ(decoded.status, brelkom::kSuccess) << decoded.report;
  // The recording has 16 leader bytes but the image 64, so the leader is written anew rather than
  // copied. The 16 gap bits follow the block as two zero bytes, then come 16 more.
  std::string expected(64, '\x01');
  expected += "\x3C\x5A";
  expected.append(data.begin(), data.end());
  expected += std::string(2, '\0') + std::string(16, '\0');
  EXPECT_EQ(decoded.image, expected);
  // The gap and leader before the block are 428 bits, or 0.36 s, and the sync ends at 0.37 s:
  // either is printed as 0.4.
  EXPECT_NE(decoded.report.find("  bloc 1, donnees, a 0:00.4: bon\n"), std::string::npos)
      << decoded.report;
}

// A loader's own blocks (a header the ROM takes for no file, blocks whose checksum follows a rule
// of the loader's), heard surely: as --list notes them, nothing to record again.
TEST(TapeDecoding, ALoadersOwnBlocksHeardSurelyAreNoDamage) {
  const auto loaderBlock = [](std::uint8_t type, const Bytes& payload) {
    Bytes bytes = block(type, payload);
    bytes.back() = static_cast<std::uint8_t>(bytes.back() ^ 0x5A);  // the loader's own rule
    return bytes;
  };
  Signal signal;
  signal.tapeBlock(loaderBlock(0x00, randomBytes(20, 5)));
  signal.tapeBlock(loaderBlock(0x01, randomBytes(120, 6)));
  const brelkom::SampledRecording recording{
      .name = "jeu.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
  const auto decoded = decodeInMemory(recording);
  EXPECT_EQ(decoded.status, brelkom::kSuccess) << decoded.report;
  EXPECT_EQ(decoded.report.find("reenregistrer"), std::string::npos) << decoded.report;
  EXPECT_NE(decoded.report.find("  bloc 2, donnees, a 0:01.2: bon, chaque bit entendu surement"),
            std::string::npos)
      << decoded.report;

  // outside any file (no header before them), as --list notes them too
  Signal outside;
  outside.tapeBlock(loaderBlock(0x01, randomBytes(120, 6)));
  const auto alone = decodeInMemory(
      {.name = "jeu.wav", .samples = outside.samples, .sampleRate = outside.rate, .channels = 1});
  EXPECT_EQ(alone.status, brelkom::kSuccess) << alone.report;
  EXPECT_EQ(alone.report.find("reenregistrer"), std::string::npos) << alone.report;

  // control: the same blocks in a file of the ROM's are damaged
  Signal file;
  file.tapeBlock(tapeBlocks()[0]);
  file.tapeBlock(loaderBlock(0x01, randomBytes(120, 6)));
  file.tapeBlock(tapeBlocks()[5]);
  const brelkom::SampledRecording inFile{
      .name = "prog.wav", .samples = file.samples, .sampleRate = file.rate, .channels = 1};
  const auto damaged = decodeInMemory(inFile);
  EXPECT_EQ(damaged.status, brelkom::kFailure) << damaged.report;
  EXPECT_NE(damaged.report.find("abime: a reenregistrer"), std::string::npos) << damaged.report;
}

// A loader's plain sum is evidence only where all of its data follow it, as --list says: in blocks
// left over where a header was misheard, a plain sum that holds by chance is no whole block. A
// block cut short says nothing of the rule, though the image holds it to its length (with 0x00).
// (The hiss leaves some bits unsure, so that no block is good for every bit heard surely.)
TEST(TapeDecoding, APlainSumIsEvidenceOnlyWhereTheLoadersDataFollowIt) {
  const auto plainSummed = [](std::uint8_t type, const Bytes& payload) {
    Bytes bytes = block(type, payload);
    bytes.back() = static_cast<std::uint8_t>(std::accumulate(payload.begin(), payload.end(), 0U));
    return bytes;
  };
  const Bytes header = plainSummed(0x00, randomBytes(5, 7));
  Bytes misheard = header;
  misheard.back() = static_cast<std::uint8_t>(misheard.back() + 1);
  const Bytes data = plainSummed(0x01, randomBytes(120, 8));
  Bytes garbage = plainSummed(0x01, randomBytes(120, 9));
  garbage.back() = static_cast<std::uint8_t>(garbage.back() + 1);
  const Bytes cut(data.begin(), data.begin() + 60);
  struct Case {
    Bytes header;
    Bytes last;
    bool good;   // its block 2
    bool whole;  // the tape
  };
  for (const Case& tape : {Case{header, data, true, true}, Case{misheard, garbage, false, false},
                           Case{header, garbage, false, false}, Case{header, cut, true, false}}) {
    Signal signal;
    signal.tapeBlock(tape.header);
    signal.tapeBlock(data);
    signal.tapeBlock(tape.last);
    signal.noise(0.35, 3);  // bits not all heard surely
    const brelkom::SampledRecording recording{
        .name = "jeu.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
    const auto decoded = decodeInMemory(recording);
    EXPECT_EQ(decoded.status, tape.whole ? brelkom::kSuccess : brelkom::kFailure) << decoded.report;
    const std::string line = tape.good ? "  bloc 2, donnees, a 0:01.1: bon, par la somme simple"
                                       : "  bloc 2, donnees, a 0:01.1: abime";
    EXPECT_NE(decoded.report.find(line), std::string::npos) << decoded.report;
  }
}

// A loader's block whose bytes sum to 0: its checksum 0 is the plain sum and the ROM's too. Heard
// with bits too unsure for the ROM's checksum to vouch for it, the plain sum, the same sum, does
// not either: the block is damaged, as the image holds it (its checksum turned, so that no reader
// takes it for whole).
TEST(TapeDecoding, APlainSumThatIsTheRomsVouchesForNoMore) {
  const auto plainSummed = [](std::uint8_t type, const Bytes& payload) {
    Bytes bytes = block(type, payload);
    bytes.back() = static_cast<std::uint8_t>(std::accumulate(payload.begin(), payload.end(), 0U));
    return bytes;
  };
  Bytes zero = randomBytes(120, 8);
  zero.back() = static_cast<std::uint8_t>(zero.back() -
                                          std::accumulate(zero.begin(), zero.end(), 0U) % 0x100U);
  ASSERT_TRUE(brelkom::recording::checksumHolds(plainSummed(0x01, zero)));
  Signal signal;
  signal.tapeBlock(plainSummed(0x00, randomBytes(5, 7)));
  signal.tapeBlock(plainSummed(0x01, zero));
  signal.tapeBlock(plainSummed(0x01, randomBytes(120, 8)));
  signal.noise(0.55, 2);  // bits not all heard surely
  const brelkom::SampledRecording recording{
      .name = "jeu.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
  const auto decoded = decodeInMemory(recording);
  EXPECT_EQ(decoded.status, brelkom::kFailure) << decoded.report;
  EXPECT_NE(decoded.report.find("  bloc 2, donnees, a 0:01.1: abime"), std::string::npos)
      << decoded.report;
}

// A header that the ROM takes for no file (its length byte changed: 16 bytes, a checksum of no
// rule) before the ROM's own data and end blocks is the ROM's file with its header damaged, as
// --list judges it: the header to record again, not a loader's data heard as they are. Its control:
// the same header whose checksum holds is a file, whole.
TEST(TapeDecoding, AFileWhoseHeaderIsDamagedIsNoLoadersData) {
  const Bytes payload = {'P', 'R', 'O', 'G', ' ', ' ', ' ',  ' ',
                         'B', 'I', 'N', 2,   0,   0,   0x01, 0x01};
  Bytes damaged = block(0x00, payload);
  damaged.back() = static_cast<std::uint8_t>(damaged.back() + 1);
  for (const bool headerHolds : {false, true}) {
    Signal signal;
    signal.tapeBlock(headerHolds ? block(0x00, payload) : damaged);
    signal.tapeBlock(block(0x01, randomBytes(100, 3)));
    signal.tapeBlock(block(0xFF, {}));
    const brelkom::SampledRecording recording{
        .name = "jeu.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
    const auto decoded = decodeInMemory(recording);
    EXPECT_EQ(decoded.status, headerHolds ? brelkom::kSuccess : brelkom::kFailure)
        << decoded.report;
    EXPECT_NE(decoded.report.find("PROG.BIN: Langage machine, mode Binaire, 3 blocs\n"),
              std::string::npos)
        << decoded.report;
    EXPECT_EQ(decoded.report.find("attention: PROG.BIN, bloc 1 abime") != std::string::npos,
              !headerHolds)
        << decoded.report;
  }
}

// A block that only the second take holds, read whole there as it was heard, is good: no repair
// was made.
TEST(TapeDecoding, ABlockReadWholeByAnyTakeIsGood) {
  Signal cut;
  cut.tapeBlock(tapeBlocks()[0]);
  Signal whole;
  for (const std::size_t i : {0U, 1U, 2U, 5U}) {
    whole.tapeBlock(tapeBlocks()[i]);
  }
  const std::vector<brelkom::SampledRecording> takes = {
      {.name = "debut.wav", .samples = cut.samples, .sampleRate = cut.rate, .channels = 1},
      {.name = "prise.wav", .samples = whole.samples, .sampleRate = whole.rate, .channels = 1}};
  brelkom::files::MemoryFileSystem memory;
  std::ostringstream console;
  EXPECT_EQ(brelkom::runDecodeSamples(memory, "image.k5", takes, console), brelkom::kSuccess)
      << console.str();
  const std::string summary = "image.k5: 4 blocs, 4 bons, 0 repares, 0 abimes\n";
  EXPECT_NE(console.str().find(summary), std::string::npos) << console.str();
  EXPECT_EQ(console.str().find("repare "), std::string::npos) << console.str();
}

// The status --list gives the image.
int listStatus(const std::string& image) {
  brelkom::files::MemoryFileSystem memory;
  memory.add("image.k5", image);
  return brelkom::testing::run(memory, {"--list", "image.k5"}).status;
}

// A recording that ends inside a file, between its blocks or inside one, leaves the file without
// its end block: the verdict says so, the status is 1, as --list says of the image. A cut after the
// end block leaves the file whole.
TEST(TapeDecoding, ARecordingThatEndsInsideAFileLeavesItIncomplete) {
  Signal signal;
  std::vector<std::size_t> ends;  // of each block, in samples, its gap after it included
  for (const std::size_t i : {0U, 1U, 2U, 5U}) {
    signal.tapeBlock(tapeBlocks()[i]);
    ends.push_back(signal.samples.size());
  }
  const auto middle = [&ends](std::size_t block) { return (ends[block - 1] + ends[block]) / 2; };
  // the file named as far as its header was heard
  const std::string incomplete = " incomplet, sa fin n'est pas entendue";
  struct Case {
    const char* where;
    std::size_t cut;  // samples kept
    const char* summary;
  };
  for (const Case& cut : {
           Case{"between two data blocks", ends[1], "2 blocs, 2 bons, 0 repares, 0 abimes"},
           Case{"inside a data block", middle(2), "3 blocs, 2 bons, 0 repares, 1 abimes"},
           Case{"inside the header", ends[0] * 575 / 1000, "1 blocs, 0 bons, 0 repares, 1 abimes"},
           Case{"inside the header's name", ends[0] / 2, "1 blocs, 0 bons, 0 repares, 1 abimes"},
           Case{"after the end block", ends[3], "4 blocs, 4 bons, 0 repares, 0 abimes"},
       }) {
    const bool whole = cut.cut == ends[3];
    const auto decoded = decodeInMemory({.name = "prise.wav",
                                         .samples = std::span(signal.samples).first(cut.cut),
                                         .sampleRate = signal.rate,
                                         .channels = 1});
    EXPECT_EQ(decoded.status, whole ? brelkom::kSuccess : brelkom::kFailure) << cut.where << "\n"
                                                                             << decoded.report;
    EXPECT_NE(decoded.report.find(std::string("image.k5: ") + cut.summary + "\n"),
              std::string::npos)
        << cut.where << "\n"
        << decoded.report;
    EXPECT_EQ(decoded.report.find(incomplete) != std::string::npos, !whole) << cut.where << "\n"
                                                                            << decoded.report;
    EXPECT_EQ(decoded.report.find("ne tient aucun fichier"), std::string::npos) << cut.where << "\n"
                                                                                << decoded.report;
    EXPECT_EQ(listStatus(decoded.image), decoded.status) << cut.where;
  }
}

// What --list finds wrong in the image, where no damaged block says it, is said once by file, and
// the status is 1, as --list's: an end block lost with its leader before the next file, a block of
// no file's type inside a file, both read whole.
TEST(TapeDecoding, WhatListFindsWrongInTheImageIsSaid) {
  Bytes other = tapeBlocks()[0];
  other[2] = 'Q';  // QROG.BIN
  other.back() = static_cast<std::uint8_t>(other.back() + 'P' - 'Q');
  struct Case {
    std::vector<Bytes> blocks;
    const char* said;
  };
  for (const Case& tape : {
           Case{{tapeBlocks()[0], tapeBlocks()[1], other, tapeBlocks()[5]},
                "attention: PROG.BIN incomplet, sans bloc de fin: a reenregistrer entre 0:01.2 et "
                "0:03.6.\n"},
           Case{
               {tapeBlocks()[0], tapeBlocks()[1], block(0x07, {1, 2, 3}), tapeBlocks()[5]},
               "attention: PROG.BIN, bloc 3: bloc de type inconnu: a reenregistrer vers 0:03.6.\n"},
       }) {
    Signal signal;
    for (const Bytes& bytes : tape.blocks) {
      signal.tapeBlock(bytes);
    }
    const auto decoded = decodeInMemory(
        {.name = "prise.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1});
    EXPECT_EQ(decoded.status, brelkom::kFailure) << decoded.report;
    EXPECT_NE(decoded.report.find(std::string("image.k5: 4 blocs, 4 bons, 0 repares, 0 abimes\n") +
                                  tape.said),
              std::string::npos)
        << decoded.report;
    EXPECT_EQ(listStatus(decoded.image), brelkom::kFailure);
  }
}

// A BASIC program whose data blocks hold fewer bytes than its length field states lacks a block:
// one lost with its leader, which no take heard. Its control: the same tape with the block.
TEST(TapeDecoding, AProgramShorterThanItsLengthLacksABlock) {
  Bytes program = {0xFF, 0x01, 0x90};  // 400 bytes follow
  const Bytes lines = randomBytes(400, 11);
  program.insert(program.end(), lines.begin(), lines.end());
  const Bytes header = {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'A', 'S', 0, 0, 0};
  const Bytes first(program.begin(), program.begin() + 200);
  const Bytes second(program.begin() + 200, program.end());
  for (const bool lost : {true, false}) {
    Signal signal;
    signal.tapeBlock(block(0x00, header));
    signal.tapeBlock(block(0x01, first));
    if (!lost) {
      signal.tapeBlock(block(0x01, second));
    }
    signal.tapeBlock(block(0xFF, {}));
    const auto decoded = decodeInMemory(
        {.name = "prise.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1});
    EXPECT_EQ(decoded.status, lost ? brelkom::kFailure : brelkom::kSuccess) << decoded.report;
    EXPECT_EQ(decoded.report.find("attention: PROG.BAS incomplet, sa longueur dit 400 octets, ses "
                                  "blocs en ont 197: un bloc manque entre 0:00.4 et ") !=
                  std::string::npos,
              lost)
        << decoded.report;
  }
}

// Blocks heard damaged, none a file's header: the image holds no file, so that --list finds none
// to call damaged; the verdict says so, and the status is 1. Its control: the block heard whole.
TEST(TapeDecoding, DamagedBlocksAndNoFileAreNoWholeImage) {
  for (const bool damaged : {true, false}) {
    Signal signal;
    signal.tapeBlock(block(0x01, randomBytes(120, 12)));
    if (damaged) {
      signal.silence(0.5, 0.02);
    }
    const auto decoded = decodeInMemory(
        {.name = "prise.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1});
    EXPECT_EQ(decoded.status, damaged ? brelkom::kFailure : brelkom::kSuccess) << decoded.report;
    EXPECT_EQ(
        decoded.report.find("attention: image.k5 ne tient aucun fichier") != std::string::npos,
        damaged)
        << decoded.report;
  }
}

TEST(TapeDecoding, NoBlockNoImage) {
  Signal signal;
  // About 1.7 s of readable bits, but with no leader or sync to frame a block.
  signal.zeroBits(2000);
  const brelkom::SampledRecording recording{
      .name = "vide.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1};
  const auto decoded = decodeInMemory(recording);
  EXPECT_EQ(decoded.status, brelkom::kFailure);
  EXPECT_TRUE(decoded.image.empty());
  EXPECT_NE(decoded.report.find("erreur: aucun bloc de cassette dans les enregistrements.\n"),
            std::string::npos)
      << decoded.report;
}

}  // namespace

// A block's last bit, whose second half the ROM stretches, hardly heard and heard wrong: the
// checksum holds with its other value, which the block takes, only if it is then whole as heard:
// its type and length byte heard surely, its type on evidence, no other bit hardly heard; a last
// bit heard surely is never changed.
TEST(RecordingDecoder, AHardlyHeardLastBitTakesTheValueThatMakesTheBlockWhole) {
  const auto one = [](const Bytes& bytes, std::size_t bit) {
    return ((bytes[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
  };
  const Bytes& data = tapeBlocks()[1];
  std::vector<std::size_t> payloadOnes;  // the first two 1s of the payload
  for (std::size_t bit = 16; payloadOnes.size() < 2; ++bit) {
    if (one(data, bit)) {
      payloadOnes.push_back(bit);
    }
  }
  // a data block of a header's length: its type's last bit heard a 0, and it is a header
  const Bytes headerLength =
      block(0x01, Bytes{'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 2, 0, 2});
  struct Case {
    const char* name;
    bool lastSure;                   // the last bit a 0 heard surely
    std::vector<std::size_t> faint;  // 1s whose middle edge comes at `share` of the bit (at its
                                     // end: none, a 0 heard surely)
    double share;
    Reading reading;
    const Bytes& bytes = tapeBlocks()[1];
  };
  const Case cases[] = {
      {"the last bit hardly heard", false, {}, 0, Reading::LastBitChanged},
      {"the last bit heard surely", true, {}, 0, Reading::Damaged},
      // its 1 heard as a 0, weakly: a repair would pass a block of the wrong type as whole
      {"the type hardly heard", false, {7}, 0.85, Reading::Damaged},
      // heard right, but weakly, and a header within its reach: the type is not on evidence
      {"the type weakly heard", false, {7}, 0.72, Reading::Damaged, headerLength},
      // heard right, but less surely than the block's bits on the whole allow
      {"a bit of the length byte hardly heard", false, {11}, 0.74, Reading::Damaged},
      // heard right, but hardly: the checksum would hold on three unsure bits
      {"two more bits hardly heard", false, payloadOnes, 0.86, Reading::Damaged},
      // one bit more hardly heard, and a change of the last bit could cancel out its error
      {"one more bit hardly heard", false, {payloadOnes[0]}, 0.86, Reading::Damaged},
      // a checksum that the last bit does not make hold
      {"a payload bit heard surely wrong", false, {payloadOnes[0]}, 1, Reading::Damaged},
  };
  for (const Case& test : cases) {
    const Bytes& bytes = test.bytes;
    ASSERT_EQ(bytes.back() & 1U, 1U) << test.name;
    const std::size_t bits = bytes.size() * 8;
    Signal signal;
    // a bit whose middle edge, if it is a 1, comes at `share` of the bit
    const auto bit = [&signal](bool value, double share) {
      const auto hold = [&signal](double seconds) {
        const double end = signal.time + seconds;
        while (static_cast<double>(signal.samples.size()) < end * signal.rate) {
          signal.samples.push_back(static_cast<float>(signal.level * signal.amplitude));
        }
        signal.time = end;
      };
      signal.level = -signal.level;
      hold(833e-6 * (value ? share : 1));
      if (value) {
        signal.level = -signal.level;
        hold(833e-6 * (1 - share));
      }
    };
    signal.tapeBlock({}, 0);
    for (std::size_t at = 0; at + 1 < bits; ++at) {
      const bool faint = std::find(test.faint.begin(), test.faint.end(), at) != test.faint.end();
      bit(one(bytes, at), faint ? test.share : 0.5);
    }
    bit(!test.lastSure, 0.9);  // a 1 hardly heard, and heard as a 0
    signal.zeroBits(400);
    const auto blocks = decode(signal);
    ASSERT_EQ(blocks.size(), 1U) << test.name;
    EXPECT_EQ(blocks[0].reading, test.reading) << test.name;
    if (test.faint.empty()) {
      Bytes heard = bytes;
      heard.back() ^= test.lastSure ? 1U : 0U;
      EXPECT_EQ(blocks[0].bytes, heard) << test.name;
    }
  }
}

// A dropout over two bytes 0x80 of a block of zeros: silence is heard as 0s, whose sum holds
// still, but too unsurely for a block whole. The image must not hold it as one: its checksum is
// written not holding, for no reader (the ROM, --list) to take it for whole.
TEST(RepairEvidence, ADamagedBlockWhoseSumHoldsIsNoWholeBlockInTheImage) {
  Bytes payload(100, 0x00);
  payload[50] = 0x80;
  payload[51] = 0x80;
  const Bytes tape = block(0x01, payload);
  Signal signal;
  signal.tapeBlock(tape);
  const double byte50 = (300 + 18 * 8 + (2 + 50) * 8) * 833e-6;
  signal.silence(byte50 - 4 * 833e-6, 24 * 833e-6);
  const auto decoded = decodeInMemory(
      {.name = "prise.wav", .samples = signal.samples, .sampleRate = signal.rate, .channels = 1});
  EXPECT_EQ(decoded.status, brelkom::kFailure) << decoded.report;
  EXPECT_NE(decoded.report.find("abime"), std::string::npos) << decoded.report;
  // after the leader and the sync, the block as heard, its checksum not holding
  constexpr std::size_t kBlockAt = 64 + 2;
  ASSERT_GE(decoded.image.size(), kBlockAt + tape.size());
  Bytes heard(tape.begin(), tape.end());
  heard[2 + 50] = 0;
  heard[2 + 51] = 0;
  heard.back() = 0xFF;
  const auto at = decoded.image.begin() + kBlockAt;
  EXPECT_EQ(Bytes(at, at + static_cast<std::ptrdiff_t>(tape.size())), heard);
}

// The length byte, which no checksum covers, is taken only on evidence: a bit of it weakly heard
// may make a longer block of what follows, and the 0 bits of a gap after a block hold any
// checksum of 0s (an end block's 0x02 heard 0x12: 16 bytes 0x00, checksum 0x00).
TEST(HeadEvidence, ALengthWeaklyHeardIsNoEvidenceWhereAShorterBlockHoldsToo) {
  using brelkom::recording::isWhole;
  using brelkom::recording::lengthOnEvidence;
  constexpr std::size_t kBit0x10 = 8 + 3;  // of the length byte
  Bytes misheard{0xFF, 0x12};
  misheard.resize(misheard.size() + 17, 0x00);
  Bytes data = block(0x01, randomBytes(16, 9));  // length byte 0x12 too
  Bytes zeros = block(0x01, Bytes(16, 0x00));
  struct Case {
    const char* name;
    const Bytes& bytes;
    int lengthBit;  // the confidence of the length byte's 0x10
    bool onEvidence;
  };
  const Case cases[] = {
      {"0x02 heard 0x12, weakly", misheard, 28, false},
      {"a loader's 0x12, heard surely", misheard, 64, true},
      {"data whose shorter reading leaves bytes of its own", data, 28, true},
      {"zeros, any length holds", zeros, 20, false},
  };
  for (const Case& test : cases) {
    std::vector<std::int8_t> soft(test.bytes.size() * 8, 64);
    soft[kBit0x10] = static_cast<std::int8_t>(test.lengthBit);
    EXPECT_EQ(lengthOnEvidence(test.bytes, soft), test.onEvidence) << test.name;
    EXPECT_EQ(isWhole(test.bytes, soft), test.onEvidence) << test.name;
  }
}

// A click heard surely by a second reading (of the edges) makes an end block's 0xFF a loader's
// 0xEF, where the first reading heard that bit weakly: a type of no block of the ROM's stands
// only where the first reading's weak bits reach none of theirs.
TEST(HeadEvidence, ASecondReadingsTypeOfNoRomBlockNeedsTheFirstReadingsEvidence) {
  using brelkom::recording::typeStandsFor;
  const auto first = [](std::size_t weakBit) {
    std::vector<std::int8_t> soft(24, 64);
    soft[weakBit] = -13;
    return soft;
  };
  EXPECT_FALSE(typeStandsFor(Bytes{0xEF, 0x02, 0x00}, first(3)));  // 0xFF, maybe
  EXPECT_TRUE(typeStandsFor(Bytes{0xEF, 0x02, 0x00}, first(0)));   // 0x6F: no block of the ROM
  EXPECT_TRUE(typeStandsFor(Bytes{0xFF, 0x02, 0x00}, first(3)));   // the ROM's end block
  EXPECT_TRUE(typeStandsFor(block(0x00, Bytes(14, 0x20)), first(7)));
}

// A block whose sync a dropout took is lost, and a leader and sync among its bytes start what
// seems a block: a loader's, every bit heard surely, but not the tape's. Heard after a byte that no
// block holds, it is no block heard surely; after a dropout in the gap before its leader, or after
// stray bytes with leader bytes among them but no sync, it is.
TEST(HeadEvidence, ABlockInsideOneWhoseSyncWasLostIsNotHeardSurely) {
  Bytes inner = block(0x01, {'I', 'N', 'N', 'E', 'R'});
  inner.back() = static_cast<std::uint8_t>(inner.back() ^ 0x5A);  // a loader's own checksum
  Bytes payload{'O', 'V', 'E', 'R'};
  payload.insert(payload.end(), 16, 0x01);
  payload.insert(payload.end(), {0x3C, 0x5A});
  payload.insert(payload.end(), inner.begin(), inner.end());
  const Bytes tail = randomBytes(254 - payload.size(), 11);
  payload.insert(payload.end(), tail.begin(), tail.end());
  const Bytes outer = block(0x01, payload);
  enum class Sound : std::uint8_t { LostSync, DropoutInTheGap, StrayLeaderBytes };
  for (const Sound sound : {Sound::LostSync, Sound::DropoutInTheGap, Sound::StrayLeaderBytes}) {
    Signal signal;
    signal.tapeBlock(tapeBlocks()[0]);
    const double sync = signal.time + (300 + 16 * 8) * 833e-6;
    if (sound == Sound::LostSync) {
      signal.tapeBlock(outer);
      signal.silence(sync - 0.03, 0.03 + 16 * 833e-6);
    } else if (sound == Sound::DropoutInTheGap) {
      signal.tapeBlock(inner);
      signal.silence(sync - 0.12, 0.03);  // in the gap of 0 bits before the leader
    } else {
      signal.zeroBits(100);
      signal.silence(signal.time - 0.02, 0.02);  // the end of the bytes after the block
      for (const std::uint8_t byte : Bytes{0x50, 0x01, 0x01, 0x07, 0x33, 0x50, 0x01, 0x01, 0x33}) {
        signal.byte(byte);
      }
      signal.tapeBlock(inner);
    }
    const auto blocks = decode(signal);
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [&inner](const Block& heard) { return heard.bytes == inner; });
    ASSERT_NE(found, blocks.end()) << static_cast<int>(sound);
    EXPECT_EQ(found->heardSurely, sound != Sound::LostSync) << static_cast<int>(sound);
  }
}
