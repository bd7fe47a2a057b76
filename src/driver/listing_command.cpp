#include "driver/listing_command.hpp"

#include <algorithm>
#include <cassert>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "basic/mo5_characters.hpp"
#include "driver/basic_files.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_reader.hpp"
#include "nanoreseau/nanoreseau_file.hpp"
#include "tape/tape_files.hpp"
#include "tape/tape_format.hpp"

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
  tape::FileGrouping grouping;  // the ROM's, as --list groups them
  bool sawBlock = false;
  while (const auto piece = blocks.next()) {
    if (piece->kind != k5::PieceKind::Block) {
      // bytes that are no block, between a file's blocks, may be a block whose sync was lost
      if (grouping.inFile() && piece->kind == k5::PieceKind::Raw) {
        files.back().damaged = true;
      }
      continue;
    }
    sawBlock = true;
    const k5::TapeBlock& block = piece->block;
    const bool sound = block.follows(tape::ChecksumRule::Rom);
    const tape::FileGrouping::Step step = grouping.take(block);
    if (step.interrupts) {
      files.back().damaged = true;  // no end block
    }
    switch (step.place) {
      case tape::Place::OpensFile: {
        ImageFile file;
        std::copy_n(block.payload.begin(), file.name.size(), file.name.begin());
        file.type = block.payload[k5::kFileTypeIndex];
        file.program.name = displayName(file.name);
        file.program.mode = block.payload[k5::kFileModeIndex];
        file.damaged = step.header == tape::HeaderVerdict::DamagedFile;
        files.push_back(std::move(file));
        break;
      }
      case tape::Place::InFile:
        if (block.blockType() == k5::BlockType::Data) {
          Bytes& data = files.back().program.data;
          data.insert(data.end(), block.payload.begin(), block.payload.end());
        }
        // a block of no known type, a header cut short, any block whose checksum fails
        files.back().damaged |= !sound || block.blockType() != k5::BlockType::Data;
        break;
      case tape::Place::ClosesFile:
        files.back().damaged |= !sound;  // the ROM checks the end block's checksum too
        break;
      case tape::Place::Loader:
      case tape::Place::Outside:
        break;
    }
  }
  if (blocks.failed()) {
    return Failure{FailureKind::InputReadFailed, name};
  }
  if (!sawBlock) {
    return Failure{FailureKind::NotBasicProgram, name};
  }
  if (grouping.inFile()) {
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

// A program to list, or the failure that keeps it from being listed: each of an image's on its
// own.
struct ToList {
  Program program;
  std::optional<Failure> refused;
  bool onImage = true;
};

std::variant<std::vector<ToList>, Failure> programsToList(const Run& run,
                                                          const std::string& inputName,
                                                          const ProgramChoice& choice) {
  auto read = readWhole(run, inputName);
  if (auto* failure = std::get_if<Failure>(&read)) {
    return std::move(*failure);
  }
  const Bytes& input = std::get<Bytes>(read);
  if (const auto header = nanoreseauHeader(run, input)) {
    if (choice.name) {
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
        {Program{inputName, header->fileMode, std::move(std::get<Bytes>(data))}, std::nullopt,
         false}};
  }
  auto found = imagePrograms(input, inputName);
  if (auto* failure = std::get_if<Failure>(&found)) {
    return std::move(*failure);
  }
  std::vector<ImageFile>& files = std::get<std::vector<ImageFile>>(found);
  if (choice.name) {
    std::erase_if(files,
                  [&](const ImageFile& file) { return !nameMatches(file.name, *choice.name); });
    if (choice.rank) {
      if (*choice.rank > files.size()) {
        Failure failure(FailureKind::NamedProgramNotOnImage, inputName);
        failure.detail =
            messages::format(messages::kRankOfName, {*choice.name, std::to_string(*choice.rank)});
        return failure;
      }
      files = {std::move(files[*choice.rank - 1])};
    } else if (files.size() > 1) {
      Failure failure(FailureKind::NameOnSeveralPrograms, inputName);
      failure.detail = *choice.name;
      return failure;
    }
  }
  if (files.empty() && !choice.name) {
    return Failure{FailureKind::NoProgramOnImage, inputName};
  }
  if (files.empty()) {
    Failure failure(FailureKind::NamedProgramNotOnImage, inputName);
    failure.detail = *choice.name;
    return failure;
  }
  std::vector<ToList> programs;
  for (ImageFile& file : files) {
    std::optional<Failure> refused;
    if (file.damaged) {
      refused = Failure{FailureKind::ImageDamaged, inputName};
    }
    programs.push_back({std::move(file.program), std::move(refused), true});
  }
  return programs;
}

messages::Message<0> defectText(basic::ProgramDefect defect) {
  switch (defect) {
    case basic::ProgramDefect::NotAProgram:
      break;
    case basic::ProgramDefect::CutShort:
      return messages::kProgramCutShort;
    case basic::ProgramDefect::BadLineNumber:
      return messages::kBadLineNumber;
    case basic::ProgramDefect::UnknownCode:
      return messages::kUnknownCode;
  }
  return messages::kNotTokenized;
}

// The listing of a program in either form.
std::variant<basic::Listing, Failure> listing(const Program& program) {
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
    Failure failure(FailureKind::ProgramDamaged, program.name);
    const std::string offset = std::to_string(error->offset);
    const std::string_view what = defectText(error->defect).text;
    failure.detail = error->line ? messages::format(messages::kAtByteOfLine,
                                                    {offset, std::to_string(*error->line), what})
                                 : messages::format(messages::kAtByte, {offset, what});
    return failure;
  }
  return std::get<basic::Listing>(std::move(result));
}

