/*
 * Turns the arguments of the command line into one command run and its exit status. Constant
 * tables hold the knowledge: one row for each command, with its operand counts, usage failure and
 * function, and one for each kind of failure, with its message. The way in prints the banner, then
 * the dispatcher finds the row, checks the operands against it and calls its function. Failures
 * come back as values and go through one place that prints them and adds them to the report;
 * exceptions are caught around the whole run and become failures too. Both the command table and
 * the failure table are looked up by position as well as by content, so their order matters.
 */
#include "driver/commands.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/cassette_command.hpp"
#include "driver/convert_command.hpp"
#include "driver/extract_command.hpp"
#include "driver/list_command.hpp"
#include "driver/listing_command.hpp"
#include "driver/names.hpp"
#include "driver/tokenize_command.hpp"
#include "driver/wav_command.hpp"
#include "sound/mo5_sound.hpp"
#include "version/version.hpp"

namespace brelkom {

namespace {

// What fills a placeholder of a failure's message.
enum class Value : std::uint8_t {
  Name,       // the file the failure names
  Detail,     // what a BASIC failure is about
  UsageLine,  // the command line of the command whose usage it is
};

// A kind of failure and its message, with what fills its placeholders, in order; the message's
// type says how many it has. The system's cause follows, but the one its own words say.
struct FailureText {
  // The constructors are consteval, so rows are built at compile time only. Which one applies
  // follows from the message's type: a two-placeholder message given a single value does not
  // compile, which keeps count in step with the text.
  consteval FailureText(FailureKind failureKind, const messages::Message<0>& message)
      : kind(failureKind), text(message.text) {}
  // With no value given, the placeholder takes the failure's file name, the usual case in the
  // table below.
  consteval FailureText(FailureKind failureKind, const messages::Message<1>& message,
                        Value value = Value::Name)
      : kind(failureKind), text(message.text), values{value}, count(1) {}
  consteval FailureText(FailureKind failureKind, const messages::Message<2>& message, Value first,
                        Value second)
      : kind(failureKind), text(message.text), values{first, second}, count(2) {}

  // For a message whose own words already say one system cause: failureText compares the failure's
  // cause with it and adds nothing when they agree. The third argument's type, std::errc against
  // Value, picks this constructor over the one above.
  consteval FailureText(FailureKind failureKind, const messages::Message<1>& message,
                        std::errc said)
      : kind(failureKind), text(message.text), values{Value::Name}, count(1), saidCause(said) {}

