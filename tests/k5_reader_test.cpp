#include "k5/k5_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.hpp"

namespace brelkom::k5 {
namespace {

using testing::Bytes;

using testing::operator+;

// One block with a leader of `leader` bytes, its checksum off by `checksumError`.
Bytes block(std::uint8_t type, const Bytes& payload, std::size_t leader = 64,
            std::uint8_t checksumError = 0) {
  Bytes bytes = testing::k5Block(type, payload, leader);
  bytes.back() = static_cast<std::uint8_t>(bytes.back() + checksumError);
  return bytes;
}

Bytes header(const std::string& name, std::uint8_t type, std::uint8_t mode,
             std::size_t leader = 64) {
  return block(
      0x00,
      testing::toBytes(name) + Bytes{type, mode, mode == 0 ? std::uint8_t{0} : std::uint8_t{0xFF}},
      leader);
}

Bytes endBlock(std::size_t leader = 64) { return block(0xFF, {}, leader); }

const CassetteName kProg = {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'A', 'S'};
const CassetteName kJeu = {'J', 'E', 'U', ' ', ' ', ' ', ' ', ' ', 'B', 'I', 'N'};

std::vector<CassetteEvent> readAll(const Bytes& image) {
  std::istringstream input(testing::toString(image));
  CassetteReader reader(input);
  std::vector<CassetteEvent> events;
  while (auto event = reader.next()) {
    events.push_back(*event);
    if (events.size() > 100) {
      break;  // a reader that never ends fails here instead of hanging
    }
  }
  EXPECT_FALSE(reader.failed());
  return events;
}

FileSummary file(std::uint64_t offset, const CassetteName& name, std::uint8_t type,
                 std::uint8_t mode, std::uint64_t length, std::uint64_t blocks) {
  return {.offset = offset,
          .name = name,
          .fileType = type,
          .fileMode = mode,
          .dataLength = length,
          .dataBlocks = blocks};
}

// the fields compared one by one, so that a failure says which
void expectEvents(const std::vector<CassetteEvent>& events,
                  const std::vector<CassetteEvent>& expected) {
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(events[i].index(), expected[i].index()) << "event " << i;
    if (const auto* got = std::get_if<FileSummary>(&events[i])) {
      const auto& want = std::get<FileSummary>(expected[i]);
      EXPECT_EQ(got->offset, want.offset) << "event " << i;
      EXPECT_EQ(got->name, want.name) << "event " << i;
      EXPECT_EQ(got->fileType, want.fileType) << "event " << i;
      EXPECT_EQ(got->fileMode, want.fileMode) << "event " << i;
      EXPECT_EQ(got->dataLength, want.dataLength) << "event " << i;
      EXPECT_EQ(got->dataBlocks, want.dataBlocks) << "event " << i;
    } else {
      const auto& damage = std::get<Damage>(events[i]);
      const auto& want = std::get<Damage>(expected[i]);
      EXPECT_EQ(damage.defect, want.defect) << "event " << i;
      EXPECT_EQ(damage.offset, want.offset) << "event " << i;
      EXPECT_EQ(damage.file, want.file) << "event " << i;
    }
  }
}

TEST(CassetteReaderTest, ReadsAnImageAsBrelkomWritesIt) {
  // the worked example: 3 data bytes, then the empty data block of no file, end block, trailer
  const Bytes image =
      header("PROG    BAS", 0, 0) + block(0x01, {0x41, 0x42, 0x43}) + endBlock() + Bytes(16, 0x00);
  expectEvents(readAll(image), {file(64, kProg, 0, 0, 3, 1)});
}

TEST(CassetteReaderTest, ReadsImagesThatTheMo5RomSaves) {
  // 16-byte leaders, 254-byte blocks whose length byte is 0x00, no trailer; several files, and an
  // emulator's signature in front
  const Bytes full = testing::toBytes(testing::randomBytes(254, 4));
  Bytes fullBlock = block(0x01, full, 16);
  ASSERT_EQ(fullBlock[16 + 3], 0x00);
  const Bytes image = testing::toBytes("DCMOTO") + Bytes(10, 0x00) +
                      header("PROG    BAS", 0, 0xFF, 16) + fullBlock + block(0x01, {1, 2}, 16) +
                      endBlock(16) + header("JEU     BIN", 2, 0, 16) + block(0x01, {9}, 16) +
                      endBlock(16);
  const std::uint64_t second = 16 + (16 + 19) + (16 + 4 + 255) + (16 + 4 + 3) + (16 + 5) + 16;
  expectEvents(readAll(image),
               {file(16 + 16, kProg, 0, 0xFF, 256, 2), file(second, kJeu, 2, 0, 1, 1)});
}

TEST(CassetteReaderTest, FindsEveryDamage) {
  const Bytes prog = header("PROG    BAS", 0, 0);  // 83 bytes, sync at 64
  const Bytes data = block(0x01, {1, 2, 3});       // 72 bytes
  const struct {
    std::string name;
    Bytes image;
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"bad_checksum",
       prog + block(0x01, {1, 2, 3}, 64, 1) + endBlock(),
       {Damage{Defect::BadChecksum, 83 + 64, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"cut_in_a_data_block",
       prog + Bytes(data.begin(), data.begin() + 70),
       {Damage{Defect::CutShort, 83 + 64, kProg}, Damage{Defect::MissingEndBlock, 83 + 70, kProg},
        file(64, kProg, 0, 0, 0, 0)}},
      {"cut_after_the_sync",
       Bytes(prog.begin(), prog.begin() + 66),
       {Damage{Defect::CutShort, 64, std::nullopt}}},
      {"data_before_any_header",
       data + prog + endBlock(),
       {Damage{Defect::DataWithoutHeader, 64, std::nullopt}, file(72 + 64, kProg, 0, 0, 0, 0)}},
      {"end_before_any_header",
       endBlock() + prog + endBlock(),
       {Damage{Defect::EndWithoutHeader, 64, std::nullopt}, file(69 + 64, kProg, 0, 0, 0, 0)}},
      {"no_end_block_before_the_next_file",
       prog + data + header("JEU     BIN", 2, 0) + endBlock(),
       {Damage{Defect::MissingEndBlock, 155 + 64, kProg}, file(64, kProg, 0, 0, 3, 1),
        file(155 + 64, kJeu, 2, 0, 0, 0)}},
      {"no_end_block_at_the_end",
       prog + data + Bytes(16, 0x00),
       {Damage{Defect::MissingEndBlock, 83 + 72 + 16, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"unknown_block_type",
       prog + block(0x07, {}) + endBlock(),
       {Damage{Defect::UnknownBlockType, 83 + 64, kProg}, file(64, kProg, 0, 0, 0, 0)}},
      {"short_header",
       block(0x00, {'A', 'B'}) + endBlock(),
       {Damage{Defect::ShortHeader, 64, std::nullopt},
        Damage{Defect::EndWithoutHeader, 71 + 64, std::nullopt}}},
      {"length_byte_1_between_files",
       prog + endBlock() + Bytes{0x01, 0x3C, 0x5A, 0x01, 0x01} + header("JEU     BIN", 2, 0),
       {file(64, kProg, 0, 0, 0, 0), Damage{Defect::LengthByteOne, 83 + 69 + 1, std::nullopt},
        Damage{Defect::MissingEndBlock, 83 + 69 + 5 + 83, kJeu},
        file(83 + 69 + 5 + 64, kJeu, 2, 0, 0, 0)}},
      {"length_byte_1_in_a_file",
       prog + Bytes{0x01, 0x3C, 0x5A, 0x01, 0x01} + data + endBlock(),
       {Damage{Defect::LengthByteOne, 83 + 1, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"no_block", Bytes(100, 0x01), {Damage{Defect::NoBlock, 0, std::nullopt}}},
      {"empty", {}, {Damage{Defect::NoBlock, 0, std::nullopt}}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

TEST(CassetteReaderTest, FindsBlocksWithoutALeader) {
  // a sync at the start of the image, right after a "DCMOTO" that starts it, right after the block
  // before; not after other bytes
  const Bytes prog = header("PROG    BAS", 0, 0, 0);  // 19 bytes, sync at 0
  const Bytes jeu = header("JEU     BIN", 2, 0, 0);
  const Bytes end = endBlock(0);  // 5 bytes
  const struct {
    std::string name;
    Bytes image;
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"at_the_start", prog + block(0x01, {7}, 0) + end, {file(0, kProg, 0, 0, 1, 1)}},
      {"after_the_signature",
       testing::toBytes("DCMOTO") + prog + end,
       {file(6, kProg, 0, 0, 0, 0)}},
      {"one_after_the_other",
       prog + end + jeu + end + Bytes(16, 0x00),
       {file(0, kProg, 0, 0, 0, 0), file(24, kJeu, 2, 0, 0, 0)}},
      {"not_after_a_signature_elsewhere",
       testing::toBytes("XDCMOTO") + prog + end + header("JEU     BIN", 2, 0, 1) + end,
       {file(7 + 24 + 1, kJeu, 2, 0, 0, 0)}},
      {"not_after_a_zero", Bytes{0x00} + prog + end, {Damage{Defect::NoBlock, 0, std::nullopt}}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

TEST(BlockScannerTest, GivesEachBlockAsItLies) {
  // a leaderless header, a data block after 3 leader bytes, a block of length byte 1 (no payload,
  // no checksum) and, right after it, an end block whose checksum is off
  const Bytes image = header("PROG    BAS", 0, 0, 0) + block(0x01, {0x10, 0xF0, 0x05}, 3) +
                      Bytes{0x3C, 0x5A, 0x01, 0x01} + Bytes{0x3C, 0x5A, 0xFF, 0x02, 0x07} +
                      Bytes{0x00, 0x00};
  std::istringstream input(testing::toString(image));
  BlockScanner scanner(input);
  const struct {
    std::uint64_t offset;
    std::size_t leader;
    std::uint8_t type;
    std::uint8_t lengthByte;
    std::size_t payloadLength;
    std::uint8_t checksum;
    bool holds;
    bool hasChecksum;
  } expected[] = {
      {0, 0, 0x00, 16, 14, 0x72, true, true},  // the name's bytes sum to 0x28E
      {19 + 3, 3, 0x01, 5, 3, 0xFB, true, true},
      {19 + 3 + 8, 0, 0x01, 1, 0, 0x00, false, false},
      {19 + 3 + 8 + 4, 0, 0xFF, 2, 0, 0x07, false, true},
  };
  for (const auto& want : expected) {
    const auto block = scanner.next();
    ASSERT_TRUE(block) << want.offset;
    EXPECT_EQ(block->offset, want.offset);
    EXPECT_EQ(block->leaderLength, want.leader) << want.offset;
    EXPECT_EQ(block->type, want.type) << want.offset;
    EXPECT_EQ(block->lengthByte, want.lengthByte) << want.offset;
    EXPECT_EQ(block->payloadLength, want.payloadLength) << want.offset;
    EXPECT_EQ(block->hasChecksum(), want.hasChecksum) << want.offset;
    EXPECT_EQ(block->checksum, want.checksum) << want.offset;
    EXPECT_EQ(block->checksumHolds, want.holds) << want.offset;
  }
  EXPECT_EQ(scanner.next(), std::nullopt);
  EXPECT_EQ(scanner.bytesRead(), image.size());
  EXPECT_FALSE(scanner.cutShort());
  EXPECT_FALSE(scanner.failed());
}

TEST(BlockScannerTest, TellsABlockCutShort) {
  const Bytes image = Bytes(5, 0x01) + Bytes{0x3C, 0x5A, 0x01, 0x05, 0x01};
  std::istringstream input(testing::toString(image));
  BlockScanner scanner(input);
  EXPECT_EQ(scanner.next(), std::nullopt);
  EXPECT_TRUE(scanner.cutShort());
  EXPECT_EQ(scanner.lastSync(), 5U);
  EXPECT_EQ(scanner.bytesRead(), image.size());
  EXPECT_FALSE(scanner.failed());
}

TEST(CassetteReaderTest, ASyncWithoutALeaderByteIsNoBlock) {
  // 0x3C 0x5A inside the bytes between blocks, not after 0x01: skipped
  const Bytes image = Bytes{0x00, 0x3C, 0x5A, 0x00, 0x02, 0x00} + header("PROG    BAS", 0, 0) +
                      block(0x01, {0x3C, 0x5A}) + endBlock();
  expectEvents(readAll(image), {file(6 + 64, kProg, 0, 0, 2, 1)});
}

TEST(CassetteReaderTest, ReportsAReadErrorAsAFailureNotAnEnd) {
  testing::FailingBuffer failing(testing::toString(header("PROG    BAS", 0, 0)));
  std::istream input(&failing);
  CassetteReader reader(input);
  // the header block's file is never reported: its end was not read, nor said to be missing
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace brelkom::k5
