#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "driver/failure.hpp"
#include "driver/run.hpp"
#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"
#include "tape/tape_format.hpp"

// What --listing, --tokenize and --extract share: a file read whole, the files of a cassette image,
// a BASIC program, and an output written whole at the end.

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

// The failure of a tokenized program that does not hold together.
Failure programFailure(const basic::ProgramError& error, const std::string& name);

// One file of a cassette image: its blocks as the image holds them, and its data.
struct TapeFile {
  k5::CassetteName name{};
  std::uint8_t type = 0;
  std::uint8_t mode = 0;
  std::string blocks;  // from its header block's leader to its end block's checksum
  Bytes data;
  bool damaged = false;  // a block that does not hold, bytes that are no block, no end block
  // what follows its end block up to the next file: a loader's data, blocks outside files, bytes
  // that are no block, as the image holds them (its own code may read them)
  std::string after;
};

// A stretch of the image that no file holds (but zeros and signatures): a loader's data, blocks
// outside files, bytes that are no block.
struct Unfiled {
  std::uint64_t offset = 0;  // of its first byte after a leader (a block's sync), as --list says
  std::uint64_t length = 0;  // from there
  std::uint64_t blocks = 0;
  std::optional<std::size_t> file;  // the file before it, whose `after` it is
};

// The files of a cassette image, in its order: a header block, what follows, up to the end block
// (or the next header block, or the end of the image), grouped as --list groups them
// (tape/tape_files.hpp: a header damaged, that the ROM's blocks follow, is a damaged file's). What
// stands outside them is no file's.
struct TapeFiles {
  std::vector<TapeFile> files;
  std::vector<Unfiled> unfiled;
  bool anyBlock = false;  // an input of not one block is no image
};
std::variant<TapeFiles, Failure> tapeFiles(const Bytes& image, const std::string& imageName);

// The tokenized form of an ASCII program.
std::variant<Bytes, Failure> tokenized(const Program& program);

// Writes `bytes` as the file `outputName`, or to standard output for "-".
std::optional<Failure> writeOutput(const Run& run, const std::string& outputName,
                                   const std::string& inputName, std::string_view bytes);

}  // namespace brelkom::basic_files
