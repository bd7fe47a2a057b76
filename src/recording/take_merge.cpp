#include "recording/take_merge.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <numeric>
#include <tuple>

namespace brelkom::recording {

namespace {

// Two readings of one block agree on at least this share of their bits; two different blocks
// agree on about half.
constexpr double kSameBlock = 0.75;
// Unframed bits are looked for from this long before the place a block has in a take (where its
// leader, cut by the dropout, may have ended) to this long after it (the takes' offset, measured at
// the blocks around, drifts with their speeds).
constexpr double kEarliestUnframed = 1.0;
constexpr double kLatestUnframed = 0.1;
// Unframed bits are followed by windows of this many bits, each at most kSlip half-bits from the
// one before; a window that agrees less than kFollowed stays where the one before leads.
constexpr std::size_t kWindowBits = 64;
constexpr std::ptrdiff_t kSlip = 2;
constexpr double kFollowed = 0.5;
// The window that starts the following agrees at its place better than this many half-bits away
// by the widest margin: the bytes of a window that the block holds again (machine code repeating
// itself) agree as well at each of their places.
constexpr std::ptrdiff_t kElsewhere = 8;
// The slowest a tape plays, as a factor of the time its bits take.
constexpr double kSlowestTape = 1 / 0.75;
// A leader that no sync followed is a block's when the block starts this long before its end, or
// this long after (its sync found late, past a dropout); at the same place in two takes when
// their times, once offset, are this close.
constexpr double kLeaderBefore = 0.1;
constexpr double kLeaderAfter = 0.6;
// The unframed bits begin with where the sync should have been, in both pairings.
constexpr std::size_t kSyncPlace = 2 * kSyncAwaitedBits;
// A whole reading is not taken against more than this many of its bits heard surely the other
// way by a better take: a few bits of noise heard wrong, never a slip of bytes.
constexpr std::size_t kContradicted = 8;
// The bytes of a block without payload: its type, its length byte and its checksum.
constexpr std::size_t kNoPayload = 3;
// The takes' blocks are matched within a band of this many blocks, and as many more as one take
// has more than the other.
constexpr std::size_t kBand = 128;
// Two readings are of one block only where they start at one place of the tape: within this long
// of the place the blocks surely the same in both give, and this share of the time from the
// nearest of them more (the takes' speeds differ), and as much more as their timelines differ
// there (TimeMap). A block that a take frames inside another's
// bytes (machine code holding a leader and a sync) starts elsewhere than the tape's block of the
// same bytes.
constexpr double kSamePlace = 0.1;
constexpr double kSpeedsApart = 0.02;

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
  double place = 0;  // where it starts in the time of the first take, as the sure pairs map it
  // a block that its take frames inside a block it heard whole: that block's bytes (machine code
  // holding a leader and a sync), matched with nothing
  bool inner = false;
};

// For each block of a take, whether it starts inside a block that the take heard whole.
std::vector<bool> insideWhole(std::span<const Block> take) {
  std::vector<bool> inside(take.size(), false);
  double wholeUntil = 0;
  for (std::size_t index = 0; index < take.size(); ++index) {
    inside[index] = index > 0 && take[index].seconds < wholeUntil;
    if (!inside[index] && take[index].reading != Reading::Damaged) {
      wholeUntil = take[index].endSeconds;
    }
  }
  return inside;
}

// Pairs of a group and a block of the take that are surely one block: whole in both, with the same
// bytes, which no other group and no other block of the take has; the longest chain of them in
// the order of both. They hold the alignment to a narrow band between them, whatever one take has
// more than the other elsewhere (a take of half the tape).
std::vector<std::array<std::size_t, 2>> surePairs(std::span<const Group> groups,
                                                  std::span<const Block> take,
                                                  const std::vector<bool>& inner) {
  // an order of the blocks' bytes: by their length, then by their first byte that differs
  const auto before = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
      return a.size() < b.size();
    }
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
    return x != a.end() && *x < *y;
  };
  // the indices of whole blocks whose bytes are found once, in the order of their bytes
  const auto unique = [&before](std::size_t count, const auto& blockAt, const auto& isInner) {
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < count; ++index) {
      if (blockAt(index).reading != Reading::Damaged && !isInner(index)) {
        order.push_back(index);
      }
    }
    const auto bytes = [&](std::size_t index) -> const auto& { return blockAt(index).bytes; };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return before(bytes(a), bytes(b)); });
    std::vector<std::size_t> once;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if ((k == 0 || bytes(order[k - 1]) != bytes(order[k])) &&
          (k + 1 == order.size() || bytes(order[k + 1]) != bytes(order[k]))) {
        once.push_back(order[k]);
      }
    }
    return once;
  };
  const auto group = [groups](std::size_t i) -> const Block& { return *groups[i].representative; };
  const auto block = [take](std::size_t j) -> const Block& { return take[j]; };
  const auto inGroups =
      unique(groups.size(), group, [groups](std::size_t i) { return groups[i].inner; });
  const auto inTake = unique(take.size(), block, [&inner](std::size_t j) { return inner[j]; });
  std::vector<std::array<std::size_t, 2>> pairs;
  for (std::size_t a = 0, b = 0; a < inGroups.size() && b < inTake.size();) {
    const auto& x = group(inGroups[a]).bytes;
    const auto& y = block(inTake[b]).bytes;
    if (x == y) {
      pairs.push_back({inGroups[a++], inTake[b++]});
    } else if (before(x, y)) {
      ++a;
    } else {
      ++b;
    }
  }
  std::sort(pairs.begin(), pairs.end());
  // the longest chain increasing in both: by the least last block of each length
  std::vector<std::size_t> ends;  // in `pairs`, the chain of each length's last pair
  std::vector<std::size_t> previous(pairs.size(), pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto place =
        std::lower_bound(ends.begin(), ends.end(), pairs[k][1],
                         [&](std::size_t end, std::size_t block) { return pairs[end][1] < block; });
    if (place != ends.begin()) {
      previous[k] = *(place - 1);
    }
    if (place == ends.end()) {
      ends.push_back(k);
    } else {
      *place = k;
    }
  }
  std::vector<std::array<std::size_t, 2>> chain;
  for (std::size_t k = ends.empty() ? pairs.size() : ends.back(); k < pairs.size();
       k = previous[k]) {
    chain.push_back(pairs[k]);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// For each number i of groups, the fewest and the most blocks of the take that the alignment may
// have matched with them: a band around the proportional place between two sure pairs, as wide as
// the blocks one take has more than the other there, and no further than the pairs.
std::array<std::vector<std::size_t>, 2> bandOf(std::size_t n, std::size_t m,
                                               std::span<const std::array<std::size_t, 2>> sure) {
  std::vector<std::array<std::size_t, 2>> corners = {{0, 0}};
  for (const auto& [group, block] : sure) {
    corners.push_back({group + 1, block + 1});
  }
  corners.push_back({n, m});
  std::vector<std::size_t> low(n + 1, m);
  std::vector<std::size_t> high(n + 1, 0);
  for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
    const auto [fromGroup, fromBlock] = corners[k];
    const auto [toGroup, toBlock] = corners[k + 1];
    const std::size_t groupsThere = toGroup - fromGroup;
    const std::size_t blocksThere = toBlock - fromBlock;
    const std::size_t width =
        kBand +
        (groupsThere > blocksThere ? groupsThere - blocksThere : blocksThere - groupsThere) / 2;
    const std::size_t lowest = fromBlock > kBand ? fromBlock - kBand : 0;
    const std::size_t highest = std::min(m, toBlock + kBand);
    for (std::size_t i = fromGroup; i <= toGroup; ++i) {
      const std::size_t step = i - fromGroup;
      const std::size_t below =
          groupsThere == 0 ? fromBlock : fromBlock + step * blocksThere / groupsThere;
      const std::size_t above =
          groupsThere == 0
              ? toBlock
              : fromBlock + std::min(blocksThere,
                                     ((step + 1) * blocksThere + groupsThere - 1) / groupsThere);
      low[i] = std::min(low[i], std::max(lowest, below > width ? below - width : 0));
      high[i] = std::max(high[i], std::min(highest, above + width));
    }
  }
  // never narrower than a row before or after: every cell of a row can be reached
  for (std::size_t i = n; i-- > 0;) {
    low[i] = std::min(low[i], low[i + 1]);
  }
  for (std::size_t i = 1; i <= n; ++i) {
    high[i] = std::max(high[i], high[i - 1]);
  }
  return {std::move(low), std::move(high)};
}

