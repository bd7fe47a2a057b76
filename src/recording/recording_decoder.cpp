#include "recording/recording_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

namespace brelkom::recording {

namespace {

// The band-pass. Below: the signal less its mean over two bits, which takes DC and mains hum away
// (hum at 50 Hz by 39 dB) and leaves 600 and 1200 Hz whole, without shifting an edge, as a
// filter of a few poles would (its droop moves the zero crossings of a long level). Above: the
// first harmonics that shape the edges pass, most of the noise does not.
constexpr double kMeanSeconds = 4 * kHalfBitSeconds;
constexpr double kLowPassHz = 3000;
// Rates above this many samples a second are averaged down by a whole factor first: the signal
// lies far below, and a fast recording costs no more than a slow one.
constexpr double kWorkingRate = 24000;
constexpr float kLoudest = 1e15F;

// The level controls, as the time constants of an envelope that rises faster than it falls.
struct LevelControl {
  double riseSeconds;
  double fallSeconds;
};
constexpr LevelControl kSlowLevel{.riseSeconds = 0.002, .fallSeconds = 0.05};
constexpr LevelControl kFastLevel{.riseSeconds = 0.0003, .fallSeconds = 0.002};

// The clock: how much of the timing error measured at an edge goes into the next half-bit's
// length, and into the half-bit length itself.
constexpr double kPhaseGain = 0.2;
constexpr double kFrequencyGain = 0.01;
constexpr double kFastestHalfBit = 1 / 1.45;  // of the nominal length
constexpr double kSlowestHalfBit = 1 / 0.68;

// Acquiring the speed from the intervals between edges, which are one or two half-bits at any
// speed from 0.75 to 1.3: below this many nominal half-bits, one; below twice that, two.
constexpr double kOneOrTwoHalfBits = 1.45;
constexpr double kShortestEdge = 0.6;
constexpr double kEdgeHysteresis = 0.3;
// Timed from edge to edge: how far from kOneOrTwoHalfBits an edge says its bit surely, and the
// longest interval that is a bit (longer: a silence, and the edge starts a bit).
constexpr double kTimedOne = 1.25;
constexpr double kTimedSpread = 0.3;
constexpr double kTimedLongest = 3;
// An edge is a slope steeper than this part of the steepest lately, which fades in this time.
constexpr double kSlopeHysteresis = 0.7;
constexpr double kSlopeSeconds = 0.02;  // of the level, that an edge must cross to count
// The slopes are followed at this many samples a second at least, the signal interpolated between
// its samples: an edge's steepest point falls between two samples, and at 22,050 a second the
// slope sampled around it may seem a third less steep than it is (an edge after a long level,
// which a deck's high-pass has drooped, falls below the hysteresis).
constexpr double kSlopeRate = 40000;
// How much an edge says "a 1" when it comes this far from the bit's middle (in half-bits), and
// this slowly (the half-bits it takes from zero to the hysteresis): a high-pass's droop crosses
// zero inside a 0, off the middle and slowly, which noise turns into an edge; a true edge is
// sharp. An edge halfway to the next boundary, or a slow one, says "a 0".
constexpr double kEdgeOffBoundary = 2;
constexpr double kEdgeSlowness = 1.5;
constexpr double kNoEdge = -1;
constexpr double kEstimateGain = 0.08;
constexpr int kEstimatesToTrust = 8;
// The clock's quality: how far its half-bits are from 0, on average. Compared with what the
// signal has given so far (a low-pass or a worn tape gives less), a clock below kLockedQuality
// of it has lost the signal, and takes the speed measured from the edges when it differs by more
// than kSpeedMismatch; its bits are less sure below kLockedQuality, and not at all below
// kLostQuality. The signal's quality is followed slowly, where there is one.
constexpr double kLockedQuality = 0.85;
constexpr double kLostQuality = 0.45;
constexpr double kSignalQuality = 0.2;
constexpr std::uint64_t kTypicalLength = 4096;  // half-bits
constexpr double kSpeedMismatch = 0.04;
// A clock whose speed is this far from the edges' is lost too, however sure its half-bits seem:
// it has locked on a wrong speed, where the edges fall into its half-bits in a pattern.
constexpr double kSpeedMistaken = 0.1;
// A clock lost for fewer half-bits than this coasts on: the signal comes back after a dropout at
// the speed it had, which the edges around the dropout would measure wrong.
constexpr std::uint64_t kLongestDropout = 96;
constexpr double kQualityGain = 1.0 / 32;
// The speed measured from the edges is off by some percent where a filter moves the edges of 1s
// and 0s apart: after taking it, the clock follows the edges this much faster for a while.
constexpr double kAcquiringPull = 4;
constexpr std::uint64_t kAcquiringHalfBits = 256;

// The bytes heard after a block are kept while they sound like the block: confident, not much
// weaker, and framed as its bits are, an edge at each bit's start; however many (a loader's own
// data, read by its own routine). A bit stretched there (the ROM's last bit) moves the bits by a
// half-bit: the leader after it, paired the other way, would sound as confident bytes FF.
constexpr double kAfterConfidence = 0.5;
constexpr double kAfterLevel = 0.35;
constexpr double kAfterFraming = 0.75;  // of the bits that start at an edge

// Two leader bytes and the sync start a block; inside a block, only four leader bytes and the
// sync break it off, so that payload bytes rarely do.
constexpr std::uint64_t kSyncBits = 32;
constexpr std::uint64_t kSyncPattern =
    std::uint64_t{kLeaderByte} << 24 | std::uint64_t{kLeaderByte} << 16 |
    std::uint64_t{tape::kSyncBytes[0]} << 8 | tape::kSyncBytes[1];
constexpr std::uint64_t kBreakBits = 48;
constexpr std::uint64_t kBreakPattern =
    (std::uint64_t{kLeaderByte} << 8 | kLeaderByte) << kSyncBits | kSyncPattern;
constexpr std::size_t kSyncLength = 16;  // bits of the sync itself

// The bits before a leader heard in frame where the bytes heard after a block may stop short of
// it: a gap before the leader, where it is heard out of frame (the clock slipping) or where a
// dropout or noise ended them.
constexpr std::uint64_t kShortOfLeaderBits = 32 * kBitsPerByte;
// A leader of at least this many bytes with no sync in the bits after it: those bits are kept as
// unframed, enough of them for the longest block after a sync and a few leader bytes lost.
constexpr std::size_t kLongLeader = 8;
constexpr std::size_t kSyncAwaited = kSyncAwaitedBits;
constexpr std::size_t kUnframedBits = (blockLength(0) + 24) * kBitsPerByte;

// A bit this unsure was hardly heard (a dropout, say): a block whose checksum holds with more
// than kMostUnsureBits of them may hold by chance, as two errors can cancel out in the sum.
constexpr int kUnsureConfidence = kCleanConfidence / 8;
constexpr std::size_t kMostUnsureBits = 1;

// The ROM's blocks, which a type misheard could be taken for.
constexpr std::uint8_t kHeaderType = 0x00;
constexpr std::uint8_t kHeaderLengthByte = 14 + 2;
constexpr std::uint8_t kDataType = 0x01;
constexpr std::uint8_t kEndType = 0xFF;
constexpr std::uint8_t kEndLengthByte = 2;

// The type and length bits must be heard at least this surely, of the block's bits' mean.
constexpr double kSureHead = 0.25;

// The blocks are settled, and the readings' let go, this often.
constexpr double kSettleSeconds = 0.5;
// Blocks of the readings of one recording that start this close are one block.
constexpr double kSameBlockSeconds = 0.02;
// A last bit this unsure may be the ROM's stretched one: hardly heard, as a bit must be for a
// repair to change it (a checksum wrong by its last bit is more often a wrong checksum).
constexpr int kUnsureLastBit = kUnsureConfidence;
// Of a clean bit's confidence: a byte before a leader heard this surely is a signal's.
constexpr float kStraySure = 0.5F;

std::uint64_t lowBits(std::uint64_t value, std::uint64_t bits) {
  return value & ((std::uint64_t{1} << bits) - 1);
}

// A second-order Butterworth section.
class Biquad {
 public:
  Biquad(double rate, double hz, bool highPass) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    const double edge = highPass ? (1 + c) / 2 : (1 - c) / 2;
    b0_ = static_cast<float>(edge / a0);
    b1_ = static_cast<float>((highPass ? -2 * edge : 2 * edge) / a0);
    b2_ = b0_;
    a1_ = static_cast<float>(-2 * c / a0);
    a2_ = static_cast<float>((1 - alpha) / a0);
  }
  float step(float x) {
    const float y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  float b0_, b1_, b2_, a1_, a2_;
  float z1_ = 0;
  float z2_ = 0;
};

struct SoftBit {
  float soft = 0;   // > 0 a 1; 1 for a clean bit
  float level = 0;  // of the signal before its level control
  std::uint64_t sample = 0;
  bool framed = true;  // an edge came at its start
};

// Rounded half away from zero, as std::lround would, without its call: the sum in double is exact,
// the cast cuts toward zero.
std::int8_t quantize(float soft) {
  const float scaled = std::clamp(soft * kCleanConfidence, -127.0F, 127.0F);
  return static_cast<std::int8_t>(static_cast<double>(scaled) + (scaled < 0 ? -0.5 : 0.5));
}

// A block as one reading hears it.
struct HeardBlock {
  std::uint64_t sample = 0;    // of its sync's start
  std::uint64_t end = 0;       // of its last bit's end
  std::uint64_t afterEnd = 0;  // of the last byte heard after it that is no leader byte
  std::vector<std::int8_t> soft;
  std::vector<std::uint8_t> after;
  bool byLength = false;  // read to its length over a leader and sync inside it
  // its sync came within a block's length of a leader and sync heard after a byte, heard surely,
  // that no block holds (no leader, no gap's 0s, not the bytes after a block): where a block's
  // sync was lost (a dropout), that block's bytes, which may hold leaders and syncs
  bool nearStray = false;
};

// Whether `repaired` changes only bits of `heard` heard less surely than `confidence`.
bool changesOnlyBitsBelow(std::span<const std::uint8_t> repaired,
                          std::span<const std::int8_t> heard, int confidence) {
  const std::size_t bits = std::min(repaired.size() * kBitsPerByte, heard.size());
  for (std::size_t bit = 0; bit < bits; ++bit) {
    const bool one = (repaired[bit / kBitsPerByte] & (0x80U >> (bit % kBitsPerByte))) != 0;
    if (one != (heard[bit] > 0) && std::abs(heard[bit]) >= confidence) {
      return false;
    }
  }
  return true;
}

// The blocks a reading found, in the order it found them; a deque, where they stay in place as it
// grows (those not yet settled are pointed at).
using Found = std::deque<HeardBlock>;

std::vector<std::uint8_t> hardBytes(std::span<const std::int8_t> soft) {
  std::vector<std::uint8_t> bytes(soft.size() / kBitsPerByte);
  for (std::size_t bit = 0; bit < bytes.size() * kBitsPerByte; ++bit) {
    if (soft[bit] > 0) {
      bytes[bit / kBitsPerByte] |= static_cast<std::uint8_t>(0x80U >> (bit % kBitsPerByte));
    }
  }
  return bytes;
}

// Finds the blocks in one stream of bits: syncs, then as many bytes as the length byte says,
// then the bytes heard after. A leader and a sync inside a block break it off there; or, read by
// length, never: then it gives only the blocks that held a leader and a sync (machine code may),
// for the one read whole to stand over the pieces.
class Framer {
 public:
  enum class Inner : std::uint8_t { Breaks, ReadByLength };

