#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>

#include "tape/tape_format.hpp"

namespace brelkom::sound {

// The sound of an MO5 cassette, as the machine's cassette input hears it: a WAV file to play into a
// real MO5, one block of the image after the other.
//
// The signal and the blocks are tape/tape_format.hpp's; the polarity does not matter. Written as
// a square wave at +-16384, 44,100 samples a second: a half-bit is 18.36765 samples, so half-bit
// k ends at sample floor(k * 18.36765), exactly, with no drift.
//
// The layout, per block (gaps are runs of 0 bits, not silence):
//
//   gap before | leader: max(n, 10) x 0x01 | 3C 5A | type | length | payload | checksum | gap after
//
//   block                              gap before                     gap after
//   header                             1200 bits (1.0 s)              1800 bits (1.5 s)
//   header after another file (or      3800 bits less the gap after   1800 bits
//   any block but a header)            the block before it
//   data                               300 bits (0.25 s)              none
//   end                                1200 bits                      1800 bits
//   data or end of an ASCII file,      2300 + 25 x k bits             as above
//   after k >= 1 data blocks of it
//   any other block                    1200 bits                      1800 bits
//   bytes that are no block            1200 bits                      none
//   bytes that a block's length byte   none, and none after the       none
//   runs into                          block before them
//
// n is the image's own leader length. The MO5 BASIC switches the tape motor off after each data
// block of an ASCII file while it takes in its lines, for longer as the program grows (measured
// on the ROM: 1.3 s after the first block of a program of short lines, 2.9 s after the 126th of
// a 32 KB one); a tape played from a computer runs on, and the next block's leader must still be
// coming when the motor is back on. The gaps leave 30% more than the longest pause measured after
// each block, played 10% fast. The pause after a header block is short (24 ms), so a file's first
// data block keeps the short gap. Loaders stop the motor between the files they load too (2.2 s
// for a BASIC loader that draws a screen between two LOADM): from the end of a file to the next
// one's leader, 3800 bits (3.17 s) leave that margin, or more where the user asks.
//
// Bytes that are no block (another loader's blocks, say) are played as they are, in one run,
// with a gap and a leader before the whole run; but where a block's length byte runs into the
// next block, over its leader and sync, what is left of that block follows the bytes of the first
// one as the tape holds them, with nothing between. Runs of 0x00 in the image are zero bits: they
// are heard in the gap that stands where they are, made longer where they are longer.
//
// The WAV file: a 44-byte header, then the samples, 16-bit little-endian mono PCM.
//
//   offset  size  content
//   0       4     "RIFF"
//   4       4     36 + the samples' length in bytes
//   8       4     "WAVE"
//   12      4     "fmt "
//   16      4     16, the length of the format that follows
//   20      2     1, PCM
//   22      2     1 channel
//   24      4     44100 samples a second
//   28      4     88200 bytes a second
//   32      2     2 bytes a sample
//   34      2     16 bits a sample
//   36      4     "data"
//   40      4     the samples' length in bytes
//   44            the samples
inline constexpr std::uint32_t kSampleRate = 44100;
inline constexpr std::int16_t kLevel = 16384;
using tape::kHalfBitsPerBit;
using tape::kHalfBitTenthsOfMicroseconds;
using tape::kLeaderByte;
using tape::kTenthsOfMicrosecondsPerSecond;
inline constexpr std::uint64_t kBitsPerByte = tape::kBitsPerByte;
// A half-bit in samples is kHalfBitSamplesNumerator / kTenthsOfMicrosecondsPerSecond.
inline constexpr std::uint64_t kHalfBitSamplesNumerator =
    kSampleRate * kHalfBitTenthsOfMicroseconds;

inline constexpr std::uint64_t kHeaderGapBits = 1200;    // before a header or an end block
inline constexpr std::uint64_t kTrailingGapBits = 1800;  // after a header or an end block
inline constexpr std::uint64_t kDataGapBits = 300;
inline constexpr std::uint64_t kAsciiGapBits = 2300;
inline constexpr std::uint64_t kAsciiGapGrowth = 25;  // bits per data block already loaded
// the zero bits from the end of an end block to the leader of the next file's header block: 3.17 s
inline constexpr std::uint64_t kFileGapBits = 3800;
using tape::kBitTenthsOfMicroseconds;
inline constexpr std::size_t kMinLeaderLength = 10;

inline constexpr std::size_t kWavHeaderLength = 44;
inline constexpr std::size_t kBytesPerSample = 2;
inline constexpr std::uint64_t kRiffSizeBase = kWavHeaderLength - 8;  // all but "RIFF" and size
inline constexpr std::uint64_t kMaxSamplesLength = 0xFFFF'FFFFU - kRiffSizeBase;

// The roles a run of bytes plays on the tape, which set its gaps.
enum class BlockRole : std::uint8_t {
  Header,
  Data,
  End,
  Other,      // a block of another type
  Run,        // the first bytes of a run that is no block: a gap and a leader before them
  RunGoesOn,  // more bytes of that run, or bytes that a block's length byte ran into: no gap
              // before them nor after the bytes before, their leader bytes played as they are
  Zeros,      // a run of 0x00: bytes.size() zero bytes, heard in the gaps
};

struct SoundBlock {
  BlockRole role = BlockRole::Data;
  bool asciiFile = false;  // the block belongs to a file whose mode is not binary
  std::size_t leaderLength = 0;
  std::span<const std::uint8_t> bytes;  // from the sync to the checksum, or the run's bytes
};

// The least pause between files that a user may ask for, in whole seconds: the measured one.
inline constexpr std::uint64_t kMinFilePauseSeconds =
    (kFileGapBits * kBitTenthsOfMicroseconds + kTenthsOfMicrosecondsPerSecond - 1) /
    kTenthsOfMicrosecondsPerSecond;

// The bits of `seconds`, rounded up.
constexpr std::uint64_t bitsOfSeconds(std::uint64_t seconds) {
  return (seconds * kTenthsOfMicrosecondsPerSecond + kBitTenthsOfMicroseconds - 1) /
         kBitTenthsOfMicroseconds;
}

// How many zero bits go before and after each block: the gaps in an ASCII file depend on the data
// blocks of the file before them, so the blocks go through in order, once.
class Layout {
 public:
  // `fileGapBits`: the zero bits from the end of a file to the leader of the next one, at least.
  explicit Layout(std::uint64_t fileGapBits = kFileGapBits) : fileGapBits_(fileGapBits) {}
  // The zero bits before the block: the gap after the block before it, and its own gap before.
  std::uint64_t next(const SoundBlock& block);
  // The zero bits after the last block: its gap after, or the image's last zeros if longer.
  [[nodiscard]] std::uint64_t trailingBits() const;
  [[nodiscard]] std::uint64_t fileGapBits() const { return fileGapBits_; }

