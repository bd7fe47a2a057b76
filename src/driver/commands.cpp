/*
 * Maps the arguments to one command and its outcome to an exit status. runCommandLine prints the
 * banner, gathers the file system, console and optional report into a Run, and lets dispatch
 * choose by the first argument; commands return an optional Failure, which finish prints, records
 * and turns into the status. Exceptions caught on the way are made into failures and take that
 * same road. runDecodeSamples enters past dispatch, for recordings given as samples, while
 * writesToStandardOutput judges the arguments without running anything.
 */
#include "driver/commands.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "driver/basic_file.hpp"
#include "driver/conversion.hpp"
#include "driver/listing.hpp"
#include "driver/messages.hpp"
#include "driver/recording_file.hpp"
#include "driver/run.hpp"
#include "driver/sound_file.hpp"
#include "sound/mo5_sound.hpp"
#include "version/version.hpp"

namespace brelkom {

void printFailure(std::ostream& console, const Failure& failure) {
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
    case FailureKind::DecodeUsage:
      return messages::print(console, messages::kDecodeUsage);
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
    case FailureKind::ListingUsage:
      return messages::print(console, messages::kListingUsage);
    case FailureKind::TokenizeUsage:
      return messages::print(console, messages::kTokenizeUsage);
    case FailureKind::NotBasicProgram:
      return named(messages::kNotBasicProgram);
    case FailureKind::NotAsciiProgram:
      return named(messages::kNotAsciiProgram);
    case FailureKind::InputTooLarge:
      return named(messages::kInputTooLarge);
    case FailureKind::NoProgramOnImage:
      return named(messages::kNoProgramOnImage);
    case FailureKind::NamedProgramNotOnImage:
      // Detail comes first here, the program asked for and then the image; the two other messages
      // with a detail take the name first.
      return messages::print(console, messages::kNamedProgramNotOnImage,
                             {failure.detail, failure.name});
    case FailureKind::ProgramTruncated:
      return named(messages::kProgramTruncated);
    case FailureKind::ProgramProtected:
      return named(messages::kProgramProtected);
    case FailureKind::ProgramDamaged:
      return messages::print(console, messages::kProgramDamaged, {failure.name, failure.detail});
    case FailureKind::LineRefused:
      return messages::print(console, messages::kLineRefused, {failure.name, failure.detail});
    case FailureKind::OutOfMemory:
      return messages::print(console, messages::kOutOfMemory);
    case FailureKind::Unexpected:
      // For this kind the name is no file: runCommandLine puts the exception's what() there.
      return named(messages::kUnexpected);
    case FailureKind::RecordingUnreadable:
      return named(messages::kRecordingUnreadable);
    case FailureKind::NoBlockHeard:
      return messages::print(console, messages::kNoBlockHeard);
  }
}

