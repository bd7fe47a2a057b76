/*
 * Turns a sequence of tape blocks into the samples of a square-wave WAV file in two passes over
 * the same blocks. The first pass adds up gap and block bits, so that the header can state its
 * lengths before a sample is written. The second writes the header on construction, then the gap
 * and bytes of each block, and the last gap at finish. Both passes run their own Layout with the
 * same file gap, and both must see the same blocks in the same order, or the header's lengths
 * would not match the samples.
 */
#include "sound/mo5_sound.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "buffer/unfilled.hpp"

namespace brelkom::sound {

namespace {

constexpr std::uint16_t kFormatLength = 16;
constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;

// The span's size sets how many bytes are written, and higher bits of the value are dropped: 44100
// (0xAC44) in four bytes gives 44 AC 00 00.
void putLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(value & 0xFFU);
    value >>= 8;
  }
}

}  // namespace

std::uint64_t Layout::next(const SoundBlock& block) {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  const bool afterAsciiData = block.asciiFile && dataBlocksInFile_ > 0;
  // Uses the count before this block is added: after 2 data blocks the gap is 2300 + 25 x 2 = 2350
  // bits.
  const std::uint64_t asciiGap = kAsciiGapBits + kAsciiGapGrowth * dataBlocksInFile_;
  switch (block.role) {
    case BlockRole::Header:
      dataBlocksInFile_ = 0;
      before = kHeaderGapBits;
      after = kTrailingGapBits;
      break;
    case BlockRole::End:
      before = afterAsciiData ? asciiGap : kHeaderGapBits;
      after = kTrailingGapBits;
      break;
    case BlockRole::Data:
      before = afterAsciiData ? asciiGap : kDataGapBits;
      ++dataBlocksInFile_;
      break;
    case BlockRole::Other:
      before = kHeaderGapBits;
      after = kTrailingGapBits;
      break;
    case BlockRole::Run:
      before = kHeaderGapBits;
      break;
    case BlockRole::RunGoesOn:
      break;
    case BlockRole::Zeros:
      // Returns before the state below is updated, so the last block's gap after it still stands,
      // and successive runs of zeros add up until a block takes them.
      zeroBits_ += block.bytes.size() * kBitsPerByte;
      return 0;
  }
  // the gap after the block before, and this one's; the bytes of a run that goes on follow the
  // bytes before them with none
  std::uint64_t between = block.role == BlockRole::RunGoesOn ? 0 : lastAfter_ + before;
  // a loader may stop the motor after whatever it read before: a file, or its own blocks
  if (block.role == BlockRole::Header && afterBlocks_) {
    // An end block then a header give 1800 + 1200 = 3000 bits, raised here to 3800 by default.
    between = std::max(between, fileGapBits_);
  }
  // the image's zeros since the last block are heard there, where they are longer
  between = std::max(between, zeroBits_);
  afterBlocks_ = block.role != BlockRole::Header;
  zeroBits_ = 0;
  lastAfter_ = after;
  return between;
}

std::uint64_t Layout::trailingBits() const { return std::max(lastAfter_, zeroBits_); }

std::uint64_t blockBits(const SoundBlock& block) {
  switch (block.role) {
    case BlockRole::Zeros:
      return 0;
    case BlockRole::RunGoesOn:
      return (block.leaderLength + block.bytes.size()) * kBitsPerByte;
    // Must count the same leader bytes as SoundWriter::add writes.
    default:
      return (std::max(block.leaderLength, kMinLeaderLength) + block.bytes.size()) * kBitsPerByte;
  }
}

void SoundLength::add(const SoundBlock& block) {
  bits_ += layout_.next(block);
  bits_ += blockBits(block);
}

std::uint64_t SoundLength::samples() const { return samplesOfHalfBits(bits() * kHalfBitsPerBit); }

bool SoundLength::fitsWav() const {
  // a bit is under 37 samples: no overflow below this many bits
  constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 40;
  // The bit limit is tested first, so that samples() is not multiplied for a count that could
  // overflow.
  return bits() < kMaxBits && samples() * kBytesPerSample <= kMaxSamplesLength;
}