  FailureKind kind;
  std::string_view text;
  // Only the first count entries have a meaning. The others are zero-initialised, which reads as
  // Value::Name, so a loop over them has to stop at count.
  std::array<Value, 2> values{};
  std::size_t count = 0;
  std::optional<std::errc> saidCause;
};

// Every kind of failure, in the order of FailureKind, and its message.
constexpr std::array kFailureTexts = {
    FailureText{FailureKind::Usage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::CassetteUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::ListUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::WavUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::DecodeUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::NameTooLong, messages::kNameTooLong},
    FailureText{FailureKind::InputNotFound, messages::kInputNotFound,
                std::errc::no_such_file_or_directory},
    FailureText{FailureKind::NotNanoreseau, messages::kNotNanoreseau},
    FailureText{FailureKind::InputReadFailed, messages::kInputReadFailed},
    FailureText{FailureKind::OutputIsInput, messages::kOutputIsInput},
    FailureText{FailureKind::OutputNotCreated, messages::kOutputNotCreated},
    FailureText{FailureKind::OutputWriteFailed, messages::kOutputWriteFailed},
    FailureText{FailureKind::ImageDamaged, messages::kImageDamaged},
    FailureText{FailureKind::SoundTooLong, messages::kSoundTooLong},
    FailureText{FailureKind::RecordingUnreadable, messages::kRecordingUnreadable},
    FailureText{FailureKind::NoBlockHeard, messages::kNoBlockHeard},
    FailureText{FailureKind::RecordingRateTooLow, messages::kRecordingRateTooLow, Value::Name,
                Value::Detail},
    FailureText{FailureKind::ListingUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::TokenizeUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::NotBasicProgram, messages::kNotBasicProgram},
    FailureText{FailureKind::NotAsciiProgram, messages::kNotAsciiProgram},
    FailureText{FailureKind::InputTooLarge, messages::kInputTooLarge},
    FailureText{FailureKind::NoProgramOnImage, messages::kNoProgramOnImage},
    FailureText{FailureKind::NamedProgramNotOnImage, messages::kNamedProgramNotOnImage,
                Value::Detail, Value::Name},
    FailureText{FailureKind::ProgramTruncated, messages::kProgramTruncated},
    FailureText{FailureKind::NameOnSeveralPrograms, messages::kNameOnSeveralPrograms, Value::Detail,
                Value::Name},
    FailureText{FailureKind::ProgramDamaged, messages::kProgramDamaged, Value::Name, Value::Detail},
    FailureText{FailureKind::LineRefused, messages::kLineRefused, Value::Name, Value::Detail},
    FailureText{FailureKind::ExtractUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::ExtractDataUsage, messages::kUsage, Value::UsageLine},
    FailureText{FailureKind::NoFileOnImage, messages::kNoFileOnImage},
    FailureText{FailureKind::FileDamaged, messages::kFileDamaged},
    FailureText{FailureKind::OutOfMemory, messages::kOutOfMemory},
    FailureText{FailureKind::NameEmpty, messages::kNameEmpty},
    FailureText{FailureKind::SoundLibraryMissing, messages::kSoundLibraryMissing},
    FailureText{FailureKind::TakesApart, messages::kTakesApart},
    FailureText{FailureKind::Unexpected, messages::kUnexpected},
};

// failureText uses a kind's number as an index into the table, so a row out of place would print
// another failure's message. A new kind needs its row at the same rank as in FailureKind, or the
// build stops here.
consteval bool inKindOrder() {
  for (std::size_t i = 0; i < kFailureTexts.size(); ++i) {
    if (kFailureTexts[i].kind != static_cast<FailureKind>(i)) {
      return false;
    }
  }
  // The loop sees only the rows there are, so rows missing at the end need this check. It counts
  // up to Unexpected, which therefore has to stay the last kind: one added after it could go
  // without a row and still pass.
  return kFailureTexts.size() == static_cast<std::size_t>(FailureKind::Unexpected) + 1;
}
static_assert(inKindOrder(), "one message for each kind of failure, in the order of FailureKind");

// The causes the system gives for a failure on a file, in French.
struct CauseText {
  // A portable condition rather than a raw error number, so one row serves on each platform whose
  // codes map to it.
  std::errc cause;
  messages::Message<0> text;
};

// Searched from the top, the first match winning. Two conditions may share a number, as
// not_supported and operation_not_supported do on Linux; a table allows that where the case labels
// of a switch would clash, and both rows give the same text.
constexpr std::array kCauseTexts = {
    CauseText{std::errc::no_such_file_or_directory, messages::kCauseNotFound},
    CauseText{std::errc::is_a_directory, messages::kCauseIsADirectory},
    CauseText{std::errc::not_a_directory, messages::kCauseNotADirectory},
    CauseText{std::errc::permission_denied, messages::kCausePermission},
    CauseText{std::errc::operation_not_permitted, messages::kCausePermission},
    CauseText{std::errc::read_only_file_system, messages::kCauseReadOnly},
    CauseText{std::errc::no_space_on_device, messages::kCauseDiskFull},
    CauseText{std::errc::file_too_large, messages::kCauseFileTooLarge},
    CauseText{std::errc::io_error, messages::kCauseIo},
    CauseText{std::errc::filename_too_long, messages::kCauseNameTooLong},
    CauseText{std::errc::too_many_symbolic_link_levels, messages::kCauseLinks},
    CauseText{std::errc::too_many_files_open, messages::kCauseTooManyFiles},
    CauseText{std::errc::too_many_files_open_in_system, messages::kCauseTooManyFiles},
    CauseText{std::errc::illegal_byte_sequence, messages::kCauseNotUtf8},
    CauseText{std::errc::text_file_busy, messages::kCauseBusy},
    CauseText{std::errc::device_or_resource_busy, messages::kCauseBusy},
    CauseText{std::errc::no_such_device, messages::kCauseNoDevice},
    CauseText{std::errc::no_such_device_or_address, messages::kCauseNoDevice},
    CauseText{std::errc::broken_pipe, messages::kCauseBrokenPipe},
    CauseText{std::errc::file_exists, messages::kCauseExists},
    CauseText{std::errc::not_supported, messages::kCauseNotSupported},
    CauseText{std::errc::operation_not_supported, messages::kCauseNotSupported},
};

// The cause in French: a known one in its words, another by its number.
std::string causeText(std::error_code cause) {
  // Maps the system's own code to its portable condition where there is one, which is what the
  // rows of kCauseTexts are compared with.
  const std::error_condition condition = cause.default_error_condition();
#ifdef EDQUOT
  // A disk quota error has no name in std::errc, so it cannot be a row of the table and is
  // compared by number. The macro is tested because some platforms do not define it.
  if (condition == std::error_condition(EDQUOT, std::generic_category())) {
    return std::string(messages::kCauseQuota.text);
  }
#endif
  const auto* const known =
      std::find_if(kCauseTexts.begin(), kCauseTexts.end(),
                   [&condition](const CauseText& text) { return condition == text.cause; });
  if (known != kCauseTexts.end()) {
    return std::string(known->text.text);
  }
  // The number shown is that of the code as received, not of the condition it was mapped to.
  return messages::format(messages::kCauseOther, {std::to_string(cause.value())});
}

// A command's end: its failure printed, and the status it gives.
ExitStatus finish(const Run& run, const std::optional<Failure>& failure) {
  // No failure means nothing printed and nothing reported, so commands can pass their result
  // straight in.
  if (!failure) {
    return kSuccess;
  }
  printFailure(run.console, *failure);
  // The report is optional. It gets the failure as data, a copy of what was just printed as text.
  if (run.report != nullptr) {
    run.report->failures.push_back(*failure);
  }
  return kFailure;
}

ExitStatus convert(const Run& run, std::span<const std::string> operands) {
  // Indexing is sound because dispatch has refused fewer operands than the row's fewest, here 1.
  // Further operands may be present and are ignored.
  return finish(run, convertFile(run, operands[0]));
}

ExitStatus cassette(const Run& run, std::span<const std::string> operands) {
  // The first operand is the image to write and the rest are its files, in tape order: "--cassette
  // out.k5 a b" writes a then b into out.k5. With at least 2 operands the list of files is not
  // empty.
  return finish(run, writeCassette(run, operands[0], operands.subspan(1)));
}

// Lists each image in turn, whatever became of the one before; fails when any failed.
ExitStatus list(const Run& run, std::span<const std::string> images) {
  bool failed = false;
  for (const std::string& image : images) {
    // Run on a line of its own, before the test of failed: folded into the || below, it would be
    // skipped for the images after the first failure.
    const ExitStatus status = finish(run, listImage(run, image));
    failed = failed || status == kFailure;
  }
  return failed ? kFailure : kSuccess;
}

ExitStatus wav(const Run& run, std::span<const std::string> operands) {
  // The gap is optional: two operands give the default, three have the last one parsed. dispatch
  // has already limited the count to 2 or 3.
  const auto fileGap =
      operands.size() == 3 ? fileGapOf(operands[2]) : std::optional(sound::kFileGapBits);
  // A gap that fileGapOf refuses ends as the usage failure, and writeSound is not called at all.
  // Both arms become the same optional failure that finish takes.
  return finish(run, !fileGap ? Failure{FailureKind::WavUsage}
                              : writeSound(run, operands[0], operands[1], *fileGap));
}

// Each failure printed, in order; a failure when there is one.
ExitStatus finishAll(const Run& run, const std::vector<Failure>& failures) {
  for (const Failure& failure : failures) {
    // The status returned here is dropped on purpose: the list being empty or not decides the
    // final one.
    finish(run, failure);
  }
  return failures.empty() ? kSuccess : kFailure;
}

// The rank of a program among several of one name: 1, 2...
std::optional<std::size_t> rankOf(const std::string& operand) {
  std::size_t rank = 0;
  // from_chars skips no blanks, takes no sign for an unsigned type and reports a number too large
  // as an error instead of wrapping.
  const auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), rank);
  // The whole operand must be the number: "2" gives 2, while "2x" stops before the end and is
  // refused, as are an empty operand, "-1" and "0", since ranks start at 1.
  if (error != std::errc{} || end != operand.data() + operand.size() || rank == 0) {
    return std::nullopt;
  }
  return rank;
}