  explicit Framer(Found& found, Inner inner = Inner::Breaks)
      : found_(found), byLength_(inner == Inner::ReadByLength) {}

  void push(const SoftBit& bit) {
    shift_ = (shift_ << 1) | (bit.soft > 0 ? 1U : 0U);
    samples_.at(count_ % samples_.size()) = bit.sample;
    sure_ = (sure_ << 1) | (std::fabs(bit.soft) >= kStraySure ? 1U : 0U);
    ++count_;
    if (state_ != State::Block) {
      followLeader();
      forgetEndedAfter();
    }
    if (state_ == State::Block) {
      takeBlockBit(bit);
    } else if (lowBits(shift_, kSyncBits) == kSyncPattern) {
      endAfter(true);
      leaderAfterKept();
      start();
      if (leaderAfterStray_) {
        strayAt_ = leaderEnd_ - leaderBytes_ * kBitsPerByte;
      }
      block_.nearStray = strayAt_ && count_ - *strayAt_ <= blockLength(0) * kBitsPerByte;
    } else if (state_ == State::After) {
      takeAfterBit(bit);
    }
  }

  void finish() {
    if (state_ == State::Block) {
      keep(std::move(block_));
    } else if (state_ == State::After) {
      endAfter(false);
    }
    state_ = State::Idle;
  }

  // Once after each long leader that no sync followed.
  bool takeUnsynced() { return std::exchange(unsynced_, false); }

  // The earliest sample a block still to come can start at: the one under way's, else that of
  // a sync the next bit would complete.
  [[nodiscard]] std::uint64_t earliestStart() const {
    if (state_ != State::Idle) {
      return block_.sample;
    }
    const std::uint64_t now =
        count_ > kSyncLength ? samples_.at((count_ - kSyncLength) % samples_.size()) : 0;
    // the last block's bytes after it, until the next leader trims them
    return endedAfter_ ? std::min(now, found_.at(endedAfter_->first).sample) : now;
  }

 private:
  enum class State : std::uint8_t { Idle, Block, After };

  void followLeader() {
    if (lowBits(shift_, 2 * kBitsPerByte) ==
        (std::uint64_t{kLeaderByte} << kBitsPerByte | kLeaderByte)) {
      if (count_ - leaderEnd_ != kBitsPerByte) {
        leaderBytes_ = 0;
        leaderAfterStray_ = state_ == State::Idle && strayBeforeLeader();
      }
      ++leaderBytes_;
      leaderEnd_ = count_;
    } else if (leaderBytes_ >= kLongLeader && count_ - leaderEnd_ == kSyncAwaited) {
      leaderBytes_ = 0;
      unsynced_ = true;
    }
  }

  // At a leader's first two bytes: whether the byte before them, heard surely as they were, is a
  // byte of no gap (0s) nor of a leader heard out of frame (a 1 alone).
  [[nodiscard]] bool strayBeforeLeader() const {
    const auto byte = static_cast<std::uint8_t>(shift_ >> (2 * kBitsPerByte));
    return count_ >= kSureBits &&
           lowBits(sure_, kSureBits) == lowBits(~std::uint64_t{0}, kSureBits) && byte != 0 &&
           !std::has_single_bit(byte);
  }

  void start() {
    block_ = HeardBlock{.sample = samples_.at((count_ - kSyncLength - 1) % samples_.size()),
                        .end = 0,
                        .afterEnd = 0,
                        .soft = {},
                        .after = {},
                        .byLength = false};
    block_.soft.reserve(blockLength(0) * kBitsPerByte);
    endedAfter_.reset();
    wanted_ = 2 * kBitsPerByte;  // the type and the length byte, to begin with
    level_ = 0;
    state_ = State::Block;
  }