std::array<std::uint8_t, kWavHeaderLength> wavHeader(std::uint64_t samples) {
  const std::uint64_t samplesLength = samples * kBytesPerSample;
  std::array<std::uint8_t, kWavHeaderLength> header{};
  const std::span<std::uint8_t> bytes(header);
  const auto text = [&bytes](std::size_t offset, std::string_view tag) {
    std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  const auto number = [&bytes](std::size_t offset, std::size_t size, std::uint64_t value) {
    putLittleEndian(bytes.subspan(offset, size), value);
  };
  text(0, "RIFF");
  number(4, 4, kRiffSizeBase + samplesLength);
  text(8, "WAVE");
  text(12, "fmt ");
  number(16, 4, kFormatLength);
  number(20, 2, kPcmFormat);
  number(22, 2, kChannels);
  number(24, 4, kSampleRate);
  number(28, 4, std::uint64_t{kSampleRate} * kBytesPerSample);
  number(32, 2, kBytesPerSample);
  number(34, 2, kBitsPerSample);
  text(36, "data");
  number(40, 4, samplesLength);
  return header;
}

SoundWriter::SoundWriter(std::ostream& output, const SoundLength& length)
    : output_(output),
      layout_(length.fileGapBits()),
      buffer_(buffer::makeUnfilled<std::array<std::uint8_t, kBufferLength>>()) {
  assert(length.fitsWav());
  const std::array<std::int16_t, 2> levels = {kLevel, static_cast<std::int16_t>(-kLevel)};
  for (std::size_t level = 0; level < levels.size(); ++level) {
    const auto sample = static_cast<std::uint16_t>(levels.at(level));
    HalfBit& halfBit = halfBits_.at(level);
    for (std::size_t at = 0; at < halfBit.size(); at += kBytesPerSample) {
      putLittleEndian(std::span(halfBit).subspan(at, kBytesPerSample), sample);
    }
  }
  const auto header = wavHeader(length.samples());
  output_.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
}

void SoundWriter::add(const SoundBlock& block) {
  // Called for zeros too, since the layout has to count them for the next gap.
  const std::uint64_t before = layout_.next(block);
  if (block.role == BlockRole::Zeros) {
    return;
  }
  writeZeroBits(before);
  const std::size_t leader = block.role == BlockRole::RunGoesOn
                                 ? block.leaderLength
                                 : std::max(block.leaderLength, kMinLeaderLength);
  for (std::size_t i = 0; i < leader; ++i) {
    writeByte(kLeaderByte);
  }
  for (const std::uint8_t byte : block.bytes) {
    writeByte(byte);
  }
}

void SoundWriter::finish() {
  // Reads the gap without clearing it, so a second call would write it again.
  writeZeroBits(layout_.trailingBits());
  flush();
}

void SoundWriter::writeZeroBits(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    // A 0 bit changes level at its start only, and its two half-bits share that level.
    level_ ^= 1;
    writeHalfBit();
    writeHalfBit();
  }
}

void SoundWriter::writeByte(std::uint8_t byte) {
  // The highest bit goes first; the test comes before the decrement, so the unsigned counter ends
  // the loop at 0 after bit 0 is written.
  for (unsigned bit = kBitsPerByte; bit-- > 0;) {
    level_ ^= 1;
    writeHalfBit();
    level_ ^= (byte >> bit) & 1U;  // a 1 changes again in its middle
    writeHalfBit();
  }
}

// One half-bit at the current level: a copy of a whole half-bit's samples, of which the 18 or 19
// that this half-bit lasts are kept.
void SoundWriter::writeHalfBit() {
  // Room is needed for the full 19 samples copied, even when 18 are kept; the next copy overwrites
  // the extra one.
  if (bufferLength_ + kHalfBitBytes > kBufferLength) {
    flush();
  }
  phase_ += kHalfBitSamplesNumerator;
  const std::uint64_t samples = phase_ / kTenthsOfMicrosecondsPerSecond;
  // Carries the fraction over: the first three half-bits last 18, 18 and 19 samples, 55 in all,
  // which is floor(3 x 18.36765). The total thus agrees with samplesOfHalfBits, from which the
  // header's length comes.
  phase_ -= samples * kTenthsOfMicrosecondsPerSecond;
  std::memcpy(buffer_->data() + bufferLength_, halfBits_[level_].data(), kHalfBitBytes);
  bufferLength_ += static_cast<std::size_t>(samples) * kBytesPerSample;
}

void SoundWriter::flush() {
  output_.write(reinterpret_cast<const char*>(buffer_->data()),
                static_cast<std::streamsize>(bufferLength_));
  bufferLength_ = 0;
}

}  // namespace brelkom::sound
