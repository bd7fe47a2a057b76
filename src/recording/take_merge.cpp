#include "recording/take_merge.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>

namespace brelkom::recording {

namespace {

// Two readings of one block agree on at least this share of their bits; two different blocks
// agree on about half.
constexpr double kSameBlock = 0.75;

// The share of bits two readings agree on, over the shorter; nothing when they cannot be the
// same block: two whole blocks that differ.
std::optional<double> similarity(const Block& a, const Block& b) {
  if (a.bytes.empty() || b.bytes.empty()) {
    return std::nullopt;
  }
  if (a.reading != Reading::Damaged && b.reading != Reading::Damaged) {
    return a.bytes == b.bytes ? std::optional(1.0) : std::nullopt;
  }
  // a damaged reading may have its type wrong: its bits say whether it is the same block
  const std::size_t length = std::min(a.bytes.size(), b.bytes.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < length; ++i) {
    differing +=
        static_cast<std::size_t>(std::popcount(static_cast<unsigned>(a.bytes[i] ^ b.bytes[i])));
  }
  const double agreement =
      1 - static_cast<double>(differing) / static_cast<double>(length * kBitsPerByte);
  return agreement >= kSameBlock ? std::optional(agreement) : std::nullopt;
}

// A block of the tape being assembled: its reading in each take.
struct Group {
  std::vector<const Block*> readings;  // by take; null where the take lacks it
  const Block* representative = nullptr;
};

// Matches the blocks of a take with the groups so far, keeping both orders (the alignment of most
// agreement), and adds them.
void alignTake(std::vector<Group>& groups, const std::vector<Block>& take, std::size_t takeIndex,
               std::size_t takes) {
  const std::size_t n = groups.size();
  const std::size_t m = take.size();
  // score of the best alignment of the first i groups with the first j blocks
  std::vector<float> score((n + 1) * (m + 1), 0);
  enum : std::uint8_t { kSkipGroup, kSkipBlock, kMatch };
  std::vector<std::uint8_t> move((n + 1) * (m + 1), kSkipGroup);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t j = 1; j <= m; ++j) {
    move[at(0, j)] = kSkipBlock;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      float best = score[at(i - 1, j)];
      std::uint8_t how = kSkipGroup;
      if (score[at(i, j - 1)] > best) {
        best = score[at(i, j - 1)];
        how = kSkipBlock;
      }
      if (const auto same = similarity(*groups[i - 1].representative, take[j - 1])) {
        const float matched = score[at(i - 1, j - 1)] + static_cast<float>(*same);
        if (matched > best) {
          best = matched;
          how = kMatch;
        }
      }
      score[at(i, j)] = best;
      move[at(i, j)] = how;
    }
  }
  std::vector<Group> aligned;
  aligned.reserve(n + m);
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 || j > 0) {
    const std::uint8_t how = move[at(i, j)];
    if (how == kSkipBlock || i == 0) {
      Group group{.readings = std::vector<const Block*>(takes, nullptr),
                  .representative = &take[j - 1]};
      group.readings[takeIndex] = &take[j - 1];
      aligned.push_back(std::move(group));
      --j;
      continue;
    }
    Group group = std::move(groups[i - 1]);
    if (how == kMatch) {
      group.readings[takeIndex] = &take[j - 1];
      if (group.representative->reading == Reading::Damaged &&
          take[j - 1].reading != Reading::Damaged) {
        group.representative = &take[j - 1];
      }
      --j;
    }
    aligned.push_back(std::move(group));
    --i;
  }
  std::reverse(aligned.begin(), aligned.end());
  groups = std::move(aligned);
}

double meanConfidence(const Block& block) {
  const double sum =
      std::accumulate(block.soft.begin(), block.soft.end(), 0.0,
                      [](double total, std::int8_t bit) { return total + std::abs(bit); });
  return block.soft.empty() ? 0 : sum / static_cast<double>(block.soft.size());
}

std::vector<std::uint8_t> bytesOf(std::span<const int> soft) {
  std::vector<std::uint8_t> bytes(soft.size() / kBitsPerByte);
  for (std::size_t bit = 0; bit < bytes.size() * kBitsPerByte; ++bit) {
    if (soft[bit] > 0) {
      bytes[bit / kBitsPerByte] |= static_cast<std::uint8_t>(0x80U >> (bit % kBitsPerByte));
    }
  }
  return bytes;
}

// The block made bit by bit from the takes' readings, by the sum of their confidences: first its
// length byte, then every bit of the readings of that length. Nothing unless its checksum holds.
std::optional<std::vector<std::uint8_t>> mergeBits(const Group& group) {
  constexpr std::size_t kHeadBits = 2 * kBitsPerByte;
  std::vector<int> head(kHeadBits, 0);
  std::size_t voters = 0;
  for (const Block* reading : group.readings) {
    if (reading != nullptr && reading->soft.size() >= kHeadBits) {
      std::transform(head.begin(), head.end(), reading->soft.begin(), head.begin(), std::plus<>());
      ++voters;
    }
  }
  if (voters < 2) {
    return std::nullopt;
  }
  const std::size_t bits = blockLength(bytesOf(head)[1]) * kBitsPerByte;
  // every reading votes on the bits it has, even with another length byte (misheard)
  std::vector<int> sum(bits, 0);
  for (const Block* reading : group.readings) {
    if (reading != nullptr) {
      const std::size_t common = std::min(bits, reading->soft.size());
      std::transform(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(common),
                     reading->soft.begin(), sum.begin(), std::plus<>());
    }
  }
  auto bytes = bytesOf(sum);
  std::vector<std::int8_t> soft(bits);
  std::transform(sum.begin(), sum.end(), soft.begin(),
                 [](int bit) { return static_cast<std::int8_t>(std::clamp(bit, -127, 127)); });
  if (!isWhole(bytes, soft)) {
    return std::nullopt;
  }
  return bytes;
}

TapeBlock tapeBlockOf(const Group& group) {
  TapeBlock block;
  for (const Block* reading : group.readings) {
    block.seconds.push_back(reading != nullptr ? std::optional(reading->seconds) : std::nullopt);
  }
  const auto take = [&](std::size_t index) {
    const Block& reading = *group.readings[index];
    block.bytes = reading.bytes;
    block.after = reading.after;
    block.take = index;
    block.reading = reading.reading;
  };
  for (const bool cleanOnly : {true, false}) {
    for (std::size_t index = 0; index < group.readings.size(); ++index) {
      const Block* reading = group.readings[index];
      if (reading != nullptr && reading->reading != Reading::Damaged &&
          (!cleanOnly || reading->reading == Reading::Clean)) {
        take(index);
        return block;
      }
    }
  }
  std::size_t best = 0;
  for (std::size_t index = 0; index < group.readings.size(); ++index) {
    if (group.readings[index] != nullptr &&
        (group.readings[best] == nullptr ||
         meanConfidence(*group.readings[index]) > meanConfidence(*group.readings[best]))) {
      best = index;
    }
  }
  take(best);
  if (auto merged = mergeBits(group)) {
    block.bytes = std::move(*merged);
    block.merged = true;
  }
  return block;
}

}  // namespace

std::vector<TapeBlock> mergeTakes(std::span<const std::vector<Block>> takes) {
  std::vector<Group> groups;
  for (std::size_t index = 0; index < takes.size(); ++index) {
    alignTake(groups, takes[index], index, takes.size());
  }
  std::vector<TapeBlock> blocks(groups.size());
  std::transform(groups.begin(), groups.end(), blocks.begin(), tapeBlockOf);
  return blocks;
}

}  // namespace brelkom::recording
