/*
 * Converts a single input as a cassette of one file, checking it and writing it with the cassette
 * command's own functions; the first failure is returned at once.
 */
#include "driver/convert_command.hpp"

#include <string>
#include <vector>

#include "driver/cassette_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"

namespace brelkom {

using cassette::checkInput;
using cassette::Input;
using cassette::writeImage;

std::optional<Failure> convertFile(const Run& run, const std::string& argument) {
  // Counts the whole argument, any directory part included; exactly kMaxNameLength characters
  // still pass.
  if (argument.size() > kMaxNameLength) {
    return Failure{FailureKind::NameTooLong};
  }
  messages::print(run.console, messages::kOpening, {argument});
  std::vector<Input> inputs;
  // A reference into the vector: adding another input could reallocate it and leave this dangling.
  Input& input = inputs.emplace_back(argument);
  input.name = makeCassetteName(argument);
  if (auto failure = checkInput(run, input)) {
    return failure;
  }
  const std::string outputName = makeOutputFileName(input.name);
  messages::print(run.console, messages::kCreating, {outputName});
  // before the output is opened: written in place, it would lose its bytes at the opening
  if (files::isSameFile(run.files, argument, outputName)) {
    return Failure{FailureKind::OutputIsInput, outputName};
  }
  return writeImage(run, outputName, inputs);
}

}  // namespace brelkom
