#include "driver/wav_command.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "driver/list_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"
#include "sound/mo5_sound.hpp"
#include "tape/tape_format.hpp"

namespace brelkom {

namespace {

// Every byte of an image gives 8 bits of sound at least, but its zeros and what only the image file
// holds: an image longer than this has no sound that a WAV file holds.
constexpr std::uint64_t kMaxImageLength =
    sound::kMaxSamplesLength / sound::kBytesPerSample /
    (sound::samplesOfHalfBits(sound::kBitsPerByte * sound::kHalfBitsPerBit * 1000) / 1000);
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

// The image's bytes, read once as a stream, without copying them again.
class ImageBytes : public std::streambuf {
 public:
  explicit ImageBytes(std::vector<char>& bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }
};

enum class ImageRead : std::uint8_t { Read, Failed, TooLong };

// Reads the whole image into `bytes`, up to the longest that has a sound.
ImageRead readImage(std::istream& input, std::vector<char>& bytes) {
  while (input) {
    const std::size_t had = bytes.size();
    if (had > kMaxImageLength) {
      return ImageRead::TooLong;
    }
    bytes.resize(had + kReadChunk);
    input.read(bytes.data() + had, static_cast<std::streamsize>(kReadChunk));
    bytes.resize(had + static_cast<std::size_t>(input.gcount()));
  }
  if (input.bad()) {
    return ImageRead::Failed;
  }
  return bytes.size() > kMaxImageLength ? ImageRead::TooLong : ImageRead::Read;
}

sound::BlockRole roleOf(const k5::Piece& piece) {
  switch (piece.kind) {
    case k5::PieceKind::Zeros:
      return sound::BlockRole::Zeros;
    case k5::PieceKind::Raw:
      return piece.continuesRaw || piece.continuesBlock ? sound::BlockRole::RunGoesOn
                                                        : sound::BlockRole::Run;
    case k5::PieceKind::Block:
    case k5::PieceKind::Container:
      break;
  }
  if (!piece.block.hasChecksum() || piece.block.cutShort) {
    return sound::BlockRole::Other;
  }
  switch (static_cast<k5::BlockType>(piece.block.type)) {
    case k5::BlockType::Header:
      return sound::BlockRole::Header;
    case k5::BlockType::Data:
      return sound::BlockRole::Data;
    case k5::BlockType::End:
      return sound::BlockRole::End;
  }
  return sound::BlockRole::Other;
}

// Hands every piece of the image that the tape holds to `take`, as the sound sees it, in order;
// what the reader finds goes to `findings`, when there is one.
template <typename Take>
void playPieces(std::vector<char>& image, ImageReport* findings, Take take) {
  ImageBytes bytes(image);
  std::istream input(&bytes);
  k5::CassetteReader reader(input);
  const auto report = [&reader, findings] {
    while (const auto event = reader.takeEvent()) {
      if (findings != nullptr) {
        findings->take(*event);
      }
    }
  };
  while (const auto tagged = reader.nextPiece()) {
    const k5::Piece& piece = tagged->piece;
    if (piece.kind != k5::PieceKind::Container) {
      take(sound::SoundBlock{.role = roleOf(piece),
                             .asciiFile = tagged->fileMode && !k5::isBinaryMode(*tagged->fileMode),
                             .leaderLength = piece.leaderLength,
                             .bytes = piece.bytes},
           *tagged);
    }
    report();
  }
  report();  // what the end of the image tells
}

// Where the sound is cut into parts: nowhere, or, one sound per file, at each file's header block
// but the first (what comes before the first file, and a loader's data after a file, go with the
// file before them).
class Parts {
 public:
  explicit Parts(bool perFile) : perFile_(perFile) {}
  // Whether the block starts a new part.
  bool starts(const sound::SoundBlock& block, bool opensFile) {
    const bool starts = perFile_ && opensFile && blocksInPart_;
    blocksInPart_ = (blocksInPart_ && !starts) || block.role != sound::BlockRole::Zeros;
    return starts;
  }

 private:
  bool perFile_;
  bool blocksInPart_ = false;
};

// Where each block lies in one sound, in seconds from its start, for the report: counted as
// SoundLength counts the sound's length, its gaps and the block's own bits in turn.
class Timeline {
 public:
  Timeline(std::uint64_t fileGapBits, Report* report) : layout_(fileGapBits), report_(report) {}
  void add(const sound::SoundBlock& block, const k5::TaggedPiece& piece) {
    if (report_ == nullptr) {
      return;
    }
    if (piece.opensFile) {
      file_ = displayName(tape::headerFields(piece.piece.block.payload).name);
    }
    bits_ += layout_.next(block);
    const double start = seconds(bits_);
    bits_ += sound::blockBits(block);
    if (block.role != sound::BlockRole::Zeros) {
      report_->played.push_back({.file = file_,
                                 .type = piece.piece.kind == k5::PieceKind::Block
                                             ? std::optional(piece.piece.block.type)
                                             : std::nullopt,
                                 .start = start,
                                 .end = seconds(bits_)});
    }
  }

