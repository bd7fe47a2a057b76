#include "driver/extract_command.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string_view>
#include <variant>

#include "basic/basic_program.hpp"
#include "driver/basic_files.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "k5/k5_image.hpp"
#include "k5/k5_reader.hpp"

namespace brelkom {
namespace {

using basic_files::Bytes;
using basic_files::TapeFile;

constexpr std::uint8_t kMachineCode = 0x02;  // the cassette file type of SAVEM

// A cassette name as a name any host takes: NAME.EXT, each byte other than a letter, a digit, '-'
// and '_' as '_' (a '.' too where it would start the name); a name Windows keeps for a device
// (CON, NUL, COM1...) after a '_'.
std::string hostName(const k5::CassetteName& name) {
  std::string safe = displayName(name);
  for (char& c : safe) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!kept) {
      c = '_';
    }
  }
  if (safe.empty() || safe.front() == '.') {
    safe.insert(safe.begin(), '_');
  }
  std::string stem = safe.substr(0, safe.find('.'));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c ^ 0x20) : c; });
  constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                        stem[3] >= '0' && stem[3] <= '9';
  if (numbered || std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
    safe.insert(safe.begin(), '_');
  }
  return safe;
}

// Names kept apart, whatever the case (as Windows and macOS compare them): a second JEU.BAS.K5
// is JEU.BAS-2.K5.
class Names {
 public:
  std::string take(const std::string& stem, std::string_view suffix) {
    for (std::size_t count = 1;; ++count) {
      std::string name = stem;
      if (count > 1) {
        name.append(1, '-').append(std::to_string(count));
      }
      name.append(suffix);
      std::string folded = name;
      std::transform(folded.begin(), folded.end(), folded.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c ^ 0x20) : c; });
      if (taken_.insert(folded).second) {
        return name;
      }
    }
  }

 private:
  std::set<std::string> taken_;
};

// Machine code as SAVEM writes it: parts, then the start.
//
//   part   0x00 | length, 2 bytes big-endian | load address, 2 | the bytes
//   end    0xFF | 0x00 0x00 | start address, 2
struct CodePart {
  std::uint16_t load = 0;
  std::span<const std::uint8_t> bytes;
};
struct MachineCode {
  std::vector<CodePart> parts;
  std::uint16_t start = 0;
};
constexpr std::size_t kRecordHeader = 5;

std::optional<MachineCode> machineCode(std::span<const std::uint8_t> data) {
  MachineCode code;
  std::size_t at = 0;
  while (at + kRecordHeader <= data.size()) {
    const auto length = static_cast<std::size_t>(data[at + 1] << 8 | data[at + 2]);
    const auto address = static_cast<std::uint16_t>(data[at + 3] << 8 | data[at + 4]);
    if (data[at] == 0xFF) {
      if (length != 0 || at + kRecordHeader != data.size() || code.parts.empty()) {
        return std::nullopt;
      }
      code.start = address;
      return code;
    }
    if (data[at] != 0x00 || at + kRecordHeader + length > data.size()) {
      return std::nullopt;
    }
    code.parts.push_back({address, data.subspan(at + kRecordHeader, length)});
    at += kRecordHeader + length;
  }
  return std::nullopt;
}

std::string hex4(std::uint16_t value) {
  std::array<char, 5> text{};
  std::snprintf(text.data(), text.size(), "%04X", static_cast<unsigned>(value));
  return text.data();
}

// What one file becomes: names under the directory, and their bytes.
struct Output {
  std::string name;
  std::string bytes;
};