namespace {

// A command's end: its failure printed, and the status it gives.
ExitStatus finish(const Run& run, const std::optional<Failure>& failure) {
  if (!failure) {
    return kSuccess;
  }
  printFailure(run.console, *failure);
  // A null report is allowed and means that nobody collects the failures; the console line above
  // is printed either way.
  if (run.report != nullptr) {
    run.report->failures.push_back(*failure);
  }
  return kFailure;
}

// Lists each image in turn, whatever became of the one before; fails when any failed.
ExitStatus listImages(const Run& run, std::span<const std::string> images) {
  bool failed = false;
  for (const std::string& image : images) {
    const ExitStatus status = finish(run, listImage(run, image));
    // listImage has run before this line, so the short-circuit of || cannot skip an image. With
    // three images and the second damaged, the third is still listed and the status is kFailure.
    failed = failed || status == kFailure;
  }
  return failed ? kFailure : kSuccess;
}

// Runs the command the arguments ask for.
ExitStatus dispatch(const Run& run, std::span<const std::string> arguments) {
  // the options are known only as the first argument and in these spellings: any other argument,
  // "-v" or "--Help" say, is a file name
  const std::string_view option =
      arguments.empty() ? std::string_view() : std::string_view(arguments.front());
  if (option == "--cassette") {
    // The count is tested first and the conditional evaluates one branch alone, so arguments[1] is
    // not touched when missing. For --cassette OUT A B, four arguments, subspan(2) hands on A and
    // B.
    return finish(run, arguments.size() < 3
                           ? Failure{FailureKind::CassetteUsage}
                           : writeCassette(run, arguments[1], arguments.subspan(2)));
  }
  if (option == "--list") {
    return arguments.size() < 2 ? finish(run, Failure{FailureKind::ListUsage})
                                : listImages(run, arguments.subspan(1));
  }
  if (option == "--wav") {
    // A fourth argument has to parse as a gap; without one the default gap is used. Five arguments
    // also get the default here, and the count test below refuses them. *fileGap is reached only
    // once that test has shown that it holds a value.
    const auto fileGap =
        arguments.size() == 4 ? fileGapOf(arguments[3]) : std::optional(sound::kFileGapBits);
    return finish(run, arguments.size() < 3 || arguments.size() > 4 || !fileGap
                           ? Failure{FailureKind::WavUsage}
                           : writeSound(run, arguments[1], arguments[2], *fileGap));
  }
  if (option == "--listing") {
    const std::optional<std::string> programName =
        arguments.size() > 3 ? std::optional(arguments[3]) : std::nullopt;
    return finish(run, arguments.size() < 3 || arguments.size() > 4
                           ? Failure{FailureKind::ListingUsage}
                           : writeListing(run, arguments[1], arguments[2], programName));
  }
  if (option == "--tokenize") {
    return finish(run, arguments.size() != 3 ? Failure{FailureKind::TokenizeUsage}
                                             : writeTokenized(run, arguments[1], arguments[2]));
  }
  if (option == "--decode") {
    return finish(run, arguments.size() < 3
                           ? Failure{FailureKind::DecodeUsage}
                           : decodeRecordings(run, arguments[1], arguments.subspan(2)));
  }
  if (option == "--help") {
    messages::print(run.console, messages::kHelp);
    return kSuccess;
  }
  if (option == "--version") {
    return kSuccess;  // the banner said it
  }
  // Anything that matched no option is taken as the name of a file to convert. No arguments at all
  // leave option empty and arrive here too; arguments.empty() tells them from a first argument
  // that is an empty string.
  return finish(
      run, arguments.empty() ? Failure{FailureKind::Usage} : convertFile(run, arguments.front()));
}

}  // namespace

// Answers from the spelling of the arguments alone, without opening a file. --list /dev/stdout
// gives false, since --list takes inputs there.
bool writesToStandardOutput(std::span<const std::string> arguments) {
  // the commands whose output is their first operand, and the names of standard output; "-" is
  // one for the commands that take it so
  constexpr std::array<std::string_view, 5> kCommands = {"--wav", "--listing", "--cassette",
                                                         "--tokenize", "--decode"};
  constexpr std::array<std::string_view, 2> kNames = {"/dev/stdout", "/dev/fd/1"};
  if (arguments.size() < 2 ||
      std::find(kCommands.begin(), kCommands.end(), arguments[0]) == kCommands.end()) {
    return false;
  }
  const bool takesDash = arguments[0] == "--wav" || arguments[0] == "--listing";
  return (takesDash && arguments[1] == kStandardOutputName) ||
         std::find(kNames.begin(), kNames.end(), arguments[1]) != kNames.end();
}

ExitStatus runCommandLine(files::FileSystem& files, std::span<const std::string> arguments,
                          std::ostream& console, Report* report) {
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  // Built outside the try block, as the handlers need it to print and record the failure.
  const Run run{.files = files, .console = console, .report = report};
  // the image being written is discarded as the exception leaves the command
  try {
    return dispatch(run, arguments);
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, the base class of bad_alloc, or
    // running out of memory would be reported as Unexpected.
    return finish(run, Failure{FailureKind::OutOfMemory});
  } catch (const std::exception& error) {
    return finish(run, Failure{FailureKind::Unexpected, error.what()});
  }
}

ExitStatus runDecodeSamples(files::FileSystem& files, const std::string& imageName,
                            std::span<const SampledRecording> recordings, std::ostream& console,
                            Report* report) {
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  const Run run{.files = files, .console = console, .report = report};
  // Ends as a command line does, so that a failed decoding is printed, recorded and given as
  // kFailure in the same way.
  return finish(run, decodeSamples(run, imageName, recordings));
}

}  // namespace brelkom