  void takeBlockBit(const SoftBit& bit) {
    block_.soft.push_back(quantize(bit.soft));
    block_.end = bit.sample;
    level_ += bit.level;
    if (lowBits(shift_, kBreakBits) == kBreakPattern && byLength_) {
      block_.byLength = true;
    } else if (lowBits(shift_, kBreakBits) == kBreakPattern) {
      // the next block's leader and sync: this one was cut short, or its length byte is wrong
      block_.soft.resize(block_.soft.size() -
                         std::min<std::size_t>(block_.soft.size(), kBreakBits));
      keep(std::move(block_));
      start();
      return;
    }
    if (block_.soft.size() == 2 * kBitsPerByte) {
      const std::uint8_t lengthByte = hardBytes(block_.soft).at(1);
      wanted_ = blockLength(lengthByte) * kBitsPerByte;
    }
    if (block_.soft.size() == wanted_) {
      level_ /= static_cast<double>(wanted_);
      afterBits_.clear();
      afterKept_ = 0;
      afterConfidence_ = 0;
      afterLevel_ = 0;
      afterFraming_ = 0;
      afterStart_ = count_;
      state_ = State::After;
    }
  }

  void takeAfterBit(const SoftBit& bit) {
    afterBits_.push_back(bit.soft > 0 ? 1 : 0);
    afterConfidence_ += std::fabs(bit.soft);
    afterLevel_ += bit.level;
    afterFraming_ += bit.framed ? 1 : 0;
    if (afterBits_.size() % kBitsPerByte != 0) {
      return;
    }
    const bool likeTheBlock = afterConfidence_ >= kAfterConfidence * kBitsPerByte &&
                              afterLevel_ >= kAfterLevel * level_ * kBitsPerByte &&
                              afterFraming_ >= kAfterFraming * kBitsPerByte;
    afterConfidence_ = 0;
    afterLevel_ = 0;
    afterFraming_ = 0;
    if (!likeTheBlock) {
      afterBits_.resize(afterBits_.size() - kBitsPerByte);
      endAfter(false);
      return;
    }
    afterKept_ = afterBits_.size();
    if (!isLeaderByte(afterKept_ - kBitsPerByte)) {
      block_.afterEnd = bit.sample;
    }
  }

  // Keeps the bytes heard after the block: up to the leader of the next one when it starts, or
  // those that sounded like the block.
  void endAfter(bool atSync) {
    if (state_ != State::After) {
      return;
    }
    std::size_t length = afterKept_;
    if (atSync) {
      // the bits of the leader and sync seen so far, then the leader bytes before them
      length = afterBits_.size() - std::min(afterBits_.size(), std::size_t{kSyncBits} - 1);
      while (length >= kBitsPerByte && isLeaderByte(length - kBitsPerByte)) {
        length -= kBitsPerByte;
      }
    }
    length = beforeLeaderOutOfFrame(length);
    for (std::size_t bit = 0; bit + kBitsPerByte <= length; bit += kBitsPerByte) {
      block_.after.push_back(byteAt(bit));
    }
    const bool kept = keep(std::move(block_));
    state_ = State::Idle;
    endedAfter_ = kept ? std::optional(std::pair(found_.size() - 1, afterStart_)) : std::nullopt;
  }

  // A block cut short before its type byte (a recording that ends after a sync) is none; read by
  // length, only one that held a leader and a sync.
  bool keep(HeardBlock&& block) {
    if (block.soft.size() >= kBitsPerByte && (!byLength_ || block.byLength)) {
      found_.push_back(std::move(block));
      return true;
    }
    return false;
  }

  // Where the bytes kept end: before a leader that runs to their end out of their frame (where
  // the clock slipped by some bits in a gap of silence or noise before it), which would sound as
  // bytes 0x10 or 0x80; from the byte it starts in on, none of theirs. Up to its sync, or where
  // the bytes stopped sounding like the block before the sync came.
  [[nodiscard]] std::size_t beforeLeaderOutOfFrame(std::size_t length) const {
    // ending at any of the last bits: a few of another byte may follow it
    for (std::size_t end = length; end + kBitsPerByte > length && end >= 2 * kBitsPerByte; --end) {
      std::size_t from = end;
      while (from >= kBitsPerByte && isLeaderByte(from - kBitsPerByte)) {
        from -= kBitsPerByte;
      }
      if (from % kBitsPerByte != 0 && end - from >= 2 * kBitsPerByte) {
        return from - from % kBitsPerByte;
      }
    }
    return length;
  }

  // At a sync, the bytes heard after the last block, which its leader ends. Where they ran in
  // frame into it, they are a loader's own up to it. Framed otherwise (the clock slips by some
  // bits in a gap of silence or noise before a leader, and in its first bytes), they hold it from
  // a byte before where it is heard in frame. Stopped short of it, their last bytes of a 1 alone
  // among 0s (0x10, 0x02) are what a leader out of frame or a dropout's edge sounds like, as
  // often as bytes of theirs.
  // The bytes after the last block are not trimmed by a leader that starts too late for it.
  void forgetEndedAfter() {
    if (!endedAfter_) {
      return;
    }
    const auto [index, afterStart] = *endedAfter_;
    const std::uint64_t latest =
        afterStart + found_.at(index).after.size() * kBitsPerByte + kShortOfLeaderBits;
    const bool leaderRuns = count_ - leaderEnd_ <= kSyncLength &&
                            leaderEnd_ - (leaderBytes_ + 1) * kBitsPerByte <= latest;
    if (count_ > latest + kSyncLength && !leaderRuns) {
      endedAfter_.reset();
    }
  }

  void leaderAfterKept() {
    if (!endedAfter_ || leaderBytes_ == 0) {
      return;
    }
    const auto [index, afterStart] = *std::exchange(endedAfter_, std::nullopt);
    std::uint64_t leaderStart = leaderEnd_ - (leaderBytes_ + 1) * kBitsPerByte;
    auto& after = found_.at(index).after;
    const std::uint64_t keptEnd = afterStart + after.size() * kBitsPerByte;
    if (leaderStart < afterStart || keptEnd == leaderStart ||
        keptEnd + kShortOfLeaderBits < leaderStart) {
      return;
    }
    if ((leaderStart - afterStart) % kBitsPerByte != 0) {
      leaderStart -= std::min<std::uint64_t>(kBitsPerByte, leaderStart - afterStart);
    }
    after.resize(std::min<std::size_t>(
        after.size(), static_cast<std::size_t>((leaderStart - afterStart) / kBitsPerByte)));
    while (!after.empty() && std::has_single_bit(after.back())) {
      after.pop_back();
    }
  }

  [[nodiscard]] std::uint8_t byteAt(std::size_t from) const {
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < kBitsPerByte; ++i) {
      byte = static_cast<std::uint8_t>(byte << 1 | afterBits_[from + i]);
    }
    return byte;
  }

  [[nodiscard]] bool isLeaderByte(std::size_t from) const { return byteAt(from) == kLeaderByte; }

