#include "driver/sound_file.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "driver/listing.hpp"
#include "driver/messages.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"
#include "sound/mo5_sound.hpp"

namespace brelkom {

namespace {

// a block from its sync to its checksum: sync, type, length byte, payload, checksum
constexpr std::size_t kMaxBlockBytes = k5::kSyncBytes.size() + 2 + k5::kMaxReadPayload + 1;

sound::BlockRole roleOf(std::uint8_t type) {
  switch (static_cast<k5::BlockType>(type)) {
    case k5::BlockType::Header:
      return sound::BlockRole::Header;
    case k5::BlockType::End:
      return sound::BlockRole::End;
    case k5::BlockType::Data:
      break;
  }
  return sound::BlockRole::Data;  // a checked image has no block of another type
}

// Hands every block of the image to `take` as the sound sees it, in order, while `take` returns
// true. False when the image could not be read.
template <typename Take>
bool scanBlocks(std::istream& image, Take take) {
  k5::BlockScanner scanner(image);
  std::array<std::uint8_t, kMaxBlockBytes> bytes{};
  bool asciiFile = false;  // the mode of the file the blocks belong to, from its header block
  while (const auto block = scanner.next()) {
    const sound::BlockRole role = roleOf(block->type);
    if (role == sound::BlockRole::Header) {
      asciiFile = block->payloadLength > k5::kFileModeIndex &&
                  block->payload.at(k5::kFileModeIndex) != k5::kBinaryMode;
    }
    std::size_t length = 0;
    for (const std::uint8_t byte : k5::kSyncBytes) {
      bytes.at(length++) = byte;
    }
    bytes.at(length++) = block->type;
    bytes.at(length++) = block->lengthByte;
    const auto payload = std::span(block->payload).first(block->payloadLength);
    std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    length += payload.size();
    bytes.at(length++) = block->checksum;
    const sound::SoundBlock soundBlock{.role = role,
                                       .asciiFile = asciiFile,
                                       .leaderLength = block->leaderLength,
                                       .bytes = std::span<const std::uint8_t>(bytes).first(length)};
    if (!take(soundBlock)) {
      break;
    }
  }
  return !scanner.failed();
}

}  // namespace

std::optional<Failure> writeSound(const Run& run, const std::string& soundName,
                                  const std::string& imageName) {
  files::FileSystem& files = run.files;
  // The image is read three times: checked, so that a damaged one gets what is wrong with it;
  // measured, for the lengths in the WAV header; and played. An image is small, and memory stays
  // flat in the sound's length.
  const auto checked = files.openInput(imageName);
  if (!checked) {
    return Failure{FailureKind::InputNotFound, imageName, checked.error()};
  }
  if (auto check = checkImage(**checked, imageName, run.console, false);
      auto* failure = std::get_if<Failure>(&check)) {
    return std::move(*failure);
  }
  const auto measured = files.openInput(imageName);
  sound::SoundLength length;
  if (!measured || !scanBlocks(**measured, [&length](const sound::SoundBlock& block) {
        length.add(block);
        return true;
      })) {
    return Failure{FailureKind::InputReadFailed, imageName};
  }
  if (!length.fitsWav()) {
    return Failure{FailureKind::SoundTooLong, imageName};
  }
  messages::print(run.console, messages::kCreating, {soundName});
  if (files::isSameFile(files, soundName, imageName)) {
    return Failure{FailureKind::OutputIsInput, soundName};
  }
  const auto played = files.openInput(imageName);
  if (!played) {
    return Failure{FailureKind::InputReadFailed, imageName};
  }
  auto created = files.createImage(soundName);
  if (!created) {
    return Failure{FailureKind::OutputNotCreated, soundName, created.error()};
  }
  const auto& output = *created;
  sound::SoundWriter writer(output->stream(), length);
  sound::SoundLength playedLength;  // the header's lengths hold only if the image stayed the same
  if (!scanBlocks(**played,
                  [&writer, &output, &playedLength](const sound::SoundBlock& block) {
                    writer.add(block);
                    playedLength.add(block);
                    return output->stream().good();
                  }) ||
      playedLength.bits() != length.bits()) {
    return Failure{FailureKind::InputReadFailed, imageName};
  }
  writer.finish();
  if (const std::error_code error = output->commit()) {
    return Failure{FailureKind::OutputWriteFailed, soundName, error};
  }
  return std::nullopt;
}

}  // namespace brelkom