// Lists each program asked for, whatever became of the one before; fails when any failed.
ExitStatus listing(const Run& run, std::span<const std::string> operands) {
  // With two operands the choice stays as it is built, with neither name nor rank asked for. A
  // rank can only follow a name, since operands are taken by position.
  ProgramChoice choice;
  if (operands.size() > 2) {
    choice.name = operands[2];
  }
  if (operands.size() > 3) {
    choice.rank = rankOf(operands[3]);
    // Checked here so that a mistyped rank gives the usage line, and an empty optional is not
    // passed on as if no rank had been typed.
    if (!choice.rank) {
      return finish(run, Failure{FailureKind::ListingUsage});
    }
  }
  return finishAll(run, writeListing(run, operands[0], operands[1], choice));
}

ExitStatus tokenize(const Run& run, std::span<const std::string> operands) {
  return finish(run, writeTokenized(run, operands[0], operands[1]));
}

// Writes each file of the image, whatever became of the one before; fails when any failed.
ExitStatus extract(const Run& run, std::span<const std::string> operands) {
  return finishAll(run, extractFiles(run, operands[0], operands[1], ExtractForm::Image));
}

// Same call as extract and same operands; only the form asked for differs, so a change to the walk
// over the files belongs in extractFiles.
ExitStatus extractData(const Run& run, std::span<const std::string> operands) {
  return finishAll(run, extractFiles(run, operands[0], operands[1], ExtractForm::Bytes));
}

