#pragma once

#include <string>

namespace brelkom {

enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

// Why a command stopped. A read and a write that fail are told apart, as are the files that
// cannot be opened and those that cannot be created.
enum class FailureKind {
  Usage,          // no argument
  CassetteUsage,  // --cassette without an image and a file
  ListUsage,      // --list without an image
  WavUsage,       // --wav without a sound and an image
  NameTooLong,    // a file's own name is longer than the cassette takes
  InputNotFound,
  NotNanoreseau,
  InputReadFailed,
  OutputIsInput,  // the output would overwrite one of the inputs
  OutputNotCreated,
  OutputWriteFailed,
  ImageDamaged,  // a cassette image with a damage
  SoundTooLong,  // a cassette image whose sound a WAV file cannot hold
};

// What a command that failed hands back: the one message the driver prints for it, and the file
// it names (empty for the kinds that name none).
struct Failure {
  FailureKind kind;
  std::string name;  // cppcheck-suppress unusedStructMember ; read where the failure is printed
};

}  // namespace brelkom
