#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "driver/decode_command.hpp"
#include "driver/failure.hpp"
#include "driver/messages.hpp"
#include "driver/report.hpp"
#include "driver/run.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// For a command that takes a list: no most.
inline constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// A command of the command line, as its option names it: what the dispatcher, the usage lines,
// --help and the choice of a console know of it.
struct Command {
  std::string_view option;                 // the first argument; empty for the plain conversion
  messages::Message<0> operands;           // as its usage line and --help show them
  messages::Message<0> summary;            // its line of --help; none for --help and --version
  std::size_t fewest = 0;                  // operands
  std::size_t most = 0;                    // kAnyNumber for a list
  std::size_t files = 0;                   // the operands that name files: the first ones
  std::optional<std::size_t> output;       // the operand that names what it writes; "-" there is
                                           // standard output
  FailureKind usage = FailureKind::Usage;  // the failure of operands it does not take
  // runs the command on its operands; prints its failures
  ExitStatus (*run)(const Run& run, std::span<const std::string> operands) = nullptr;
};

// Every command, in the order --help gives them.
std::span<const Command> commands();

// The command the arguments ask for: the one their first names, or else the plain conversion.
const Command& commandOf(std::span<const std::string> arguments);

// The command as its usage line shows it: "brelkom --wav son.wav image.k5 [secondes]".
std::string commandLine(const Command& command);

// The one line that says why a command failed, as the console shows it.
std::string failureText(const Failure& failure);
void printFailure(std::ostream& console, const Failure& failure);

// The whole run of the command line: `arguments` are the arguments after the program name,
// naming files of `files`; progress and the one message of a failure go to `console`, and the
// same as data to `report` when there is one.
ExitStatus runCommandLine(files::FileSystem& files, std::span<const std::string> arguments,
                          std::ostream& console, Report* report = nullptr);

// The command line writes its output to standard output ("-" as the output of any command that
// writes a file, or /dev/stdout by name): its lines go to standard error instead.
bool writesToStandardOutput(std::span<const std::string> arguments);

// The command line `--decode imageName RECORDING...` for recordings already in memory as samples
// (the page's, which the browser decodes): the same banner, report, failure and status.
ExitStatus runDecodeSamples(files::FileSystem& files, const std::string& imageName,
                            std::span<const SampledRecording> recordings, std::ostream& console,
                            Report* report = nullptr);

}  // namespace brelkom