ExitStatus decode(const Run& run, std::span<const std::string> operands) {
  // The image to write comes first and the recordings after it, as for --cassette. Recordings
  // already in memory come through runDecodeSamples instead.
  return finish(run, decodeRecordings(run, operands[0], operands.subspan(1)));
}

// Declared ahead because each needs the other: the table of commands holds the address of help,
// and help walks that table.
ExitStatus help(const Run& run, std::span<const std::string> /*operands*/);

ExitStatus version(const Run& /*run*/, std::span<const std::string> /*operands*/) {
  // runCommandLine prints the banner and version before it dispatches, whatever the command.
  return kSuccess;  // the banner said it
}

// The options are known only as the first argument and in these spellings: any other argument,
// "-v" or "--Help" say, is a file name.
constexpr std::array kCommands = {
    Command{.option = "",
            .operands = messages::kConvertOperands,
            .summary = messages::kConvertSummary,
            .fewest = 1,
            .most = 1,
            .files = 1,
            .output = std::nullopt,
            .usage = FailureKind::Usage,
            .run = convert},
    Command{.option = "--cassette",
            .operands = messages::kCassetteOperands,
            .summary = messages::kCassetteSummary,
            .fewest = 2,
            .most = kAnyNumber,
            .files = kAnyNumber,
            .output = 0,
            .usage = FailureKind::CassetteUsage,
            .run = cassette},
    Command{.option = "--list",
            .operands = messages::kListOperands,
            .summary = messages::kListSummary,
            .fewest = 1,
            .most = kAnyNumber,
            .files = kAnyNumber,
            .output = std::nullopt,
            .usage = FailureKind::ListUsage,
            .run = list},
    Command{.option = "--wav",
            .operands = messages::kWavOperands,
            .summary = messages::kWavSummary,
            .fewest = 2,
            .most = 3,
            .files = 2,
            .output = 0,
            .usage = FailureKind::WavUsage,
            .run = wav},
    Command{.option = "--listing",
            .operands = messages::kListingOperands,
            .summary = messages::kListingSummary,
            .fewest = 2,
            .most = 4,
            .files = 2,
            .output = 0,
            .usage = FailureKind::ListingUsage,
            .run = listing},
    Command{.option = "--tokenize",
            .operands = messages::kTokenizeOperands,
            .summary = messages::kTokenizeSummary,
            .fewest = 2,
            .most = 2,
            .files = 2,
            .output = 0,
            .usage = FailureKind::TokenizeUsage,
            .run = tokenize},
    Command{.option = "--extract",
            .operands = messages::kExtractOperands,
            .summary = messages::kExtractSummary,
            .fewest = 2,
            .most = 2,
            .files = 2,
            .output = std::nullopt,
            .usage = FailureKind::ExtractUsage,
            .run = extract},
    Command{.option = "--extract-data",
            .operands = messages::kExtractOperands,
            .summary = messages::kExtractDataSummary,
            .fewest = 2,
            .most = 2,
            .files = 2,
            .output = std::nullopt,
            .usage = FailureKind::ExtractDataUsage,
            .run = extractData},
    Command{.option = "--decode",
            .operands = messages::kDecodeOperands,
            .summary = messages::kDecodeSummary,
            .fewest = 2,
            .most = kAnyNumber,
            .files = kAnyNumber,
            .output = 0,
            .usage = FailureKind::DecodeUsage,
            .run = decode},
    Command{.option = "--help",
            .operands = messages::kNone,
            .summary = messages::kNone,
            .fewest = 0,
            .most = 0,
            .files = 0,
            .output = std::nullopt,
            .usage = FailureKind::Usage,
            .run = help},
    Command{.option = "--version",
            .operands = messages::kNone,
            .summary = messages::kNone,
            .fewest = 0,
            .most = 0,
            .files = 0,
            .output = std::nullopt,
            .usage = FailureKind::Usage,
            .run = version},
};

