#include "driver/wav_command.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <streambuf>
#include <system_error>
#include <vector>

#include "driver/list_command.hpp"
#include "driver/messages.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"
#include "sound/mo5_sound.hpp"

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
                             .bytes = piece.bytes});
    }
    report();
  }
  report();  // what the end of the image tells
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
        return Failure{FailureKind::InputReadFailed, imageName};
      case ImageRead::TooLong:
        return Failure{FailureKind::SoundTooLong, imageName};
      case ImageRead::Read:
        break;
    }
  }
  ImageReport report(console, imageName, ImageReport::Mode::Play);
  sound::SoundLength length(fileGapBits);
  playPieces(image, &report, [&length](const sound::SoundBlock& block) { length.add(block); });
  if (report.noBlock()) {
    return Failure{FailureKind::ImageDamaged, imageName};
  }
  if (report.damaged()) {
    messages::print(console, messages::kPlayedDamaged, {imageName});
  }
  if (!length.fitsWav()) {
    return Failure{FailureKind::SoundTooLong, imageName};
  }
  messages::print(console, messages::kCreating, {soundName});
  const bool toStandardOutput = soundName == kStandardOutputName;
  if (!toStandardOutput && files::isSameFile(files, soundName, imageName)) {
    return Failure{FailureKind::OutputIsInput, soundName};
  }
  auto created = files.createImage(toStandardOutput ? kStandardOutput : soundName);
  if (!created) {
    return Failure{FailureKind::OutputNotCreated, soundName, created.error()};
  }
  const auto& output = *created;
  sound::SoundWriter writer(output->stream(), length);
  playPieces(image, nullptr, [&writer](const sound::SoundBlock& block) { writer.add(block); });
  writer.finish();
  if (const std::error_code error = output->commit()) {
    return Failure{FailureKind::OutputWriteFailed, soundName, error};
  }
  return std::nullopt;
}

}  // namespace brelkom