// What the MO5 makes of the program where its bytes say otherwise, and the lines it would not
// read back whole.
void printNotes(const Run& run, const std::string& name, const basic::ProgramNotes& notes,
                std::size_t dataLength) {
  if (notes.wasProtected) {
    messages::print(run.console, messages::kProtectedNote, {name});
  }
  if (notes.statedLength) {
    messages::print(run.console, messages::kStatedLengthNote,
                    {name, std::to_string(*notes.statedLength),
                     std::to_string(dataLength - basic::kProgramHeaderSize)});
  }
  if (notes.bytesAfterTheEnd > 0) {
    messages::print(run.console, messages::kAfterTheEndNote,
                    {name, messages::count(messages::kBytes, notes.bytesAfterTheEnd)});
  }
  if (notes.linksRebuilt > 0) {
    messages::print(run.console, messages::kLinksNote,
                    {name, messages::count(messages::kWrongLinks, notes.linksRebuilt)});
  }
  for (const std::uint16_t line : notes.longLines) {
    messages::print(run.console, messages::kLongLineWarning, {name, std::to_string(line)});
  }
}

}  // namespace

std::vector<Failure> writeListing(const Run& run, const std::string& textName,
                                  const std::string& inputName, const ProgramChoice& choice) {
  auto programs = programsToList(run, inputName, choice);
  if (auto* failure = std::get_if<Failure>(&programs)) {
    return {std::move(*failure)};
  }
  const std::vector<ToList>& toList = std::get<std::vector<ToList>>(programs);
  // several programs, one text: each under a line of its name
  const bool headed = toList.size() > 1;
  std::vector<Failure> failures;
  std::string text;
  bool anyListed = false;
  for (const ToList& item : toList) {
    if (item.onImage) {
      messages::print(run.console, messages::kListedProgram, {item.program.name});
    }
    if (item.refused) {
      failures.push_back(*item.refused);
      continue;
    }
    auto listed = listing(item.program);
    if (auto* failure = std::get_if<Failure>(&listed)) {
      failures.push_back(std::move(*failure));
      continue;
    }
    const basic::Listing& program = std::get<basic::Listing>(listed);
    printNotes(run, item.program.name, program.notes, item.program.data.size());
    if (headed) {
      text.append(item.program.name).push_back('\r');
    }
    text.append(program.text);
    anyListed = true;
  }
  if (anyListed) {
    // a person reads standard output: the MO5's accented letters as UTF-8
    const bool forAPerson = textName == kStandardOutputName;
    if (auto failure =
            writeOutput(run, textName, inputName, forAPerson ? basic::toUtf8(text) : text)) {
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

}  // namespace brelkom