std::variant<std::vector<Output>, Failure> outputsOf(const TapeFile& file, ExtractForm form,
                                                     Names& names) {
  const std::string stem = hostName(file.name);
  if (form == ExtractForm::Image) {
    // with what follows it up to the next file: a loader and its data load together
    return std::vector<Output>{{names.take(stem, ".K5"), file.blocks + file.after}};
  }
  if (file.damaged) {
    return Failure{FailureKind::FileDamaged, displayName(file.name)};
  }
  if (file.type == basic_files::kBasicProgram && k5::isBinaryMode(file.mode)) {
    auto listed = basic::listProgram(file.data);
    if (const auto* error = std::get_if<basic::ProgramError>(&listed)) {
      return basic_files::programFailure(*error, displayName(file.name));
    }
    return std::vector<Output>{
        {names.take(stem, ".txt"), std::get<basic::Listing>(std::move(listed)).text}};
  }
  if (file.type == basic_files::kBasicProgram) {
    return std::vector<Output>{{names.take(stem, ".txt"), {file.data.begin(), file.data.end()}}};
  }
  if (file.type == kMachineCode) {
    if (const auto code = machineCode(file.data)) {
      std::vector<Output> parts(code->parts.size());
      std::transform(
          code->parts.begin(), code->parts.end(), parts.begin(), [&](const CodePart& part) {
            return Output{
                names.take(stem + "." + hex4(part.load) + "-" + hex4(code->start), ".bin"),
                {part.bytes.begin(), part.bytes.end()}};
          });
      return parts;
    }
  }
  return std::vector<Output>{{names.take(stem, ".dat"), {file.data.begin(), file.data.end()}}};
}

}  // namespace

std::vector<Failure> extractFiles(const Run& run, const std::string& directory,
                                  const std::string& imageName, ExtractForm form) {
  auto read = basic_files::readWhole(run, imageName);
  if (auto* failure = std::get_if<Failure>(&read)) {
    return {std::move(*failure)};
  }
  auto found = basic_files::tapeFiles(std::get<Bytes>(read), imageName);
  if (auto* failure = std::get_if<Failure>(&found)) {
    return {std::move(*failure)};
  }
  const std::vector<TapeFile>& files = std::get<basic_files::TapeFiles>(found).files;
  if (files.empty()) {
    return {Failure{FailureKind::NoFileOnImage, imageName}};
  }
  const std::vector<basic_files::Unfiled>& unfiled =
      std::get<basic_files::TapeFiles>(found).unfiled;
  // what no file holds, after the file `index` (or before the first file): said, never dropped
  // without a word; an image of a file keeps what follows it, its loader's data
  const auto sayUnfiled = [&](std::optional<std::size_t> index, const std::string* keptIn) {
    for (const basic_files::Unfiled& stretch : unfiled) {
      if (stretch.file != index) {
        continue;
      }
      const std::string bytes = messages::count(messages::kBytes, stretch.length);
      if (keptIn != nullptr) {
        messages::print(run.console, messages::kUnfiledKept,
                        {imageName, std::to_string(stretch.offset), bytes, *keptIn});
      } else {
        messages::print(run.console, messages::kUnfiledLeft,
                        {imageName, std::to_string(stretch.offset), bytes,
                         messages::count(messages::kBlocks, stretch.blocks)});
      }
    }
  };
  std::vector<Failure> failures;
  Names names;
  sayUnfiled(std::nullopt, nullptr);
  for (std::size_t index = 0; index < files.size(); ++index) {
    const TapeFile& file = files[index];
    messages::print(run.console, messages::kExtractedFile,
                    {displayName(file.name), messages::fileTypeName(file.type)});
    if (file.damaged && form == ExtractForm::Image) {
      messages::print(run.console, messages::kExtractedDamaged, {displayName(file.name)});
    }
    auto outputs = outputsOf(file, form, names);
    if (auto* failure = std::get_if<Failure>(&outputs)) {
      failures.push_back(std::move(*failure));
      sayUnfiled(index, nullptr);
      continue;
    }
    std::optional<std::string> keptIn;
    for (const Output& output : std::get<std::vector<Output>>(outputs)) {
      const std::string path = directory + "/" + output.name;
      if (auto failure = basic_files::writeOutput(run, path, imageName, output.bytes)) {
        failures.push_back(std::move(*failure));
      } else if (form == ExtractForm::Image) {
        keptIn = output.name;
      }
    }
    sayUnfiled(index, keptIn ? &*keptIn : nullptr);
  }
  return failures;
}

}  // namespace brelkom
