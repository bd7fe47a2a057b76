#include "driver/decode_command.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <variant>

#include "basic/basic_program.hpp"
#include "driver/commands.hpp"
#include "driver/list_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"
#include "recording/take_merge.hpp"
#include "tape/tape_files.hpp"
#include "tape/tape_format.hpp"

namespace brelkom {

std::string timeText(double seconds) {
  const long tenths = std::lround(std::max(0.0, seconds) * 10);
  const long wholeSeconds = tenths / 10 % 60;
  return std::to_string(tenths / 600) + ":" + (wholeSeconds < 10 ? "0" : "") +
         std::to_string(wholeSeconds) + "." + std::to_string(tenths % 10);
}

namespace {

using recording::MergedBlock;

constexpr std::size_t kSamplesPerChunk = std::size_t{1} << 16;

// A place in the only recording, or in each that has it.
std::string timesText(std::span<const std::optional<double>> seconds) {
  if (seconds.size() == 1) {
    return timeText(seconds.front().value_or(0));
  }
  std::string text;
  for (std::size_t take = 0; take < seconds.size(); ++take) {
    if (seconds[take]) {
      text +=
          (text.empty() ? "" : ", ") +
          messages::format(messages::kInTake, {timeText(*seconds[take]), std::to_string(take + 1)});
    }
  }
  return text;
}

// Where the block starts, in the only recording, or in each that has it.
std::string timesText(const MergedBlock& block) { return timesText(block.seconds); }

bool isDamaged(const MergedBlock& block) {
  return !block.merged && block.reading == recording::Reading::Damaged;
}

// Read whole as it is by one take, whichever: no repair was made.
bool isClean(const MergedBlock& block) {
  return !block.merged && block.reading == recording::Reading::Clean;
}

std::string howRead(const MergedBlock& block) {
  if (block.merged) {
    return std::string(messages::kRepairedByMerging.text);
  }
  if (block.reading == recording::Reading::Damaged) {
    return std::string(messages::kDamagedBlock.text);
  }
  if (block.take > 0 && block.reading != recording::Reading::Clean) {
    return messages::format(messages::kRepairedFromTake, {std::to_string(block.take + 1)});
  }
  switch (block.reading) {
    case recording::Reading::SecondReading:
      return std::string(messages::kRepairedBySecondReading.text);
    case recording::Reading::LastBitChanged:
      return std::string(messages::kRepairedLastBit.text);
    default:
      return std::string(messages::kReadClean.text);
  }
}

std::string blockName(std::uint8_t type) {
  switch (static_cast<k5::BlockType>(type)) {
    case k5::BlockType::Header:
      return std::string(messages::kHeaderBlockName.text);
    case k5::BlockType::Data:
      return std::string(messages::kDataBlockName.text);
    case k5::BlockType::End:
      return std::string(messages::kEndBlockName.text);
  }
  return messages::format(messages::kOtherBlockName, {std::to_string(type)});
}

// The blocks of one file: from its header block to its end block; or a loader's data (a header
// that the ROM takes for no file, and what follows it up to the next file); or blocks outside any
// file. Grouped by the ROM's rule, as --list groups them.
struct TapeFile {
  std::optional<k5::CassetteName> name;
  bool loader = false;
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  std::vector<const MergedBlock*> blocks;
  tape::RuleOfBlocks rule;  // that its blocks follow as heard, as --list notes a loader's data
};

// The block's bytes as the image holds them, from its type on.
std::vector<std::uint8_t> writtenBytes(const MergedBlock& block) {
  std::vector<std::uint8_t> bytes = block.bytes;
  if (bytes.size() >= 2) {
    // to the length its length byte gives: cut short, with 0x00; heard longer, cut
    bytes.resize(recording::blockLength(bytes[1]), 0x00);
  }
  if (isDamaged(block) && recording::checksumHolds(bytes)) {
    // heard too unsurely to be trusted (silence reads as 0x00, whose sum holds): a reader must
    // not take it for a whole block
    bytes.back() = static_cast<std::uint8_t>(~bytes.back());
  }
  return bytes;
}

// The file that a header block names, as far as it holds its name (the rest spaces).
void nameFile(TapeFile& file, const tape::TapeBlock& header) {
  const tape::HeaderFields fields = tape::headerFields(header.payload, ' ');
  file.name = fields.name;
  file.fileType = fields.fileType;
  file.fileMode = fields.fileMode;
}

// A loader's data that are the ROM's file whose header is damaged (tape/tape_files.hpp), as --list
// judges them: a file, its damaged header to record again, not a loader's note.
void nameDamagedHeader(TapeFile& file) {
  file.loader = false;
  const std::vector<std::uint8_t> header = writtenBytes(*file.blocks.front());
  nameFile(file, tape::blockIn(header));
}

std::vector<TapeFile> filesOf(std::span<const MergedBlock> blocks) {
  std::vector<TapeFile> files;
  tape::FileGrouping grouping;
  const auto settle = [&files](std::optional<tape::HeaderVerdict> verdict) {
    if (verdict == tape::HeaderVerdict::DamagedFile) {
      nameDamagedHeader(files.back());
    }
  };
  for (const MergedBlock& block : blocks) {
    // as the image holds it, as --list groups it
    const std::vector<std::uint8_t> bytes = writtenBytes(block);
    const tape::TapeBlock fields = tape::blockIn(bytes);
    const tape::FileGrouping::Step step = grouping.take(fields);
    settle(step.settles);
    const tape::Place place = step.place;
    const bool loader = place == tape::Place::Loader;
    if (place == tape::Place::OpensFile) {
      nameFile(files.emplace_back(), fields);
    } else if ((place == tape::Place::Outside || loader) &&
               (files.empty() || files.back().name || files.back().loader != loader)) {
      files.emplace_back().loader = loader;
    }
    files.back().blocks.push_back(&block);
    // as heard: a block cut short, which the image holds to its length, says nothing of the rule
    files.back().rule.take(tape::blockIn(block.bytes));
  }
  settle(grouping.endOfTape());
  return files;
}

// A loader's block whose checksum is the loader's plain sum: whole, though not by the ROM's rule;
// only where all of the loader's data follow it, its header among them, as --list says of them (a
// plain sum holds by chance once in 256 blocks: in blocks left over where a header was lost,
// whose sums follow no one rule, it is no evidence). Where the plain sum is the ROM's too (bytes
// that sum to 0 or 128), it is the sum that was too unsurely heard to vouch for the block.
bool followsLoadersSum(const TapeFile& file, const MergedBlock& block) {
  return file.loader && file.rule.rule() == tape::ChecksumRule::PlainSum &&
         tape::blockIn(block.bytes).follows(tape::ChecksumRule::PlainSum) &&
         !recording::checksumHolds(block.bytes);
}

// A block of a loader's data, or outside any file, whose every bit was heard surely: its bytes as
// the tape holds them, whatever rule its checksum follows, as --list notes it.
bool heardAsItIs(const TapeFile& file, const MergedBlock& block) {
  return !file.name && block.heardSurely;
}

bool isDamagedIn(const TapeFile& file, const MergedBlock& block) {
  return isDamaged(block) && !followsLoadersSum(file, block) && !heardAsItIs(file, block);
}

std::string fileText(const TapeFile& file) {
  return file.name ? displayName(*file.name) : std::string(messages::kOutsideFiles.text);
}

// Writes the block, and what was heard after it; the bytes written.
std::size_t writeBlock(k5::K5ImageWriter& image, const MergedBlock& block) {
  const std::vector<std::uint8_t> bytes = writtenBytes(block);
  // what was heard after it, up to what a reader would take for the start of a block: a leader
  // byte and the sync
  constexpr std::array<std::uint8_t, 3> kBlockStart = {k5::kLeaderByte, k5::kSyncBytes[0],
                                                       k5::kSyncBytes[1]};
  image.writeHeardBlock(bytes);
  const auto next =
      std::search(block.after.begin(), block.after.end(), kBlockStart.begin(), kBlockStart.end());
  const auto after = static_cast<std::size_t>(next - block.after.begin());
  // a span of a pointer and a length: the page's libc++ (emscripten 3.1.6) builds none of
  // iterators
  image.writeBytes(std::span<const std::uint8_t>(block.after.data(), after));
  return k5::kTypeOffset + bytes.size() + after;
}

// The image of the tape, and where each of its blocks lies in it.
struct Image {
  std::string bytes;
  std::vector<std::uint64_t> syncs;  // the offset of each block's sync, in the tape's order
};

Image imageOf(std::span<const MergedBlock> blocks) {
  Image image;
  std::ostringstream stream;
  k5::K5ImageWriter writer(stream);
  std::uint64_t at = 0;
  for (const MergedBlock& block : blocks) {
    image.syncs.push_back(at + k5::kLeaderLength);
    at += writeBlock(writer, block);
  }
  writer.writeTrailer();
  image.bytes = stream.str();
  return image;
}

// The damages --list finds in the image.
std::vector<k5::Damage> damagesOf(const Image& image) {
  std::istringstream stream(image.bytes);
  k5::CassetteReader reader(stream);
  std::vector<k5::Damage> damages;
  while (const auto event = reader.next()) {
    if (const auto* damage = std::get_if<k5::Damage>(&*event)) {
      damages.push_back(*damage);
    }
  }
  return damages;
}

// How a block of a file was read, and what that makes it.
struct BlockState {
  DecodedBlock::State state;
  std::string reading;  // cppcheck-suppress unusedStructMember ; taken by a structured binding
};

BlockState stateOf(const TapeFile& file, const MergedBlock& block) {
  const bool loadersSum = isDamaged(block) && followsLoadersSum(file, block);
  const bool asItIs = isDamaged(block) && !loadersSum && heardAsItIs(file, block);
  return {.state = isClean(block) || loadersSum || asItIs ? DecodedBlock::State::Clean
                   : isDamaged(block)                     ? DecodedBlock::State::Damaged
                                                          : DecodedBlock::State::Repaired,
          .reading = loadersSum ? std::string(messages::kReadLoadersSum.text)
                     : asItIs   ? std::string(messages::kReadAsItIs.text)
                                : howRead(block)};
}

// The blocks read clean, repaired and damaged, by DecodedBlock::State.
std::array<std::uint64_t, 3> countsOf(std::span<const TapeFile> files) {
  std::array<std::uint64_t, 3> counts{};
  for (const TapeFile& file : files) {
    for (const MergedBlock* block : file.blocks) {
      ++counts.at(static_cast<std::size_t>(stateOf(file, *block).state));
    }
  }
  return counts;
}

void reportFiles(const Run& run, std::span<const TapeFile> files) {
  for (const TapeFile& file : files) {
    if (file.name) {
      messages::print(run.console, messages::kDecodedFile,
                      {fileText(file), messages::fileTypeName(file.fileType),
                       messages::modeName(file.fileMode), std::to_string(file.blocks.size())});
    } else {
      messages::print(run.console,
                      file.loader ? messages::kDecodedLoaderData : messages::kDecodedOutsideFiles);
    }
    for (std::size_t index = 0; index < file.blocks.size(); ++index) {
      const MergedBlock& block = *file.blocks[index];
      const BlockState read = stateOf(file, block);
      messages::print(run.console, messages::kDecodedBlock,
                      {std::to_string(index + 1), blockName(block.bytes.at(0)), timesText(block),
                       read.reading});
      if (run.report != nullptr) {
        run.report->decoded.push_back(
            {.file = file.name ? std::optional(fileText(file)) : std::nullopt,
             .index = index + 1,
             .type = block.bytes.at(0),
             .seconds = block.seconds,
             .state = read.state,
             .reading = read.reading});
      }
    }
  }
}

void warnOfDamages(const Run& run, std::span<const TapeFile> files) {
  for (const TapeFile& file : files) {
    for (std::size_t index = 0; index < file.blocks.size(); ++index) {
      if (isDamagedIn(file, *file.blocks[index])) {
        messages::print(
            run.console, messages::kRecordAgain,
            {fileText(file), std::to_string(index + 1), timesText(*file.blocks[index])});
      }
    }
  }
}

// Where a block of the tape stands: its file, and its place there from 0.
struct BlockPlace {
  const TapeFile* file = nullptr;
  std::size_t index = 0;
};

// Says what --list finds wrong in the image where no damaged block says it: a file that the
// recording ends in, one that lacks its end block, bytes or a block that break a file. Whether
// --list finds the image damaged.
bool warnOfImage(const Run& run, std::span<const MergedBlock> tape, std::span<const TapeFile> files,
                 const Image& image) {
  std::vector<BlockPlace> places(tape.size());
  for (const TapeFile& file : files) {
    for (std::size_t index = 0; index < file.blocks.size(); ++index) {
      places.at(static_cast<std::size_t>(file.blocks[index] - tape.data())) = {&file, index};
    }
  }
  const std::vector<k5::Damage> damages = damagesOf(image);
  for (const k5::Damage& damage : damages) {
    // the block it is in or follows
    const auto next = std::upper_bound(image.syncs.begin(), image.syncs.end(), damage.offset);
    const auto block =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(next - image.syncs.begin() - 1, 0));
    const bool atBlock = image.syncs.at(block) == damage.offset;
    const BlockPlace& place = places.at(block);
    const std::string fileName = damage.file ? displayName(*damage.file) : fileText(*place.file);
    if (damage.defect == k5::Defect::MissingEndBlock && atBlock && block > 0) {
      // the next file's header interrupts it: its end block lies between
      messages::print(run.console, messages::kEndBlockMissing,
                      {fileName, timesText(tape[block - 1]), timesText(tape[block])});
    } else if (damage.defect == k5::Defect::MissingEndBlock) {
      // the image ends in it
      messages::print(run.console, messages::kFileNotEnded,
                      {fileName, timesText(tape[block].heardUntil)});
    } else if (!atBlock || !isDamagedIn(*place.file, tape[block])) {
      messages::print(run.console, messages::kImageDamagedAt,
                      {fileName,
                       messages::format(atBlock ? messages::kAtBlock : messages::kAfterBlock,
                                        {std::to_string(place.index + 1)}),
                       defectText(damage.defect).text,
                       timesText(atBlock ? tape[block].seconds : tape[block].heardUntil)});
    }
  }
  return !damages.empty();
}

// A BASIC program whose data blocks hold fewer bytes than its length field states lacks a block
// (basic::bytesLacking); a file not ended is said so already. Whether one was found.
bool warnOfLackingBytes(const Run& run, std::span<const TapeFile> files,
                        std::span<const recording::MissingBlock> missing) {
  // a block said missing between the file's first and last blocks, in a take that has both
  const auto missingIn = [missing](const TapeFile& file) {
    const MergedBlock& first = *file.blocks.front();
    const MergedBlock& last = *file.blocks.back();
    return std::any_of(missing.begin(), missing.end(), [&](const recording::MissingBlock& place) {
      const auto in = [](std::span<const std::optional<double>> seconds, std::size_t take) {
        return take < seconds.size() ? seconds[take] : std::nullopt;
      };
      for (std::size_t take = 0; take < place.seconds.size(); ++take) {
        const std::optional<double> at = place.seconds[take];
        const std::optional<double> from = in(first.seconds, take);
        const std::optional<double> to = in(last.seconds, take);
        if (at && from && to && *from < *at && *at < *to) {
          return true;
        }
      }
      return false;
    });
  };
  bool lacking = false;
  for (const TapeFile& file : files) {
    if (!file.name || file.fileType != tape::kBasicProgram || !k5::isBinaryMode(file.fileMode) ||
        file.blocks.back()->bytes.at(0) != static_cast<std::uint8_t>(k5::BlockType::End)) {
      continue;
    }
    std::vector<std::uint8_t> program;
    for (const MergedBlock* block : file.blocks) {
      const std::vector<std::uint8_t> bytes = writtenBytes(*block);
      const tape::TapeBlock fields = tape::blockIn(bytes);
      if (fields.blockType() == k5::BlockType::Data) {
        program.insert(program.end(), fields.payload.begin(), fields.payload.end());
      }
    }
    if (const auto lacks = basic::bytesLacking(program)) {
      lacking = true;
      if (missingIn(file)) {
        continue;  // said missing, with its place
      }
      // as --listing says the field and the bytes after it
      const std::size_t present = program.size() - basic::kProgramHeaderSize;
      messages::print(run.console, messages::kProgramLacking,
                      {fileText(file), std::to_string(present + *lacks), std::to_string(present),
                       timesText(*file.blocks.front()), timesText(*file.blocks.back())});
    }
  }
  return lacking;
}

}  // namespace