 private:
  std::uint64_t fileGapBits_;
  std::uint64_t dataBlocksInFile_ = 0;
  std::uint64_t lastAfter_ = 0;  // the gap after the last block
  std::uint64_t zeroBits_ = 0;   // the image's zero bits since the last block
  bool afterBlocks_ = false;     // blocks other than a header came before, and no header since
};

// The bits of the block itself, leader included, gaps excluded.
std::uint64_t blockBits(const SoundBlock& block);

// The length of the sound of a sequence of blocks, counted in a first pass over them.
class SoundLength {
 public:
  explicit SoundLength(std::uint64_t fileGapBits = kFileGapBits) : layout_(fileGapBits) {}
  void add(const SoundBlock& block);
  // The bits, those after the last block included.
  [[nodiscard]] std::uint64_t bits() const { return bits_ + layout_.trailingBits(); }
  [[nodiscard]] std::uint64_t samples() const;
  // A WAV file's lengths are 32-bit: a sound of more than about 13 hours does not fit.
  [[nodiscard]] bool fitsWav() const;
  [[nodiscard]] std::uint64_t fileGapBits() const { return layout_.fileGapBits(); }

 private:
  Layout layout_;
  std::uint64_t bits_ = 0;
};

// The samples of `halfBits` half-bits: half-bit k ends at sample floor(k * 18.36765).
constexpr std::uint64_t samplesOfHalfBits(std::uint64_t halfBits) {
  return halfBits / kTenthsOfMicrosecondsPerSecond * kHalfBitSamplesNumerator +
         halfBits % kTenthsOfMicrosecondsPerSecond * kHalfBitSamplesNumerator /
             kTenthsOfMicrosecondsPerSecond;
}

std::array<std::uint8_t, kWavHeaderLength> wavHeader(std::uint64_t samples);

// Writes the WAV file of a sequence of blocks to a binary stream, in one pass: the header, whose
// lengths come from the SoundLength of the same blocks, then each block as it comes. The samples
// are made in a small buffer that goes to the stream whenever it fills, and at finish. Write
// errors stay in the stream's state for the caller to see.
class SoundWriter {
 public:
  SoundWriter(std::ostream& output, const SoundLength& length);

  void add(const SoundBlock& block);
  // Hands every sample still in the buffer to the stream.
  void finish();

 private:
  void writeZeroBits(std::uint64_t count);
  void writeByte(std::uint8_t byte);
  void writeHalfBit();
  void flush();

  // samples a half-bit lasts, at most: 18.36765 rounded up
  static constexpr std::size_t kMaxHalfBitSamples =
      (kHalfBitSamplesNumerator + kTenthsOfMicrosecondsPerSecond - 1) /
      kTenthsOfMicrosecondsPerSecond;
  static constexpr std::size_t kHalfBitBytes = kMaxHalfBitSamples * kBytesPerSample;
  static constexpr std::size_t kBufferLength = std::size_t{64} * 1024;
  using HalfBit = std::array<std::uint8_t, kHalfBitBytes>;

  std::ostream& output_;
  Layout layout_;
  std::array<HalfBit, 2> halfBits_{};  // the samples of a half-bit at each level, little-endian
  std::unique_ptr<std::array<std::uint8_t, kBufferLength>> buffer_;
  std::size_t bufferLength_ = 0;
  std::uint64_t phase_ = 0;  // the fraction of a sample where the next half-bit starts, in 1e-7
  std::size_t level_ = 0;    // index of the level in halfBits_
};

}  // namespace brelkom::sound
