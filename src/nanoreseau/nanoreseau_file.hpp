#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <variant>

namespace brelkom::nanoreseau {

// Nanoreseau file: a 128-byte header, then the data. Offsets from the start of the file:
//
//   offset  size  content
//   0       8     signature "*NRUSTL*"
//   8       9     not interpreted
//   17      1     file type: 0 BASIC program, 1 BASIC data, 2 machine code, 3 source file,
//                 4 (no name), 5 indexed files
//   18      1     file mode: 0 binary, any other value ASCII
//   19      3     end offset, 24-bit little-endian: where the data end, header included
//   22      106   not interpreted
//   128     ...   data, up to (not including) the end offset; bytes after it are ignored
inline constexpr std::array<char, 8> kSignature = {'*', 'N', 'R', 'U', 'S', 'T', 'L', '*'};
inline constexpr std::size_t kFileTypeOffset = 17;
inline constexpr std::size_t kFileModeOffset = 18;
inline constexpr std::size_t kEndOffsetOffset = 19;
inline constexpr std::size_t kFieldsEnd = 22;  // the header bytes that are read end here
inline constexpr std::size_t kHeaderSize = 128;

struct NanoreseauHeader {
  std::uint8_t fileType = 0;
  std::uint8_t fileMode = 0;
  std::uint32_t endOffset = 0;
  // False when the input ends before the end of the fields; the missing bytes read as 0x00.
  bool fieldsComplete = true;

  bool operator==(const NanoreseauHeader&) const = default;
};

enum class ReadError { NotNanoreseau, ReadFailed };

// Reads the header from the start of `input` and leaves `input` at the first data byte.
std::variant<NanoreseauHeader, ReadError> readNanoreseauHeader(std::istream& input);

// The header of a file of `dataLength` data bytes, as brelkom writes it: the fields that are not
// read are 0x00. Nothing when the end offset cannot hold the length.
std::optional<std::array<std::uint8_t, kHeaderSize>> makeNanoreseauHeader(std::uint8_t fileType,
                                                                          std::uint8_t fileMode,
                                                                          std::size_t dataLength);

// Delivers the data that follow the header, chunk after chunk, up to the end offset or the end
// of the input, whichever comes first. Keeps its own offset: the stream is never asked for it.
class DataReader {
 public:
  // `input` stands just past the header, as readNanoreseauHeader leaves it.
  DataReader(std::istream& input, std::uint32_t endOffset);

  // Fills `chunk` from its front with the next data bytes and returns how many it put there.
  // Fewer than chunk.size() means the data have ended.
  std::size_t readDataChunk(std::span<std::uint8_t> chunk);

  // The input ended before the end offset.
  [[nodiscard]] bool endedEarly() const { return endedEarly_; }
  // Reading failed with an error other than the end of the input.
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  std::istream& input_;
  std::uint32_t offset_ = kHeaderSize;
  std::uint32_t endOffset_;
  bool endedEarly_ = false;
  bool failed_ = false;
};

}  // namespace brelkom::nanoreseau
