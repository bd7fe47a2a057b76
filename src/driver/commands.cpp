#include "driver/commands.hpp"

#include <optional>
#include <string_view>

#include "driver/conversion.hpp"
#include "driver/listing.hpp"
#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "driver/sound_file.hpp"
#include "version/version.hpp"

namespace brelkom {

namespace {

// The command the arguments ask for, run.
std::optional<Failure> dispatch(const Run& run, std::span<const std::string> arguments) {
  // the options are known only as the first argument and in these spellings: any other argument,
  // "-v" or "--Help" say, is a file name
  const std::string_view option =
      arguments.empty() ? std::string_view() : std::string_view(arguments.front());
  if (option == "--cassette") {
    if (arguments.size() < 3) {
      return Failure{FailureKind::CassetteUsage};
    }
    return writeCassette(run, arguments[1], arguments.subspan(2));
  }
  if (option == "--list") {
    if (arguments.size() < 2) {
      return Failure{FailureKind::ListUsage};
    }
    return listImage(run, arguments[1]);
  }
  if (option == "--wav") {
    if (arguments.size() < 3) {
      return Failure{FailureKind::WavUsage};
    }
    return writeSound(run, arguments[1], arguments[2]);
  }
  if (option == "--help") {
    messages::print(run.console, messages::kHelp);
    return std::nullopt;
  }
  if (option == "--version") {
    return std::nullopt;  // the banner said it
  }
  if (arguments.empty()) {
    return Failure{FailureKind::Usage};
  }
  return convertFile(run, arguments.front());
}

// The one line that says why the run failed.
void print(std::ostream& console, const Failure& failure) {
  const auto named = [&console, &failure](const messages::Message<1>& message) {
    messages::print(console, message, {failure.name});
  };
  switch (failure.kind) {
    case FailureKind::Usage:
      return messages::print(console, messages::kUsage);
    case FailureKind::CassetteUsage:
      return messages::print(console, messages::kCassetteUsage);
    case FailureKind::ListUsage:
      return messages::print(console, messages::kListUsage);
    case FailureKind::WavUsage:
      return messages::print(console, messages::kWavUsage);
    case FailureKind::NameTooLong:
      return messages::print(console, messages::kNameTooLong);
    case FailureKind::InputNotFound:
      return named(messages::kInputNotFound);
    case FailureKind::NotNanoreseau:
      return named(messages::kNotNanoreseau);
    case FailureKind::InputReadFailed:
      return named(messages::kInputReadFailed);
    case FailureKind::OutputIsInput:
      return named(messages::kOutputIsInput);
    case FailureKind::OutputNotCreated:
      return named(messages::kOutputNotCreated);
    case FailureKind::OutputWriteFailed:
      return named(messages::kOutputWriteFailed);
    case FailureKind::ImageDamaged:
      return named(messages::kImageDamaged);
    case FailureKind::SoundTooLong:
      return named(messages::kSoundTooLong);
  }
}

}  // namespace

ExitStatus runCommandLine(files::FileSystem& files, std::span<const std::string> arguments,
                          std::ostream& console) {
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  const auto failure = dispatch(Run{.files = files, .console = console}, arguments);
  if (!failure) {
    return kSuccess;
  }
  print(console, *failure);
  return kFailure;
}

}  // namespace brelkom