 private:
  static double seconds(std::uint64_t bits) {
    return static_cast<double>(sound::samplesOfHalfBits(bits * sound::kHalfBitsPerBit)) /
           sound::kSampleRate;
  }
  sound::Layout layout_;
  Report* report_;
  std::uint64_t bits_ = 0;
  std::optional<std::string> file_;
};

// The name of part `part` (from 1) of the sound: JEU.wav gives JEU-1.wav, JEU-2.wav...
std::string partName(const std::string& soundName, std::size_t part) {
  const std::size_t dot = soundName.rfind('.');
  const std::size_t slash = soundName.find_last_of("/\\");
  const std::size_t end = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? soundName.size()
                              : dot;
  return soundName.substr(0, end) + "-" + std::to_string(part) + soundName.substr(end);
}

}  // namespace

std::optional<std::uint64_t> fileGapOf(std::string_view seconds) {
  constexpr std::size_t kMaxDigits = 6;  // more than a day: no sound holds many such pauses
  if (seconds.empty() || seconds.size() > kMaxDigits ||
      seconds.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  if (value == 0) {
    return kSoundPerFile;
  }
  if (value < sound::kMinFilePauseSeconds) {
    return std::nullopt;
  }
  return std::max(sound::bitsOfSeconds(value), sound::kFileGapBits);
}

std::optional<Failure> writeSound(const Run& run, const std::string& soundName,
                                  const std::string& imageName, std::uint64_t fileGapBits) {
  files::FileSystem& files = run.files;
  std::ostream& console = run.console;
  // The image is read once, and held: so that a pipe plays too, and the lengths in the WAV
  // header are those of the very bytes played.
  std::vector<char> image;
  {
    const auto input = files.openInput(imageName);
    if (!input) {
      return Failure{FailureKind::InputNotFound, imageName, input.error()};
    }
    switch (readImage(**input, image)) {
      case ImageRead::Failed:
        return Failure{FailureKind::InputReadFailed, imageName, files::readError(**input)};
      case ImageRead::TooLong:
        return Failure{FailureKind::SoundTooLong, imageName};
      case ImageRead::Read:
        break;
    }
  }
  ImageReport report(console, imageName, ImageReport::Mode::Play);
  const bool perFile = fileGapBits == kSoundPerFile;
  const std::uint64_t gapBits = perFile ? sound::kFileGapBits : fileGapBits;
  std::vector<sound::SoundLength> lengths(1, sound::SoundLength(gapBits));
  {
    Parts parts(perFile);
    Timeline timeline(gapBits, perFile ? nullptr : run.report);
    playPieces(image, &report, [&](const sound::SoundBlock& block, const k5::TaggedPiece& piece) {
      if (parts.starts(block, piece.opensFile)) {
        lengths.emplace_back(gapBits);
      }
      lengths.back().add(block);
      timeline.add(block, piece);
    });
  }
  if (report.noBlock()) {
    return Failure{FailureKind::ImageDamaged, imageName};
  }
  if (report.damaged()) {
    messages::print(console, messages::kPlayedDamaged, {imageName});
  }
  if (!std::all_of(lengths.begin(), lengths.end(),
                   [](const sound::SoundLength& length) { return length.fitsWav(); })) {
    return Failure{FailureKind::SoundTooLong, imageName};
  }
  const bool toStandardOutput = soundName == kStandardOutputName;
  if (perFile && toStandardOutput) {
    return Failure{FailureKind::WavUsage};  // several sounds do not go to one stream
  }
  // The parts are written one after the other, each committed before the next is made.
  std::unique_ptr<files::Output> output;
  std::optional<sound::SoundWriter> writer;
  std::size_t part = 0;
  std::string name;
  const auto open = [&]() -> std::optional<Failure> {
    name = perFile ? partName(soundName, part + 1) : soundName;
    messages::print(console, messages::kCreating, {name});
    if (!toStandardOutput && files::isSameFile(files, name, imageName)) {
      return Failure{FailureKind::OutputIsInput, name};
    }
    auto created = files.createOutput(toStandardOutput ? kStandardOutput : name);
    if (!created) {
      return Failure{FailureKind::OutputNotCreated, name, created.error()};
    }
    output = std::move(*created);
    writer.emplace(output->stream(), lengths[part]);
    return std::nullopt;
  };
  const auto close = [&]() -> std::optional<Failure> {
    writer->finish();
    writer.reset();
    if (const std::error_code error = output->commit()) {
      return Failure{FailureKind::OutputWriteFailed, name, error};
    }
    ++part;
    return std::nullopt;
  };
  std::optional<Failure> failure = open();
  Parts parts(perFile);
  playPieces(image, nullptr, [&](const sound::SoundBlock& block, const k5::TaggedPiece& piece) {
    if (failure) {
      return;
    }
    if (parts.starts(block, piece.opensFile)) {
      failure = close();
      failure = failure ? failure : open();
      if (failure) {
        return;
      }
    }
    writer->add(block);
  });
  return failure ? failure : close();
}

}  // namespace brelkom