  Found& found_;
  bool byLength_;
  State state_ = State::Idle;
  std::uint64_t shift_ = 0;
  std::array<std::uint64_t, 64> samples_{};  // where the last bits ended
  std::uint64_t count_ = 0;
  std::size_t leaderBytes_ = 0;  // in a row, the last ending at bit leaderEnd_
  std::uint64_t leaderEnd_ = 0;
  bool unsynced_ = false;
  static constexpr std::uint64_t kSureBits = 3 * kBitsPerByte;
  std::uint64_t sure_ = 0;  // whether each of the last bits was heard surely, the last lowest
  bool leaderAfterStray_ = false;  // the last leader came after a stray byte
  // the bit where the last leader that came after a stray byte and before a sync started
  std::optional<std::uint64_t> strayAt_;
  // the block of found_ whose bytes after it ended last, and the bit they started at
  std::optional<std::pair<std::size_t, std::uint64_t>> endedAfter_;
  std::uint64_t afterStart_ = 0;  // the bit the bytes after the block start at
  HeardBlock block_;
  std::size_t wanted_ = 0;
  double level_ = 0;
  std::vector<std::uint8_t> afterBits_;
  std::size_t afterKept_ = 0;
  double afterConfidence_ = 0;
  double afterLevel_ = 0;
  double afterFraming_ = 0;
};

template <std::size_t Count>
std::uint64_t earliestStart(const std::array<Framer, Count>& framers) {
  std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
  for (const Framer& framer : framers) {
    earliest = std::min(earliest, framer.earliestStart());
  }
  return earliest;
}

// One reading of one channel: its level control, its clock and the bits it decides.
class Reader {
 public:
  // `found` gets the blocks of bits decided from the signal over their halves; `byEdges`, when
  // given, those of bits decided by an edge in their middle or none.
  Reader(double rate, LevelControl level, Found& found, Found& byEdges,
         std::vector<HeardBlock>& unframed)
      : rise_(static_cast<float>(1 - std::exp(-1 / (rate * level.riseSeconds)))),
        fall_(static_cast<float>(1 - std::exp(-1 / (rate * level.fallSeconds)))),
        nominal_(rate * kHalfBitSeconds),
        increment_(1 / nominal_),
        step_(increment_),
        estimate_(nominal_),
        framers_{Framer(found), Framer(found)},
        edgeFramers_{Framer(byEdges), Framer(byEdges)},
        byLength_{Framer(found, Framer::Inner::ReadByLength),
                  Framer(found, Framer::Inner::ReadByLength),
                  Framer(byEdges, Framer::Inner::ReadByLength),
                  Framer(byEdges, Framer::Inner::ReadByLength)},
        unframed_(unframed) {}

  void push(float x, std::uint64_t sample) {
    const float size = std::fabs(x);
    level_ += (size - level_) * (size > level_ ? rise_ : fall_);
    const float y = x / std::max(level_, 1e-9F);
    followEdges(y, sample);
    integrate(y, size, sample);
  }

  void finish() {
    for (Framer& framer : framers_) {
      framer.finish();
    }
    for (Framer& framer : edgeFramers_) {
      framer.finish();
    }
    for (Framer& framer : byLength_) {
      framer.finish();
    }
  }

  [[nodiscard]] std::uint64_t earliestStart() const {
    return std::min({recording::earliestStart(framers_), recording::earliestStart(edgeFramers_),
                     recording::earliestStart(byLength_)});
  }
  [[nodiscard]] double halfBitSamples() const { return estimate_; }
  [[nodiscard]] float level() const { return level_; }

 private:
  // At each edge: measures the speed from the interval since the one before, for the clock to
  // start from; and how late the edge comes after the half-bits' boundary nearest to it, for the
  // clock to follow.
  void followEdges(float y, std::uint64_t sample) {
    if ((y > 0) != (previous_ > 0) && previous_ != y) {
      lastZero_ = static_cast<double>(sample) - 1 + previous_ / (previous_ - y);
    }
    previous_ = y;
    if (y * side_ >= -kEdgeHysteresis) {
      return;
    }
    side_ = -side_;
    const double clock =
        static_cast<double>(halfBits_) + phase_ - (static_cast<double>(sample) - lastZero_) * step_;
    const double boundary = std::round(clock);
    lateness_ += clock - boundary;
    ++edges_;
    double& near =
        edgeNear_.at(static_cast<std::uint64_t>(std::max(boundary, 0.0)) % edgeNear_.size());
    const double slowness = (static_cast<double>(sample) - lastZero_) / nominal_;
    near = std::max(near,
                    1 - kEdgeOffBoundary * std::fabs(clock - boundary) - kEdgeSlowness * slowness);
    edgeAt_.at(static_cast<std::uint64_t>(std::max(boundary, 0.0)) % edgeAt_.size()) = true;
    const double interval = lastZero_ - lastEdge_;
    lastEdge_ = lastZero_;
    const double halfBits = interval / nominal_;
    if (halfBits < kShortestEdge || halfBits >= 2 * kOneOrTwoHalfBits) {
      return;
    }
    const double halfBit = halfBits < kOneOrTwoHalfBits ? interval : interval / 2;
    estimate_ += (halfBit - estimate_) * kEstimateGain;
    estimates_ = std::min(estimates_ + 1, kEstimatesToTrust);
  }

  // Adds the sample to the half-bit it falls in, split where it straddles a boundary.
  void integrate(float y, float size, std::uint64_t sample) {
    double left = step_;
    while (phase_ + left >= 1.0) {
      const double width = 1.0 - phase_;
      half_ += y * width;
      size_ += size * width;
      left -= width;
      endHalfBit(sample);
      phase_ = 0;
    }
    half_ += y * left;
    size_ += size * left;
    phase_ += left;
  }

  // After a long leader that no sync followed, the bits of both pairings of half-bits, one after
  // the other (the clock may slip by a half-bit in a dropout), up to the next sync.
  void keepUnframed(Framer& framer, std::int8_t soft, std::uint64_t sample) {
    lastSofts_.at(halfBits_ % lastSofts_.size()) = soft;
    if (capturing_) {
      unframed_.back().soft.push_back(soft);
      capturing_ = unframed_.back().soft.size() < 2 * kUnframedBits;
    } else if (framer.takeUnsynced()) {
      HeardBlock& kept =
          unframed_.emplace_back(HeardBlock{.sample = sample, .soft = {}, .after = {}});
      for (std::uint64_t back = 2 * kSyncAwaited; back-- > 0;) {
        kept.soft.push_back(lastSofts_.at((halfBits_ - back) % lastSofts_.size()));
      }
      capturing_ = true;
    }
  }

  // Once a half-bit, out of line (as are the edge timer's bits): the path of every sample stays
  // short, with few registers to save.
  [[gnu::noinline]] void endHalfBit(std::uint64_t sample) {
    const double half = half_;
    const auto size = static_cast<float>(size_);
    const double sureness = std::fabs(half);
    quality_ += (sureness - quality_) * kQualityGain;
    if (quality_ > kSignalQuality) {
      typicalCount_ = std::min(typicalCount_ + 1, kTypicalLength);
      typical_ += (quality_ - typical_) / static_cast<double>(typicalCount_);
    }
    const double relative = quality_ / std::max(typical_, kSignalQuality);
    if (edges_ > 0) {
      // edges late: the half-bits are longer than the clock's
      const double error = lateness_ / edges_;
      const double pull = acquiring_ > 0 ? kAcquiringPull : 1.0;
      increment_ = std::clamp(increment_ / (1 + pull * kFrequencyGain * error),
                              1 / (nominal_ * kSlowestHalfBit), 1 / (nominal_ * kFastestHalfBit));
      step_ = increment_ / (1 + kPhaseGain * error);
      lateness_ = 0;
      edges_ = 0;
    } else {
      step_ = increment_;
    }
    if (halfBits_ > 0) {
      // A 1 changes level between its two halves, a 0 does not; a clock that is finding the
      // signal again (after a dropout, say) is less sure of its bits.
      const double locked =
          std::clamp((relative - kLostQuality) / (kLockedQuality - kLostQuality), 0.0, 1.0);
      const double soft =
          locked * (std::fabs(previousHalf_ - half) - std::fabs(previousHalf_ + half)) / 2;
      Framer& framer = framers_.at(halfBits_ & 1U);
      // an edge at the bit's start: the middle of the other pairing's last bit
      const bool framed = std::exchange(middleBefore_, edgeAt_.at(halfBits_ % edgeAt_.size()));
      edgeAt_.at(halfBits_ % edgeAt_.size()) = false;
      const SoftBit bit{static_cast<float>(soft), (previousSize_ + size) / 2, sample, framed};
      framer.push(bit);
      byLength_.at(halfBits_ & 1U).push(bit);
      keepUnframed(framer, quantize(static_cast<float>(soft)), sample);
      // as the ROM reads: a 1 has a sharp edge in its middle, a 0 has none; a high-pass's
      // droop, which spoils the halves, hardly moves the edges
      double& near = edgeNear_.at(halfBits_ % edgeNear_.size());
      // (and as sure as there is a signal: none in a dropout)
      const double heard = std::min(1.0, std::fabs(previousHalf_) + std::fabs(half));
      const double byEdge = locked * heard * near;
      near = kNoEdge;
      const SoftBit edgeBit{static_cast<float>(byEdge), (previousSize_ + size) / 2, sample, framed};
      edgeFramers_.at(halfBits_ & 1U).push(edgeBit);
      byLength_.at(2 + (halfBits_ & 1U)).push(edgeBit);
    }
    // lost for longer than a dropout: the speed the edges measure
    acquiring_ = acquiring_ > 0 ? acquiring_ - 1 : 0;
    const double mismatch = std::fabs(estimate_ * increment_ - 1);
    const bool lost = relative < kLockedQuality || quality_ < kLostQuality ||
                      (estimates_ >= kEstimatesToTrust && mismatch > kSpeedMistaken);
    lostHalfBits_ = lost ? lostHalfBits_ + 1 : 0;
    if (estimates_ >= kEstimatesToTrust && lostHalfBits_ > kLongestDropout &&
        mismatch > kSpeedMismatch) {
      increment_ = 1 / estimate_;
      acquiring_ = kAcquiringHalfBits;
      step_ = increment_;
    }
    previousHalf_ = half;
    previousSize_ = size;
    ++halfBits_;
    half_ = 0;
    size_ = 0;
  }