// Two passes over the table: first the command lines, then the summaries. A new row in kCommands
// shows up in both with no change here.
ExitStatus help(const Run& run, std::span<const std::string> /*operands*/) {
  for (const Command& command : kCommands) {
    // The comparison of addresses picks out the first row, which gets the usage message; the
    // others get the continuation line.
    messages::print(run.console,
                    &command == kCommands.data() ? messages::kUsage : messages::kHelpLine,
                    {commandLine(command)});
  }
  for (const Command& command : kCommands) {
    // Commands with an empty summary, such as those that only inform, appear in the first list
    // alone.
    if (!command.summary.text.empty()) {
      messages::print(run.console, messages::kHelpSummary,
                      {command.option.empty() ? messages::kConvertHeading.text : command.option,
                       command.summary.text});
    }
  }
  return kSuccess;
}

// Runs the command the arguments ask for, on the operands it takes.
ExitStatus dispatch(const Run& run, std::span<const std::string> arguments) {
  // Without arguments this is the plain conversion, whose fewest is 1, so an empty command line
  // ends as its usage failure below.
  const Command& command = commandOf(arguments);
  // The option itself is not an operand. A row with an option was matched against the first
  // argument, so there is one to drop: "--wav a.wav b.k5" leaves 2 operands, and "--wav a.wav"
  // leaves 1, under the row's fewest of 2, hence WavUsage.
  const std::span<const std::string> operands =
      command.option.empty() ? arguments : arguments.subspan(1);
  // the conversion reads its file alone: what follows it is not looked at
  if (operands.size() < command.fewest ||
      (operands.size() > command.most && !command.option.empty())) {
    return finish(run, Failure{command.usage});
  }
  // The count is capped because a row may say kAnyNumber, and first() must not be asked for more
  // than the span holds. For --cassette with 3 operands all 3 are looked at; for --listing with 4,
  // only the first 2, as the others are not file names.
  const std::span<const std::string> files =
      operands.first(std::min(command.files, operands.size()));
  // Done for all commands at once, before any of them runs, so an empty name is refused before a
  // file is opened or created.
  if (std::any_of(files.begin(), files.end(),
                  [](const std::string& name) { return name.empty(); })) {
    return finish(run, Failure{FailureKind::NameEmpty});
  }
  return command.run(run, operands);
}

}  // namespace

// The table has static storage, so the span, and the references that commandOf returns, stay valid
// for the whole program.
std::span<const Command> commands() { return kCommands; }

const Command& commandOf(std::span<const std::string> arguments) {
  // The first row is the plain conversion: it is left out of the search and returned when nothing
  // matches, so it has to stay first in kCommands.
  const std::span<const Command> options = std::span(kCommands).subspan(1);
  // std::find_if: the page's libc++ (emscripten 3.1.6) has no std::ranges::find_if
  const auto named =
      std::find_if(options.begin(), options.end(), [&arguments](const Command& command) {
        // The test for no arguments comes first, as arguments[0] does not exist then.
        return !arguments.empty() && arguments[0] == command.option;
      });
  return named != options.end() ? *named : kCommands.front();
}

std::string commandLine(const Command& command) {
  std::string line(messages::kProgramName.text);
  for (const std::string_view part : {command.option, command.operands.text}) {
    // Empty parts are skipped with their space: the plain conversion has no option and gives the
    // program name and its operands, with a single space between them.
    if (!part.empty()) {
      line.append(" ").append(part);
    }
  }
  return line;
}

