#include "driver/listing_command.hpp"

#include <algorithm>
#include <cassert>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "driver/basic_files.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "driver/wav_command.hpp"
#include "k5/k5_reader.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

using basic_files::Bytes;
using basic_files::kBasicProgram;
using basic_files::nanoreseauData;
using basic_files::nanoreseauHeader;
using basic_files::Program;
using basic_files::readWhole;
using basic_files::tokenized;
using basic_files::writeOutput;

namespace {

// The BASIC programs of a cassette image, each with its name; a program whose blocks are damaged
// fails the image.
struct ImageFile {
  k5::CassetteName name{};
  std::uint8_t type = 0;
  Program program;
  bool damaged = false;
};

std::variant<std::vector<ImageFile>, Failure> imagePrograms(const Bytes& image,
                                                            const std::string& name) {
  std::istringstream stream(std::string(image.begin(), image.end()));
  k5::BlockScanner blocks(stream);
  std::vector<ImageFile> files;
  bool open = false;  // the last file still awaits blocks
  bool sawBlock = false;
  while (const auto piece = blocks.next()) {
    if (piece->kind != k5::PieceKind::Block) {
      // bytes that are no block, between a file's blocks, may be a block whose sync was lost
      if (open && piece->kind == k5::PieceKind::Raw) {
        files.back().damaged = true;
      }
      continue;
    }
    sawBlock = true;
    const k5::TapeBlock& block = piece->block;
    const bool sound = block.checksumHolds && !block.cutShort;
    if (block.type == static_cast<std::uint8_t>(k5::BlockType::Header)) {
      if (open) {
        files.back().damaged = true;  // no end block
      }
      open = block.payload.size() > k5::kFileModeIndex;
      if (open) {
        ImageFile file;
        std::copy_n(block.payload.begin(), file.name.size(), file.name.begin());
        file.type = block.payload[k5::kFileTypeIndex];
        file.program.name = displayName(file.name);
        file.program.mode = block.payload[k5::kFileModeIndex];
        file.damaged = !sound;
        files.push_back(std::move(file));
      }
    } else if (block.type == static_cast<std::uint8_t>(k5::BlockType::Data)) {
      if (open) {
        Bytes& data = files.back().program.data;
        data.insert(data.end(), block.payload.begin(), block.payload.end());
        files.back().damaged |= !sound;
      }
    } else if (block.type == static_cast<std::uint8_t>(k5::BlockType::End)) {
      open = false;
    } else if (open) {
      files.back().damaged = true;  // a block of no known type
    }
  }
  if (blocks.failed()) {
    return Failure{FailureKind::InputReadFailed, name};
  }
  if (!sawBlock) {
    return Failure{FailureKind::NotBasicProgram, name};
  }
  if (open) {
    files.back().damaged = true;
  }
  std::erase_if(files, [](const ImageFile& file) { return file.type != kBasicProgram; });
  return files;
}

bool nameMatches(const k5::CassetteName& name, const std::string& wanted) {
  const k5::CassetteName asked = makeCassetteName(wanted);
  if (wanted.find('.') != std::string::npos) {
    return name == asked;
  }
  return std::equal(asked.begin(), asked.begin() + k5::kNamePartLength, name.begin());
}

// The programs to list from the input, each with the heading that goes before its listing.
struct ToList {
  Program program;
  std::string heading;
};

std::variant<std::vector<ToList>, Failure> programsToList(
    const Run& run, const std::string& inputName, const std::optional<std::string>& programName) {
  auto read = readWhole(run, inputName);
  if (auto* failure = std::get_if<Failure>(&read)) {
    return std::move(*failure);
  }
  const Bytes& input = std::get<Bytes>(read);
  if (const auto header = nanoreseauHeader(run, input)) {
    if (programName) {
      return Failure{FailureKind::ListingUsage};  // a name picks a program of an image
    }
    if (header->fileType != kBasicProgram) {
      return Failure{FailureKind::NotBasicProgram, inputName};
    }
    auto data = nanoreseauData(*header, input, inputName);
    if (auto* failure = std::get_if<Failure>(&data)) {
      return std::move(*failure);
    }
    return std::vector<ToList>{
        {Program{inputName, header->fileMode, std::move(std::get<Bytes>(data))}, ""}};
  }
  auto found = imagePrograms(input, inputName);
  if (auto* failure = std::get_if<Failure>(&found)) {
    return std::move(*failure);
  }
  std::vector<ToList> programs;
  for (ImageFile& file : std::get<std::vector<ImageFile>>(found)) {
    if (programName && !nameMatches(file.name, *programName)) {
      continue;
    }
    messages::print(run.console, messages::kListedProgram, {file.program.name});
    if (file.damaged) {
      return Failure{FailureKind::ImageDamaged, inputName};
    }
    std::string heading = file.program.name + '\r';
    programs.push_back({std::move(file.program), std::move(heading)});
  }
  if (programs.empty() && !programName) {
    return Failure{FailureKind::NoProgramOnImage, inputName};
  }
  if (programs.empty()) {
    Failure failure(FailureKind::NamedProgramNotOnImage, inputName);
    failure.detail = *programName;
    return failure;
  }
  // each program of an image is headed by its name, but the one program asked for by its name
  if (programName && programs.size() == 1) {
    programs.front().heading.clear();
  }
  return programs;
}

messages::Message<0> defectText(basic::ProgramDefect defect) {
  switch (defect) {
    case basic::ProgramDefect::Protected:
    case basic::ProgramDefect::NotAProgram:
      break;
    case basic::ProgramDefect::LengthMismatch:
      return messages::kLengthMismatch;
    case basic::ProgramDefect::CutShort:
      return messages::kProgramCutShort;
    case basic::ProgramDefect::BadLineNumber:
      return messages::kBadLineNumber;
    case basic::ProgramDefect::UnknownCode:
      return messages::kUnknownCode;
    case basic::ProgramDefect::BytesAfterTheEnd:
      return messages::kBytesAfterTheEnd;
  }
  return messages::kNotTokenized;
}

// The listing of a program in either form.
std::variant<std::string, Failure> listing(const Program& program) {
  Bytes converted;
  if (program.mode != k5::kBinaryMode) {
    auto result = tokenized(program);
    if (auto* failure = std::get_if<Failure>(&result)) {
      return std::move(*failure);
    }
    converted = std::move(std::get<Bytes>(result));
  }
  auto result = basic::listProgram(program.mode != k5::kBinaryMode ? converted : program.data);
  if (const auto* error = std::get_if<basic::ProgramError>(&result)) {
    if (error->defect == basic::ProgramDefect::Protected) {
      return Failure{FailureKind::ProgramProtected, program.name};
    }
    Failure failure(FailureKind::ProgramDamaged, program.name);
    const std::string offset = std::to_string(error->offset);
    const std::string_view what = defectText(error->defect).text;
    failure.detail = error->line ? messages::format(messages::kAtByteOfLine,
                                                    {offset, std::to_string(*error->line), what})
                                 : messages::format(messages::kAtByte, {offset, what});
    return failure;
  }
  return std::get<std::string>(std::move(result));
}

}  // namespace

std::optional<Failure> writeListing(const Run& run, const std::string& textName,
                                    const std::string& inputName,
                                    const std::optional<std::string>& programName) {
  auto programs = programsToList(run, inputName, programName);
  if (auto* failure = std::get_if<Failure>(&programs)) {
    return std::move(*failure);
  }
  std::string text;
  for (const ToList& item : std::get<std::vector<ToList>>(programs)) {
    auto listed = listing(item.program);
    if (auto* failure = std::get_if<Failure>(&listed)) {
      return std::move(*failure);
    }
    text.append(item.heading).append(std::get<std::string>(listed));
  }
  return writeOutput(run, textName, inputName, text);
}

}  // namespace brelkom