  float rise_;
  float fall_;
  float level_ = 0;
  double nominal_;    // samples in a half-bit at the nominal speed
  double increment_;  // of the phase per sample, at the speed followed
  double step_;       // of the phase per sample, in this half-bit
  double phase_ = 0;  // in the current half-bit, from 0 to 1
  double half_ = 0;   // the signal integrated over the half-bit
  double size_ = 0;
  double lateness_ = 0;  // of the edges in this half-bit, summed, in half-bits
  int edges_ = 0;
  double previousHalf_ = 0;
  float previousSize_ = 0;
  std::uint64_t halfBits_ = 0;
  double quality_ = 0;
  double typical_ = 0;              // the quality of the signal so far
  std::uint64_t lostHalfBits_ = 0;  // in a row
  std::uint64_t acquiring_ = 0;     // half-bits left of a faster pull, after taking a speed
  std::uint64_t typicalCount_ = 0;
  // edges
  float previous_ = 0;
  float side_ = 1;
  double lastZero_ = 0;
  double lastEdge_ = 0;
  double estimate_;
  int estimates_ = 0;
  std::array<Framer, 2> framers_;  // the two ways of pairing half-bits into bits
  std::array<Framer, 2> edgeFramers_;
  std::array<Framer, 4> byLength_;  // the halves' two pairings, then the edges'
  // how surely an edge came at the boundaries of the last half-bits, from kNoEdge to 1
  std::array<double, 4> edgeNear_{kNoEdge, kNoEdge, kNoEdge, kNoEdge};
  std::array<bool, 4> edgeAt_{};  // whether an edge came at the boundaries of the last half-bits
  bool middleBefore_ = false;     // edgeAt_ of the last half-bits' boundary, when taken
  std::vector<HeardBlock>& unframed_;
  std::array<std::int8_t, 2 * kSyncAwaited> lastSofts_{};  // of the last bits, by half-bit
  bool capturing_ = false;  // the bits after a leader without a sync, into unframed_'s last
};

// The bits as the ROM reads them, timed from edge to edge; the speed and the level are a
// reading's.
class EdgeTimer {
 public:
  EdgeTimer(double rate, Found& found)
      : framers_{Framer(found), Framer(found, Framer::Inner::ReadByLength)},
        steps_(static_cast<int>(std::ceil(kSlopeRate / rate))),
        slopeDecay_(static_cast<float>(
            std::exp(-1 / (rate * static_cast<double>(steps_) * kSlopeSeconds)))) {}

  void push(float x, std::uint64_t sample, double halfBit, float level) {
    halfBit_ = halfBit;
    level_ = level;
    // `steps_` points between the two samples before the last, on the curve through the four
    // (Catmull-Rom)
    last_ = {last_[1], last_[2], last_[3], x};
    const auto [x0, x1, x2, x3] = last_;
    for (int step = 1; step < steps_; ++step) {
      const float t = static_cast<float>(step) / static_cast<float>(steps_);
      const float y =
          x1 + 0.5F * t *
                   (x2 - x0 + t * (2 * x0 - 5 * x1 + 4 * x2 - x3 + t * (3 * (x1 - x2) + x3 - x0)));
      followSlope(y, static_cast<double>(sample) - 2 + t, sample);
    }
    followSlope(x2, static_cast<double>(sample) - 1, sample);  // where the curve passes
  }

  void finish() {
    for (Framer& framer : framers_) {
      framer.finish();
    }
  }

  [[nodiscard]] std::uint64_t earliestStart() const { return recording::earliestStart(framers_); }

 private:
  // The edges as the signal's steepest slopes, of either sign in turn: a deck's steep high-pass
  // drops a long level slowly across zero and beyond, before the edge, which comes sharp after.
  void followSlope(float x, double at, std::uint64_t sample) {
    if (silenceMayClose(at)) [[unlikely]] {
      followSilence(at, sample);
    }
    const float slope = x - previousX_;
    previousX_ = x;
    steepest_ = std::max(std::fabs(slope), steepest_ * slopeDecay_);
    const float threshold = static_cast<float>(kSlopeHysteresis) * steepest_;
    if (slope * slopeSide_ < -threshold) [[unlikely]] {
      slopeSide_ = -slopeSide_;
      const float before = std::fabs(previousSlope_);
      const float now = std::fabs(slope);
      const double late = now > before ? (now - threshold) / (now - before) : 0.0;
      timeEdge(at - std::clamp(late, 0.0, 1.0) / static_cast<double>(steps_), sample);
    }
    previousSlope_ = slope;
  }

  // Whether followSilence() may give a bit: the half-bits since the bit's start, as it divides
  // them, pass its bound only where the samples since pass a little less than the bound's worth.
  // Most samples fall short, and skip the division.
  [[nodiscard]] bool silenceMayClose(double at) const {
    return at - timedStart_ >= silenceBound_ * halfBit_ * (1 - 1e-9);
  }

  // The bound, in half-bits, after which followSilence() gives its next bit.
  void boundSilence() {
    silenceBound_ = !timedMiddle_ && !timedClosed_
                        ? kTimedLongest
                        : 2 + kTimedLongest + 2 * static_cast<double>(silentBits_);
  }

  // No edge after a 0 (the last bit before a silence): a 0 all the same. Then, while no edge
  // comes (a dropout), a bit not heard at all for each bit's length of the silence: the bits
  // after it keep their place, and a block through it is never whole by its checksum alone.
  [[gnu::noinline]] void followSilence(double at, std::uint64_t sample) {
    const double halfBits = (at - timedStart_) / halfBit_;
    if (!timedMiddle_ && !timedClosed_ && halfBits > kTimedLongest) {
      timedClosed_ = true;
      push(SoftBit{-1, level_, sample});
    }
    // the bit decided ends two half-bits after its first edge; each after it, unheard, would
    // have been closed as a 0 this long after its start
    while ((timedMiddle_ || timedClosed_) &&
           halfBits > 2 + kTimedLongest + 2 * static_cast<double>(silentBits_)) {
      ++silentBits_;
      push(SoftBit{0, level_, sample});
    }
    boundSilence();
  }

  void push(const SoftBit& bit) {
    for (Framer& framer : framers_) {
      framer.push(bit);
    }
  }

