/*
 * Prints what a cassette image holds and turns the outcome into a Failure or a closing line.
 * listImage opens the image, lets the reader go through it piece by piece and hands each event to
 * an ImageReport, which prints it, copies it into the run's Report when there is one, and keeps
 * the count and the flags that decide the result. Those flags are final only once the last events
 * are taken, so the result is worked out after that: a failed read first, then damage, and the
 * closing line only when there is neither.
 */
#include "driver/list_command.hpp"

#include <cstdio>
#include <string>
#include <variant>

#include "basic/basic_program.hpp"
#include "driver/basic_files.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_reader.hpp"
#include "tape/tape_format.hpp"

namespace brelkom {

namespace {

// A BASIC program saved with SAVE"NAME",P: the MO5 loads and runs it, and lists it not.
bool protectedProgram(const k5::FileSummary& file) {
  // Type and mode alone do not tell a protected program from another binary one, so the first data
  // byte decides, and it counts only once the other two tests hold.
  return file.fileType == basic_files::kBasicProgram && k5::isBinaryMode(file.fileMode) &&
         file.firstDataByte == basic::kProtectedMark;
}

void printFile(std::ostream& console, const k5::FileSummary& file) {
  // The values fill the places of the message in this order; a protected program has its own words
  // in place of the type's name.
  messages::print(
      console, messages::kListedFile,
      {displayName(file.name),
       protectedProgram(file) ? std::string(messages::kProtectedProgramType.text)
                              : messages::fileTypeName(file.fileType),
       messages::modeName(file.fileMode), messages::count(messages::kBytes, file.dataLength),
       messages::count(messages::kBlocks, file.dataBlocks)});
}

std::string hexByte(std::uint8_t byte) {
  // Two digits and the closing zero: 0x0A gives "0A", and no byte needs more room.
  std::array<char, 3> text{};
  std::snprintf(text.data(), text.size(), "%02X", byte);
  return text.data();
}

// What a region outside the files looks like.
std::string noteText(const k5::Note& note) {
  using messages::counted;
  // Each kind but Blocks returns from this switch with its whole text; Blocks goes on below, where
  // the text is built from the block type and then the checksums.
  const std::string blocks = std::to_string(note.blocks);
  switch (note.kind) {
    case k5::Outside::Foreign:
      // The two sync bytes that were found, so 0x3C and 0x0A read "3C 0A".
      return messages::format(messages::kForeignFormat,
                              {hexByte(note.sync[0]) + " " + hexByte(note.sync[1])});
    case k5::Outside::Bytes:
      return std::string(messages::kNoBlockBytes.text);
    case k5::Outside::CutBlock:
      return messages::format(messages::kOutsideCut, {hexByte(note.blockType)});
    case k5::Outside::Loader:
      // A rule that is neither Rom nor PlainSum falls to the last wording, None included;
      // ImageReport::take also counts None as a wrong checksum outside the files.
      return messages::format(counted(messages::kLoaderData, note.blocks), {blocks})
          .append(note.rule == tape::ChecksumRule::Rom        ? messages::kLoaderRomChecksums.text
                  : note.rule == tape::ChecksumRule::PlainSum ? messages::kLoaderPlainSums.text
                                                              : messages::kLoaderOwnChecksums.text);
    case k5::Outside::Blocks:
      break;
  }
  std::string text;
  // The type is a raw byte from the image and may match no enumerator; the default case then shows
  // it in hexadecimal.
  switch (static_cast<k5::BlockType>(note.blockType)) {
    case k5::BlockType::Data:
      text = messages::format(counted(messages::kOutsideData, note.blocks), {blocks});
      break;
    case k5::BlockType::End:
      text = messages::format(counted(messages::kOutsideEnd, note.blocks), {blocks});
      break;
    default:
      text = messages::format(counted(messages::kOutsideType, note.blocks),
                              {blocks, hexByte(note.blockType)});
      break;
  }
  // This comes before the checksum counts: blocks said to have no checksum must not also be called
  // right or wrong.
  if (note.lengthByteOne) {
    return text.append(messages::kNoChecksum.text);
  }
  // The wording follows the number it speaks of: with 5 blocks of which 2 are bad, the text below
  // is that for 2, while with none bad it is that for all 5.
  if (note.badChecksums == 0) {
    return text.append(counted(messages::kChecksumsRight, note.blocks).text);
  }
  return text.append(messages::format(counted(messages::kChecksumsWrong, note.badChecksums),
                                      {std::to_string(note.badChecksums)}));
}

}  // namespace

// The switch has no default, so a compiler that checks for it can warn when a new Defect is left
// out. NoBlock shares the last return, which a value outside the enumeration would reach too.
messages::Message<0> defectText(k5::Defect defect) {
  switch (defect) {
    case k5::Defect::BadChecksum:
      return messages::kBadChecksum;
    case k5::Defect::CutShort:
      return messages::kCutShort;
    case k5::Defect::UnknownBlockType:
      return messages::kUnknownBlockType;
    case k5::Defect::MissingEndBlock:
      return messages::kMissingEndBlock;
    case k5::Defect::LengthByteOne:
      return messages::kLengthByteOne;
    case k5::Defect::BytesInFile:
      return messages::kBytesInFile;
    case k5::Defect::NoBlock:
      break;
  }
  return messages::kNoBlock;
}

// Sorts an event by what it holds: a file, a note, or else a damage. The last branch uses
// std::get, which throws if the event holds anything else, so a new kind of event needs its own
// branch before it.
void ImageReport::take(const k5::CassetteEvent& event) {
  if (const auto* file = std::get_if<k5::FileSummary>(&event)) {
    if (mode_ == Mode::List) {
      printFile(console_, *file);
      if (report_ != nullptr) {
        report_->listed.emplace_back(ListedFile{.offset = file->offset,
                                                .name = displayName(file->name),
                                                .fileType = file->fileType,
                                                .fileMode = file->fileMode,
                                                .dataLength = file->dataLength,
                                                .dataBlocks = file->dataBlocks,
                                                .protectedProgram = protectedProgram(*file)});
      }
    }
    // Files count in Play mode too, though only List prints them.
    ++files_;
  } else if (const auto* note = std::get_if<k5::Note>(&event)) {
    if (mode_ == Mode::List) {
      // Made once, so that the console and the report say the same.
      const std::string text = noteText(*note);
      messages::print(console_, messages::kNote,
                      {path_, std::to_string(note->offset),
                       messages::count(messages::kBytes, note->length), text});
      if (report_ != nullptr) {
        report_->listed.emplace_back(
            ListedNote{.offset = note->offset, .length = note->length, .text = text});
      }
    }
    // blocks outside the files whose checksums follow no rule known
    wrongOutsideChecksum_ =
        wrongOutsideChecksum_ || note->badChecksums > 0 ||
        (note->kind == k5::Outside::Loader && note->rule == tape::ChecksumRule::None);
  } else {
    const auto& damage = std::get<k5::Damage>(event);
    const std::string where = damage.file
                                  ? messages::format(messages::kInFile, {displayName(*damage.file)})
                                  : std::string(messages::kOutsideFiles.text);
    const bool warn = mode_ == Mode::Play && damage.defect != k5::Defect::NoBlock;
    messages::print(console_, warn ? messages::kDamageWarning : messages::kDamage,
                    {path_, std::to_string(damage.offset), where, defectText(damage.defect).text});
    if (report_ != nullptr) {
      // Unlike files and notes, damage goes into the report in either mode; one that lies in no
      // file has an empty name there.
      report_->listed.emplace_back(ListedDamage{
          .offset = damage.offset,
          .file = damage.file ? std::optional(displayName(*damage.file)) : std::nullopt,
          .defect = std::string(defectText(damage.defect).text)});
    }
    // Set even when the line was printed as a mere warning, so a caller in Play mode needs
    // noBlock() to tell an image of no block from other damage.
    damaged_ = true;
    noBlock_ = noBlock_ || damage.defect == k5::Defect::NoBlock;
  }
}

std::optional<Failure> listImage(const Run& run, const std::string& path) {
  const auto image = run.files.openInput(path);
  if (!image) {
    return Failure{FailureKind::InputNotFound, path, image.error()};
  }
  // The reader works on the stream that `image` owns, and readError asks that same stream below,
  // so `image` has to outlive both.
  k5::CassetteReader reader(**image);
  ImageReport report(run.console, path, ImageReport::Mode::List, run.report);
  // piece by piece, so that the report has each block where it lies, for a map of the image;
  // the events are those next() gives, in its order
  const auto takeEvents = [&reader, &report] {
    // Emptied until nothing is left, as the loop does not count on one event for each piece.
    while (const auto event = reader.takeEvent()) {
      report.take(*event);
    }
  };
  while (const auto tagged = reader.nextPiece()) {
    const k5::Piece& piece = tagged->piece;
    if (run.report != nullptr && piece.kind == k5::PieceKind::Block) {
      run.report->blocks.push_back(
          {.start = piece.start(), .end = piece.end(), .type = piece.block.type});
    }
    takeEvents();
  }
  // Takes what is still waiting when no piece is left; a damage among it would otherwise be
  // missing from the checks below.
  takeEvents();
  // A failed read ends the loop as the end of the image does, so it is told apart first; otherwise
  // part of an image could pass for a damaged or a whole one.
  if (reader.failed()) {
    return Failure{FailureKind::InputReadFailed, path, files::readError(**image)};
  }
  if (report.damaged()) {
    return Failure{FailureKind::ImageDamaged, path};
  }
  // Wrong checksums outside the files do not fail the image; they only change the closing line.
  messages::print(
      run.console,
      report.wrongOutsideChecksum() ? messages::kImageFilesSound : messages::kImageSound,
      {path, messages::count(messages::kFiles, report.files())});
  return std::nullopt;
}

}  // namespace brelkom
