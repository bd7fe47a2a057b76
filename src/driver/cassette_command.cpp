#include "driver/cassette_command.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "buffer/unfilled.hpp"
#include "driver/convert_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

namespace cassette {

using nanoreseau::NanoreseauHeader;

namespace {

// Data are read in chunks this large, straight into the chunk: a 16 MiB input takes 64 reads.
constexpr std::size_t kDataChunkSize = std::size_t{256} * 1024;

// Opens the input and reads its header; the stream is left at the first data byte.
std::optional<Failure> openInput(const Run& run, Input& input) {
  auto opened = run.files.openInput(input.argument);
  if (!opened) {
    return Failure{FailureKind::InputNotFound, input.argument, opened.error()};
  }
  input.stream = std::move(*opened);
  const auto headerRead = nanoreseau::readNanoreseauHeader(*input.stream);
  if (const auto* readError = std::get_if<nanoreseau::ReadError>(&headerRead)) {
    return Failure{*readError == nanoreseau::ReadError::NotNanoreseau
                       ? FailureKind::NotNanoreseau
                       : FailureKind::InputReadFailed,
                   input.argument, files::readError(*input.stream)};
  }
  input.header = std::get<NanoreseauHeader>(headerRead);
  return std::nullopt;
}

}  // namespace

std::optional<Failure> checkInput(const Run& run, Input& input) {
  if (auto failure = openInput(run, input)) {
    return failure;
  }
  messages::print(
      run.console, messages::kFileType,
      {messages::fileTypeName(input.header.fileType), messages::modeName(input.header.fileMode)});
  if (run.report != nullptr) {
    run.report->converted.push_back({.argument = input.argument,
                                     .fileType = input.header.fileType,
                                     .fileMode = input.header.fileMode});
  }
  return std::nullopt;
}

namespace {

// Opens a checked input again, which must still have the header it had.
std::optional<Failure> reopenInput(const Run& run, Input& input) {
  const NanoreseauHeader checked = input.header;
  if (auto failure = openInput(run, input)) {
    return failure;
  }
  if (input.header != checked) {
    return Failure{FailureKind::InputReadFailed, input.argument};
  }
  return std::nullopt;
}

// Appends the file's header block, data blocks and end block to the image. Stops early when the
// image has failed.
std::optional<Failure> appendFile(k5::K5ImageWriter& image, const std::ostream& output,
                                  Input& input) {
  const NanoreseauHeader& header = input.header;
  image.writeHeaderBlock(input.name, header.fileType, header.fileMode);
  nanoreseau::DataReader data(*input.stream, header.endOffset);
  const auto bytes = buffer::makeUnfilled<std::array<std::uint8_t, kDataChunkSize>>();
  const std::span<std::uint8_t> chunk(*bytes);
  std::size_t length = 0;
  while (output.good() && (length = data.readDataChunk(chunk)) > 0) {
    image.appendData(chunk.first(length));
  }
  if (data.failed()) {
    return Failure{FailureKind::InputReadFailed, input.argument, files::readError(*input.stream)};
  }
  image.finishDataBlocks();
  image.writeEndBlock();
  input.truncated = !header.fieldsComplete || data.endedEarly();
  return std::nullopt;
}

}  // namespace

std::optional<Failure> writeImage(const Run& run, const std::string& outputName,
                                  std::vector<Input>& inputs) {
  auto created = run.files.createOutput(outputFile(outputName));
  if (!created) {
    return Failure{FailureKind::OutputNotCreated, outputName, created.error()};
  }
  const auto& output = *created;
  k5::K5ImageWriter image(output->stream());
  for (Input& input : inputs) {
    if (!input.stream) {
      if (auto failure = reopenInput(run, input)) {
        return failure;
      }
    }
    if (auto failure = appendFile(image, output->stream(), input)) {
      return failure;
    }
    input.stream.reset();
  }
  image.writeTrailer();
  if (const std::error_code error = output->commit()) {
    return Failure{FailureKind::OutputWriteFailed, outputName, error};
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].truncated) {
      messages::print(run.console, messages::kTruncated, {inputs[i].argument});
      if (run.report != nullptr) {
        run.report->converted.at(i).truncated = true;
      }
    }
  }
  return std::nullopt;
}

}  // namespace cassette

using cassette::checkInput;
using cassette::Input;
using cassette::writeImage;

// Every file is checked before the image is opened, and its name, before that.
std::optional<Failure> writeCassette(const Run& run, const std::string& outputName,
                                     std::span<const std::string> files) {
  std::vector<Input> inputs;
  inputs.reserve(files.size());
  for (const std::string& file : files) {
    messages::print(run.console, messages::kOpening, {file});
    const std::string_view fileName = lastPathComponent(file);
    if (fileName.size() > kMaxNameLength) {
      return Failure{FailureKind::NameTooLong};
    }
    Input& input = inputs.emplace_back(file);
    input.name = makeCassetteName(fileName);
    if (auto failure = checkInput(run, input)) {
      return failure;
    }
    // written all the same: a loader may load the next file of that name on purpose
    const auto earlier =
        std::find_if(inputs.begin(), inputs.end() - 1,
                     [&input](const Input& other) { return other.name == input.name; });
    if (earlier != inputs.end() - 1) {
      messages::print(run.console, messages::kSameCassetteName, {file, earlier->argument});
    }
    // a file that can be opened again waits its turn closed, so that thousands can go on one
    // cassette; a pipe stays open, as it cannot
    if (const auto status = run.files.status(file);
        status && status->kind == files::FileKind::Regular) {
      input.stream.reset();
    }
  }
  messages::print(run.console, messages::kCreating, {outputName});
  // before the image is opened: written in place, it would lose its bytes at the opening
  if (std::any_of(files.begin(), files.end(), [&run, &outputName](const std::string& file) {
        return files::isSameFile(run.files, file, outputFile(outputName));
      })) {
    return Failure{FailureKind::OutputIsInput, outputName};
  }
  return writeImage(run, outputName, inputs);
}

}  // namespace brelkom
