#pragma once

#include <ostream>
#include <span>
#include <string>

#include "driver/failure.hpp"
#include "driver/report.hpp"
#include "driver/tape_decoding.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// The one line that says why a command failed.
void printFailure(std::ostream& console, const Failure& failure);

// The whole run of the command line: `arguments` are the arguments after the program name,
// naming files of `files`; progress and the one message of a failure go to `console`, and the
// same as data to `report` when there is one.
ExitStatus runCommandLine(files::FileSystem& files, std::span<const std::string> arguments,
                          std::ostream& console, Report* report = nullptr);

// The command line writes its output to standard output ("--wav -", "--listing -", or
// /dev/stdout by name): its lines go to standard error instead.
bool writesToStandardOutput(std::span<const std::string> arguments);

// The command line `--decode imageName RECORDING...` for recordings already in memory as samples
// (the page's, which the browser decodes): the same banner, report, failure and status.
ExitStatus runDecodeSamples(files::FileSystem& files, const std::string& imageName,
                            std::span<const SampledRecording> recordings, std::ostream& console,
                            Report* report = nullptr);

}  // namespace brelkom
