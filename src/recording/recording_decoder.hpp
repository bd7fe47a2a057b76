#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tape/tape_format.hpp"

namespace brelkom::recording {

// Reads the blocks of an MO5 cassette from a recording of its sound: samples in, blocks out.
//
// The signal: a bit lasts 833 us, two half-bits of 416.5 us. The level changes at the start of
// every bit, and again in the middle of a 1 (a period of 1200 Hz); a 0 keeps its level (half a
// period of 600 Hz). Bytes go most significant bit first. A block:
//
//   leader 0x01... | 0x3C 0x5A | type | length byte | payload | checksum
//
// The length byte is the payload length + 2: 0 stands for 256 (254 payload bytes), 1 ends the
// block with neither payload nor checksum. The checksum brings the payload's sum to 0 modulo 256.
//
// How it is read: the signal is band-passed around 600-1200 Hz (rid of DC and hum) and brought to
// a steady level; a clock follows the half-bits, pulled by the signal's edges (0.75 to 1.3 times
// the nominal speed, wow and flutter) and coasting where they are missing; each bit is decided
// from the signal integrated over its two half-bits, which gives a confidence too, and again from
// an edge in its middle or none, as the MO5 reads (what a high-pass's droop spoils in the halves
// hardly moves an edge); the bits are searched for leaders and syncs, and a block is read
// whatever happened to the one before. Each channel is read with a slow and with a fast level
// control (the fast one catches what the band-pass's ringing spoils after an abrupt change of
// level), and once more with no clock, as the ROM times its bits: from each bit's first edge, a
// 1 with another edge soon after, the edges as the signal's steepest slopes (a deck's steep
// slopes move the edges of 0s and 1s apart from any steady clock, and drop a long level across
// zero before the next edge). Each block is taken from the reading that gives it whole: the slow
// one's halves first, then the timed bits, any other as a second reading. One that none gives
// whole (a loader's own, say) is taken where the timed and a clocked reading hear it alike (then
// heard surely), or from a reading whose checksum is a loader's plain sum.
using tape::blockLength;  // of a block after its sync, for its length byte
using tape::kBitsPerByte;
using tape::kHalfBitSeconds;
using tape::kLeaderByte;
using tape::kNoChecksumLength;
// The fewest samples a second that carry the signal: below, its edges fall between samples and
// its second harmonic above half the rate. Measured on brelkom's own sound resampled (sox): a
// clean sound reads whole from 5,200 a second; at 5,100, 5 of 14 blocks are damaged.
inline constexpr double kLowestRate = 5200;

// A block whose bytes (from its type) are all there and whose checksum holds.
bool checksumHolds(std::span<const std::uint8_t> bytes);

// The bits hardly heard, too unsure to count on.
std::size_t unsureBits(std::span<const std::int8_t> soft);

// Whether the type and the length byte, which no checksum covers, were heard surely: a type
// misheard makes another kind of a whole block, a length byte misheard puts the checksum
// elsewhere, where it holds one time in 256.
bool headSure(std::span<const std::int8_t> soft);

// Whether the type was heard well enough to tell it from the ROM's blocks (a header, data, an
// end): no other of them within the reach of its weakly heard bits.
bool typeOnEvidence(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft);

// Whether the length byte was heard well enough to tell it from a shorter one: no shorter block
// within the reach of its weakly heard bits whole with only 0s after it (the 0 bits of a gap
// after a block, or a run of 0s, hold the checksum of a longer length: 0x02 heard 0x12 makes an
// end block of 16 bytes 0x00).
bool lengthOnEvidence(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft);

// A block read whole: its type and length byte heard surely, its type and length on evidence, its
// checksum holds, and at most one of its bits was hardly heard (two errors can cancel out in the
// sum: a block that only the checksum vouches for, over several unsure bits, may hold by chance).
bool isWhole(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> soft);

// A bit heard this surely or more is not changed by a repair: a second reading, a changed last
// bit or the takes merged bit by bit make a block whole only by changing weakly heard bits.
inline constexpr int kWeakConfidence = 32;

// Whether `repaired` changes only weakly heard bits of `heard` (over the bits both have).
bool changesOnlyWeakBits(std::span<const std::uint8_t> repaired,
                         std::span<const std::int8_t> heard);

// Whether a second reading's block (`bytes`) may stand for a first reading of the same place
// (`first`): it changes only bits that the first hardly heard. A bit the first heard at all, even
// weakly, stays: the same signal read twice errs twice in noise (a reading of the edges hears a
// noise's edge in a 0 as surely as a 1's), and a second error that the change makes may cancel
// out in the sum an error that both readings share. (A bit the first heard weakly, never surely,
// a second reading changes only where another second reading gives the same block whole.)
bool standsFor(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> first);

// Whether a second reading's type may stand for a first reading of the same place: a type of no
// block of the ROM's only where the first's weakly heard bits reach none of theirs (a click heard
// surely by a reading of the edges makes an end block's 0xFF 0xEF).
bool typeStandsFor(std::span<const std::uint8_t> bytes, std::span<const std::int8_t> first);

// How a block was read from one recording.
enum class Reading : std::uint8_t {
  Clean,           // whole at the first reading
  SecondReading,   // whole only with a second reading, or two bits hardly heard settled by one
  LastBitChanged,  // whole once its last bit, which the ROM stretches, took its other value
  Damaged,         // not whole: its bytes as heard
};

// One block as a recording gives it.
struct Block {
  double seconds = 0;               // where its sync starts in the recording
  double endSeconds = 0;            // where its last bit ends
  double afterEndSeconds = 0;       // where the bytes heard after it end, leader bytes aside
  std::vector<std::uint8_t> bytes;  // type, length byte, payload, checksum: cut short if damaged
  std::vector<std::int8_t> soft;    // bit by bit of `bytes`, most significant first: the sign is
                                    // the bit (> 0 a 1), the size its confidence (64 for clean)
  std::vector<std::uint8_t> after;  // the bytes heard after it, up to the next leader or silence
  Reading reading = Reading::Damaged;
  // every byte to the length its length byte gives heard alike by the clocked reading and the
  // one timed from edge to edge, none of its bits hardly heard: the bytes on the tape, whatever
  // rule its checksum follows (a loader's own); a clock that slips gives sure bits, wrong
  bool heardSurely = false;
};

inline constexpr int kCleanConfidence = 64;

// The bits after a leader's last byte where its sync is awaited: none there, and the leader had no
// sync.
inline constexpr std::size_t kSyncAwaitedBits = 24;

// The bits heard after a long leader that no sync followed (lost in a dropout, say): no block by
// themselves, but another take that has the block there can be read with them.
struct UnframedBits {
  double seconds = 0;  // where the leader ended
  // as in a block, from the end of the leader, a bit at every half-bit: the two pairings of
  // half-bits into bits, interleaved
  std::vector<std::int8_t> soft;
};

// Reads one recording, given in chunks of interleaved samples of any scale; memory stays flat in
// the recording's length (the blocks found aside).
class RecordingDecoder {
 public:
  RecordingDecoder(double sampleRate, unsigned channels);
  ~RecordingDecoder();
  RecordingDecoder(const RecordingDecoder&) = delete;
  RecordingDecoder& operator=(const RecordingDecoder&) = delete;

  // Any number of whole frames (one sample per channel).
  void add(std::span<const float> samples);
  // The blocks, in the order of the recording, once every sample is in.
  std::vector<Block> finish();
  // The first of the blocks that finish() gives, the same, as far as the samples so far settle
  // them: each a place that every reading has gone past, a few bits before the last sample,
  // and, after a block, the next block's sync or a silence (the bytes heard after it are its
  // own). For a stream read as it comes. Valid until the next call of add() or settled().
  std::span<const Block> settled();
  // The bits after each leader that no sync followed, once finished.
  [[nodiscard]] std::vector<UnframedBits> unframed() const;
  // The places where a block was heard so far, for a reading's progress: finish() may yet find
  // one of them inside a whole block, and give it as that block's bytes.
  [[nodiscard]] std::size_t heard() const;

 private:
  class Channel;
  struct Places;
  // settles the places whose blocks all start before the sample `before`
  void settle(std::uint64_t before);
  std::vector<std::unique_ptr<Channel>> channels_;
  std::unique_ptr<Places> places_;
};

}  // namespace brelkom::recording
