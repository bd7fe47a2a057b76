#pragma once

// Runs the built brelkom in a fresh directory and checks what it prints, its exit status and the
// files it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "process.hpp"
#include "version/version.hpp"

namespace brelkom {

namespace fs = std::filesystem;

inline const std::string kBanner =
    "conversion nano-reseau -> .k5 mo5\nversion " BRELKOM_VERSION "\n";

using RunResult = testing::ProcessResult;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("brelkom-e2e-" + std::to_string(std::random_device()()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // names are UTF-8, as brelkom takes them on every system
  fs::path path(const std::string& name) const {
    return directory_ / fs::path(std::u8string(name.begin(), name.end()));
  }
  const fs::path& directory() const { return directory_; }

  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::optional<std::string> readFile(const std::string& name) const {
    std::ifstream file(path(name), std::ios::binary);
    if (!file) {
      return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::vector<std::string> filesPresent() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs brelkom in the test's directory with exactly these arguments.
  RunResult run(const std::vector<std::string>& arguments) const {
    return withLineFeeds(testing::runProgram(BRELKOM_BINARY, arguments, directory_));
  }
#ifndef _WIN32
  RunResult run(const std::vector<std::string>& arguments,
                const testing::RunOptions& options) const {
    return testing::runProgram(BRELKOM_BINARY, arguments, directory_, options);
  }
  testing::StartedProgram start(const std::vector<std::string>& arguments) const {
    return testing::startProgram(BRELKOM_BINARY, arguments, directory_);
  }
#endif

  // The console output with plain line feeds, once checked that every line ends as the system's
  // convention wants: CR LF on Windows (the console stream is in text mode there), LF elsewhere.
  static RunResult withLineFeeds(RunResult result) {
#ifdef _WIN32
    std::string lineFeeds;
    const std::string& output = result.output;
    for (std::size_t i = 0; i < output.size(); ++i) {
      if (output[i] == '\r') {
        EXPECT_EQ(output.substr(i, 2), "\r\n") << "a CR that does not end a line";
      } else {
        EXPECT_TRUE(output[i] != '\n' || (i > 0 && output[i - 1] == '\r')) << "a bare LF";
        lineFeeds += output[i];
      }
    }
    result.output = lineFeeds;
#endif
    return result;
  }

 private:
  fs::path directory_;
};

inline std::string converted(const std::string& argument, const std::string& typeLine,
                             const std::string& outputName) {
  return kBanner + "ouverture de " + argument + "\nType de fichier: " + typeLine +
         "\ncreation de " + outputName + "\n";
}

// One file's blocks as brelkom writes them, worked from the format's rules: the header block of
// the cassette name `name` (11 bytes), the data blocks, the end block.
inline std::string fileBlocksOf(const std::string& name, char type, char mode,
                                const std::string& data) {
  const auto block = [](std::uint8_t blockType, const std::string& payload) {
    return testing::toString(testing::k5Block(blockType, testing::toBytes(payload)));
  };
  std::string blocks = testing::toString(testing::k5HeaderBlock(
      name, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(mode)));
  for (std::size_t at = 0;; at += 253) {
    const std::string chunk = data.substr(std::min(at, data.size()), 253);
    blocks += block(0x01, chunk);
    if (chunk.size() < 253) {
      break;
    }
  }
  return blocks + block(0xFF, "");
}

// The whole image of a binary BASIC program: its blocks and the trailer.
inline std::string imageOf(const std::string& name, const std::string& data) {
  return fileBlocksOf(name, 0, 0, data) + std::string(16, '\0');
}

inline std::string failedAfterCreation(const std::string& argument, const std::string& outputName,
                                       const std::string& error) {
  return converted(argument, "programme BASIC, mode: Binaire", outputName) + error;
}

}  // namespace brelkom
