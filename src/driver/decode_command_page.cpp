// The page's build has no audio library: the browser decodes the recordings, and the page hands
// their samples to runDecodeSamples. A recording named on its command line is one it
// cannot read.
#include "driver/decode_command.hpp"

namespace brelkom {

std::optional<Failure> decodeRecordings(const Run& /*run*/, const std::string& /*imageName*/,
                                        std::span<const std::string> recordings) {
  return Failure{FailureKind::RecordingUnreadable, recordings.front()};
}

}  // namespace brelkom
