/*
 * Turns BASIC programs, from a nanoreseau file or a cassette image, into one text and writes it
 * out. programsToList reads the input, tells the two kinds apart and applies the choice of name
 * and rank; listing converts each program, and printNotes tells the console what was odd about it.
 * writeListing ties them together: a failure to read or to choose ends the command, while a
 * program refused later only adds to the failures and the others go on. The text is gathered in
 * full before it is written, once.
 */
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
using basic_files::TapeFile;
using basic_files::tokenized;
using basic_files::writeOutput;

namespace {

// With a dot the whole name must agree; without one only the name part is compared, so GAME finds
// both GAME.BAS and GAME.TXT. That part is compared over its full length, so A does not find AB.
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
  // False for a nanoreseau file, which writeListing then does not announce on the console.
  bool onImage = true;
};

// The header decides the kind of input: bytes without a nanoreseau header are read as a cassette
// image, and only if that has no block either is the input refused as no BASIC program.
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
  auto found = basic_files::tapeFiles(input, inputName);
  if (auto* failure = std::get_if<Failure>(&found)) {
    return std::move(*failure);
  }
  if (!std::get<basic_files::TapeFiles>(found).anyBlock) {
    return Failure{FailureKind::NotBasicProgram, inputName};
  }
  std::vector<TapeFile>& files = std::get<basic_files::TapeFiles>(found).files;
  // Done before the name and the rank are looked at, so both see BASIC programs alone: after a
  // data file X and two programs X, rank 2 is the second program.
  std::erase_if(files, [](const TapeFile& file) { return file.type != kBasicProgram; });
  if (choice.name) {
    std::erase_if(files,
                  [&](const TapeFile& file) { return !nameMatches(file.name, *choice.name); });
    if (choice.rank) {
      // With two matches, rank 3 is refused here, and so is any rank from 1 up when nothing
      // matches. The index below relies on a rank of at least 1.
      if (*choice.rank > files.size()) {
        Failure failure(FailureKind::NamedProgramNotOnImage, inputName);
        failure.detail =
            messages::format(messages::kRankOfName, {*choice.name, std::to_string(*choice.rank)});
        return failure;
      }
      // The chosen file is taken into the new list before the old elements are replaced.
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
  for (TapeFile& file : files) {
    std::optional<Failure> refused;
    // A damaged file keeps its place in the list with its failure, so that the others are still
    // listed and the failures stay in the order of the image.
    if (file.damaged) {
      refused = Failure{FailureKind::ImageDamaged, inputName};
    }
    programs.push_back({Program{displayName(file.name), file.mode, std::move(file.data)},
                        std::move(refused), true});
  }
  return programs;
}

// The listing of a program in either form.
std::variant<basic::Listing, Failure> listing(const Program& program) {
  // Declared out here because listProgram reads from it after the branch that fills it has ended.
  Bytes converted;
  // Any mode but kBinaryMode is taken as text and tokenized first, so both forms are listed from
  // tokens by the same call, and text that cannot be tokenized is refused here.
  if (program.mode != k5::kBinaryMode) {
    auto result = tokenized(program);
    if (auto* failure = std::get_if<Failure>(&result)) {
      return std::move(*failure);
    }
    converted = std::move(std::get<Bytes>(result));
  }
  auto result = basic::listProgram(program.mode != k5::kBinaryMode ? converted : program.data);
  if (const auto* error = std::get_if<basic::ProgramError>(&result)) {
    return basic_files::programFailure(*error, program.name);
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
  // Set only when there is a stated length to speak of; the line gives it beside the length the
  // data really has after the program header.
  if (notes.statedLength) {
    messages::print(
        run.console,
        notes.lengthRefused ? messages::kLengthRefusedWarning : messages::kStatedLengthNote,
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
    // Nothing could be chosen, so this is the only failure and no output is touched.
    return {std::move(*failure)};
  }
  const std::vector<ToList>& toList = std::get<std::vector<ToList>>(programs);
  // several programs, one text: each under a line of its name
  const bool headed = toList.size() > 1;
  std::vector<Failure> failures;
  std::string text;
  bool anyListed = false;
  for (const ToList& item : toList) {
    // Comes before the refusal is looked at, so a refused program is named on the console too.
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
    // `headed` counts the refused programs as well: of two programs with one refused, the other
    // still gets its name line. That line ends in a carriage return alone.
    if (headed) {
      text.append(item.program.name).push_back('\r');
    }
    text.append(program.text);
    anyListed = true;
  }
  // A flag and not a test for an empty text, since a listed program could give no text. When every
  // program was refused, nothing is written.
  if (anyListed) {
    // a person reads standard output: the MO5's accented letters as UTF-8
    const bool forAPerson = textName == kStandardOutputName;
    if (auto failure =
            writeOutput(run, textName, inputName, forAPerson ? basic::toUtf8(text) : text)) {
      // Put after the failures of the programs, as the writing comes last.
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

}  // namespace brelkom