  // As the ROM reads: every bit starts with an edge, and a 1 has another well before the bit's
  // end; timed from the bit's own first edge, so that a deck's phase, which moves the edges of 0s
  // and 1s apart from a steady clock by half a half-bit, moves them little from each other.
  [[gnu::noinline]] void timeEdge(double at, std::uint64_t sample) {
    const double halfBits = (at - timedStart_) / halfBit_;
    if (timedMiddle_ || timedClosed_ || halfBits > kTimedLongest) {
      // the next bit's first edge (or the first after a silence)
      timedMiddle_ = false;
      timedClosed_ = false;
      silentBits_ = 0;
      timedStart_ = at;
      boundSilence();
      return;
    }
    const bool one = halfBits < kTimedOne;
    const double soft = std::clamp((kTimedOne - halfBits) / kTimedSpread, -1.0, 1.0);
    push(SoftBit{static_cast<float>(soft), level_, sample});
    timedMiddle_ = one;
    boundSilence();
    if (!one) {
      timedStart_ = at;
    }
  }

  std::array<Framer, 2> framers_;  // the bits, then read by length
  int steps_;                      // points followed between two samples
  std::array<float, 4> last_{};    // samples
  float slopeDecay_;
  double halfBit_ = 1;  // in samples
  float level_ = 0;
  float previousX_ = 0;
  float previousSlope_ = 0;
  float steepest_ = 0;  // of the slopes lately
  float slopeSide_ = 1;
  double timedStart_ = 0;       // the current bit's first edge
  bool timedMiddle_ = false;    // its edge in the middle seen: a 1
  bool timedClosed_ = false;    // a 0 with no edge after it, given
  std::size_t silentBits_ = 0;  // given since, with no edge
  double silenceBound_ = kTimedLongest;
};

// A reading's block, as one candidate for the recording's block.
struct Candidate {
  HeardBlock* heard = nullptr;
  bool fast = false;     // a second reading: the fast level control, or the edges
  bool byEdges = false;  // whose confidences are not the signal's: never one take's damaged block
  bool timed = false;    // from edge to edge, with no clock
  std::vector<std::uint8_t> bytes;
  double confidence = 0;
  // the reading of a channel it comes from, and its rank there: of candidates that start at the
  // same sample, the order they are chosen from
  std::size_t source = 0;
  std::size_t rank = 0;
};

double meanConfidence(std::span<const std::int8_t> soft) {
  if (soft.empty()) {
    return 0;
  }
  const double sum =
      std::accumulate(soft.begin(), soft.end(), 0.0,
                      [](double total, std::int8_t bit) { return total + std::abs(bit); });
  return sum / static_cast<double>(soft.size());
}

Block blockOf(const Candidate& candidate, Reading reading, double rate) {
  return Block{
      .seconds = static_cast<double>(candidate.heard->sample) / rate,
      .endSeconds = static_cast<double>(candidate.heard->end) / rate,
      .afterEndSeconds =
          static_cast<double>(std::max(candidate.heard->end, candidate.heard->afterEnd)) / rate,
      .bytes = candidate.bytes,
      .soft = candidate.heard->soft,
      .after = candidate.heard->after,
      .reading = reading};
}

// The block that the readings of one place of the recording give, and how.
Block chooseBlock(std::span<Candidate> candidates, double rate) {
  // the most confident first, the slow level control's before the fast one's
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.fast != b.fast) {
      return !a.fast;
    }
    return a.byEdges != b.byEdges ? !a.byEdges : a.confidence > b.confidence;
  });
  // a second reading where a first one heard the block at the same place: kept only if it
  // stands for it, or changes bits the first heard weakly (never surely) and another second
  // reading gives the same block whole; where none did, only with its type and length byte
  // heard surely
  // another second reading of the place that gives the same block whole
  const auto seconded = [&candidates](const Candidate& second) {
    return std::any_of(candidates.begin(), candidates.end(), [&second](const Candidate& other) {
      return &other != &second && other.fast && other.bytes == second.bytes &&
             isWhole(other.bytes, other.heard->soft);
    });
  };
  const auto agreesWithFirst = [&candidates, &seconded, rate](const Candidate& second) {
    const double bit = 2 * kHalfBitSeconds * rate;
    bool confirmed = false;
    for (const Candidate& first : candidates) {
      const double apart = std::fabs(static_cast<double>(first.heard->sample) -
                                     static_cast<double>(second.heard->sample));
      if (first.fast || first.byEdges || apart >= bit) {
        continue;
      }
      if (!changesOnlyWeakBits(second.bytes, first.heard->soft) ||
          !typeStandsFor(second.bytes, first.heard->soft) ||
          (!standsFor(second.bytes, first.heard->soft) && !seconded(second))) {
        return false;
      }
      confirmed = true;
    }
    const auto& soft = second.heard->soft;
    return confirmed ||
           std::all_of(soft.begin(), soft.begin() + 2 * kBitsPerByte,
                       [](std::int8_t value) { return std::abs(value) >= kWeakConfidence; });
  };
  for (const Candidate& candidate : candidates) {
    if (isWhole(candidate.bytes, candidate.heard->soft) &&
        (!candidate.fast || agreesWithFirst(candidate))) {
      return blockOf(candidate, candidate.fast ? Reading::SecondReading : Reading::Clean, rate);
    }
  }
  // the slow level control's bytes, the checksum holding with one bit too many hardly heard, and
  // another clocked reading that stands for them (it differs only in bits it hardly heard) and
  // heard those two bits at least weakly: they are as heard
  for (const Candidate& first : candidates) {
    if (first.fast || first.timed || !checksumHolds(first.bytes) ||
        unsureBits(first.heard->soft) != kMostUnsureBits + 1) {
      continue;
    }
    for (const Candidate& other : candidates) {
      if (&other == &first || other.timed || other.heard->soft.size() != first.heard->soft.size() ||
          !standsFor(first.bytes, other.heard->soft)) {
        continue;
      }
      Block block = blockOf(first, Reading::SecondReading, rate);
      std::transform(block.soft.begin(), block.soft.end(), other.heard->soft.begin(),
                     block.soft.begin(), [](std::int8_t heard, std::int8_t again) {
                       return std::abs(heard) < kUnsureConfidence &&
                                      std::abs(again) >= kWeakConfidence
                                  ? again
                                  : heard;
                     });
      if (isWhole(block.bytes, block.soft)) {
        return block;
      }
    }
  }
  for (const Candidate& candidate : candidates) {
    const auto& soft = candidate.heard->soft;
    if (candidate.bytes.size() < 2 || candidate.bytes.size() != blockLength(candidate.bytes[1]) ||
        std::abs(soft.back()) >= kUnsureLastBit) {
      continue;
    }
    Block block = blockOf(candidate, Reading::LastBitChanged, rate);
    block.bytes.back() ^= 1U;
    // whole with the last bit as the one bit hardly heard: the change could cancel out the error
    // of any other in the sum
    if (isWhole(block.bytes, soft)) {
      block.soft.back() = static_cast<std::int8_t>(block.bytes.back() & 1U ? 1 : -1);
      return block;
    }
  }
  // not whole, but heard surely where the timed reading and a clocked one give the same bytes to
  // its length (a loader's own block, whose checksum is no evidence): the clocked one's, first
  // the one heard most surely
  const auto toItsLength = [](const Candidate& candidate) {
    return candidate.bytes.size() >= 2 && candidate.bytes.size() == blockLength(candidate.bytes[1]);
  };
  // and none of them where a block whose sync was lost may hold it
  const bool nearStray =
      std::any_of(candidates.begin(), candidates.end(),
                  [](const Candidate& candidate) { return candidate.heard->nearStray; });
  const Candidate* alike = nullptr;
  for (const Candidate& clocked : candidates) {
    if (!nearStray && !clocked.timed && toItsLength(clocked) &&
        unsureBits(clocked.heard->soft) == 0 &&
        (alike == nullptr || clocked.confidence > alike->confidence) &&
        std::any_of(candidates.begin(), candidates.end(), [&clocked](const Candidate& timed) {
          return timed.timed && timed.bytes == clocked.bytes;
        })) {
      alike = &clocked;
    }
  }
  if (alike != nullptr) {
    Block block = blockOf(*alike, Reading::Damaged, rate);
    block.heardSurely = true;
    return block;
  }
  // where none is whole, one heard to its length, no bit hardly heard, whose checksum is the
  // plain sum of a loader's, which vouches for it where all of that loader's data follow it (a
  // deck's phase spoils the clocked readings, where the timed one holds); the timed one's bits
  // weakly heard, for their confidences are not the signal's and no repair or merge is to hold
  // them sure
  const auto plainSum = std::find_if(
      candidates.begin(), candidates.end(), [&toItsLength](const Candidate& candidate) {
        return toItsLength(candidate) && unsureBits(candidate.heard->soft) == 0 &&
               tape::blockIn(candidate.bytes).follows(tape::ChecksumRule::PlainSum);
      });
  if (plainSum != candidates.end() && !nearStray) {
    Block block = blockOf(*plainSum, Reading::Damaged, rate);
    if (plainSum->timed) {
      std::transform(block.soft.begin(), block.soft.end(), block.soft.begin(), [](std::int8_t bit) {
        return static_cast<std::int8_t>(
            std::clamp(int{bit}, 1 - kWeakConfidence, kWeakConfidence - 1));
      });
    }
    return block;
  }
  // damaged: as heard to its length over a leader and a sync inside it, if it held one (what
  // seems to start there stays a block of its own, for other takes to tell which it is)
  const auto longest = std::max_element(
      candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.heard->byLength != b.heard->byLength) {
          return b.heard->byLength;
        }
        if (a.byEdges != b.byEdges) {
          return a.byEdges;
        }
        return a.bytes.size() != b.bytes.size() ? a.bytes.size() < b.bytes.size()
                                                : a.confidence < b.confidence;
      });
  return blockOf(*longest, Reading::Damaged, rate);
}

