#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "recording/recording_decoder.hpp"

namespace brelkom::recording {

// One block of the tape, from the blocks of one or more recordings (takes) of it.
struct MergedBlock {
  std::vector<std::uint8_t> bytes;  // type, length byte, payload, checksum
  std::vector<std::uint8_t> after;  // the bytes heard after it, in the take it comes from
  std::vector<std::optional<double>> seconds;  // where it starts in each take that has it
  // where what it holds ends in each take that has it: its last bit, then the bytes heard after
  std::vector<std::optional<double>> heardUntil;
  std::size_t take = 0;                // the take it comes from
  Reading reading = Reading::Damaged;  // how it was read there
  bool merged = false;                 // made bit by bit from the takes, none of which had it whole
  // every bit of it, to the length its length byte gives, heard surely: the bytes on the tape,
  // whatever its checksum says (a loader's own rule)
  bool heardSurely = false;
};

// The blocks of the tape. The takes' blocks are matched by their place among the tape's blocks
// and by their bytes, at one place of the tape; each block comes from the best take (the most
// blocks whole) that has it clean, then from the best that has it whole after a repair, unless a
// better take heard its bits surely otherwise; where none has, bit by bit from the takes'
// confidences, kept only if it is then whole and some take heard each of its bits surely as it is;
// otherwise it is damaged, as the most confident take heard it. A take that did not frame a block
// (its sync lost) is read at the block's place among its `unframed` bits, the place given by the
// blocks around that both takes have, the bits by the other takes' reading of the block.
std::vector<MergedBlock> mergeTakes(std::span<const std::vector<Block>> takes,
                                    std::span<const std::vector<UnframedBits>> unframed = {});

// The takes whose blocks do not align with those of the best take (the most blocks heard surely,
// the first of as many): none in common, or more of them heard surely at a place where it heard
// other bytes surely than in common (a recording of another tape). Merged with it, they would make
// an image of neither.
struct TakesApart {
  std::size_t best = 0;
  std::vector<std::size_t> takes;
};
TakesApart takesApart(std::span<const std::vector<Block>> takes);

// A place where a take heard a block's leader, and no take has the block.
struct MissingBlock {
  std::vector<std::optional<double>> seconds;  // where its leader ended in each take, if known
};

// The places of the tape where a block is missing: a leader of a take that no sync followed
// (`unframed`), with no block of `tape` there nor inside what a block holds, in that take or, at
// the same place, in any other.
std::vector<MissingBlock> missingBlocks(std::span<const MergedBlock> tape,
                                        std::span<const std::vector<UnframedBits>> unframed);

}  // namespace brelkom::recording
