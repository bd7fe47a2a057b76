#include "driver/conversion.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "driver/messages.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

namespace {

namespace fs = std::filesystem;
using nanoreseau::DataReader;
using nanoreseau::NanoreseauHeader;

constexpr std::size_t kMaxArgumentLength = 12;  // an 8.3 name
constexpr std::size_t kFileBufferSize = std::size_t{128} * 1024;

// A file stream over a buffer large enough to keep system calls rare: a 16 MiB input takes 128
// reads instead of 2048.
template <typename FileStream>
class BufferedFile {
 public:
  BufferedFile() {
    stream_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  }
  FileStream& stream() { return stream_; }

 private:
  std::vector<char> buffer_ = std::vector<char>(kFileBufferSize);  // outlives stream_
  FileStream stream_;
};

ExitStatus fail(std::ostream& console, std::string_view message, std::string_view name) {
  messages::print(console, message, name);
  return kFailure;
}

bool openNanoreseauFile(std::ifstream& input, const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    return false;
  }
  input.open(path, std::ios::binary);
  return input.is_open();
}

// Two names that reach one file, whatever their spelling.
bool isSameFile(const fs::path& first, const fs::path& second) {
  std::error_code error;
  return fs::equivalent(first, second, error);
}

// Removes what a failed run wrote, but only a regular file: never a device, and never a link or
// what it points to.
void removeIncompleteOutput(const fs::path& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::regular) {
    fs::remove(path, error);
  }
}

std::string fileTypeText(std::uint8_t fileType) {
  if (const auto name = nanoreseau::fileTypeName(fileType)) {
    return std::string(*name);
  }
  return messages::format(messages::kUnknownFileType, std::to_string(fileType));
}

void printFileType(std::ostream& console, const NanoreseauHeader& header) {
  messages::print(console, messages::kFileType, fileTypeText(header.fileType));
  console << (header.fileMode == nanoreseau::kBinaryMode ? messages::kBinaryMode
                                                         : messages::kAsciiMode);
}

// The output half of a run: from the "creation de" line to the exit status.
ExitStatus writeOutputFile(std::ostream& console, const std::string& argument, std::ifstream& input,
                           const NanoreseauHeader& header, const k5::CassetteName& name) {
  const std::string outputName = makeOutputFileName(name);
  messages::print(console, messages::kCreating, outputName);
  // opening the output truncates it: refuse before, when it is the input under another name
  if (isSameFile(argument, outputName)) {
    return fail(console, messages::kOutputIsInput, outputName);
  }
  BufferedFile<std::ofstream> outputFile;
  std::ofstream& output = outputFile.stream();
  output.open(outputName, std::ios::binary | std::ios::trunc);
  if (!output.is_open()) {
    return fail(console, messages::kOutputNotCreated, outputName);
  }

  DataReader data(input, header.endOffset);
  writeImage(output, name, header, data);
  input.clear();  // reaching the end of the input set its failbit; only closing matters now
  input.close();
  const bool readFailed = data.failed() || input.fail();
  output.close();
  const bool writeFailed = output.fail();
  if (readFailed || writeFailed) {
    removeIncompleteOutput(outputName);
    return readFailed ? fail(console, messages::kInputReadFailed, argument)
                      : fail(console, messages::kOutputWriteFailed, outputName);
  }
  if (!header.fieldsComplete || data.endedEarly()) {
    messages::print(console, messages::kTruncated, argument);
  }
  return kSuccess;
}

// The input half of a run: from the "ouverture de" line to the type report.
ExitStatus convertFile(std::ostream& console, const std::string& argument) {
  messages::print(console, messages::kOpening, argument);
  BufferedFile<std::ifstream> inputFile;
  std::ifstream& input = inputFile.stream();
  if (!openNanoreseauFile(input, argument)) {
    return fail(console, messages::kInputNotFound, argument);
  }
  const auto headerRead = nanoreseau::readNanoreseauHeader(input);
  if (const auto* error = std::get_if<nanoreseau::ReadError>(&headerRead)) {
    return fail(console,
                *error == nanoreseau::ReadError::NotNanoreseau ? messages::kNotNanoreseau
                                                               : messages::kInputReadFailed,
                argument);
  }
  const auto& header = std::get<NanoreseauHeader>(headerRead);
  printFileType(console, header);
  return writeOutputFile(console, argument, input, header, makeCassetteName(argument));
}

}  // namespace

void writeImage(std::ostream& output, const k5::CassetteName& name, const NanoreseauHeader& header,
                DataReader& data) {
  k5::K5ImageWriter image(output);
  image.writeHeaderBlock(name, header.fileType, header.fileMode);
  image.writeDataBlocks(
      [&data](std::span<std::uint8_t> chunk) { return data.readDataChunk(chunk); });
  image.writeEndBlock();
  image.writeTrailer();
}

ExitStatus runConversion(std::span<const std::string> arguments, std::ostream& console) {
  console << messages::kBanner << messages::kVersion;
  if (arguments.empty()) {
    console << messages::kUsage;
    return kFailure;
  }
  const std::string& argument = arguments.front();
  if (argument.size() > kMaxArgumentLength) {
    console << messages::kNameTooLong;
    return kFailure;
  }
  return convertFile(console, argument);
}

}  // namespace brelkom