// The ROM's own blocks: a header of 14 bytes, data of any length, an end without payload.
bool romBlock(unsigned type, std::uint8_t length) {
  return (type == kHeaderType && length == kHeaderLengthByte) || type == kDataType ||
         (type == kEndType && length == kEndLengthByte);
}

// The bits of a byte heard weakly, as a mask.
unsigned weakBits(std::span<const std::int8_t> byte) {
  unsigned weak = 0;
  for (std::size_t bit = 0; bit < kBitsPerByte; ++bit) {
    if (std::abs(byte[bit]) < kWeakConfidence) {
      weak |= 0x80U >> bit;
    }
  }
  return weak;
}

}  // namespace

std::size_t unsureBits(std::span<const std::int8_t> soft) {
  return static_cast<std::size_t>(std::count_if(
      soft.begin(), soft.end(), [](std::int8_t bit) { return std::abs(bit) < kUnsureConfidence; }));
}

bool headSure(std::span<const std::int8_t> soft) {
  constexpr std::size_t kHeadBits = 2 * kBitsPerByte;
  if (soft.size() < kHeadBits) {
    return false;
  }
  // as sure as the block's bits are on the whole: a filter or a low rate lowers them all
  const double sure = std::max<double>(kUnsureConfidence, kSureHead * meanConfidence(soft));
  return std::all_of(soft.begin(), soft.begin() + kHeadBits,
                     [sure](std::int8_t bit) { return std::abs(bit) >= sure; });
}

bool typeOnEvidence(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft) {
  if (bytes.size() < 2 || soft.size() < kBitsPerByte) {
    return false;
  }
  // another of the ROM's blocks within the reach of the type's weakly heard bits: the type is not
  // known
  const unsigned weak = weakBits(soft.first(kBitsPerByte));
  for (unsigned change = weak; change != 0; change = (change - 1) & weak) {
    if (romBlock(bytes[0] ^ change, bytes[1])) {
      return false;
    }
  }
  return true;
}

bool lengthOnEvidence(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft) {
  if (bytes.size() < 2 || soft.size() < 2 * kBitsPerByte) {
    return false;
  }
  const unsigned weak = weakBits(soft.subspan(kBitsPerByte, kBitsPerByte));
  // a shorter block within the weak bits' reach, whole, and only 0s after it
  for (unsigned change = weak; change != 0; change = (change - 1) & weak) {
    const auto other = static_cast<std::uint8_t>(bytes[1] ^ change);
    const auto length = static_cast<std::ptrdiff_t>(blockLength(other));
    if (length > std::ssize(bytes) || !std::all_of(bytes.begin() + length, bytes.end(),
                                                   [](std::uint8_t byte) { return byte == 0; })) {
      continue;
    }
    std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + length);
    shorter[1] = other;
    if (checksumHolds(shorter)) {
      return false;
    }
  }
  return true;
}

bool isWhole(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft) {
  return checksumHolds(bytes) && headSure(soft) && typeOnEvidence(bytes, soft) &&
         lengthOnEvidence(bytes, soft) && unsureBits(soft) <= kMostUnsureBits;
}

bool typeStandsFor(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> first) {
  return bytes.size() < 2 || romBlock(bytes[0], bytes[1]) || typeOnEvidence(bytes, first);
}

bool changesOnlyWeakBits(std::span<const std::uint8_t> repaired,
                         std::span<const std::int8_t> heard) {
  return changesOnlyBitsBelow(repaired, heard, kWeakConfidence);
}

bool standsFor(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> first) {
  return changesOnlyBitsBelow(bytes, first, kUnsureConfidence);
}

bool checksumHolds(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes.size() == blockLength(bytes[1]) &&
         tape::blockIn(bytes).follows(tape::ChecksumRule::Rom);
}

