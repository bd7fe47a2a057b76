#pragma once

#include <string>
#include <system_error>
#include <utility>

namespace brelkom {

enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

// Why a command stopped. A read and a write that fail are told apart, as are the files that
// cannot be opened and those that cannot be created. Each has its message in the table of
// failures (commands.cpp), in this order; Unexpected stays the last.
enum class FailureKind {
  Usage,          // no argument
  CassetteUsage,  // --cassette without an image and a file
  ListUsage,      // --list without an image
  WavUsage,       // --wav without a sound and an image
  DecodeUsage,    // --decode without an image and a recording
  NameTooLong,    // a file's own name is longer than the cassette takes
  InputNotFound,
  NotNanoreseau,
  InputReadFailed,
  OutputIsInput,  // the output would overwrite one of the inputs
  OutputNotCreated,
  OutputWriteFailed,
  ImageDamaged,            // a cassette image with a damage
  SoundTooLong,            // a cassette image whose sound a WAV file cannot hold
  RecordingUnreadable,     // not a recording that the audio library reads
  NoBlockHeard,            // not one block in all the recordings
  RecordingRateTooLow,     // fewer samples a second than carry the signal; the detail says how many
  ListingUsage,            // --listing without a text and a file
  TokenizeUsage,           // --tokenize without an output and a file
  NotBasicProgram,         // neither a nanoreseau file of type 0 nor a cassette image
  NotAsciiProgram,         // --tokenize of a file that is no ASCII BASIC program
  InputTooLarge,           // longer than any program or cassette: never read whole
  NoProgramOnImage,        // no BASIC program on the image
  NamedProgramNotOnImage,  // none of the name asked, which the detail holds
  ProgramTruncated,        // a nanoreseau file that ends before its header says
  NameOnSeveralPrograms,   // a name that several programs of the image have, and no rank
  ProgramDamaged,          // the detail says where and what
  LineRefused,             // a line the MO5 would refuse: the detail names it and says why
  ExtractUsage,            // --extract without a directory and an image
  ExtractDataUsage,        // --extract-data without a directory and an image
  NoFileOnImage,           // an image with not one header block
  FileDamaged,             // a file of an image whose bytes do not hold
  OutOfMemory,
  NameEmpty,            // an operand that names a file names none
  SoundLibraryMissing,  // --decode without libsndfile, which the name names
  TakesApart,           // --decode of takes some of which do not align with the first
  Unexpected,  // an exception of the standard library that nothing above it expects; its text
};

// What a command that failed hands back: the one message the driver prints for it, the file it
// names (empty for the kinds that name none) and, where the system gave one, the cause, which the
// message says after the name.
struct Failure {
  explicit Failure(FailureKind failureKind, std::string fileName = {}, std::error_code error = {})
      : kind(failureKind), name(std::move(fileName)), cause(error) {}

  FailureKind kind;
  std::string name;
  std::error_code cause;
  std::string detail;  // what a BASIC failure is about: a line, a byte, a program's name
};

}  // namespace brelkom
