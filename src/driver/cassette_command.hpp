#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/failure.hpp"
#include "driver/run.hpp"
#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

// Writes the nanoreseau files, in order, as one cassette image `outputName`: each file's blocks as
// a single conversion writes them, and one trailer at the end. Nothing is written unless every
// one converts. A file's cassette name, and the 12-character rule, come from the last component
// of its path.
std::optional<Failure> writeCassette(const Run& run, const std::string& outputName,
                                     std::span<const std::string> files);

// What --cassette and the plain conversion share: a cassette image written from nanoreseau files.
namespace cassette {

// A nanoreseau file, checked before the image is opened.
struct Input {
  explicit Input(std::string name) : argument(std::move(name)) {}

  std::string argument;  // the name as typed
  k5::CassetteName name{};
  nanoreseau::NanoreseauHeader header;
  std::unique_ptr<std::istream> stream;  // at the first data byte; closed while it waits its turn
  bool truncated = false;  // the file ended before its header said: known once its data are read
};

// Opens the input as a nanoreseau file and reports its type and mode.
std::optional<Failure> checkInput(const Run& run, Input& input);

// Writes the checked inputs, in order, as one image under `outputName`, then warns of those that
// were truncated. Nothing takes the name unless every file is written whole.
std::optional<Failure> writeImage(const Run& run, const std::string& outputName,
                                  std::vector<Input>& inputs);

}  // namespace cassette

}  // namespace brelkom
