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
  tape::FileGrouping grouping;
  TapeFiles found;
  std::vector<TapeFile>& files = found.files;
  std::string zeros;         // zeros outside files, kept if a stretch that no file holds follows
  bool unfiledOpen = false;  // the last piece outside files was of a stretch that no file holds
  // a piece that no file holds: it goes on the stretch before it, and after the file before it
  const auto unfiled = [&](const k5::Piece& piece) {
    if (!unfiledOpen) {
      found.unfiled.push_back(
          {.offset = piece.offset,
           .file = files.empty() ? std::nullopt : std::optional(files.size() - 1)});
      zeros.clear();
      unfiledOpen = true;
    }
    Unfiled& stretch = found.unfiled.back();
    stretch.length = piece.end() - stretch.offset;
    stretch.blocks += piece.kind == k5::PieceKind::Block ? 1 : 0;
    if (!files.empty()) {
      files.back().after.append(zeros);
      files.back().after.append(piece.leaderLength, static_cast<char>(k5::kLeaderByte));
      files.back().after.append(piece.bytes.begin(), piece.bytes.end());
    }
    zeros.clear();
  };
  // a loader's data, that may be the ROM's file, its header damaged (tape/tape_files.hpp): the
  // file it would be, and where its stretch starts after the file before
  std::optional<TapeFile> suspect;
  std::size_t afterBefore = 0;
  const auto addToSuspect = [&suspect](const k5::Piece& piece) {
    if (suspect) {
      suspect->blocks.append(piece.leaderLength, static_cast<char>(k5::kLeaderByte));
      suspect->blocks.append(piece.bytes.begin(), piece.bytes.end());
    }
  };
  // at the end of a loader's data: the ROM's file whose header is damaged, if its verdict says so
  const auto settleSuspect = [&](tape::HeaderVerdict verdict) {
    if (suspect && verdict == tape::HeaderVerdict::DamagedFile) {
      found.unfiled.pop_back();
      if (!files.empty()) {
        files.back().after.resize(afterBefore);
      }
      files.push_back(std::move(*suspect));
    }
    suspect.reset();
  };
  while (const auto piece = scanner.next()) {
    const bool inFile = grouping.inFile();
    if (piece->kind != k5::PieceKind::Block) {
      if (grouping.inLoader() && piece->kind != k5::PieceKind::Container) {
        addToSuspect(*piece);
      }
      // between a file's blocks: zeros kept as they are, bytes that are no block a damage
      if (inFile && piece->kind != k5::PieceKind::Container) {
        TapeFile& file = files.back();
        file.blocks.append(piece->leaderLength, static_cast<char>(k5::kLeaderByte));
        file.blocks.append(piece->bytes.begin(), piece->bytes.end());
        file.damaged |= piece->kind == k5::PieceKind::Raw;
      } else if (!inFile && piece->kind == k5::PieceKind::Raw) {
        unfiled(*piece);
      } else if (!inFile && piece->kind == k5::PieceKind::Zeros) {
        zeros.append(piece->leaderLength, static_cast<char>(k5::kLeaderByte));
        zeros.append(piece->bytes.begin(), piece->bytes.end());
      }
      continue;
    }
    found.anyBlock = true;
    const k5::TapeBlock& block = piece->block;
    const tape::FileGrouping::Step step = grouping.take(block);
    if (step.settles) {
      settleSuspect(*step.settles);
    }
    if (step.opensLoader) {
      // a loader's header: the file it names, if it turns out the ROM's
      suspect = fileOf(block);
      suspect->damaged = true;
      afterBefore = files.empty() ? 0 : files.back().after.size();
      unfiledOpen = false;  // its own stretch, as --list notes it
      addToSuspect(*piece);
    } else if (step.place == tape::Place::Loader && suspect) {
      addToSuspect(*piece);
      if (block.blockType() == tape::BlockType::Data && block.follows(tape::ChecksumRule::Rom)) {
        suspect->data.insert(suspect->data.end(), block.payload.begin(), block.payload.end());
      }
    }
    if (step.interrupts) {
      files.back().damaged = true;  // no end block
    }
    if (step.place == tape::Place::OpensFile) {
      TapeFile& file = files.emplace_back(fileOf(block));
      file.damaged = step.header == tape::HeaderVerdict::DamagedFile;
    } else if (step.place != tape::Place::InFile && step.place != tape::Place::ClosesFile) {
      unfiled(*piece);  // a loader's data, or a block outside files
      continue;
    }
    unfiledOpen = false;
    zeros.clear();
    TapeFile& file = files.back();
    file.blocks.append(piece->leaderLength, static_cast<char>(k5::kLeaderByte));
    file.blocks.append(piece->bytes.begin(), piece->bytes.end());
    file.damaged |= !block.follows(tape::ChecksumRule::Rom);
    const auto type = block.blockType();
    if (step.place == tape::Place::InFile && type == tape::BlockType::Data) {
      file.data.insert(file.data.end(), block.payload.begin(), block.payload.end());
    } else if (step.place == tape::Place::InFile) {
      file.damaged = true;  // a block of no known type, or an end block that cannot be read
    }
  }
  if (scanner.failed()) {
    return Failure{FailureKind::InputReadFailed, imageName};
  }
  if (const auto verdict = grouping.finish()) {
    settleSuspect(*verdict);
  }
  if (grouping.inFile()) {
    files.back().damaged = true;  // no end block
  }
  return found;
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
