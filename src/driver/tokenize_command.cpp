/*
 * Turns an ASCII BASIC program into a tokenized nanoreseau file held in memory, then written in
 * one go. The input is read whole, stripped of its nanoreseau header if it has one, tokenized, and
 * put behind a new header. Each step yields bytes or a Failure, and the first Failure is returned
 * before any output is written.
 */
#include "driver/tokenize_command.hpp"

#include <cassert>
#include <string>
#include <variant>

#include "driver/basic_files.hpp"
#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom {

using basic_files::Bytes;
using basic_files::kBasicProgram;
using basic_files::nanoreseauData;
using basic_files::nanoreseauHeader;
using basic_files::Program;
using basic_files::readWhole;
using basic_files::tokenized;
using basic_files::writeOutput;

std::optional<Failure> writeTokenized(const Run& run, const std::string& outputName,
                                      const std::string& inputName) {
  auto read = readWhole(run, inputName);
  if (auto* failure = std::get_if<Failure>(&read)) {
    return std::move(*failure);
  }
  Program program{inputName, 0xFF, std::move(std::get<Bytes>(read))};
  if (const auto header = nanoreseauHeader(run, program.data)) {
    // Only input with a header is checked: a BASIC program already in binary mode is refused,
    // while input without one goes to tokenized() whole, as plain text.
    if (header->fileType != kBasicProgram || header->fileMode == k5::kBinaryMode) {
      return Failure{FailureKind::NotAsciiProgram, inputName};
    }
    auto data = nanoreseauData(*header, program.data, inputName);
    if (auto* failure = std::get_if<Failure>(&data)) {
      return std::move(*failure);
    }
    program.data = std::move(std::get<Bytes>(data));
  }
  auto result = tokenized(program);
  if (auto* failure = std::get_if<Failure>(&result)) {
    return std::move(*failure);
  }
  const Bytes& saved = std::get<Bytes>(result);
  // Made last, because the header takes the size of the tokenized bytes, not that of the input.
  const auto header =
      nanoreseau::makeNanoreseauHeader(kBasicProgram, k5::kBinaryMode, saved.size());
  assert(header);  // a program that fits the MO5's memory fits the end offset
  std::string file(header->begin(), header->end());
  file.append(saved.begin(), saved.end());
  return writeOutput(run, outputName, inputName, file);
}

}  // namespace brelkom
