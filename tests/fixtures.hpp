#pragma once

// Test inputs and a K5 image parser of the tests' own, built from the formats' rules and
// independent of the program's code.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelkom::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string toString(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// One K5 block: `leader` bytes of 0x01, the sync 0x3C 0x5A, the type, the payload length + 2
// (modulo 256), the payload, and the checksum that brings the payload's sum to 0 modulo 256.
inline Bytes k5Block(std::uint8_t type, const Bytes& payload, std::size_t leader = 64) {
  const unsigned sum = std::accumulate(payload.begin(), payload.end(), 0U);
  return Bytes(leader, 0x01) +
         Bytes{0x3C, 0x5A, type, static_cast<std::uint8_t>(payload.size() + 2)} + payload +
         Bytes{static_cast<std::uint8_t>((256 - sum % 256) % 256)};
}

// A K5 header block: the 11-byte cassette name, the file type, the mode, and the ASCII flag (0x00
// for the binary mode 0x00, else 0xFF).
inline Bytes k5HeaderBlock(std::string_view name, std::uint8_t fileType, std::uint8_t fileMode,
                           std::size_t leader = 64) {
  const std::uint8_t flag = fileMode == 0x00 ? 0x00 : 0xFF;
  return k5Block(0x00, toBytes(name) + Bytes{fileType, fileMode, flag}, leader);
}

// A 128-byte nanoreseau header and its data.
inline std::string nanoreseauFile(std::uint8_t fileType, std::uint8_t fileMode,
                                  std::uint32_t endOffset, std::string_view data) {
  std::string file(128, '\0');
  file.replace(0, 8, "*NRUSTL*");
  file[17] = static_cast<char>(fileType);
  file[18] = static_cast<char>(fileMode);
  file[19] = static_cast<char>(endOffset & 0xFFU);
  file[20] = static_cast<char>((endOffset >> 8U) & 0xFFU);
  file[21] = static_cast<char>((endOffset >> 16U) & 0xFFU);
  return file.append(data);
}

// A nanoreseau file whose header announces exactly the data it carries.
inline std::string nanoreseauFile(std::uint8_t fileType, std::uint8_t fileMode,
                                  std::string_view data) {
  return nanoreseauFile(fileType, fileMode, static_cast<std::uint32_t>(128 + data.size()), data);
}

inline std::string randomBytes(std::size_t length, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(length, '\0');
  for (auto& b : bytes) {
    b = static_cast<char>(byte(generator));
  }
  return bytes;
}

// Delivers its bytes, then fails as a disk does, instead of reporting the end.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("I/O error"); }

 private:
  std::string bytes_;
};

struct ParsedImage {
  std::string error;  // empty when the image is well formed
  Bytes headerPayload;
  std::vector<std::size_t> dataBlockLengths;
  Bytes data;
};

// Walks a K5 image block by block: each block is 64 x 0x01, 0x3C 0x5A, a type, the payload
// length + 2, the payload and a checksum that brings the payload's sum to 0 modulo 256. The image
// is a header block (type 0x00, 14 bytes: name, type, mode, and 0xFF for an ASCII mode (any
// but 0x00), else 0x00), data blocks (type 0x01), an end block (type 0xFF,
// empty) and 16 zero bytes, nothing more.
inline ParsedImage parseK5Image(std::span<const std::uint8_t> image) {
  ParsedImage parsed;
  std::size_t at = 0;
  const auto readBlock = [&](std::uint8_t& type, Bytes& payload) {
    for (std::size_t i = 0; i < 64; ++i, ++at) {
      if (at >= image.size() || image[at] != 0x01) {
        parsed.error = "leader broken at " + std::to_string(at);
        return false;
      }
    }
    if (image.size() - at < 4 || image[at] != 0x3C || image[at + 1] != 0x5A) {
      parsed.error = "no sync at " + std::to_string(at);
      return false;
    }
    type = image[at + 2];
    const std::size_t length = image[at + 3];
    at += 4;
    if (length < 2 || image.size() - at < length - 1) {
      parsed.error = "bad length at " + std::to_string(at - 1);
      return false;
    }
    payload.assign(image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(at + length - 2));
    at += length - 2;
    const unsigned sum = std::accumulate(payload.begin(), payload.end(), 0U) + image[at];
    if (sum % 256 != 0) {
      parsed.error = "bad checksum at " + std::to_string(at);
      return false;
    }
    ++at;
    return true;
  };

  std::uint8_t type = 0;
  if (!readBlock(type, parsed.headerPayload)) {
    return parsed;
  }
  if (type != 0x00 || parsed.headerPayload.size() != 14 ||
      parsed.headerPayload[13] != (parsed.headerPayload[12] == 0x00 ? 0x00 : 0xFF)) {
    parsed.error = "bad header block";
    return parsed;
  }
  Bytes payload;
  while (readBlock(type, payload) && type == 0x01) {
    parsed.dataBlockLengths.push_back(payload.size());
    parsed.data.insert(parsed.data.end(), payload.begin(), payload.end());
  }
  if (!parsed.error.empty()) {
    return parsed;
  }
  if (type != 0xFF || !payload.empty()) {
    parsed.error = "bad end block";
  } else if (image.size() - at != 16 ||
             std::any_of(image.begin() + static_cast<std::ptrdiff_t>(at), image.end(),
                         [](std::uint8_t b) { return b != 0; })) {
    parsed.error = "bad trailer";
  }
  return parsed;
}

}  // namespace brelkom::testing
