/*
 * Reads a cassette image from end to end, prints what it finds and gives back either the number of
 * files or the failure. checkImage does the reading on a stream that is already open, printing
 * each event as it comes; listImage opens the image by its path, calls it with the file lines on
 * and adds the closing line when nothing was wrong.
 */
#include "driver/listing.hpp"

#include <string>
#include <utility>
#include <variant>

#include "driver/messages.hpp"
#include "k5/k5_reader.hpp"

namespace brelkom {

namespace {

// A cassette name as NAME.EXT, the padding dropped; bytes that a terminal could take for a
// control become '?'.
std::string displayName(const k5::CassetteName& name) {
  // Cuts one field out of the fixed-length name, replaces what cannot be printed, then drops the
  // blanks at its end.
  const auto part = [&name](std::size_t from, std::size_t length) {
    std::string text;
    for (std::size_t i = from; i < from + length; ++i) {
      const auto byte = name.at(i);
      text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    // "AB  " has its last other character at 1, so 2 characters stay. In a field of blanks alone
    // the search gives npos, and npos + 1 wraps to 0, which leaves an empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  const std::string extension = part(k5::kNamePartLength, k5::kExtensionLength);
  // The dot comes only with an extension: GAME and BAS give GAME.BAS, GAME and blanks give GAME.
  return part(0, k5::kNamePartLength) + (extension.empty() ? "" : "." + extension);
}

messages::Message<0> defectText(k5::Defect defect) {
  switch (defect) {
    case k5::Defect::BadChecksum:
      return messages::kBadChecksum;
    case k5::Defect::CutShort:
      return messages::kCutShort;
    case k5::Defect::ShortHeader:
      return messages::kShortHeader;
    case k5::Defect::DataWithoutHeader:
      return messages::kDataWithoutHeader;
    case k5::Defect::EndWithoutHeader:
      return messages::kEndWithoutHeader;
    case k5::Defect::UnknownBlockType:
      return messages::kUnknownBlockType;
    case k5::Defect::MissingEndBlock:
      return messages::kMissingEndBlock;
    case k5::Defect::LengthByteOne:
      return messages::kLengthByteOne;
    case k5::Defect::NoBlock:
      break;
  }
  return messages::kNoBlock;
}

void printFile(std::ostream& console, const k5::FileSummary& file) {
  messages::print(console, messages::kListedFile,
                  {displayName(file.name), messages::fileTypeName(file.fileType),
                   messages::modeName(file.fileMode), std::to_string(file.dataLength),
                   std::to_string(file.dataBlocks)});
}

void printDamage(std::ostream& console, const std::string& path, const k5::Damage& damage) {
  const std::string where = damage.file
                                ? messages::format(messages::kInFile, {displayName(*damage.file)})
                                : std::string(messages::kOutsideFiles.text);
  messages::print(console, messages::kDamage,
                  {path, std::to_string(damage.offset), where, defectText(damage.defect).text});
}

}  // namespace

std::variant<std::uint64_t, Failure> checkImage(std::istream& image, const std::string& path,
                                                std::ostream& console, bool describeFiles) {
  k5::CassetteReader reader(image);
  std::uint64_t fileCount = 0;
  bool damaged = false;
  // Damage does not stop the loop, so one pass reports every damage the reader gives.
  while (const auto event = reader.next()) {
    if (const auto* file = std::get_if<k5::FileSummary>(&*event)) {
      if (describeFiles) {
        printFile(console, *file);
      }
      ++fileCount;
    } else {
      // std::get throws if the event is no Damage, so a new kind of event needs its own branch
      // before this one.
      printDamage(console, path, std::get<k5::Damage>(*event));
      damaged = true;
    }
  }
  // Tested before the damage: when reading fails the events end early, and neither the count nor
  // the damage seen so far speaks for the whole image.
  if (reader.failed()) {
    return Failure{FailureKind::InputReadFailed, path};
  }
  if (damaged) {
    return Failure{FailureKind::ImageDamaged, path};
  }
  return fileCount;
}

std::optional<Failure> listImage(const Run& run, const std::string& path) {
  const auto image = run.files.openInput(path);
  if (!image) {
    return Failure{FailureKind::InputNotFound, path, image.error()};
  }
  auto checked = checkImage(**image, path, run.console, true);
  // The damage lines are printed by now; the failure only carries the path and the kind up to the
  // caller.
  if (auto* failure = std::get_if<Failure>(&checked)) {
    return std::move(*failure);
  }
  messages::print(run.console, messages::kImageSound,
                  {path, std::to_string(std::get<std::uint64_t>(checked))});
  return std::nullopt;
}

}  // namespace brelkom
