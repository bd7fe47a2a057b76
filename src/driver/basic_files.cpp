#include "driver/basic_files.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <variant>

#include "basic/basic_program.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"
#include "tape/tape_files.hpp"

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

// The file that a header block starts, as far as it names it.
TapeFile fileOf(const k5::TapeBlock& header) {
  const tape::HeaderFields fields = tape::headerFields(header.payload);
  TapeFile file;
  file.name = fields.name;
  file.type = fields.fileType;
  file.mode = fields.fileMode;
  return file;
}

// A piece's bytes as the image holds them, its leader first.
void append(std::string& bytes, const k5::Piece& piece) {
  bytes.append(piece.leaderLength, static_cast<char>(k5::kLeaderByte));
  bytes.append(piece.bytes.begin(), piece.bytes.end());
}

// Gathers an image's files piece by piece, grouped by the ROM's rule as --list groups them.
class FileGatherer {
 public:
  void take(const k5::Piece& piece) {
    if (piece.kind == k5::PieceKind::Block) {
      takeBlock(piece);
    } else {
      takeOther(piece);
    }
  }

  TapeFiles finish() {
    if (const auto verdict = grouping_.endOfTape()) {
      settleSuspect(*verdict);
    }
    if (grouping_.inFile()) {
      found_.files.back().damaged = true;  // no end block
    }
    return std::move(found_);
  }

 private:
  // Zeros, bytes that are no block, a signature.
  void takeOther(const k5::Piece& piece) {
    if (piece.kind == k5::PieceKind::Container) {
      return;
    }
    if (grouping_.inLoader()) {
      addToSuspect(piece);
    }
    if (grouping_.inFile()) {
      // between a file's blocks: zeros kept as they are, bytes that are no block a damage
      TapeFile& file = found_.files.back();
      append(file.blocks, piece);
      file.damaged |= piece.kind == k5::PieceKind::Raw;
    } else if (piece.kind == k5::PieceKind::Raw) {
      addUnfiled(piece);
    } else {
      append(zeros_, piece);
    }
  }

  void takeBlock(const k5::Piece& piece) {
    found_.anyBlock = true;
    const k5::TapeBlock& block = piece.block;
    const tape::FileGrouping::Step step = grouping_.take(block);
    if (step.settles) {
      settleSuspect(*step.settles);
    }
    if (step.opensLoader) {
      openSuspect(piece);
    } else if (step.place == tape::Place::Loader && suspect_) {
      addToSuspect(piece);
      if (block.blockType() == tape::BlockType::Data && block.follows(tape::ChecksumRule::Rom)) {
        suspect_->data.insert(suspect_->data.end(), block.payload.begin(), block.payload.end());
      }
    }
    if (step.interrupts) {
      found_.files.back().damaged = true;  // no end block
    }
    switch (step.place) {
      case tape::Place::OpensFile:
        found_.files.push_back(fileOf(block));
        found_.files.back().damaged = step.header == tape::HeaderVerdict::DamagedFile;
        addToFile(piece, step.place);
        break;
      case tape::Place::InFile:
      case tape::Place::ClosesFile:
        addToFile(piece, step.place);
        break;
      case tape::Place::Loader:
      case tape::Place::Outside:
        addUnfiled(piece);  // a loader's data, or a block outside files
        break;
    }
  }

  void addToFile(const k5::Piece& piece, tape::Place place) {
    unfiledOpen_ = false;
    zeros_.clear();
    TapeFile& file = found_.files.back();
    append(file.blocks, piece);
    const k5::TapeBlock& block = piece.block;
    file.damaged |= !block.follows(tape::ChecksumRule::Rom);
    if (place == tape::Place::InFile && block.blockType() == tape::BlockType::Data) {
      file.data.insert(file.data.end(), block.payload.begin(), block.payload.end());
    } else if (place == tape::Place::InFile) {
      file.damaged = true;  // a block of no known type, or an end block that cannot be read
    }
  }

  // A piece that no file holds: it goes on the stretch before it, and after the file before it.
  void addUnfiled(const k5::Piece& piece) {
    std::vector<TapeFile>& files = found_.files;
    if (!unfiledOpen_) {
      found_.unfiled.push_back(
          {.offset = piece.offset,
           .file = files.empty() ? std::nullopt : std::optional(files.size() - 1)});
      zeros_.clear();
      unfiledOpen_ = true;
    }
    Unfiled& stretch = found_.unfiled.back();
    stretch.length = piece.end() - stretch.offset;
    stretch.blocks += piece.kind == k5::PieceKind::Block ? 1 : 0;
    if (!files.empty()) {
      files.back().after.append(zeros_);
      append(files.back().after, piece);
    }
    zeros_.clear();
  }

  // A loader's header: the file it names, if it turns out the ROM's.
  void openSuspect(const k5::Piece& header) {
    suspect_ = fileOf(header.block);
    suspect_->damaged = true;
    afterBefore_ = found_.files.empty() ? 0 : found_.files.back().after.size();
    unfiledOpen_ = false;  // its own stretch, as --list notes it
    addToSuspect(header);
  }

  void addToSuspect(const k5::Piece& piece) {
    if (suspect_) {
      append(suspect_->blocks, piece);
    }
  }

  // At the end of a loader's data: the ROM's file whose header is damaged, if its verdict says so.
  void settleSuspect(tape::HeaderVerdict verdict) {
    if (suspect_ && verdict == tape::HeaderVerdict::DamagedFile) {
      found_.unfiled.pop_back();
      if (!found_.files.empty()) {
        found_.files.back().after.resize(afterBefore_);
      }
      found_.files.push_back(std::move(*suspect_));
    }
    suspect_.reset();
  }

  TapeFiles found_;
  tape::FileGrouping grouping_;
  std::string zeros_;         // zeros outside files, kept if a stretch that no file holds follows
  bool unfiledOpen_ = false;  // the last piece outside files was of a stretch that no file holds
  // a loader's data, that may be the ROM's file, its header damaged (tape/tape_files.hpp): the
  // file it would be, and where its stretch starts after the file before
  std::optional<TapeFile> suspect_;
  std::size_t afterBefore_ = 0;
};

}  // namespace

Failure programFailure(const basic::ProgramError& error, const std::string& name) {
  Failure failure(FailureKind::ProgramDamaged, name);
  const std::string offset = std::to_string(error.offset);
  const std::string_view what = defectText(error.defect).text;
  failure.detail = error.line ? messages::format(messages::kAtByteOfLine,
                                                 {offset, std::to_string(*error.line), what})
                              : messages::format(messages::kAtByte, {offset, what});
  return failure;
}

std::variant<TapeFiles, Failure> tapeFiles(const Bytes& image, const std::string& imageName) {
  std::istringstream stream(std::string(image.begin(), image.end()));
  k5::BlockScanner scanner(stream);
  FileGatherer gatherer;
  while (const auto piece = scanner.next()) {
    gatherer.take(*piece);
  }
  if (scanner.failed()) {
    return Failure{FailureKind::InputReadFailed, imageName};
  }
  return gatherer.finish();
}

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