void reportTake(const Run& run, const Take& take, double seconds) {
  messages::print(run.console, messages::kHeardBlocks,
                  {take.name, timeText(seconds), std::to_string(take.blocks.size())});
}

std::optional<Failure> rateRefused(const std::string& name, double rate) {
  if (std::isfinite(rate) && rate >= recording::kLowestRate) {
    return std::nullopt;
  }
  Failure failure(FailureKind::RecordingRateTooLow, name);
  failure.detail = std::to_string(std::lround(std::isfinite(rate) ? rate : 0));
  return failure;
}

std::optional<Failure> leaveAside(const Run& run, Failure failure, std::size_t recordings) {
  if (recordings == 1) {
    return failure;
  }
  printFailure(run.console, failure);
  messages::print(run.console, messages::kTakeLeftAside, {failure.name});
  return std::nullopt;
}

std::optional<Failure> writeDecodedTape(const Run& run, const std::string& imageName,
                                        files::Output& output, std::span<const Take> takes) {
  std::vector<std::vector<recording::Block>> blocks(takes.size());
  std::transform(takes.begin(), takes.end(), blocks.begin(),
                 [](const Take& take) { return take.blocks; });
  std::vector<std::vector<recording::UnframedBits>> unframed(takes.size());
  std::transform(takes.begin(), takes.end(), unframed.begin(),
                 [](const Take& take) { return take.unframed; });
  // a take whose blocks do not align with the others' is left out, keeping the numbers of takes
  const recording::TakesApart apart = recording::takesApart(blocks);
  for (const std::size_t take : apart.takes) {
    messages::print(run.console, messages::kTakeApart, {takes[take].name, takes[apart.best].name});
    blocks[take].clear();
    unframed[take].clear();
  }
  const std::vector<MergedBlock> tape = recording::mergeTakes(blocks, unframed);
  if (tape.empty()) {
    return Failure{FailureKind::NoBlockHeard, ""};
  }
  const Image image = imageOf(tape);
  output.stream().write(image.bytes.data(), static_cast<std::streamsize>(image.bytes.size()));
  if (const std::error_code error = output.commit()) {
    return Failure{FailureKind::OutputWriteFailed, imageName, error};
  }
  // the verdict first, then where to record again, then every file and block
  const std::vector<TapeFile> files = filesOf(tape);
  const auto counts = countsOf(files);
  messages::print(
      run.console, messages::kDecodedSummary,
      {imageName, std::to_string(counts[0] + counts[1] + counts[2]), std::to_string(counts[0]),
       std::to_string(counts[1]), std::to_string(counts[2])});
  // blocks damaged and no file: --list finds no file to call damaged, and the tape's are all lost
  if (counts.at(static_cast<std::size_t>(DecodedBlock::State::Damaged)) > 0 &&
      std::none_of(files.begin(), files.end(), [](const TapeFile& file) { return file.name; })) {
    messages::print(run.console, messages::kNoFileHeard, {imageName});
  }
  // what --list says of the image, then the blocks to record again
  const bool listedDamaged = warnOfImage(run, tape, files, image);
  const std::vector<recording::MissingBlock> missing = recording::missingBlocks(tape, unframed);
  const bool lacking = warnOfLackingBytes(run, files, missing);
  warnOfDamages(run, files);
  for (const recording::MissingBlock& place : missing) {
    messages::print(run.console, messages::kBlockMissing, {timesText(place.seconds)});
  }
  reportFiles(run, files);
  // whole only where --list finds it whole and no block is damaged or missing
  if (listedDamaged || lacking ||
      counts.at(static_cast<std::size_t>(DecodedBlock::State::Damaged)) > 0 || !missing.empty()) {
    return Failure{FailureKind::ImageDamaged, imageName};
  }
  if (!apart.takes.empty()) {
    return Failure{FailureKind::TakesApart, imageName};
  }
  return std::nullopt;
}

