#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/failure.hpp"
#include "driver/run.hpp"
#include "nanoreseau/nanoreseau_file.hpp"
#include "tape/tape_format.hpp"

// What --listing and --tokenize share: a BASIC program read whole from its file, and the one
// output written at the end.

namespace brelkom::basic_files {

using tape::kBasicProgram;  // the nanoreseau and cassette file type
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
std::variant<Bytes, Failure> readWhole(const Run& run, const std::string& name);

// The header of a nanoreseau file, reported as a conversion reports it; nothing for another file.
std::optional<nanoreseau::NanoreseauHeader> nanoreseauHeader(const Run& run, const Bytes& file);

// The data of a nanoreseau file, or the failure of one that ends before its header says.
std::variant<Bytes, Failure> nanoreseauData(const nanoreseau::NanoreseauHeader& header,
                                            const Bytes& file, const std::string& name);

// The tokenized form of an ASCII program.
std::variant<Bytes, Failure> tokenized(const Program& program);

// Writes `bytes` as the file `outputName`, or to standard output for "-".
std::optional<Failure> writeOutput(const Run& run, const std::string& outputName,
                                   const std::string& inputName, std::string_view bytes);

}  // namespace brelkom::basic_files
