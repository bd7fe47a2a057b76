#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "driver/failure.hpp"
#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "k5/k5_reader.hpp"

namespace brelkom {

// Describes every file of the cassette image `path`, checks every block of its files, notes what
// stands outside them, and says whether every file is whole; an image with a damaged file fails.
std::optional<Failure> listImage(const Run& run, const std::string& path);

// The words a damage line of --list says the damage with.
messages::Message<0> defectText(k5::Defect defect);

// Prints what the reader of the image `path` finds, as --list does (a line for each file, damage
// and note) or as --wav does (damage alone, as warnings, but for an image of no block), and keeps
// count.
class ImageReport {
 public:
  enum class Mode : std::uint8_t { List, Play };
  // `report`, when given, gets each line as data too.
  ImageReport(std::ostream& console, std::string path, Mode mode, Report* report = nullptr)
      : console_(console), path_(std::move(path)), mode_(mode), report_(report) {}

  void take(const k5::CassetteEvent& event);
  [[nodiscard]] std::uint64_t files() const { return files_; }
  [[nodiscard]] bool damaged() const { return damaged_; }
  [[nodiscard]] bool noBlock() const { return noBlock_; }
  [[nodiscard]] bool wrongOutsideChecksum() const { return wrongOutsideChecksum_; }

 private:
  std::ostream& console_;
  std::string path_;
  Mode mode_;
  Report* report_;
  std::uint64_t files_ = 0;
  bool damaged_ = false;
  bool noBlock_ = false;
  bool wrongOutsideChecksum_ = false;
};

}  // namespace brelkom
