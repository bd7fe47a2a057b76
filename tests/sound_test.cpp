#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"
#include "fixtures.hpp"
#include "sound/mo5_sound.hpp"
#include "version/version.hpp"

namespace brelkom::sound {
namespace {

using testing::Bytes;
using testing::k5Block;
using testing::operator+;

// A block from its sync to its checksum, and how the sound sees it.
struct TestBlock {
  BlockRole role;
  bool asciiFile;
  std::size_t leaderLength;
  Bytes bytes;

  [[nodiscard]] SoundBlock sound() const { return {role, asciiFile, leaderLength, bytes}; }
};

TestBlock block(BlockRole role, bool ascii, std::size_t leader, std::uint8_t type,
                const Bytes& payload) {
  return {role, ascii, leader, k5Block(type, payload, 0)};
}

// Two files: an ASCII program of two data blocks, the second with a leader of 3 bytes, then
// machine code of two data blocks.
// A header block's payload: cassette name, file type, mode, ASCII flag.
Bytes headerPayload(std::string_view name, std::uint8_t type, std::uint8_t mode) {
  return testing::toBytes(name) +
         Bytes{type, mode, static_cast<std::uint8_t>(mode == 0 ? 0 : 0xFF)};
}

std::vector<TestBlock> twoFiles() {
  return {
      block(BlockRole::Header, true, 64, 0x00, headerPayload("PROG    BAS", 0, 0xFF)),
      block(BlockRole::Data, true, 64, 0x01, {1, 2, 3}),
      block(BlockRole::Data, true, 3, 0x01, {4, 5}),
      block(BlockRole::End, true, 64, 0xFF, {}),
      block(BlockRole::Header, false, 64, 0x00, headerPayload("CODE    BIN", 2, 0)),
      block(BlockRole::Data, false, 64, 0x01, {6, 7, 8}),
      block(BlockRole::Data, false, 64, 0x01, {9, 10}),
      block(BlockRole::End, false, 64, 0xFF, {}),
  };
}

// Bits of the two files, from the layout: gap before, leader (10 bytes at least), sync to
// checksum (5 bytes + payload), gap after.
//   ASCII header   1200 + 8 x (64 + 19) + 1800            = 3664
//   data 1         300 + 8 x (64 + 8)                      = 876
//   data 2         2300 + 25 x 1 + 8 x (10 + 7)            = 2461  (after 1 data block)
//   end            2300 + 25 x 2 + 8 x (64 + 5) + 1800     = 4702  (after 2)
//   binary header  2000 + 8 x (64 + 19) + 1800            = 4464  (3800 bits after the end
//                                                                  block of the file before)
//   data 1, 2      300 + 8 x 72, 300 + 8 x 71              = 876, 868
//   end            1200 + 8 x 69 + 1800                    = 3552
constexpr std::uint64_t kTwoFilesBits = 3664 + 876 + 2461 + 4702 + 4464 + 876 + 868 + 3552;
// 2 x 21463 half-bits of 44100 x 416.5 us = 18.36765 samples: 788449.74 samples, rounded down
constexpr std::uint64_t kTwoFilesSamples = 788449;

std::string writeSound(const std::vector<TestBlock>& blocks,
                       std::uint64_t fileGapBits = kFileGapBits) {
  SoundLength length(fileGapBits);
  for (const TestBlock& each : blocks) {
    length.add(each.sound());
  }
  std::ostringstream output;
  SoundWriter writer(output, length);
  for (const TestBlock& each : blocks) {
    writer.add(each.sound());
  }
  writer.finish();
  return output.str();
}

TEST(SoundLengthTest, CountsTheLayoutsBitsAndSamples) {
  SoundLength length;
  for (const TestBlock& each : twoFiles()) {
    length.add(each.sound());
  }
  EXPECT_EQ(length.bits(), kTwoFilesBits);
  EXPECT_EQ(length.samples(), kTwoFilesSamples);
  EXPECT_EQ(writeSound(twoFiles()).size(), 44 + 2 * kTwoFilesSamples);
}

TEST(SoundLengthTest, KnowsWhatAWavFileCannotHold) {
  // a WAV file holds at most 2^32 - 1 - 36 bytes of samples: 2,147,483,629 samples. 58,458,312
  // bits are 116,916,624 half-bits, floor(116916624 x 18.36765) = 2,147,483,628 samples; a byte
  // more is 2,147,483,922. A run of bytes that goes on has no gap nor leader of its own.
  const Bytes none;
  const auto run = [&none](std::size_t bytes) {
    return SoundBlock{.role = BlockRole::RunGoesOn, .leaderLength = bytes, .bytes = none};
  };
  SoundLength length;
  length.add(run(58'458'312 / 8));
  EXPECT_EQ(length.samples(), 2'147'483'628U);
  EXPECT_TRUE(length.fitsWav());
  length.add(run(1));
  EXPECT_FALSE(length.fitsWav());
}

TEST(WavHeaderTest, IsPcm16BitMonoAt44100) {
  const std::string sound = writeSound(twoFiles());
  // 2 x 788449 = 1576898 = 0x180FC2 bytes of samples, 0x180FE6 with the 36 before them
  const Bytes expected = {
      'R',  'I',  'F',  'F',  0xE6, 0x0F, 0x18, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
      ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x88, 0x58,
      0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0xC2, 0x0F, 0x18, 0x00,
  };
  ASSERT_GE(sound.size(), expected.size());
  EXPECT_EQ(Bytes(sound.begin(), sound.begin() + 44), expected);
}

// The sound read back as the MO5 reads it, knowing nothing of the writer: the samples' signs,
// where they change, and the time between changes. Each bit begins with a change; a level that
// lasts half a bit (18.4 samples) is half of a 1, one that lasts a whole bit (36.7) is a 0. Every
// change must fall on the sample where its half-bit starts, floor(k x 18.36765), so that no error
// builds up, and every sample must be at +-16384.
std::string decodeBits(const std::string& wav) {
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
    const auto low = static_cast<std::uint8_t>(wav[at]);
    const auto high = static_cast<std::uint8_t>(wav[at + 1]);
    samples.push_back(static_cast<std::int16_t>(low | high << 8));
  }
  std::string bits;
  std::uint64_t halfBits = 0;
  std::size_t runStart = 0;
  bool pendingHalf = false;
  for (std::size_t at = 1; at <= samples.size(); ++at) {
    EXPECT_EQ(std::abs(samples[at - 1]), 16384) << "sample " << at - 1;
    if (at < samples.size() && (samples[at] < 0) == (samples[at - 1] < 0)) {
      continue;
    }
    const bool half = (at - runStart) * 2 < 55;  // 27.5 samples, between a half and a whole bit
    halfBits += half ? 1 : 2;
    EXPECT_EQ(at, halfBits * 44100 * 4165 / 10'000'000) << "change at sample " << at;
    if (!half) {
      EXPECT_FALSE(pendingHalf) << "a 1 cut in its middle, at sample " << at;
      bits += '0';
    } else if (pendingHalf) {
      bits += '1';
    }
    pendingHalf = half && !pendingHalf;
    runStart = at;
  }
  EXPECT_FALSE(pendingHalf);
  return bits;
}

std::string zeros(std::size_t count) { return std::string(count, '0'); }

std::string bitsOf(const Bytes& bytes) {
  std::string bits;
  for (const std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      bits += (byte >> bit & 1) != 0 ? '1' : '0';
    }
  }
  return bits;
}

std::string leader(std::size_t length) { return bitsOf(Bytes(length, 0x01)); }

TEST(SoundWriterTest, DecodesToTheBlocksWithTheirGaps) {
  const std::vector<TestBlock> blocks = twoFiles();
  const std::string expected =
      zeros(1200) + leader(64) + bitsOf(blocks[0].bytes) + zeros(1800) +  // ASCII header
      zeros(300) + leader(64) + bitsOf(blocks[1].bytes) +                 // first data: short gap
      zeros(2325) + leader(10) + bitsOf(blocks[2].bytes) +                // after one data block
      zeros(2350) + leader(64) + bitsOf(blocks[3].bytes) + zeros(1800) +  // end, after two
      zeros(2000) + leader(64) + bitsOf(blocks[4].bytes) + zeros(1800) +  // binary header
      zeros(300) + leader(64) + bitsOf(blocks[5].bytes) +                 // binary data
      zeros(300) + leader(64) + bitsOf(blocks[6].bytes) +                 //
      zeros(1200) + leader(64) + bitsOf(blocks[7].bytes) + zeros(1800);   // binary end
  EXPECT_EQ(decodeBits(writeSound(blocks)), expected);
}

TEST(SoundWriterTest, CountsTheDataBlocksOfEachFileAlone) {
  // two ASCII files of two data blocks: the second's gaps start again from its own first block
  std::vector<TestBlock> blocks;
  for (int file = 0; file < 2; ++file) {
    blocks.push_back(block(BlockRole::Header, true, 16, 0x00, headerPayload("PROG    BAS", 0, 1)));
    blocks.push_back(block(BlockRole::Data, true, 16, 0x01, {1}));
    blocks.push_back(block(BlockRole::Data, true, 16, 0x01, {2}));
    blocks.push_back(block(BlockRole::End, true, 16, 0xFF, {}));
  }
  std::string expected;
  for (int file = 0; file < 2; ++file) {
    const auto* fileBlocks = &blocks[static_cast<std::size_t>(4 * file)];
    expected += zeros(file == 0 ? 1200 : 3800 - 1800) + leader(16) + bitsOf(fileBlocks[0].bytes) +
                zeros(1800) + zeros(300) + leader(16) + bitsOf(fileBlocks[1].bytes) + zeros(2325) +
                leader(16) + bitsOf(fileBlocks[2].bytes) + zeros(2350) + leader(16) +
                bitsOf(fileBlocks[3].bytes) + zeros(1800);
  }
  EXPECT_EQ(decodeBits(writeSound(blocks)), expected);
}

TEST(SoundWriterTest, PlaysBytesThatAreNoBlockAndTheImagesZeros) {
  // a run that is no block, given in two pieces, with 2 leader bytes of its own in the second;
  // then 300 zero bytes (2400 bits: more than the gaps around them), a block of another type,
  // 100 zero bytes (800 bits: less than the gap after it), then a header block, which gets the
  // pause between files after whatever blocks came before it
  const Bytes first = {0x55, 0x3D, 0x12};
  const Bytes second = {0x34, 0x00};
  const Bytes other = k5Block(0x02, {7}, 0);
  const Bytes zeros300(300, 0x00);
  const Bytes zeros100(100, 0x00);
  const Bytes header = k5Block(0x00, headerPayload("PROG    BAS", 0, 0), 0);
  const std::vector<SoundBlock> pieces = {
      {.role = BlockRole::Run, .leaderLength = 1, .bytes = first},
      {.role = BlockRole::RunGoesOn, .leaderLength = 2, .bytes = second},
      {.role = BlockRole::Zeros, .bytes = zeros300},
      {.role = BlockRole::Other, .leaderLength = 0, .bytes = other},
      {.role = BlockRole::Zeros, .bytes = zeros100},
      {.role = BlockRole::Header, .leaderLength = 16, .bytes = header},
  };
  SoundLength length;
  for (const SoundBlock& piece : pieces) {
    length.add(piece);
  }
  std::ostringstream output;
  SoundWriter writer(output, length);
  for (const SoundBlock& piece : pieces) {
    writer.add(piece);
  }
  writer.finish();
  const std::string expected = zeros(1200) + leader(10) + bitsOf(first) + leader(2) +
                               bitsOf(second) + zeros(2400) + leader(10) + bitsOf(other) +
                               zeros(1800) + zeros(3800 - 1800) + leader(16) + bitsOf(header) +
                               zeros(1800);
  EXPECT_EQ(decodeBits(output.str()), expected);
  EXPECT_EQ(length.bits(), expected.size());
  EXPECT_EQ(output.str().size(), 44 + 2 * length.samples());
}

TEST(SoundWriterTest, PlaysWhatABlocksLengthRanIntoRightAfterIt) {
  // a block whose length byte ran over the next block's leader and sync: the rest of that block
  // follows it with no gap, and the next block gets its gaps as ever
  const Bytes other = k5Block(0x02, {7}, 0);
  const Bytes rest = {0x4E, 0x45, 0x58, 0x54};
  const Bytes end = k5Block(0xFF, {}, 0);
  const std::vector<SoundBlock> pieces = {
      {.role = BlockRole::Other, .leaderLength = 16, .bytes = other},
      {.role = BlockRole::RunGoesOn, .leaderLength = 0, .bytes = rest},
      {.role = BlockRole::End, .leaderLength = 16, .bytes = end},
  };
  SoundLength length;
  for (const SoundBlock& piece : pieces) {
    length.add(piece);
  }
  std::ostringstream output;
  SoundWriter writer(output, length);
  for (const SoundBlock& piece : pieces) {
    writer.add(piece);
  }
  writer.finish();
  const std::string expected = zeros(1200) + leader(16) + bitsOf(other) + bitsOf(rest) +
                               zeros(1200) + leader(16) + bitsOf(end) + zeros(1800);
  EXPECT_EQ(decodeBits(output.str()), expected);
  EXPECT_EQ(length.bits(), expected.size());
}

TEST(SoundWriterTest, GrowsTheGapsAlongALongAsciiFile) {
  const Bytes payload(253, 0x41);
  std::vector<TestBlock> blocks = {block(BlockRole::Header, true, 64, 0x00, Bytes(14, 0x20))};
  for (int i = 0; i < 40; ++i) {
    blocks.push_back(block(BlockRole::Data, true, 64, 0x01, payload));
  }
  blocks.push_back(block(BlockRole::End, true, 64, 0xFF, {}));
  std::string expected = zeros(1200) + leader(64) + bitsOf(blocks[0].bytes) + zeros(1800);
  for (std::size_t i = 1; i <= 40; ++i) {
    expected += zeros(i == 1 ? 300 : 2300 + 25 * (i - 1)) + leader(64) + bitsOf(blocks[i].bytes);
  }
  expected += zeros(2300 + 25 * 40) + leader(64) + bitsOf(blocks[41].bytes) + zeros(1800);
  EXPECT_EQ(decodeBits(writeSound(blocks)), expected);
}

// --wav over files in memory
struct WavRun {
  int status;
  std::string console;
};

WavRun runWav(files::MemoryFileSystem& files, const std::vector<std::string>& arguments) {
  std::ostringstream console;
  const ExitStatus status = runCommandLine(files, arguments, console);
  return {status, console.str()};
}

constexpr std::string_view kBanner =
    "conversion nano-reseau -> .k5 mo5\nversion " BRELKOM_VERSION "\n";

Bytes asciiImage() {
  Bytes header = testing::toBytes("PROG    BAS");
  header.insert(header.end(), {0x00, 0xFF, 0xFF});
  return k5Block(0x00, header) + k5Block(0x01, testing::toBytes("10 PRINT\r")) + k5Block(0xFF, {}) +
         Bytes(16, 0x00);
}

// The image of the two files: each block with its leader, then the trailer. The sound tells the
// files' modes from their header blocks and the leaders from the image.
TEST(WavOptionTest, WritesTheSoundOfTheImagesBlocks) {
  Bytes image;
  for (const TestBlock& each : twoFiles()) {
    image = image + Bytes(each.leaderLength, 0x01) + each.bytes;
  }
  files::MemoryFileSystem files;
  files.add("JEU.K5", testing::toString(image + Bytes(16, 0x00)));
  const WavRun run = runWav(files, {"--wav", "jeu.wav", "JEU.K5"});
  EXPECT_EQ(run.console, std::string(kBanner) + "creation de jeu.wav\n");
  EXPECT_EQ(run.status, kSuccess);
  EXPECT_EQ(files.contents().at("jeu.wav"), writeSound(twoFiles()));
}

TEST(WavOptionTest, TakesAPauseBetweenFilesInSeconds) {
  Bytes image;
  for (const TestBlock& each : twoFiles()) {
    image = image + Bytes(each.leaderLength, 0x01) + each.bytes;
  }
  files::MemoryFileSystem files;
  files.add("JEU.K5", testing::toString(image));
  ASSERT_EQ(runWav(files, {"--wav", "jeu.wav", "JEU.K5", "10"}).status, kSuccess);
  // 10 s are 10,000,000 / 8330 = 1200.48 bits, rounded up: 12005
  EXPECT_EQ(files.contents().at("jeu.wav"), writeSound(twoFiles(), 12005));
}

TEST(WavOptionTest, PlaysEveryModeButBinaryAsAscii) {
  // a file of mode 1: the gaps of an ASCII file, as for mode 0xFF
  const Bytes header = headerPayload("DATA    BAS", 1, 0x01);
  const std::vector<TestBlock> blocks = {
      block(BlockRole::Header, true, 16, 0x00, header),
      block(BlockRole::Data, true, 16, 0x01, {1, 2}),
      block(BlockRole::Data, true, 16, 0x01, {3}),
      block(BlockRole::End, true, 16, 0xFF, {}),
  };
  Bytes image;
  for (const TestBlock& each : blocks) {
    image = image + Bytes(each.leaderLength, 0x01) + each.bytes;
  }
  files::MemoryFileSystem files;
  files.add("DATA.K5", testing::toString(image));
  ASSERT_EQ(runWav(files, {"--wav", "data.wav", "DATA.K5"}).status, kSuccess);
  EXPECT_EQ(files.contents().at("data.wav"), writeSound(blocks));
}

TEST(WavOptionTest, PlaysADamagedImageWithWarnings) {
  files::MemoryFileSystem files;
  Bytes image = asciiImage();
  image.at(83 + 68 + 2) ^= 1;  // a payload byte of the data block, whose sync is at 147
  files.add("PROG.K5", testing::toString(image));
  const WavRun run = runWav(files, {"--wav", "prog.wav", "PROG.K5"});
  EXPECT_EQ(run.console, std::string(kBanner) +
                             "attention: PROG.K5, octet 147, fichier PROG.BAS: somme de controle "
                             "fausse.\nattention: l'image PROG.K5 est abimee; elle est jouee telle "
                             "qu'elle est.\ncreation de prog.wav\n");
  EXPECT_EQ(run.status, kSuccess);
  EXPECT_EQ(files.contents().count("prog.wav"), 1U);
}

TEST(WavOptionTest, RefusesAnImageLongerThanAnySound) {
  // every byte but zeros gives 8 bits at least, 293.9 samples: 2,147,483,629 samples hold about
  // 7.3 MB of image
  files::MemoryFileSystem files;
  files.add("LONG.K5", std::string(std::size_t{8} * 1000 * 1000, '\x01'));
  const WavRun run = runWav(files, {"--wav", "long.wav", "LONG.K5"});
  EXPECT_EQ(run.console,
            std::string(kBanner) + "erreur: l'image LONG.K5 est trop longue pour un son WAV.\n");
  EXPECT_EQ(run.status, kFailure);
  EXPECT_EQ(files.contents().count("long.wav"), 0U);
}

TEST(WavOptionTest, RefusesAnImageOfNoBlock) {
  files::MemoryFileSystem files;
  files.add("VIDE.K5", std::string(100, '\x01'));
  const WavRun run = runWav(files, {"--wav", "vide.wav", "VIDE.K5"});
  EXPECT_EQ(run.console, std::string(kBanner) +
                             "erreur: VIDE.K5, octet 0, hors fichier: aucun bloc de cassette.\n"
                             "erreur: l'image VIDE.K5 est abimee.\n");
  EXPECT_EQ(run.status, kFailure);
  EXPECT_EQ(files.contents().count("vide.wav"), 0U);
}

TEST(WavOptionTest, RefusesToWriteOverTheImage) {
  files::MemoryFileSystem files;
  files.add("PROG.K5", testing::toString(asciiImage()));
  const WavRun run = runWav(files, {"--wav", "PROG.K5", "PROG.K5"});
  EXPECT_EQ(run.console, std::string(kBanner) +
                             "creation de PROG.K5\nerreur: le fichier PROG.K5 est le fichier "
                             "d'entree.\n");
  EXPECT_EQ(run.status, kFailure);
  EXPECT_EQ(files.contents().at("PROG.K5"), testing::toString(asciiImage()));
}

}  // namespace
}  // namespace brelkom::sound