// A map of one take's time to another's by points of the same place in both: from the nearest
// point, at the speed most spans between two points give. With how far off it may be: as much as
// the offsets of the points on either side differ (a block one take lacks or holds longer, gaps
// of another length: two recordings of one tape, by the ROM and by another program), beyond the
// points as much as any two next to each other differ, and kSpeedsApart of the time to the
// nearest; nothing with no points.
class TimeMap {
 public:
  explicit TimeMap(std::vector<std::array<double, 2>> points) : points_(std::move(points)) {
    std::sort(points_.begin(), points_.end());
    std::vector<double> speeds;
    for (std::size_t k = 1; k < points_.size(); ++k) {
      const double span = points_[k][0] - points_[k - 1][0];
      if (span > 0) {
        speeds.push_back(
            std::clamp((points_[k][1] - points_[k - 1][1]) / span, 1 / kSlowestTape, kSlowestTape));
      }
      spread_ = std::max(spread_, std::fabs(offset(k) - offset(k - 1)));
    }
    if (!speeds.empty()) {
      const auto middle = speeds.begin() + static_cast<std::ptrdiff_t>((speeds.size() - 1) / 2);
      std::nth_element(speeds.begin(), middle, speeds.end());
      speed_ = *middle;
    }
  }
  [[nodiscard]] TimeMap inverse() const {
    std::vector<std::array<double, 2>> swapped;
    for (const auto& [x, y] : points_) {
      swapped.push_back({y, x});
    }
    return TimeMap(std::move(swapped));
  }
  // the time in the other take, and how far off it may be
  [[nodiscard]] std::optional<std::array<double, 2>> operator()(double x) const {
    if (points_.empty()) {
      return std::nullopt;
    }
    const auto after = static_cast<std::size_t>(
        std::partition_point(points_.begin(), points_.end(),
                             [x](const auto& point) { return point[0] < x; }) -
        points_.begin());
    const bool between = after > 0 && after < points_.size();
    const std::size_t nearest =
        after == points_.size() || (between && x - points_[after - 1][0] < points_[after][0] - x)
            ? after - 1
            : after;
    const double distance = std::fabs(x - points_[nearest][0]);
    const double apart = between ? std::fabs(offset(after) - offset(after - 1)) : spread_;
    return std::array{points_[nearest][1] + (x - points_[nearest][0]) * speed_,
                      apart + kSpeedsApart * distance};
  }

 private:
  [[nodiscard]] double offset(std::size_t k) const { return points_[k][1] - points_[k][0]; }

  std::vector<std::array<double, 2>> points_;
  double speed_ = 1;
  double spread_ = 0;  // the most that the offsets of two points next to each other differ
};

