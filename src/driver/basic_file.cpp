/*
 * Turns a BASIC program into listing text, and ASCII program text into a tokenized nanoreseau
 * file. Both entry points read the input whole into memory, look first for a nanoreseau header,
 * and work on byte vectors from then on. A listing also accepts a cassette image, whose blocks are
 * gathered into files before the BASIC ones are picked out. Each step returns either its result or
 * a Failure, which the caller hands up unchanged. writeOutput comes last, so a failure in reading,
 * converting or listing leaves the output uncreated.
 */
#include "driver/basic_file.hpp"

#include <algorithm>
#include <cassert>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "driver/sound_file.hpp"
#include "k5/k5_reader.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

namespace {

constexpr std::uint8_t kBasicProgram = 0x00;  // the nanoreseau and cassette file type
// Far more than any MO5 program, text or cassette holds; an endless input (/dev/zero) stops here.
constexpr std::size_t kMaxInputLength = std::size_t{16} << 20;

using Bytes = std::vector<std::uint8_t>;

// A BASIC program as a file holds it: tokenized (mode 0) or as ASCII text.
struct Program {
  std::string name;  // as the messages name it
  std::uint8_t mode = 0;
  Bytes data;
};

// The whole file, or why it cannot be read.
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
  // A read that comes up short sets eofbit and failbit, which ends the loop; gcount() then trims
  // the chunk to the bytes that really came.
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
    return Failure{FailureKind::InputReadFailed, name};
  }
  // The test in the loop sees only the length before a chunk, so the last chunk is tested here. An
  // input of exactly 16 MiB passes: after 256 full chunks the length equals the limit, and the
  // next read adds nothing. With one byte more, that read adds 1 and ends the loop, and this line
  // refuses the input.
  if (bytes.size() > kMaxInputLength) {
    return Failure{FailureKind::InputTooLarge, name};
  }
  return bytes;
}

// The header of a nanoreseau file, reported as a conversion reports it; nothing for another file.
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

// The data of a nanoreseau file, or the failure of one that ends before its header says.
std::variant<Bytes, Failure> nanoreseauData(const nanoreseau::NanoreseauHeader& header,
                                            const Bytes& file, const std::string& name) {
  // endOffset counts from the start of the file, header included. In a file of 100 bytes, an end
  // of 90 gives the bytes from kHeaderSize up to 90 and leaves out the last 10, while an end of
  // 120 is a truncated program. An end that falls inside the header is raised to kHeaderSize and
  // gives empty data, so the range below never runs backwards.
  const std::size_t end = std::max<std::size_t>(header.endOffset, nanoreseau::kHeaderSize);
  if (!header.fieldsComplete || end > file.size()) {
    return Failure{FailureKind::ProgramTruncated, name};
  }
  return Bytes(file.begin() + nanoreseau::kHeaderSize, file.begin() + static_cast<long>(end));
}

// The BASIC programs of a cassette image, each with its name; a program whose blocks are damaged
// fails the image.
struct ImageFile {
  k5::CassetteName name{};
  std::uint8_t type = 0;
  Program program;
  // Once set it is never cleared, so one bad block marks the file whatever follows it.
  bool damaged = false;
};

// Walks the image once, with `open` telling whether files.back() still takes blocks. A header
// block starts a file, data blocks add to it and an end block closes it; what comes while no file
// is open is passed over. Damage is only noted here, and programsToList fails on it if the program
// is one to list.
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
      // This must come before the new file is pushed, while files.back() is still the one left
      // without its end block.
      if (open) {
        files.back().damaged = true;  // no end block
      }
      // The payload must reach the mode byte before it is read below; a shorter header opens no
      // file.
      open = block.payload.size() > k5::kFileModeIndex;
      if (open) {
        ImageFile file;
        std::copy_n(block.payload.begin(), file.name.size(), file.name.begin());
        file.type = block.payload[k5::kFileTypeIndex];
        file.program.name = displayName(file.name);
        file.program.mode = block.payload[k5::kFileModeIndex];
        // A header that does not hold still opens a file, under the name and type it gives, so
        // that the damage is reported and the file is not silently missing.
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
  // An input without a single block is no image and fails here. An image that has blocks but no
  // BASIC program returns an empty vector instead, for which the caller has its own failures.
  if (!sawBlock) {
    return Failure{FailureKind::NotBasicProgram, name};
  }
  if (open) {
    files.back().damaged = true;
  }
  // Other types are dropped only now: during the scan their blocks need a file of their own to go
  // to, or they would be added to the program before. Their damage goes with them and does not
  // fail the image.
  std::erase_if(files, [](const ImageFile& file) { return file.type != kBasicProgram; });
  return files;
}

// With a dot in `wanted`, name and extension must both match; without one, only the first
// kNamePartLength characters are compared. So GAME can pick several programs that differ in
// extension, and GAME.BAS only those with that extension.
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
  // The nanoreseau header is tried first, and an input that has one is never scanned as an image.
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
    // Skipping comes before the damage test, so a damaged program that was not asked for does not
    // stop the listing of another.
    if (programName && !nameMatches(file.name, *programName)) {
      continue;
    }
    // Printed before the damage test, so the console names the program that the failure is about.
    messages::print(run.console, messages::kListedProgram, {file.program.name});
    if (file.damaged) {
      return Failure{FailureKind::ImageDamaged, inputName};
    }
    // Built before the push below, which moves file.program and its name away.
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