// One channel: its band-pass, and its two readings.
class RecordingDecoder::Channel {
 public:
  Channel(double rate, std::size_t decimation)
      : rate_(rate / static_cast<double>(decimation)),
        decimation_(decimation),
        window_(
            std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate_ * kMeanSeconds))),
            0.0F),
        lowPass_(rate_, std::min(kLowPassHz, rate_ * 0.4), false),
        slow_(rate_, kSlowLevel, slowBlocks_, edgeBlocks_, unframed_.front()),
        fast_(rate_, kFastLevel, fastBlocks_, fastEdgeBlocks_, unframed_.back()),
        timer_(rate_, timedBlocks_) {}

  void push(float sample) {
    // a sample that is no number (a damaged file's) is silence; one of any size is loud, but
    // within what the filters sum without overflowing
    sum_ += std::isfinite(sample) ? std::clamp(sample, -kLoudest, kLoudest) : 0.0F;
    if (++summed_ < decimation_) {
      return;
    }
    condition(sum_);
    sum_ = 0;
    summed_ = 0;
  }

  // Once every sample is in: the last ones, still in the window, go through.
  void finish() {
    for (std::size_t i = 0; i < window_.size(); ++i) {
      condition(0);
    }
    slow_.finish();
    fast_.finish();
    timer_.finish();
  }

  // The blocks that the readings found since the last call, as candidates; `channel` ranks them.
  void takeFound(std::vector<Candidate>& candidates, std::size_t channel) {
    const auto take = [this, &candidates, channel](Found& blocks, std::size_t reading, bool fast,
                                                   bool byEdges, bool timed) {
      for (std::size_t& next = taken_.at(reading); next < blocks.size(); ++next) {
        HeardBlock& heard = blocks[next];
        candidates.push_back(Candidate{.heard = &heard,
                                       .fast = fast,
                                       .byEdges = byEdges,
                                       .timed = timed,
                                       .bytes = hardBytes(heard.soft),
                                       .confidence = meanConfidence(heard.soft),
                                       .source = channel * kReadings + reading,
                                       .rank = next});
      }
    };
    take(slowBlocks_, 0, false, false, false);
    take(fastBlocks_, 1, true, false, false);
    take(edgeBlocks_, 2, true, true, false);
    take(fastEdgeBlocks_, 3, true, true, false);
    take(timedBlocks_, 4, false, true, true);
  }

  // The earliest sample a block that a reading has still to find can start at.
  [[nodiscard]] std::uint64_t earliestStart() const {
    return std::min({slow_.earliestStart(), fast_.earliestStart(), timer_.earliestStart()});
  }

  [[nodiscard]] double rate() const { return rate_; }
  // Where the blocks of every reading so far start.
  void addStarts(std::vector<std::uint64_t>& starts) const {
    for (const auto* blocks :
         {&slowBlocks_, &fastBlocks_, &edgeBlocks_, &fastEdgeBlocks_, &timedBlocks_}) {
      std::transform(blocks->begin(), blocks->end(), std::back_inserter(starts),
                     [](const HeardBlock& heard) { return heard.sample; });
    }
  }
  // of each reading
  [[nodiscard]] const std::array<std::vector<HeardBlock>, 2>& unframed() const { return unframed_; }

 private:
  void condition(float sample) {
    // the sample in the middle of the window, less the window's mean
    const float oldest = window_[at_];
    window_[at_] = sample;
    windowSum_ += static_cast<double>(sample) - oldest;
    const std::size_t half = window_.size() / 2;
    const float middle = window_[at_ + half - (at_ + half >= window_.size() ? window_.size() : 0)];
    if (++at_ == window_.size()) {
      at_ = 0;
      // summed again once a window, so that the rounding of a loud click does not stay in it
      windowSum_ = std::accumulate(window_.begin(), window_.end(), 0.0);
    }
    const float x = lowPass_.step(middle - static_cast<float>(windowSum_ * inverseSize_));
    slow_.push(x, samples_);
    fast_.push(x, samples_);
    timer_.push(x, samples_, slow_.halfBitSamples(), slow_.level());
    ++samples_;
  }

  double rate_;
  std::size_t decimation_;
  std::vector<float> window_;  // the last samples, a ring
  double inverseSize_ = 1 / static_cast<double>(window_.size());
  std::size_t at_ = 0;  // of the oldest
  double windowSum_ = 0;
  Biquad lowPass_;
  static constexpr std::size_t kReadings = 5;
  Found slowBlocks_;
  Found fastBlocks_;
  Found edgeBlocks_;
  Found fastEdgeBlocks_;
  Found timedBlocks_;
  std::array<std::size_t, kReadings> taken_{};  // of each reading's, as candidates
  std::array<std::vector<HeardBlock>, 2> unframed_;
  Reader slow_;
  Reader fast_;
  EdgeTimer timer_;
  float sum_ = 0;
  std::size_t summed_ = 0;
  std::uint64_t samples_ = 0;
};

// The readings' blocks that start at the same place are one block, chosen from them: settled
// once every reading has gone past that place, so that no block still to come can join them.
struct RecordingDecoder::Places {
  std::vector<Candidate> pending;  // not yet settled
  std::vector<Block> blocks;       // settled
  std::size_t every = 0;           // frames between two settlings
  std::size_t frames = 0;          // since the last
};

RecordingDecoder::RecordingDecoder(double sampleRate, unsigned channels)
    : places_(std::make_unique<Places>()) {
  assert(channels > 0);
  const auto decimation =
      static_cast<std::size_t>(std::max(1.0, std::floor(sampleRate / kWorkingRate)));
  for (unsigned channel = 0; channel < channels; ++channel) {
    channels_.push_back(std::make_unique<Channel>(sampleRate, decimation));
  }
  places_->every = static_cast<std::size_t>(kSettleSeconds * sampleRate);
}

RecordingDecoder::~RecordingDecoder() = default;

void RecordingDecoder::add(std::span<const float> samples) {
  const std::size_t count = channels_.size();
  assert(samples.size() % count == 0);
  for (std::size_t at = 0; at + count <= samples.size(); at += count) {
    for (std::size_t channel = 0; channel < count; ++channel) {
      channels_[channel]->push(samples[at + channel]);
    }
  }
  // the readings' blocks, once settled, are let go
  places_->frames += samples.size() / count;
  if (places_->frames >= places_->every) {
    static_cast<void>(settled());
  }
}

void RecordingDecoder::settle(std::uint64_t before) {
  std::vector<Candidate>& pending = places_->pending;
  for (std::size_t channel = 0; channel < channels_.size(); ++channel) {
    channels_[channel]->takeFound(pending, channel);
  }
  std::sort(pending.begin(), pending.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.heard->sample, a.source, a.rank) <
           std::tie(b.heard->sample, b.source, b.rank);
  });
  const double rate = channels_.front()->rate();
  const auto sameBlock = static_cast<std::uint64_t>(kSameBlockSeconds * rate);
  std::vector<Block>& blocks = places_->blocks;
  auto first = pending.begin();
  while (first != pending.end() && first->heard->sample < before - std::min(before, sameBlock)) {
    auto last = first + 1;
    while (last != pending.end() && last->heard->sample - first->heard->sample <= sameBlock) {
      ++last;
    }
    Block block =
        chooseBlock(std::span<Candidate>(&*first, static_cast<std::size_t>(last - first)), rate);
    std::for_each(first, last, [](const Candidate& candidate) {
      candidate.heard->soft = std::vector<std::int8_t>();
      candidate.heard->after = std::vector<std::uint8_t>();
    });
    first = last;
    // a block whose length byte and checksum hold is whole whatever it carries: what seemed to
    // start inside it (at a leader and a sync of its own bytes) is its bytes
    if (!blocks.empty() && blocks.back().reading != Reading::Damaged &&
        block.seconds < blocks.back().endSeconds) {
      continue;
    }
    blocks.push_back(std::move(block));
  }
  pending.erase(pending.begin(), first);
}

std::span<const Block> RecordingDecoder::settled() {
  std::uint64_t before = std::numeric_limits<std::uint64_t>::max();
  for (const auto& channel : channels_) {
    before = std::min(before, channel->earliestStart());
  }
  settle(before);
  places_->frames = 0;
  return places_->blocks;
}

std::vector<Block> RecordingDecoder::finish() {
  for (const auto& channel : channels_) {
    channel->finish();
  }
  settle(std::numeric_limits<std::uint64_t>::max());
  return std::move(places_->blocks);
}

// The starts grouped as finish() groups its candidates.
std::size_t RecordingDecoder::heard() const {
  std::vector<std::uint64_t> starts;
  for (const auto& channel : channels_) {
    channel->addStarts(starts);
  }
  std::sort(starts.begin(), starts.end());
  const auto sameBlock = static_cast<std::uint64_t>(kSameBlockSeconds * channels_.front()->rate());
  std::size_t count = 0;
  for (auto first = starts.begin(); first != starts.end(); ++count) {
    first = std::upper_bound(first, starts.end(), *first + sameBlock);
  }
  return count;
}

std::vector<UnframedBits> RecordingDecoder::unframed() const {
  std::vector<UnframedBits> bits;
  for (const auto& channel : channels_) {
    for (const auto& reading : channel->unframed()) {
      std::transform(reading.begin(), reading.end(), std::back_inserter(bits),
                     [&channel](const HeardBlock& heard) {
                       return UnframedBits{
                           .seconds = static_cast<double>(heard.sample) / channel->rate(),
                           .soft = heard.soft};
                     });
    }
  }
  return bits;
}

}  // namespace brelkom::recording
