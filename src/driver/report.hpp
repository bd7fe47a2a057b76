#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/failure.hpp"

namespace brelkom {

// A nanoreseau file a conversion took, as its line "Type de fichier" says it.
struct ConvertedFile {
  std::string argument;  // the name as given
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  bool truncated = false;  // warned of as such
};

// A file of a cassette image, as its --list line says it.
struct ListedFile {
  std::uint64_t offset = 0;  // of its header block's sync
  std::string name;          // NAME.EXT, as printed
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  std::uint64_t dataLength = 0;
  std::uint64_t dataBlocks = 0;
  bool protectedProgram = false;  // a BASIC program saved with SAVE"NAME",P
};

// A damage of a cassette image, as its line says it.
struct ListedDamage {
  std::uint64_t offset = 0;
  std::optional<std::string> file;  // NAME.EXT of the file it is in; nothing outside files
  std::string defect;               // the line's own words for it
};

// A block of a cassette image as --list reads it, for a map of the image.
struct ListedBlock {
  std::uint64_t start = 0;  // of its leader
  std::uint64_t end = 0;    // past its last byte
  std::uint8_t type = 0;
};

// What a cassette image holds outside its files, as its note line says it.
struct ListedNote {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string text;  // the line's own words for it
};

// A block of a tape read from recordings, as its line says it.
struct DecodedBlock {
  enum class State : std::uint8_t { Clean, Repaired, Damaged };
  std::optional<std::string> file;  // NAME.EXT of its file, as printed; nothing outside files
  std::uint64_t index = 0;          // its place in its file (or among blocks outside), from 1
  std::uint8_t type = 0;            // its type byte
  std::vector<std::optional<double>> seconds;  // where it starts in each take that has it
  State state = State::Clean;                  // damaged: to record again
  std::string reading;                         // the line's own words for how it was read
};

// A stretch of the sound --wav writes, leader included, as the MO5 hears it.
struct PlayedBlock {
  std::optional<std::string> file;   // NAME.EXT of the file it comes in; nothing before the first
  std::optional<std::uint8_t> type;  // a block's type byte; nothing for bytes outside blocks
  double start = 0;                  // seconds from the sound's start
  double end = 0;
};

// What a run did, as data beside its console lines, for a client that shows it in its own way
// (the page) without reading the lines back. Each entry is made where its line is printed.
struct Report {
  std::vector<ConvertedFile> converted;  // in the order of the arguments
  std::vector<std::variant<ListedFile, ListedDamage, ListedNote>>
      listed;                         // in the order of the lines
  std::vector<ListedBlock> blocks;    // --list: every block, in the image's order
  std::vector<Failure> failures;      // as their messages are printed
  std::vector<DecodedBlock> decoded;  // --decode: the tape's blocks, in its order
  std::vector<PlayedBlock> played;    // --wav, one sound: what it plays, in order
};

}  // namespace brelkom