std::optional<Failure> decodeSamples(const Run& run, const std::string& imageName,
                                     std::span<const SampledRecording> recordings) {
  messages::print(run.console, messages::kCreating, {imageName});
  // created before any recording is read: a place where it cannot be written is said first
  auto image = run.files.createOutput(outputFile(imageName));
  if (!image) {
    return Failure{FailureKind::OutputNotCreated, imageName, image.error()};
  }
  std::vector<Take> takes;
  for (const SampledRecording& recording : recordings) {
    messages::print(run.console, messages::kOpening, {recording.name});
    std::optional<Failure> refused = rateRefused(recording.name, recording.sampleRate);
    if (recording.channels == 0) {
      refused = Failure{FailureKind::RecordingUnreadable, recording.name};
    }
    if (refused) {
      if (auto failure = leaveAside(run, *refused, recordings.size())) {
        return failure;
      }
      continue;
    }
    recording::RecordingDecoder decoder(recording.sampleRate, recording.channels);
    const std::size_t frames = recording.samples.size() / recording.channels;
    const std::size_t whole = frames * recording.channels;
    const std::size_t chunk = kSamplesPerChunk * recording.channels;
    for (std::size_t at = 0; at < whole; at += chunk) {
      decoder.add(recording.samples.subspan(at, std::min(chunk, whole - at)));
    }
    Take& take = takes.emplace_back(
        Take{.name = recording.name, .blocks = decoder.finish(), .unframed = decoder.unframed()});
    reportTake(run, take, static_cast<double>(frames) / recording.sampleRate);
  }
  return writeDecodedTape(run, imageName, **image, takes);
}

}  // namespace brelkom