// Matches the blocks of a take with the groups so far, within `band` and at the places `inTake`
// maps.
void alignTake(std::vector<Group>& groups, const std::vector<Block>& take, std::size_t takeIndex,
               std::size_t takes, const std::array<std::vector<std::size_t>, 2>& band,
               const TimeMap& inTake, const std::vector<bool>& inner) {
  const std::size_t n = groups.size();
  const std::size_t m = take.size();
  const TimeMap toPlace = inTake.inverse();
  // whether the block at `seconds` of the take starts where the group at `place` does
  const auto samePlace = [&inTake](double place, double seconds) {
    const auto mapped = inTake(place);
    return !mapped || std::fabs(seconds - (*mapped)[0]) <= kSamePlace + (*mapped)[1];
  };
  const auto low = [&band](std::size_t i) { return band[0][i]; };
  const auto high = [&band](std::size_t i) { return band[1][i]; };
  // score of the best alignment of the first i groups with the first j blocks, row by row
  std::vector<std::size_t> rowStart(n + 2, 0);
  for (std::size_t i = 0; i <= n; ++i) {
    rowStart[i + 1] = rowStart[i] + (high(i) - low(i) + 1);
  }
  constexpr float kUnreachable = -1;
  std::vector<float> score(rowStart[n + 1], kUnreachable);
  enum : std::uint8_t { kSkipGroup, kSkipBlock, kMatch };
  std::vector<std::uint8_t> move(rowStart[n + 1], kSkipGroup);
  const auto at = [&](std::size_t i, std::size_t j) { return rowStart[i] + (j - low(i)); };
  const auto scoreAt = [&](std::size_t i, std::size_t j) {
    return j < low(i) || j > high(i) ? kUnreachable : score[at(i, j)];
  };
  for (std::size_t j = 0; j <= high(0); ++j) {
    score[at(0, j)] = 0;
    move[at(0, j)] = kSkipBlock;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = low(i); j <= high(i); ++j) {
      float best = scoreAt(i - 1, j);
      std::uint8_t how = kSkipGroup;
      if (j > low(i) && score[at(i, j - 1)] > best) {
        best = score[at(i, j - 1)];
        how = kSkipBlock;
      }
      if (j > 0 && scoreAt(i - 1, j - 1) >= 0 && !inner[j - 1] && !groups[i - 1].inner &&
          samePlace(groups[i - 1].place, take[j - 1].seconds)) {
        if (const auto same = similarity(*groups[i - 1].representative, take[j - 1])) {
          const float matched = scoreAt(i - 1, j - 1) + static_cast<float>(*same);
          if (matched > best) {
            best = matched;
            how = kMatch;
          }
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
      Group group{
          .readings = std::vector<const Block*>(takes, nullptr),
          .representative = &take[j - 1],
          .place = toPlace(take[j - 1].seconds).value_or(std::array{take[j - 1].seconds, 0.0})[0],
          .inner = inner[j - 1]};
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

// Matches the blocks of a take with the groups so far, keeping both orders (the alignment of most
// agreement), each group with a block at its place, and adds them. The takes run in time order:
// the group i is matched only with the blocks of a band. The places are mapped by the sure pairs;
// with none, by the blocks matched at the offset most of them share (two takes of one timeline
// whose blocks are all damaged in one).
void alignTake(std::vector<Group>& groups, const std::vector<Block>& take, std::size_t takeIndex,
               std::size_t takes) {
  const std::vector<bool> inner = insideWhole(take);
  const auto sure = surePairs(groups, take, inner);
  const auto band = bandOf(groups.size(), take.size(), sure);
  std::vector<std::array<double, 2>> toTake;  // places of the groups, and of the take there
  toTake.reserve(sure.size());
  for (const auto& [group, block] : sure) {
    // cppcheck-suppress containerOutOfBounds ; a sure pair names a group, so there is one
    toTake.push_back({groups[group].place, take[block].seconds});
  }
  if (toTake.empty() && !groups.empty()) {
    std::vector<Group> trial = groups;
    alignTake(trial, take, takeIndex, takes, band, TimeMap({}), inner);
    std::vector<double> offsets;
    for (const Group& group : trial) {
      const Block* reading = group.readings[takeIndex];
      if (reading != nullptr &&
          std::count(group.readings.begin(), group.readings.end(), nullptr) + 2 <=
              static_cast<std::ptrdiff_t>(group.readings.size())) {
        toTake.push_back({group.place, reading->seconds});
        offsets.push_back(reading->seconds - group.place);
      }
    }
    if (!offsets.empty()) {
      auto middle = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
      std::nth_element(offsets.begin(), middle, offsets.end());
      const double offset = *middle;
      std::erase_if(toTake, [offset](const std::array<double, 2>& point) {
        return std::fabs(point[1] - point[0] - offset) > kSamePlace;
      });
    }
    // one block is no evidence of the offset: it may be matched by chance
    if (toTake.size() < 2) {
      toTake.clear();
    }
  }
  alignTake(groups, take, takeIndex, takes, band, TimeMap(std::move(toTake)), inner);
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
// length byte, then every bit of the readings of that length. Nothing unless it is then whole and
// changes in no reading a bit heard surely; and, with `eachSure` (a reading found among unframed
// bits, placed where it agrees most with the others: its weak bits agree by that choice, no
// evidence), unless some reading heard each of its bits surely as it is.
std::optional<std::vector<std::uint8_t>> mergeBits(const Group& group, bool eachSure) {
  constexpr std::size_t kHeadBits = 2 * kBitsPerByte;
  // a reading the same, bit for bit, as one before (one recording given twice) is no more evidence
  std::vector<const Block*> readings;
  for (const Block* reading : group.readings) {
    if (reading != nullptr &&
        std::none_of(readings.begin(), readings.end(),
                     [reading](const Block* other) { return other->soft == reading->soft; })) {
      readings.push_back(reading);
    }
  }
  std::vector<int> head(kHeadBits, 0);
  std::size_t voters = 0;
  for (const Block* reading : readings) {
    if (reading->soft.size() >= kHeadBits) {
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
  for (const Block* reading : readings) {
    const std::size_t common = std::min(bits, reading->soft.size());
    std::transform(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(common),
                   reading->soft.begin(), sum.begin(), std::plus<>());
  }
  auto bytes = bytesOf(sum);
  std::vector<std::int8_t> soft(bits);
  std::transform(sum.begin(), sum.end(), soft.begin(),
                 [](int bit) { return static_cast<std::int8_t>(std::clamp(bit, -127, 127)); });
  if (!isWhole(bytes, soft)) {
    return std::nullopt;
  }
  for (std::size_t bit = 0; eachSure && bit < bits; ++bit) {
    const bool one = sum[bit] > 0;
    if (std::none_of(readings.begin(), readings.end(), [bit, one](const Block* reading) {
          return bit < reading->soft.size() && (reading->soft[bit] > 0) == one &&
                 std::abs(reading->soft[bit]) >= kWeakConfidence;
        })) {
      return std::nullopt;
    }
  }
  // a bit that one take heard surely is never changed by the others
  for (const Block* reading : readings) {
    if (!changesOnlyWeakBits(bytes, reading->soft)) {
      return std::nullopt;
    }
  }
  return bytes;
}

std::optional<double> heardUntil(const Block* reading) {
  if (reading == nullptr) {
    return std::nullopt;
  }
  return reading->afterEndSeconds;
}

// Whether the reading of the take `index` is contradicted by a better take's (more blocks whole):
// more than kContradicted of its bits heard surely the other way there. A poor take's block whose
// bytes slipped in a dropout, its checksum holding, against a better take's damaged reading of
// the block: evidence against it, that no checksum outweighs.
bool contradicted(const Group& group, std::size_t index, std::span<const std::size_t> wholeInTake) {
  const Block& reading = *group.readings[index];
  for (std::size_t take = 0; take < group.readings.size(); ++take) {
    const Block* other = group.readings[take];
    if (other == nullptr || wholeInTake[take] <= wholeInTake[index]) {
      continue;
    }
    std::size_t against = 0;
    for (std::size_t bit = 0; bit < std::min(reading.soft.size(), other->soft.size()); ++bit) {
      against += static_cast<std::size_t>((reading.soft[bit] > 0) != (other->soft[bit] > 0) &&
                                          std::abs(other->soft[bit]) >= kWeakConfidence);
    }
    if (against > kContradicted) {
      return true;
    }
  }
  return false;
}

MergedBlock mergedBlockOf(const Group& group, std::span<const std::size_t> wholeInTake) {
  MergedBlock block;
  for (const Block* reading : group.readings) {
    block.seconds.push_back(reading != nullptr ? std::optional(reading->seconds) : std::nullopt);
    block.heardUntil.push_back(heardUntil(reading));
  }
  const auto take = [&](std::size_t index) {
    const Block& reading = *group.readings[index];
    block.bytes = reading.bytes;
    block.after = reading.after;
    block.take = index;
    block.reading = reading.reading;
    block.heardSurely = reading.heardSurely;
  };
  // the takes, the best first (more blocks whole): the same bytes, and the cleanest heard after
  std::vector<std::size_t> order(group.readings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [wholeInTake](std::size_t a, std::size_t b) {
    return wholeInTake[a] > wholeInTake[b];
  });
  for (const bool cleanOnly : {true, false}) {
    for (const std::size_t index : order) {
      const Block* reading = group.readings[index];
      if (reading != nullptr && reading->reading != Reading::Damaged &&
          (!cleanOnly || reading->reading == Reading::Clean) &&
          !contradicted(group, index, wholeInTake)) {
        take(index);
        return block;
      }
    }
  }
  // the reading heard surely (a loader's block, whose checksum follows a rule of its own), or
  // whose checksum is a loader's plain sum, or else the most confident
  const auto rank = [](const Block& reading) {
    return std::tuple(reading.heardSurely,
                      tape::blockIn(reading.bytes).follows(tape::ChecksumRule::PlainSum),
                      meanConfidence(reading));
  };
  std::size_t best = 0;
  for (std::size_t index = 0; index < group.readings.size(); ++index) {
    if (group.readings[index] != nullptr &&
        (group.readings[best] == nullptr ||
         rank(*group.readings[index]) > rank(*group.readings[best]))) {
      best = index;
    }
  }
  take(best);
  // none whole, or each contradicted
  block.reading = Reading::Damaged;
  block.heardSurely = block.heardSurely && !contradicted(group, best, wholeInTake);
  if (auto merged = mergeBits(group, false)) {
    block.bytes = std::move(*merged);
    block.merged = true;
  }
  return block;
}

// How much later the take `to` is than the take `from` around the group `at`: at the nearest
// group that both have.
std::optional<double> offsetAround(std::span<const Group> groups, std::size_t at, std::size_t from,
                                   std::size_t to) {
  const auto both = [&](std::size_t index) {
    return index < groups.size() && groups[index].readings[from] != nullptr &&
           groups[index].readings[to] != nullptr;
  };
  for (std::size_t distance = 1; distance < groups.size(); ++distance) {
    const std::array<std::size_t, 2> near{at - distance, at + distance};
    const auto* const found = std::find_if(near.begin(), near.end(), both);
    if (found != near.end()) {
      return groups[*found].readings[to]->seconds - groups[*found].readings[from]->seconds;
    }
  }
  return std::nullopt;
}

// How well the bits of `heard` from `first` (`count` of them) agree with the unframed bits from
// the half-bit `at`, one in two: 1 for clean bits that agree, -1 for clean bits that do not.
double agreementAt(std::span<const std::int8_t> heard, std::size_t first, std::size_t count,
                   std::span<const std::int8_t> unframed, std::ptrdiff_t at) {
  if (at < 0 || static_cast<std::size_t>(at) + 2 * count > unframed.size() + 1) {
    return -1;
  }
  double sum = 0;
  double weight = 0;
  for (std::size_t bit = 0; bit < count; ++bit) {
    sum += heard[first + bit] * unframed[static_cast<std::size_t>(at) + 2 * bit];
    weight += std::abs(heard[first + bit]);
  }
  return weight > 0 ? sum / (weight * kCleanConfidence) : 0;
}

// The block as a take heard it among its unframed bits: window by window of `heard` (another
// take's reading of it), where they agree most, each window at most kSlip half-bits from the one
// before (the clock slips in a dropout), starting from the window that agrees at one place only.
std::vector<std::int8_t> followUnframed(std::span<const std::int8_t> heard,
                                        std::span<const std::int8_t> unframed) {
  const std::size_t windows = heard.size() / kWindowBits;
  if (windows == 0) {
    std::vector<std::int8_t> none(heard.size(), 0);
    return none;
  }
  std::vector<std::ptrdiff_t> at(windows, 0);
  std::size_t anchor = 0;
  double best = -1;
  const auto span = static_cast<std::ptrdiff_t>(unframed.size());
  std::vector<double> agreement(unframed.size());
  for (std::size_t window = 0; window < windows; ++window) {
    for (std::ptrdiff_t from = 0; from < span; ++from) {
      agreement[static_cast<std::size_t>(from)] =
          agreementAt(heard, window * kWindowBits, kWindowBits, unframed, from);
    }
    const auto most = std::max_element(agreement.begin(), agreement.end());
    const std::ptrdiff_t place = most - agreement.begin();
    // how much better than anywhere else: the margin over the best of the places further off
    double elsewhere = -1;
    for (std::ptrdiff_t from = 0; from < span; ++from) {
      if (std::abs(from - place) > kElsewhere) {
        elsewhere = std::max(elsewhere, agreement[static_cast<std::size_t>(from)]);
      }
    }
    if (*most - elsewhere > best) {
      best = *most - elsewhere;
      anchor = window;
      at[window] = place;
    }
  }
  const auto follow = [&](std::size_t window, std::size_t previous, std::ptrdiff_t step) {
    std::ptrdiff_t chosen = at[previous] + step;
    double most = kFollowed;
    for (std::ptrdiff_t slip = -kSlip; slip <= kSlip; ++slip) {
      const double agreeing = agreementAt(heard, window * kWindowBits, kWindowBits, unframed,
                                          at[previous] + step + slip);
      if (agreeing > most) {
        most = agreeing;
        chosen = at[previous] + step + slip;
      }
    }
    at[window] = chosen;
  };
  constexpr auto kWindowHalfBits = static_cast<std::ptrdiff_t>(2 * kWindowBits);
  for (std::size_t window = anchor + 1; window < windows; ++window) {
    follow(window, window - 1, kWindowHalfBits);
  }
  for (std::size_t window = anchor; window-- > 0;) {
    follow(window, window + 1, -kWindowHalfBits);
  }
  std::vector<std::int8_t> soft(heard.size(), 0);
  for (std::size_t bit = 0; bit < soft.size(); ++bit) {
    const std::size_t window = std::min(bit / kWindowBits, windows - 1);
    const std::ptrdiff_t half =
        at[window] + 2 * static_cast<std::ptrdiff_t>(bit - window * kWindowBits);
    if (half >= 0 && half < span) {
      soft[bit] = unframed[static_cast<std::size_t>(half)];
    }
  }
  return soft;
}

// The block as the take `to` heard it among its unframed bits, at the place the takes' offset
// gives, if they are that block's.
std::optional<Block> readUnframed(const Block& heard, double offset,
                                  std::span<const UnframedBits> unframed) {
  const double expected = heard.seconds + offset;
  std::optional<Block> best;
  std::size_t bestAgreeing = 0;
  for (const UnframedBits& bits : unframed) {
    if (bits.seconds < expected - kEarliestUnframed || bits.seconds > expected + kLatestUnframed) {
      continue;
    }
    std::vector<std::int8_t> soft = followUnframed(heard.soft, bits.soft);
    std::size_t agreeing = 0;
    for (std::size_t bit = 0; bit < soft.size(); ++bit) {
      agreeing += static_cast<std::size_t>((soft[bit] > 0) == (heard.soft[bit] > 0));
    }
    if (agreeing > bestAgreeing) {
      bestAgreeing = agreeing;
      best = Block{.seconds = bits.seconds,
                   .bytes = {},
                   .soft = std::move(soft),
                   .after = {},
                   .reading = Reading::Damaged};
    }
  }
  if (!best ||
      static_cast<double>(bestAgreeing) < kSameBlock * static_cast<double>(heard.soft.size())) {
    return std::nullopt;
  }
  const std::vector<int> soft(best->soft.begin(), best->soft.end());
  best->bytes = bytesOf(soft);
  return best;
}

// A block that no take has whole, merged again with the takes that did not frame it read among
// their unframed bits.
void mergeWithUnframed(MergedBlock& block, std::span<const Group> groups, std::size_t at,
                       std::span<const std::vector<UnframedBits>> unframed) {
  Group group = groups[at];
  const Block& heard = *group.readings[block.take];
  std::deque<Block> read;
  for (std::size_t take = 0; take < group.readings.size() && take < unframed.size(); ++take) {
    if (group.readings[take] != nullptr) {
      continue;
    }
    const auto offset = offsetAround(groups, at, block.take, take);
    if (!offset) {
      continue;
    }
    if (auto found = readUnframed(heard, *offset, unframed[take])) {
      group.readings[take] = &read.emplace_back(std::move(*found));
    }
  }
  if (read.empty()) {
    return;
  }
  if (auto merged = mergeBits(group, true)) {
    block.bytes = std::move(*merged);
    block.merged = true;
    for (std::size_t take = 0; take < group.readings.size(); ++take) {
      if (group.readings[take] != nullptr && !block.seconds[take]) {
        block.seconds[take] = group.readings[take]->seconds;
        block.heardUntil[take] = *block.seconds[take] + (heard.afterEndSeconds - heard.seconds);
      }
    }
  }
}

bool isWholeBlock(const MergedBlock& block) {
  return block.merged || block.reading != Reading::Damaged;
}

// Whether a damaged block is the tape's by its length: heard to it, its type and length byte
// surely. The ROM reads it so, whatever lies inside (a loader's block whose length runs over the
// next blocks): what seems to start there is its bytes.
bool heldByLength(const MergedBlock& block, const Group& group) {
  const Block* reading = group.readings[block.take];
  return reading != nullptr && block.bytes.size() >= 2 &&
         block.bytes.size() == blockLength(block.bytes[1]) && headSure(reading->soft);
}

// Where the sync of `inner`, which starts inside `outer`, lies in the bytes `outer` holds from
// its own sync on (the sync, its bytes, the bytes heard after it): the place nearest to what the
// time between them gives, at the speed the tape may run, of fewest bytes unlike `inner`'s.
std::optional<std::size_t> innerPlace(std::span<const std::uint8_t> stream, double seconds,
                                      const MergedBlock& inner) {
  const double estimate = seconds / (kBitsPerByte * 2 * kHalfBitSeconds);
  std::optional<std::size_t> best;
  std::size_t bestUnlike = 0;
  const auto reach = static_cast<std::size_t>(std::ceil(estimate * (kSlowestTape - 1))) + 2;
  const auto centre = static_cast<std::size_t>(std::max(0.0, std::round(estimate)));
  for (std::size_t at = centre > reach ? centre - reach : 0; at <= centre + reach; ++at) {
    // never the outer block's own type or length byte
    if (at < 4 || at + 4 > stream.size()) {
      continue;
    }
    std::size_t unlike = (stream[at] != tape::kSyncBytes[0] ? 1 : 0) +
                         (stream[at + 1] != tape::kSyncBytes[1] ? 1 : 0);
    for (std::size_t index = 0; index < inner.bytes.size() && at + 2 + index < stream.size();
         ++index) {
      unlike += stream[at + 2 + index] != inner.bytes[index] ? 1 : 0;
    }
    if (!best || unlike < bestUnlike) {
      best = at;
      bestUnlike = unlike;
    }
  }
  return best;
}

std::vector<std::uint8_t> heldStream(const MergedBlock& block) {
  std::vector<std::uint8_t> stream(2 + block.bytes.size() + block.after.size());
  std::copy(tape::kSyncBytes.begin(), tape::kSyncBytes.end(), stream.begin());
  std::copy(block.bytes.begin(), block.bytes.end(), stream.begin() + 2);
  std::copy(block.after.begin(), block.after.end(),
            stream.begin() + 2 + static_cast<std::ptrdiff_t>(block.bytes.size()));
  return stream;
}

// A whole block inside a damaged one held by its length gives its bytes there (another reading
// may have heard them better), unless they would make the damaged block's checksum hold: that
// would be a repair on no evidence.
void giveBytes(MergedBlock& outer, const MergedBlock& inner, double seconds) {
  std::vector<std::uint8_t> stream = heldStream(outer);
  const auto place = innerPlace(stream, seconds, inner);
  if (!place) {
    return;
  }
  for (std::size_t index = 0; index < inner.bytes.size() && *place + 2 + index < stream.size();
       ++index) {
    stream[*place + 2 + index] = inner.bytes[index];
  }
  const auto bytes = std::span(stream).subspan(2, outer.bytes.size());
  if (!checksumHolds(bytes)) {
    std::copy(bytes.begin(), bytes.end(), outer.bytes.begin());
    std::copy(stream.begin() + 2 + static_cast<std::ptrdiff_t>(outer.bytes.size()), stream.end(),
              outer.after.begin());
  }
}

// A damaged block not held by its length, inside which a whole block starts: its length byte
// misheard, or the block cut short by the next one. It ends where that one's leader starts.
void cutBefore(MergedBlock& outer, const MergedBlock& inner, double seconds) {
  const std::vector<std::uint8_t> stream = heldStream(outer);
  const auto place = innerPlace(stream, seconds, inner);
  if (!place || *place - 2 >= outer.bytes.size()) {
    return;
  }
  std::size_t length = *place - 2;
  while (length > 2 && outer.bytes[length - 1] == tape::kLeaderByte) {
    --length;
  }
  outer.bytes.resize(length);
  outer.after.clear();
}

// The blocks less those that start inside a whole one, or a damaged one held by its length, in
// every take that has them: bytes of its own (machine code, a loader's data) that held a leader
// and a sync. The tape's bytes once: a block that holds others is not followed by them again.
std::vector<MergedBlock> outsideWholeBlocks(std::vector<MergedBlock>& blocks,
                                            std::span<const Group> groups) {
  std::vector<MergedBlock> kept;
  std::vector<const Group*> keptGroups;
  std::vector<std::optional<double>> wholeUntil(groups.empty() ? 0 : groups[0].readings.size());
  // in a take that lacks the block, from past its place there: a block at the same place is
  // another reading of it, weighed by the takes' merits (underAWholeBlock)
  std::vector<double> wholeFrom(wholeUntil.size(), 0);
  std::optional<std::size_t> holder;  // in `kept`, the last block that holds what starts in it
  for (std::size_t at = 0; at < blocks.size(); ++at) {
    const auto& readings = groups[at].readings;
    bool inside = true;
    bool heard = false;
    for (std::size_t take = 0; take < readings.size(); ++take) {
      if (readings[take] != nullptr) {
        heard = true;
        inside = inside && wholeUntil[take] && readings[take]->seconds < *wholeUntil[take] &&
                 readings[take]->seconds > wholeFrom[take];
      }
    }
    if (heard && inside) {
      MergedBlock& outer = kept[*holder];
      const auto& from = outer.seconds[outer.take];
      const Block* reading = readings[outer.take];
      if (outer.reading == Reading::Damaged && !outer.merged && isWholeBlock(blocks[at]) && from &&
          reading != nullptr) {
        giveBytes(outer, blocks[at], reading->seconds - *from);
      }
      continue;
    }
    // a damaged block, not held by its length, that a whole one starts inside of
    if (!kept.empty() && isWholeBlock(blocks[at])) {
      MergedBlock& last = kept.back();
      const auto& from = last.seconds[last.take];
      const Block* reading = readings[last.take];
      const Block* lastReading = keptGroups.back()->readings[last.take];
      if (last.reading == Reading::Damaged && !last.merged && from && reading != nullptr &&
          lastReading != nullptr && reading->seconds < lastReading->endSeconds &&
          !heldByLength(last, *keptGroups.back())) {
        cutBefore(last, blocks[at], reading->seconds - *from);
      }
    }
    if (isWholeBlock(blocks[at]) || heldByLength(blocks[at], groups[at])) {
      // in a take that has it only among its unframed bits, as long as in the take it comes from;
      // in a take that lacks it, at its place there, as the blocks around give it
      const Block& source = *readings[blocks[at].take];
      for (std::size_t take = 0; take < readings.size(); ++take) {
        wholeFrom[take] = 0;
        if (readings[take] != nullptr) {
          wholeUntil[take] = readings[take]->endSeconds;
        } else if (const auto& start = blocks[at].seconds[take]) {
          wholeUntil[take] = *start + (source.endSeconds - source.seconds);
        } else if (const auto offset = offsetAround(groups, at, blocks[at].take, take)) {
          wholeFrom[take] = source.seconds + *offset + kLeaderBefore;
          wholeUntil[take] = source.endSeconds + *offset;
        }
      }
      holder = kept.size();
    }
    kept.push_back(std::move(blocks[at]));
    keptGroups.push_back(&groups[at]);
  }
  return kept;
}

// Whether the take `a` is better than the take `b`: more blocks whole.
bool betterTake(std::span<const std::size_t> wholeInTake, std::size_t a, std::size_t b) {
  return wholeInTake[a] > wholeInTake[b];
}

// Whether a block is another take's block heard poorly, or a block a poorer take claims against a
// better one: a take that lacks it holds at its place a block whole, or any block when it is the
// better take, with more blocks whole (a poor take frames a block where a good one read another,
// or the same one too unlike to be matched); a whole block, against a better take's whole block
// (a poor take's block whose bytes slipped in a dropout, the checksum holding). Two blocks at one
// place are never right; takes only help.
bool underAWholeBlock(std::span<const MergedBlock> blocks, std::span<const Group> groups,
                      std::span<const std::size_t> wholeInTake, std::size_t at) {
  const MergedBlock& block = blocks[at];
  const bool whole = isWholeBlock(block);
  std::size_t best = block.take;  // the best take that has it
  for (std::size_t take = 0; take < block.seconds.size(); ++take) {
    if (groups[at].readings[take] != nullptr && betterTake(wholeInTake, take, best)) {
      best = take;
    }
  }
  const double start = *block.seconds[block.take];
  for (std::size_t take = 0; take < block.seconds.size(); ++take) {
    if (block.seconds[take]) {
      continue;
    }
    const bool better = betterTake(wholeInTake, take, best);
    if (whole && !better) {
      continue;
    }
    const auto offset = offsetAround(groups, at, block.take, take);
    if (!offset) {
      continue;
    }
    const double place = start + *offset;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
      const auto& from = blocks[index].seconds[take];
      if (from && groups[index].readings[take] != nullptr && place >= *from - kLeaderBefore &&
          place <= blocks[index].heardUntil[take].value_or(*from) &&
          ((better && !whole) || isWholeBlock(blocks[index]))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<MergedBlock> mergeTakes(std::span<const std::vector<Block>> takes,
                                    std::span<const std::vector<UnframedBits>> unframed) {
  std::vector<Group> groups;
  for (std::size_t index = 0; index < takes.size(); ++index) {
    alignTake(groups, takes[index], index, takes.size());
  }
  std::vector<std::size_t> wholeInTake(takes.size(), 0);
  for (std::size_t take = 0; take < takes.size(); ++take) {
    wholeInTake[take] = static_cast<std::size_t>(
        std::count_if(takes[take].begin(), takes[take].end(),
                      [](const Block& block) { return block.reading != Reading::Damaged; }));
  }
  std::vector<MergedBlock> blocks(groups.size());
  std::transform(groups.begin(), groups.end(), blocks.begin(),
                 [&wholeInTake](const Group& group) { return mergedBlockOf(group, wholeInTake); });
  for (std::size_t at = 0; at < blocks.size(); ++at) {
    if (blocks[at].reading == Reading::Damaged && !blocks[at].merged) {
      mergeWithUnframed(blocks[at], groups, at, unframed);
    }
  }
  std::vector<MergedBlock> helped;
  std::vector<Group> helpedGroups;
  for (std::size_t at = 0; at < blocks.size(); ++at) {
    if (!underAWholeBlock(blocks, groups, wholeInTake, at)) {
      helpedGroups.push_back(groups[at]);
      helped.push_back(blocks[at]);
    }
  }
  return outsideWholeBlocks(helped, helpedGroups);
}

// Whether a reading is surely bytes of the tape: whole, or every bit heard surely.
bool surelyTheTapes(const Block& reading) {
  return reading.reading != Reading::Damaged || reading.heardSurely;
}

TakesApart takesApart(std::span<const std::vector<Block>> takes) {
  TakesApart apart;
  const auto sureBlocks = [](const std::vector<Block>& take) {
    return std::count_if(take.begin(), take.end(), surelyTheTapes);
  };
  for (std::size_t index = 1; index < takes.size(); ++index) {
    if (sureBlocks(takes[index]) > sureBlocks(takes[apart.best])) {
      apart.best = index;
    }
  }
  if (takes.empty()) {
    return apart;
  }
  const std::vector<Block>& best = takes[apart.best];
  for (std::size_t other = 0; other < takes.size(); ++other) {
    if (other == apart.best || takes[other].empty() || best.empty()) {
      continue;
    }
    std::vector<Group> groups;
    alignTake(groups, best, 0, 2);
    alignTake(groups, takes[other], 1, 2);
    std::size_t common = 0;
    std::size_t differing = 0;
    for (std::size_t at = 0; at < groups.size(); ++at) {
      const Block* reading = groups[at].readings[1];
      if (reading != nullptr && groups[at].readings[0] != nullptr) {
        // an end block, the same on every tape, is no evidence of one tape
        common += static_cast<std::size_t>(reading->bytes.size() > kNoPayload &&
                                           groups[at].readings[0]->bytes.size() > kNoPayload);
        continue;
      }
      const auto offset = offsetAround(groups, at, 1, 0);
      if (reading == nullptr || !surelyTheTapes(*reading) || !offset) {
        continue;
      }
      const double place = reading->seconds + *offset;
      differing +=
          static_cast<std::size_t>(std::any_of(best.begin(), best.end(), [&](const Block& block) {
            return surelyTheTapes(block) && block.bytes != reading->bytes &&
                   place >= block.seconds - kLeaderBefore && place <= block.endSeconds;
          }));
    }
    if (common == 0 || differing > common) {
      apart.takes.push_back(other);
    }
  }
  return apart;
}

// Whether the bits of one pairing of half-bits, from the half-bit `from`, are `bytes` but for
// bits weakly heard.
bool heardAs(std::span<const std::int8_t> soft, std::size_t from,
             std::span<const std::uint8_t> bytes) {
  const std::size_t bits = bytes.size() * kBitsPerByte;
  if (from + 2 * bits > soft.size() + 1) {
    return false;
  }
  for (std::size_t bit = 0; bit < bits; ++bit) {
    const bool one = (bytes[bit / kBitsPerByte] & (0x80U >> (bit % kBitsPerByte))) != 0;
    const std::int8_t heard = soft[from + 2 * bit];
    if ((heard > 0) != one && std::abs(heard) >= kWeakConfidence) {
      return false;
    }
  }
  return true;
}

// Whether the sync after the leader was lost (a dropout: its place hardly heard; noise: a bit of
// it, or of the leader before it, heard wrong, weakly), not another loader's sync heard well (its
// own format, no block of the ROM's): from where it is awaited, in either pairing of half-bits
// (the clock may have slipped by one), the rest of the leader and the ROM's sync, but for bits
// weakly heard.
bool syncLost(const UnframedBits& leader) {
  const auto awaited = std::span(leader.soft).first(std::min(leader.soft.size(), kSyncPlace));
  if (2 * unsureBits(awaited) >= awaited.size()) {
    return true;
  }
  constexpr std::size_t kByteHalfBits = 2 * kBitsPerByte;
  constexpr std::array<std::uint8_t, 1> kLeader = {kLeaderByte};
  for (std::size_t from = 0; from < awaited.size(); ++from) {
    std::size_t at = from;
    while (heardAs(leader.soft, at, kLeader)) {
      at += kByteHalfBits;
    }
    if (heardAs(leader.soft, at, tape::kSyncBytes)) {
      return true;
    }
  }
  return false;
}

std::vector<MissingBlock> missingBlocks(std::span<const MergedBlock> tape,
                                        std::span<const std::vector<UnframedBits>> unframed) {
  const std::size_t takes = tape.empty() ? unframed.size() : tape.front().seconds.size();
  // a block of the tape at `seconds` of the take, or holding it
  const auto blockAt = [tape](std::size_t take, double seconds) {
    return std::any_of(tape.begin(), tape.end(), [take, seconds](const MergedBlock& block) {
      const auto& start = block.seconds.at(take);
      return start && ((*start >= seconds - kLeaderBefore && *start <= seconds + kLeaderAfter) ||
                       (*start <= seconds && seconds <= block.heardUntil.at(take).value_or(0)));
    });
  };
  // how much later the take `to` is than the take `from` near `seconds` of `from`
  const auto offset = [tape](std::size_t from, std::size_t to,
                             double seconds) -> std::optional<double> {
    std::optional<double> nearest;
    double distance = 0;
    for (const MergedBlock& block : tape) {
      if (block.seconds.at(from) && block.seconds.at(to) &&
          (!nearest || std::fabs(*block.seconds.at(from) - seconds) < distance)) {
        distance = std::fabs(*block.seconds.at(from) - seconds);
        nearest = *block.seconds.at(to) - *block.seconds.at(from);
      }
    }
    return nearest;
  };
  std::vector<MissingBlock> missing;
  for (std::size_t take = 0; take < unframed.size() && take < takes; ++take) {
    for (const UnframedBits& leader : unframed[take]) {
      if (!syncLost(leader) || blockAt(take, leader.seconds)) {
        continue;
      }
      MissingBlock place{.seconds = std::vector<std::optional<double>>(takes)};
      place.seconds[take] = leader.seconds;
      bool elsewhere = false;
      for (std::size_t other = 0; other < takes; ++other) {
        if (other == take) {
          continue;
        }
        if (const auto apart = offset(take, other, leader.seconds)) {
          place.seconds[other] = leader.seconds + *apart;
          elsewhere = elsewhere || blockAt(other, *place.seconds[other]);
        }
      }
      // once for each place: the readings of a take keep a leader each, and other takes theirs
      const bool known = std::any_of(missing.begin(), missing.end(), [&](const MissingBlock& seen) {
        return seen.seconds[take] &&
               std::fabs(*seen.seconds[take] - leader.seconds) <= kLeaderAfter;
      });
      if (!elsewhere && !known) {
        missing.push_back(std::move(place));
      }
    }
  }
  std::sort(missing.begin(), missing.end(), [](const MissingBlock& a, const MissingBlock& b) {
    const auto first = [](const MissingBlock& place) {
      return *std::find_if(place.seconds.begin(), place.seconds.end(),
                           [](const std::optional<double>& at) { return at.has_value(); });
    };
    return first(a) < first(b);
  });
  return missing;
}

}  // namespace brelkom::recording