std::string failureText(const Failure& failure) {
  // Indexed by the kind's number, which inKindOrder has checked at compile time.
  const FailureText& message = kFailureTexts.at(static_cast<std::size_t>(failure.kind));
  // Declared outside the loop because values holds views: the usage line has to live until the
  // message is formatted. The other two values are views into the failure, which outlives the
  // call.
  std::string usageLine;
  std::array<std::string_view, 2> values{};
  for (std::size_t i = 0; i < message.count; ++i) {
    switch (message.values.at(i)) {
      case Value::Name:
        values.at(i) = failure.name;
        break;
      case Value::Detail:
        values.at(i) = failure.detail;
        break;
      case Value::UsageLine:
        // The result is dereferenced without a test, so each kind whose message takes a usage line
        // must be the usage of some command. The first match wins: FailureKind::Usage also stands
        // on the --help and --version rows, but the plain conversion comes before them and gives
        // its line.
        usageLine = commandLine(*std::find_if(
            kCommands.begin(), kCommands.end(),
            [&failure](const Command& command) { return command.usage == failure.kind; }));
        values.at(i) = usageLine;
        break;
    }
  }
  // Only the values filled above are passed, as many as the message has placeholders.
  std::string text = messages::format(message.text, std::span(values).first(message.count));
  // The system's cause is added when there is one and the message has not said it. A missing
  // input, reported as InputNotFound with no_such_file_or_directory, gets nothing more; the same
  // kind with permission_denied gets that cause appended.
  if (failure.cause && !(message.saidCause && failure.cause == *message.saidCause)) {
    constexpr std::string_view kEnd = ".\n";
    if (text.ends_with(kEnd)) {
      // Drops the full stop and line break so that the cause continues the same line. A message
      // that ends otherwise is kept whole.
      text.resize(text.size() - kEnd.size());
    }
    text += messages::format(messages::kCause, {causeText(failure.cause)});
  }
  return text;
}

void printFailure(std::ostream& console, const Failure& failure) {
  console << failureText(failure);
}

// Works from the arguments alone and does not check their number, so the console can be chosen
// before the run: "--wav -" answers true here, though dispatch then refuses it for want of an
// operand.
bool writesToStandardOutput(std::span<const std::string> arguments) {
  // the names of standard output, "-" the command line's own for every command that writes
  constexpr std::array<std::string_view, 2> kNames = {"/dev/stdout", "/dev/fd/1"};
  const Command& command = commandOf(arguments);
  // The row counts operands from 0, while the arguments begin with the option, so operand n is
  // argument n + 1. For --wav, whose output is operand 0, at least 2 arguments are needed and
  // arguments[1] is read. Commands with no output operand, such as --list, answer false.
  if (command.option.empty() || !command.output || arguments.size() < 2 + *command.output) {
    return false;
  }
  const std::string& output = arguments[1 + *command.output];
  return output == kStandardOutputName ||
         std::find(kNames.begin(), kNames.end(), output) != kNames.end();
}

namespace {

// The command's status, or what it threw said as its failure: the image being written is
// discarded as the exception leaves the command.
template <typename Command>
ExitStatus caught(const Run& run, Command command) {
  // The callable returns the status itself, so a command that ends normally passes through
  // unchanged. Both command line and in-memory decoding run inside this one guard.
  try {
    return command();
  } catch (const std::bad_alloc&) {
    // This handler has to come before the next: bad_alloc derives from std::exception, and in the
    // other order it would be reported as Unexpected.
    return finish(run, Failure{FailureKind::OutOfMemory});
  } catch (const std::exception& error) {
    // The exception's own words go where other failures carry the name of their file.
    return finish(run, Failure{FailureKind::Unexpected, error.what()});
  }
}

}  // namespace

ExitStatus runCommandLine(files::FileSystem& files, std::span<const std::string> arguments,
                          std::ostream& console, Report* report) {
  // Printed before anything is checked, so the banner precedes usage failures too.
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  const Run run{.files = files, .console = console, .report = report};
  // The lambda holds references to locals, which is sound because caught calls it at once and does
  // not keep it.
  return caught(run, [&] { return dispatch(run, arguments); });
}

// Calls decodeSamples directly, as there are no arguments to look up: the operand checks made by
// dispatch do not apply on this path. The banner, the exception guard and finish are the same,
// which keeps its output and status in line with --decode.
ExitStatus runDecodeSamples(files::FileSystem& files, const std::string& imageName,
                            std::span<const SampledRecording> recordings, std::ostream& console,
                            Report* report) {
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  const Run run{.files = files, .console = console, .report = report};
  return caught(run, [&] { return finish(run, decodeSamples(run, imageName, recordings)); });
}

}  // namespace brelkom
