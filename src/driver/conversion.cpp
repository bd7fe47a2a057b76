#include "driver/conversion.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "driver/listing.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "files/output_file.hpp"
#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

namespace {

namespace fs = std::filesystem;
using nanoreseau::NanoreseauHeader;

constexpr std::size_t kMaxArgumentLength = 12;  // an 8.3 name
// Data are read in chunks this large, straight into the chunk: a 16 MiB input takes 64 reads.
constexpr std::size_t kDataChunkSize = std::size_t{256} * 1024;

// Why a run stopped: the one message it prints, with the file it names when it names one.
struct Failure {
  std::variant<messages::Message<0>, messages::Message<1>> message;
  std::string name;  // cppcheck-suppress unusedStructMember ; read where the message is printed
};

// A nanoreseau file, opened and its header read.
struct Input {
  explicit Input(std::string name) : argument(std::move(name)) {}

  std::string argument;  // the name as typed
  std::ifstream stream;
  NanoreseauHeader header;
  bool truncated = false;  // the file ended before its header said: known once its data are read
};

std::optional<Failure> openInput(std::ostream& console, Input& input) {
  messages::print(console, messages::kOpening, {input.argument});
  std::error_code error;
  if (!fs::is_directory(input.argument, error)) {
    input.stream.open(input.argument, std::ios::binary);
  }
  if (!input.stream.is_open()) {
    return Failure{messages::kInputNotFound, input.argument};
  }
  const auto headerRead = nanoreseau::readNanoreseauHeader(input.stream);
  if (const auto* readError = std::get_if<nanoreseau::ReadError>(&headerRead)) {
    return Failure{*readError == nanoreseau::ReadError::NotNanoreseau ? messages::kNotNanoreseau
                                                                      : messages::kInputReadFailed,
                   input.argument};
  }
  input.header = std::get<NanoreseauHeader>(headerRead);
  messages::print(
      console, messages::kFileType,
      {messages::fileTypeName(input.header.fileType), messages::modeName(input.header.fileMode)});
  return std::nullopt;
}

// Two names that reach one file, whatever their spelling.
bool isSameFile(const fs::path& first, const fs::path& second) {
  std::error_code error;
  return fs::equivalent(first, second, error);
}

// Appends the file's header block, data blocks and end block to the image. Stops early when the
// output has failed.
std::optional<Failure> appendFile(k5::K5ImageWriter& image, files::OutputFile& output,
                                  Input& input) {
  const NanoreseauHeader& header = input.header;
  image.writeHeaderBlock(makeCassetteName(input.argument), header.fileType, header.fileMode);
  nanoreseau::DataReader data(input.stream, header.endOffset);
  // not zero-filled: a small file touches only the pages it needs
  const auto buffer = std::make_unique_for_overwrite<std::array<std::uint8_t, kDataChunkSize>>();
  const std::span<std::uint8_t> chunk(*buffer);
  std::size_t length = 0;
  while (output.stream().good() && (length = data.readDataChunk(chunk)) > 0) {
    image.appendData(chunk.first(length));
  }
  if (data.failed()) {
    return Failure{messages::kInputReadFailed, input.argument};
  }
  image.finishDataBlocks();
  image.writeEndBlock();
  input.truncated = !header.fieldsComplete || data.endedEarly();
  return std::nullopt;
}

// Ends the image with its trailer and puts it in place.
std::optional<Failure> completeImage(k5::K5ImageWriter& image, files::OutputFile& output,
                                     const std::string& outputName) {
  image.writeTrailer();
  if (!output.commit()) {
    return Failure{messages::kOutputWriteFailed, outputName};
  }
  return std::nullopt;
}

// Checks the argument's length, then opens it as a nanoreseau file.
std::optional<Failure> openNamedInput(std::ostream& console, Input& input) {
  if (input.argument.size() > kMaxArgumentLength) {
    return Failure{messages::kNameTooLong, ""};
  }
  return openInput(console, input);
}

// Converts the one file the argument names into NAME.K5.
std::optional<Failure> convertFile(std::ostream& console, const std::string& argument) {
  Input input(argument);
  if (auto failure = openNamedInput(console, input)) {
    return failure;
  }
  const std::string outputName = makeOutputFileName(makeCassetteName(argument));
  messages::print(console, messages::kCreating, {outputName});
  // before the output is opened: written in place, it would lose its bytes at the opening
  if (isSameFile(argument, outputName)) {
    return Failure{messages::kOutputIsInput, outputName};
  }
  files::OutputFile output(outputName);
  if (!output.isOpen()) {
    return Failure{messages::kOutputNotCreated, outputName};
  }
  k5::K5ImageWriter image(output.stream());
  if (auto failure = appendFile(image, output, input)) {
    return failure;
  }
  if (auto failure = completeImage(image, output, outputName)) {
    return failure;
  }
  if (input.truncated) {
    messages::print(console, messages::kTruncated, {argument});
  }
  return std::nullopt;
}

// Writes every file, in order, on one cassette image OUT: each file's blocks as a single conversion
// writes them, and one trailer at the end. Nothing is written unless every file converts.
std::optional<Failure> writeCassette(std::ostream& console, const std::string& outputName,
                                     std::span<const std::string> files) {
  messages::print(console, messages::kCreating, {outputName});
  // before the output is opened: written in place, it would lose its bytes at the opening
  if (std::any_of(files.begin(), files.end(), [&outputName](const std::string& file) {
        return isSameFile(file, outputName);
      })) {
    return Failure{messages::kOutputIsInput, outputName};
  }
  files::OutputFile output(outputName);
  if (!output.isOpen()) {
    return Failure{messages::kOutputNotCreated, outputName};
  }
  k5::K5ImageWriter image(output.stream());
  for (const std::string& file : files) {
    Input input(file);
    if (auto failure = openNamedInput(console, input)) {
      return failure;
    }
    if (auto failure = appendFile(image, output, input)) {
      return failure;
    }
    if (input.truncated) {
      messages::print(console, messages::kTruncated, {file});
    }
  }
  return completeImage(image, output, outputName);
}

ExitStatus finish(std::ostream& console, const std::optional<Failure>& failure) {
  if (!failure) {
    return kSuccess;
  }
  if (const auto* fixed = std::get_if<messages::Message<0>>(&failure->message)) {
    messages::print(console, *fixed);
  } else {
    messages::print(console, std::get<messages::Message<1>>(failure->message), {failure->name});
  }
  return kFailure;
}

ExitStatus runCassette(std::span<const std::string> arguments, std::ostream& console) {
  if (arguments.size() < 2) {
    messages::print(console, messages::kCassetteUsage);
    return kFailure;
  }
  return finish(console, writeCassette(console, arguments.front(), arguments.subspan(1)));
}

}  // namespace

ExitStatus runConversion(std::span<const std::string> arguments, std::ostream& console) {
  messages::print(console, messages::kBanner);
  messages::print(console, messages::kVersion, {BRELKOM_VERSION});
  // the options are known only as the first argument and in these spellings: any other argument,
  // "-v" or "--Help" say, is a file name
  const std::string_view option =
      arguments.empty() ? std::string_view() : std::string_view(arguments.front());
  if (option == "--cassette") {
    return runCassette(arguments.subspan(1), console);
  }
  if (option == "--list") {
    if (arguments.size() < 2) {
      messages::print(console, messages::kListUsage);
      return kFailure;
    }
    return listImage(arguments[1], console);
  }
  if (option == "--help") {
    messages::print(console, messages::kHelp);
    return kSuccess;
  }
  if (option == "--version") {
    return kSuccess;  // the banner said it
  }
  if (arguments.empty()) {
    messages::print(console, messages::kUsage);
    return kFailure;
  }
  return finish(console, convertFile(console, arguments.front()));
}

}  // namespace brelkom