// NotAProgram leaves the switch and shares the last return, so every path gives a message. Without
// a default, a compiler can warn of an enumerator added later and not handled here.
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

// The tokenized form of an ASCII program.
std::variant<Bytes, Failure> tokenized(const Program& program) {
  auto result = basic::tokenizeProgram(program.data);
  if (const auto* error = std::get_if<basic::LineError>(&result)) {
    return lineFailure(*error, program.name);
  }
  return std::get<Bytes>(std::move(result));
}

// The listing of a program in either form.
std::variant<std::string, Failure> listing(const Program& program) {
  Bytes converted;
  // A mode other than kBinaryMode is taken as text. It is tokenized and then listed, not copied,
  // so both forms give the text that listProgram writes, and a text that cannot be tokenized is
  // refused.
  if (program.mode != k5::kBinaryMode) {
    auto result = tokenized(program);
    if (auto* failure = std::get_if<Failure>(&result)) {
      return std::move(*failure);
    }
    converted = std::move(std::get<Bytes>(result));
  }
  // Both operands are lvalues, so the chosen vector is not copied. `converted` is declared outside
  // the block above to live until this call.
  auto result = basic::listProgram(program.mode != k5::kBinaryMode ? converted : program.data);
  if (const auto* error = std::get_if<basic::ProgramError>(&result)) {
    Failure failure(FailureKind::ProgramDamaged, program.name);
    const std::string offset = std::to_string(error->offset);
    const std::string_view what = defectText(error->defect).text;
    // The BASIC line is named only where the error carries one; otherwise the byte offset stands
    // alone.
    failure.detail = error->line ? messages::format(messages::kAtByteOfLine,
                                                    {offset, std::to_string(*error->line), what})
                                 : messages::format(messages::kAtByte, {offset, what});
    return failure;
  }
  return std::get<basic::Listing>(std::move(result)).text;
}

// Writes `bytes` as the file `outputName`, or to standard output for "-".
std::optional<Failure> writeOutput(const Run& run, const std::string& outputName,
                                   const std::string& inputName, std::string_view bytes) {
  messages::print(run.console, messages::kCreating, {outputName});
  const bool toStandardOutput = outputName == kStandardOutputName;
  // Must come before the output is created, so that the input's own file is not opened for
  // writing. Standard output has no file to compare.
  if (!toStandardOutput && files::isSameFile(run.files, inputName, outputName)) {
    return Failure{FailureKind::OutputIsInput, outputName};
  }
  auto created = run.files.createImage(toStandardOutput ? kStandardOutput : outputName);
  if (!created) {
    return Failure{FailureKind::OutputNotCreated, outputName, created.error()};
  }
  (*created)->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (const std::error_code error = (*created)->commit()) {
    return Failure{FailureKind::OutputWriteFailed, outputName, error};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> writeListing(const Run& run, const std::string& textName,
                                    const std::string& inputName,
                                    const std::optional<std::string>& programName) {
  auto programs = programsToList(run, inputName, programName);
  if (auto* failure = std::get_if<Failure>(&programs)) {
    return std::move(*failure);
  }
  // Gathers the listings of all programs before anything is written: if the third of three fails,
  // the first two are not written either.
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

std::optional<Failure> writeTokenized(const Run& run, const std::string& outputName,
                                      const std::string& inputName) {
  auto read = readWhole(run, inputName);
  if (auto* failure = std::get_if<Failure>(&read)) {
    return std::move(*failure);
  }
  // The whole input is taken as the text until a header is found. tokenized() does not look at the
  // mode, so the value given here does not affect the result.
  Program program{inputName, 0xFF, std::move(std::get<Bytes>(read))};
  if (const auto header = nanoreseauHeader(run, program.data)) {
    // A program already tokenized is refused, as is a file of another type.
    if (header->fileType != kBasicProgram || header->fileMode == k5::kBinaryMode) {
      return Failure{FailureKind::NotAsciiProgram, inputName};
    }
    auto data = nanoreseauData(*header, program.data, inputName);
    if (auto* failure = std::get_if<Failure>(&data)) {
      return std::move(*failure);
    }
    // nanoreseauData returned a vector of its own, so the bytes it was cut from can be replaced
    // here.
    program.data = std::move(std::get<Bytes>(data));
  }
  auto result = tokenized(program);
  if (auto* failure = std::get_if<Failure>(&result)) {
    return std::move(*failure);
  }
  const Bytes& saved = std::get<Bytes>(result);
  // Made only now because it needs the length of the tokenized data, not that of the text read.
  const auto header =
      nanoreseau::makeNanoreseauHeader(kBasicProgram, k5::kBinaryMode, saved.size());
  assert(header);  // a program that fits the MO5's memory fits the end offset
  std::string file(header->begin(), header->end());
  file.append(saved.begin(), saved.end());
  return writeOutput(run, outputName, inputName, file);
}

}  // namespace brelkom
