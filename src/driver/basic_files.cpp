#include "driver/basic_files.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <variant>

#include "basic/basic_program.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"

namespace brelkom::basic_files {

namespace {

messages::Message<0> defectText(basic::LineDefect defect) {
  switch (defect) {
    case basic::LineDefect::NoLineNumber:
      break;
    case basic::LineDefect::NumberTooLarge:
      return messages::kLineNumberTooLarge;
    case basic::LineDefect::TooLong:
      return messages::kLineTooLong;
    case basic::LineDefect::OutOfOrder:
      return messages::kLineOutOfOrder;
    case basic::LineDefect::ProgramTooLarge:
      return messages::kProgramTooLarge;
    case basic::LineDefect::Unshown:
      return messages::kUnshownCharacter;
  }
  return messages::kNoLineNumber;
}

Failure lineFailure(const basic::LineError& error, const std::string& name) {
  Failure failure(FailureKind::LineRefused, name);
  failure.detail = messages::format(
      messages::kAtLine, {std::to_string(error.textLine), defectText(error.defect).text});
  return failure;
}

}  // namespace

std::variant<Bytes, Failure> readWhole(const Run& run, const std::string& name) {
  messages::print(run.console, messages::kOpening, {name});
  auto opened = run.files.openInput(name);
  if (!opened) {
    return Failure{FailureKind::InputNotFound, name, opened.error()};
  }
  std::istream& input = **opened;
  // read() turns a failed read into badbit, where a stream buffer's iterator would throw
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  Bytes bytes;
  while (input) {
    const std::size_t had = bytes.size();
    if (had > kMaxInputLength) {
      return Failure{FailureKind::InputTooLarge, name};
    }
    bytes.resize(had + kChunk);
    input.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kChunk));
    bytes.resize(had + static_cast<std::size_t>(input.gcount()));
  }
  if (input.bad()) {
    return Failure{FailureKind::InputReadFailed, name, files::readError(input)};
  }
  if (bytes.size() > kMaxInputLength) {
    return Failure{FailureKind::InputTooLarge, name};
  }
  return bytes;
}

std::optional<nanoreseau::NanoreseauHeader> nanoreseauHeader(const Run& run, const Bytes& file) {
  std::istringstream stream(std::string(file.begin(), file.end()));
  const auto header = nanoreseau::readNanoreseauHeader(stream);
  if (!std::holds_alternative<nanoreseau::NanoreseauHeader>(header)) {
    return std::nullopt;
  }
  const auto& fields = std::get<nanoreseau::NanoreseauHeader>(header);
  messages::print(run.console, messages::kFileType,
                  {messages::fileTypeName(fields.fileType), messages::modeName(fields.fileMode)});
  return fields;
}

std::variant<Bytes, Failure> nanoreseauData(const nanoreseau::NanoreseauHeader& header,
                                            const Bytes& file, const std::string& name) {
  const std::size_t end = std::max<std::size_t>(header.endOffset, nanoreseau::kHeaderSize);
  if (!header.fieldsComplete || end > file.size()) {
    return Failure{FailureKind::ProgramTruncated, name};
  }
  return Bytes(file.begin() + nanoreseau::kHeaderSize, file.begin() + static_cast<long>(end));
}

std::variant<Bytes, Failure> tokenized(const Program& program) {
  auto result = basic::tokenizeProgram(program.data);
  if (const auto* error = std::get_if<basic::LineError>(&result)) {
    return lineFailure(*error, program.name);
  }
  return std::get<Bytes>(std::move(result));
}

std::optional<Failure> writeOutput(const Run& run, const std::string& outputName,
                                   const std::string& inputName, std::string_view bytes) {
  messages::print(run.console, messages::kCreating, {outputName});
  const bool toStandardOutput = outputName == kStandardOutputName;
  if (!toStandardOutput && files::isSameFile(run.files, inputName, outputName)) {
    return Failure{FailureKind::OutputIsInput, outputName};
  }
  auto created = run.files.createOutput(toStandardOutput ? kStandardOutput : outputName);
  if (!created) {
    return Failure{FailureKind::OutputNotCreated, outputName, created.error()};
  }
  (*created)->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (const std::error_code error = (*created)->commit()) {
    return Failure{FailureKind::OutputWriteFailed, outputName, error};
  }
  return std::nullopt;
}

}  // namespace brelkom::basic_files
