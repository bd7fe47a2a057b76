#include "k5/k5_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.hpp"

namespace brelkom::k5 {
namespace {

using testing::Bytes;
using testing::k5HeaderBlock;

using testing::operator+;

// One block with a leader of `leader` bytes, its checksum off by `checksumError`.
Bytes block(std::uint8_t type, const Bytes& payload, std::size_t leader = 64,
            std::uint8_t checksumError = 0) {
  // The last byte is the checksum, so an error added there leaves the payload and the length
  // intact. For {1, 2, 3} the checksum is 250; with an error of 1 it becomes 251 and the sum is
  // 257, which is 1 modulo 256 instead of 0.
  Bytes bytes = testing::k5Block(type, payload, leader);
  bytes.back() = static_cast<std::uint8_t>(bytes.back() + checksumError);
  return bytes;
}

// With no payload the block is 5 bytes after its leader: two of sync, the type, the length byte 2
// and a checksum of 0. The default leader makes it 69 bytes.
Bytes endBlock(std::size_t leader = 64) { return block(0xFF, {}, leader); }

// The same 11 bytes as "PROG    BAS" in the header blocks below, padding spaces included.
const CassetteName kProg = {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'A', 'S'};
const CassetteName kJeu = {'J', 'E', 'U', ' ', ' ', ' ', ' ', ' ', 'B', 'I', 'N'};

// Drains the reader. An empty result from next() can mean the end or a read error, so failed() is
// checked afterwards to tell them apart.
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

// Blocks of one type outside the files, from the first one's sync; `bad` of them with a wrong
// checksum.
Note blocks(std::uint64_t offset, std::uint64_t length, std::uint8_t type, std::uint64_t count,
            std::uint64_t bad = 0) {
  // The length runs to the end of the last block, so leaders between the blocks count and the
  // first one's does not. Fields left out keep their defaults, and expectEvents compares those
  // too.
  return {.kind = Outside::Blocks,
          .offset = offset,
          .length = length,
          .blockType = type,
          .blocks = count,
          .badChecksums = bad};
}

// Giving a sync is what turns the note into Foreign. These notes start at the run's first byte,
// its leader included, unlike those for blocks.
Note bytes(std::uint64_t offset, std::uint64_t length, std::optional<Sync> sync = std::nullopt) {
  return {.kind = sync ? Outside::Foreign : Outside::Bytes,
          .offset = offset,
          .length = length,
          .sync = sync.value_or(Sync{})};
}

// A loader's data: a header that is no file, and the blocks after it.
Note loader(std::uint64_t offset, std::uint64_t length, std::uint64_t count,
            tape::ChecksumRule rule) {
  return {
      .kind = Outside::Loader, .offset = offset, .length = length, .blocks = count, .rule = rule};
}

FileSummary file(std::uint64_t offset, const CassetteName& name, std::uint8_t type,
                 std::uint8_t mode, std::uint64_t length, std::uint64_t blocks) {
  // The offset is that of the header block's sync. The length and the count take in data blocks
  // with a wrong checksum, but not a block that is cut short.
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
    } else if (const auto* note = std::get_if<Note>(&events[i])) {
      const auto& want = std::get<Note>(expected[i]);
      EXPECT_EQ(note->kind, want.kind) << "event " << i;
      EXPECT_EQ(note->offset, want.offset) << "event " << i;
      EXPECT_EQ(note->length, want.length) << "event " << i;
      EXPECT_EQ(note->blockType, want.blockType) << "event " << i;
      EXPECT_EQ(note->lengthByteOne, want.lengthByteOne) << "event " << i;
      EXPECT_EQ(note->blocks, want.blocks) << "event " << i;
      EXPECT_EQ(note->badChecksums, want.badChecksums) << "event " << i;
      EXPECT_EQ(note->sync, want.sync) << "event " << i;
      EXPECT_EQ(note->rule, want.rule) << "event " << i;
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
  const Bytes image = k5HeaderBlock("PROG    BAS", 0, 0) + block(0x01, {0x41, 0x42, 0x43}) +
                      endBlock() + Bytes(16, 0x00);
  // The offset 64 is the length of the header's leader. The end block and the 16 zeros after it
  // give no event of their own.
  expectEvents(readAll(image), {file(64, kProg, 0, 0, 3, 1)});
}

TEST(CassetteReaderTest, ReadsImagesThatTheMo5RomSaves) {
  // 16-byte leaders, 254-byte blocks whose length byte is 0x00, no trailer; several files, and an
  // emulator's signature in front
  const Bytes full = testing::toBytes(testing::randomBytes(254, 4));
  Bytes fullBlock = block(0x01, full, 16);
  // The length byte is the payload length plus 2, so 254 gives 256, stored as 0x00. It comes after
  // the leader, two sync bytes and the type, hence the index 16 + 3. This checks that the image
  // really holds the wrapped case.
  ASSERT_EQ(fullBlock[16 + 3], 0x00);
  const Bytes image = testing::toBytes("DCMOTO") + Bytes(10, 0x00) +
                      k5HeaderBlock("PROG    BAS", 0, 0xFF, 16) + fullBlock +
                      block(0x01, {1, 2}, 16) + endBlock(16) +
                      k5HeaderBlock("JEU     BIN", 2, 0, 16) + block(0x01, {9}, 16) + endBlock(16);
  // Sync of the second header: 16 bytes of signature and zeros, 35 of first header, 275 of full
  // block, 23 of short block, 21 of end block, then its own leader of 16, in all 386. The first
  // file's data is 254 + 2 = 256 bytes in 2 blocks.
  const std::uint64_t second = 16 + (16 + 19) + (16 + 4 + 255) + (16 + 4 + 3) + (16 + 5) + 16;
  expectEvents(readAll(image),
               {file(16 + 16, kProg, 0, 0xFF, 256, 2), file(second, kJeu, 2, 0, 1, 1)});
}

TEST(CassetteReaderTest, FindsEveryDamage) {
  const Bytes prog = k5HeaderBlock("PROG    BAS", 0, 0);  // 83 bytes, sync at 64
  const Bytes data = block(0x01, {1, 2, 3});              // 72 bytes
  const struct {
    std::string name;
    Bytes image;
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"bad_checksum_in_a_data_block",
       prog + block(0x01, {1, 2, 3}, 64, 1) + endBlock(),
       {Damage{Defect::BadChecksum, 83 + 64, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"bad_checksum_in_a_header_block",
       block(0x00, testing::toBytes("PROG    BAS") + Bytes{0, 0, 0}, 64, 0x80) + data + endBlock(),
       {Damage{Defect::BadChecksum, 64, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"bad_checksum_in_an_end_block",
       prog + data + block(0xFF, {}, 64, 0xFF),
       {Damage{Defect::BadChecksum, 83 + 72 + 64, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"cut_in_a_data_block",
       prog + Bytes(data.begin(), data.begin() + 70),
       {Damage{Defect::CutShort, 83 + 64, kProg}, Damage{Defect::MissingEndBlock, 83 + 70, kProg},
        file(64, kProg, 0, 0, 0, 0)}},
      {"cut_after_the_sync",
       Bytes(prog.begin(), prog.begin() + 66),
       {Damage{Defect::CutShort, 64, std::nullopt}}},

      {"no_end_block_before_the_next_file",
       prog + data + k5HeaderBlock("JEU     BIN", 2, 0) + endBlock(),
       {Damage{Defect::MissingEndBlock, 155 + 64, kProg}, file(64, kProg, 0, 0, 3, 1),
        file(155 + 64, kJeu, 2, 0, 0, 0)}},
      {"no_end_block_at_the_end",
       prog + data + Bytes(16, 0x00),
       {Damage{Defect::MissingEndBlock, 83 + 72 + 16, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"bytes_that_are_no_block_in_a_file",  // the data block's sync damaged
       prog + Bytes(64, 0x01) + Bytes{0x3C, 0x5B, 0x01, 0x03, 7, 0xF9} + endBlock(),
       {Damage{Defect::BytesInFile, 83, kProg}, file(64, kProg, 0, 0, 0, 0)}},
      {"unknown_block_type_in_a_file",
       prog + block(0x07, {}) + endBlock(),
       {Damage{Defect::UnknownBlockType, 83 + 64, kProg}, file(64, kProg, 0, 0, 0, 0)}},
      {"cut_in_a_header_block_outside_files",
       endBlock() + Bytes(prog.begin(), prog.begin() + 70),
       {blocks(64, 5, 0xFF, 1), Damage{Defect::CutShort, 69 + 64, std::nullopt}}},
      {"length_byte_1_in_a_file",
       prog + Bytes{0x01, 0x3C, 0x5A, 0x01, 0x01} + data + endBlock(),
       {Damage{Defect::LengthByteOne, 83 + 1, kProg}, file(64, kProg, 0, 0, 3, 1)}},
      {"length_byte_1_in_a_header_block",  // the file it starts is lost, not outside the files
       Bytes(64, 0x01) + Bytes{0x3C, 0x5A, 0x00, 0x01} + data + endBlock(),
       {Damage{Defect::LengthByteOne, 64, std::nullopt}, blocks(68 + 64, 8, 0x01, 1),
        blocks(68 + 72 + 64, 5, 0xFF, 1)}},
      {"no_block", Bytes(100, 0x01), {bytes(0, 100), Damage{Defect::NoBlock, 0, std::nullopt}}},
      {"empty", {}, {Damage{Defect::NoBlock, 0, std::nullopt}}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

// A block whose checksum is the plain sum of its payload, as some loaders write them.
Bytes plainBlock(std::uint8_t type, const Bytes& payload) {
  Bytes bytes = block(type, payload);
  bytes.back() = tape::byteSum(payload);
  return bytes;
}

TEST(CassetteReaderTest, GroupsBlocksIntoFilesAsTheRomDoes) {
  // What the MO5 ROM takes as a file when it searches for one, measured in MAME: a header block
  // whose checksum holds and that holds a name, a type and a mode, whatever the type (a program
  // of type 0x52 loads) and whatever follows the mode.
  // every block's sync 64 bytes after its start
  const Bytes prog = k5HeaderBlock("PROG    BAS", 0, 0);
  const Bytes data = block(0x01, {0x41});
  const Bytes end = endBlock();
  const Bytes game = testing::toBytes("GAMELOADER12R");  // a 12-character name and a type
  const Bytes loaderHeader = plainBlock(0x00, game + Bytes{0x00, 0xFF});
  const Bytes loaderData = plainBlock(0x01, Bytes(200, 0x37));
  const Bytes loaderEnd = plainBlock(0xFF, {});
  const std::size_t progFile = prog.size() + data.size();  // up to its end block
  Bytes longHeader = k5HeaderBlock("PROG    BAS", 0, 0);
  longHeader[67] += 2;  // its length byte
  const Bytes badHeader = block(0x00, testing::toBytes("PROG    BAS") + Bytes{0, 0, 0}, 64, 9);
  const struct {
    std::string name;
    Bytes image;
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"a_loaders_header_and_its_data_then_a_file",
       loaderHeader + loaderData + loaderData + loaderEnd + prog + data + end,
       {loader(64, loaderHeader.size() + 2 * loaderData.size() + loaderEnd.size() - 64, 4,
               tape::ChecksumRule::PlainSum),
        file(loaderHeader.size() + 2 * loaderData.size() + loaderEnd.size() + 64, kProg, 0, 0, 1,
             1)}},
      {"a_loaders_data_with_bytes_between_its_blocks",
       loaderHeader + Bytes{0x42, 0x43} + loaderData,
       {loader(64, loaderHeader.size() + 2 + loaderData.size() - 64, 2,
               tape::ChecksumRule::PlainSum)}},
      {"a_short_header_and_the_roms_checksums",
       block(0x00, {'A', 'B'}) + end,
       {loader(64, 71 + end.size() - 64, 2, tape::ChecksumRule::Rom)}},
      {"checksums_of_no_rule",
       loaderHeader + block(0x01, {1, 2}, 64, 5),
       {loader(64, loaderHeader.size() + 71 - 64, 2, tape::ChecksumRule::None)}},
      {"a_loaders_header_interrupts_a_file",
       prog + data + loaderHeader,
       {Damage{Defect::MissingEndBlock, progFile + 64, kProg}, file(64, kProg, 0, 0, 1, 1),
        loader(progFile + 64, loaderHeader.size() - 64, 1, tape::ChecksumRule::PlainSum)}},
      {"a_files_header_damaged",  // the layout of a file's, a checksum of no rule
       badHeader + data + end,
       {Damage{Defect::BadChecksum, 64, kProg}, file(64, kProg, 0, 0, 1, 1)}},
      // a file's header whose length byte was changed (run 2 bytes long, into the leader after
      // it: its checksum is then the plain sum), the ROM's data and end blocks after it: the ROM
      // stops at its header and loads nothing, as MAME's MO5 does
      {"a_files_header_run_long",
       longHeader + data + end,
       {Damage{Defect::BadChecksum, 64, kProg}}},
      // the ROM's blocks after a loader's header, but not the ROM's file: no end block, or blocks
      // after the end block
      {"the_roms_blocks_and_no_end_block",
       loaderHeader + data,
       {loader(64, loaderHeader.size() + data.size() - 64, 2, tape::ChecksumRule::None)}},
      {"the_roms_blocks_after_an_end_block",
       loaderHeader + end + data,
       {loader(64, loaderHeader.size() + end.size() + data.size() - 64, 3,
               tape::ChecksumRule::None)}},
      {"a_header_of_an_unknown_file_type",
       k5HeaderBlock("PROG    BAS", 0x52, 0) + data + end,
       {file(64, kProg, 0x52, 0, 1, 1)}},
      {"a_header_without_its_ascii_flag",
       block(0x00, testing::toBytes("PROG    BAS") + Bytes{0, 0xFF}) + data + end,
       {file(64, kProg, 0, 0xFF, 1, 1)}},
      {"a_header_one_byte_short_of_its_mode",  // 12 bytes: the ROM finds no file in it
       block(0x00, testing::toBytes("PROG    BAS") + Bytes{0}) + data + end,
       {loader(64, 81 + data.size() + end.size() - 64, 3, tape::ChecksumRule::Rom)}},
      {"an_end_blocks_checksum_counts",
       prog + data + block(0xFF, {}, 64, 1),
       {Damage{Defect::BadChecksum, progFile + 64, kProg}, file(64, kProg, 0, 0, 1, 1)}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

// A block's fields, from the bytes of a block with no leader.
tape::TapeBlock fieldsOf(const Bytes& block) {
  return tape::blockIn(std::span(block).subspan(tape::kSyncBytes.size()));
}

TEST(FileGroupingTest, SettlesALoadersHeaderOnceItsDataEnd) {
  // A header that the ROM takes for no file is the ROM's file, its header damaged, when its
  // checksum fails and the ROM's data blocks and then an end block follow it, and nothing else up
  // to the next file: said at the next file's header, or at the end of the tape. Each step:
  // 'o' a loader's header opens its data, 'D' or 'N' the step settles the header before it as a
  // damaged file's or as no file, '.' neither; then what the end of the tape settles ('-' nothing).
  const Bytes prog = k5HeaderBlock("PROG    BAS", 0, 0, 0);
  const Bytes data = block(0x01, {0x41}, 0);
  const Bytes end = endBlock(0);
  // 16 bytes (a length byte 2 more), a checksum of no rule
  const Bytes damaged = block(0x00, testing::toBytes("PROG    BAS") + Bytes{0, 0, 0, 1, 1}, 0, 1);
  const Bytes own = block(0x00, testing::toBytes("GAMELOADER12R") + Bytes{0, 0xFF}, 0, 3);
  const struct {
    std::string name;
    std::vector<Bytes> blocks;
    std::string steps;
    char atEnd;
  } cases[] = {
      {"then_a_file", {damaged, data, end, prog, data, end}, "o..D..", '-'},
      {"at_the_end_of_the_tape", {damaged, data, end}, "o..", 'D'},
      {"after_a_file_it_interrupts", {prog, data, damaged, data, end}, "..o..", 'D'},
      {"no_end_block", {damaged, data, data}, "o..", 'N'},
      {"a_block_after_the_end_block", {damaged, data, end, data}, "o...", 'N'},
      {"a_data_blocks_checksum_fails",
       {damaged, block(0x01, {0x41}, 0, 1), end, prog},
       "o..N",
       '-'},
      {"a_second_loaders_header", {damaged, own, data, end}, "o...", 'N'},
      {"a_header_whose_checksum_holds",  // 12 bytes: no file, but no damage either
       {block(0x00, testing::toBytes("PROG    BAS") + Bytes{0}, 0), data, end},
       "o..",
       'N'},
  };
  const auto verdict = [](std::optional<tape::HeaderVerdict> settled) {
    if (!settled) {
      return '-';
    }
    return *settled == tape::HeaderVerdict::DamagedFile ? 'D' : 'N';
  };
  for (const auto& [name, blocks, steps, atEnd] : cases) {
    SCOPED_TRACE(name);
    tape::FileGrouping grouping;
    std::string said;
    for (const Bytes& each : blocks) {
      const tape::FileGrouping::Step step = grouping.take(fieldsOf(each));
      said += step.opensLoader ? 'o' : step.settles ? verdict(step.settles) : '.';
    }
    EXPECT_EQ(said, steps);
    EXPECT_EQ(verdict(grouping.endOfTape()), atEnd);
  }
}

TEST(CassetteReaderTest, FindsASyncWhereABlockMayStart) {
  // after a leader byte; with no leader, at the start of the image, right after a "DCMOTO" that
  // starts it, right after the block before; not after other bytes, nor inside a payload
  const Bytes prog = k5HeaderBlock("PROG    BAS", 0, 0, 0);  // 19 bytes, sync at 0
  const Bytes jeu = k5HeaderBlock("JEU     BIN", 2, 0, 0);
  const Bytes end = endBlock(0);  // 5 bytes
  // Without leaders a header is 19 bytes and an end block 5, so a second file right behind starts
  // at 24. With a signature before each block the second header is at 5 + 19 + 5 + 5 + 6 = 40.
  const struct {
    std::string name;
    Bytes image;
    // Zeros in front are left out of a note: the two cases that begin with 0x00 have theirs start
    // at 1. In the last case the sync bytes inside the data block are simply its 2 bytes of data.
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"at_the_start", prog + block(0x01, {7}, 0) + end, {file(0, kProg, 0, 0, 1, 1)}},
      {"after_the_signature",
       testing::toBytes("DCMOTO") + prog + end,
       {file(6, kProg, 0, 0, 0, 0)}},
      {"one_after_the_other",
       prog + end + jeu + end + Bytes(16, 0x00),
       {file(0, kProg, 0, 0, 0, 0), file(24, kJeu, 2, 0, 0, 0)}},
      {"after_a_signature_in_the_middle",
       testing::toBytes("XDCMOTO") + prog + end + k5HeaderBlock("JEU     BIN", 2, 0, 1) + end,
       {bytes(0, 1), file(7, kProg, 0, 0, 0, 0), file(7 + 24 + 1, kJeu, 2, 0, 0, 0)}},
      {"after_every_signature",
       testing::toBytes("DCMO5") + prog + testing::toBytes("DCMO6") + end +
           testing::toBytes("DCMOTO") + jeu + testing::toBytes("DCMOTO") + end,
       {file(5, kProg, 0, 0, 0, 0), file(5 + 19 + 5 + 5 + 6, kJeu, 2, 0, 0, 0)}},
      {"not_after_a_zero",
       Bytes{0x00} + prog + end,
       {bytes(1, 24), Damage{Defect::NoBlock, 0, std::nullopt}}},
      {"not_after_other_bytes_nor_in_a_payload",
       Bytes{0x00, 0x3C, 0x5A, 0x00, 0x02, 0x00} + k5HeaderBlock("PROG    BAS", 0, 0) +
           block(0x01, {0x3C, 0x5A}) + endBlock(),
       {bytes(1, 5), file(6 + 64, kProg, 0, 0, 2, 1)}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

TEST(CassetteReaderTest, NotesWhatStandsOutsideTheFiles) {
  // what a loader of its own reads is no damage: it is noted, with its offset, its length and
  // what it looks like, and the files around it are read as they are
  const Bytes prog = k5HeaderBlock("PROG    BAS", 0, 0);           // 83 bytes, sync at 64
  const Bytes file1 = prog + block(0x01, {1, 2, 3}) + endBlock();  // 83 + 72 + 69 = 224 bytes
  // 24 bytes with a sync of their own, 0x55 0x3D. The last two look like a leader byte and the
  // first half of a K5 sync, but a 0x01 follows them in the image, so no block may be found there.
  // Two in a row make a single note of 48 bytes.
  const Bytes loaderBlock = Bytes(16, 0x01) + Bytes{0x55, 0x3D, 0x10, 0x20, 0x30, 0x00, 0x01, 0x3C};
  // Blocks of one type in a row share a note. The three headerless ones span 7 + 22 + 23 = 52
  // bytes from offset 16, so the file's leader starts at 68 and its sync is at 132. A change of
  // type starts a new note, as with 0x02 and then 0x80.
  const struct {
    std::string name;
    // Zeros right after a block give no event, but zeros after other bytes belong to their note:
    // "HELLO" and 20 zeros make 25. A single 0xDC before a leader gives neither note nor damage,
    // even inside a file, and only shifts the offsets.
    Bytes image;
    // A data block cut by the end is only a note when no file is open; a header block cut there is
    // a damage. In the last case the outer payload is 224 + 2 = 226 bytes, so its block takes 231
    // and the next file's sync is at 16 + 231 + 64 = 311.
    std::vector<CassetteEvent> expected;
  } cases[] = {
      {"headerless_data_blocks_then_a_file",
       block(0x01, {1, 2}, 16) + block(0x01, {3}, 16, 1) + block(0x01, {4, 5}, 16) + file1,
       {blocks(16, (5 + 2) + (16 + 5 + 1) + (16 + 5 + 2), 0x01, 3, 1),
        file(68 + 64, kProg, 0, 0, 3, 1)}},
      {"a_file_then_headerless_end_blocks",
       file1 + endBlock(16) + endBlock(0) + Bytes(16, 0x00),
       {file(64, kProg, 0, 0, 3, 1), blocks(224 + 16, 5 + 5, 0xFF, 2)}},
      {"blocks_of_other_types_one_note_each",
       block(0x02, {9, 9}) + block(0x80, {}) + block(0x80, {}, 0) + file1,
       {blocks(64, 7, 0x02, 1), blocks(71 + 64, 5 + 5, 0x80, 2),
        file(71 + 69 + 5 + 64, kProg, 0, 0, 3, 1)}},
      {"another_loaders_blocks_up_to_the_next_file",
       file1 + loaderBlock + loaderBlock + file1,
       {file(64, kProg, 0, 0, 3, 1), bytes(224, 2 * 24, Sync{0x55, 0x3D}),
        file(224 + 48 + 64, kProg, 0, 0, 3, 1)}},
      {"special_blocks_by_their_sync",
       Bytes{0x01, 0x87, 0x4A, 7} + Bytes{0x01, 0xC3, 0x5A} + file1,
       {bytes(0, 7, Sync{0x87, 0x4A}), file(7 + 64, kProg, 0, 0, 3, 1)}},
      {"bytes_that_are_no_block",
       file1 + testing::toBytes("HELLO") + Bytes(20, 0x00) + file1,
       {file(64, kProg, 0, 0, 3, 1), bytes(224, 25), file(224 + 25 + 64, kProg, 0, 0, 3, 1)}},
      {"a_block_of_length_byte_1",
       file1 + Bytes{0x01, 0x3C, 0x5A, 0x01, 0x01} + file1,
       {file(64, kProg, 0, 0, 3, 1),
        Note{.kind = Outside::Blocks,
             .offset = 225,
             .length = 4,
             .blockType = 0x01,
             .lengthByteOne = true,
             .blocks = 1},
        file(229 + 64, kProg, 0, 0, 3, 1)}},
      {"a_block_cut_by_the_end",
       file1 + Bytes{0x01, 0x3C, 0x5A, 0x01, 0x10, 0x01},
       {file(64, kProg, 0, 0, 3, 1), Note{.kind = Outside::CutBlock,
                                          .offset = 225,
                                          .length = 5,
                                          .blockType = 0x01,
                                          .blocks = 1}}},
      {"padding_before_each_leader",
       Bytes{0xDC} + prog + Bytes{0xDC} + block(0x01, {1, 2, 3}) + Bytes{0xDC} + endBlock(),
       {file(1 + 64, kProg, 0, 0, 3, 1)}},
      {"a_length_byte_that_covers_the_next_file",
       // read as far as its length byte says, as the MO5 ROM reads it: the file inside is not one
       block(0x02, file1 + Bytes{0x00, 0x00}, 16) + file1,
       {blocks(16, 4 + 226 + 1, 0x02, 1), file(16 + 231 + 64, kProg, 0, 0, 3, 1)}},
  };
  for (const auto& [name, image, expected] : cases) {
    SCOPED_TRACE(name);
    expectEvents(readAll(image), expected);
  }
}

TEST(CassetteReaderTest, ReadsBlocksOfEveryLength) {
  // 250, 253 and 254 bytes: length bytes 252, 255 and 0
  for (const std::size_t length : {std::size_t{250}, std::size_t{253}, std::size_t{254}}) {
    // A length byte of 0 has to be read as 256. Taken as a plain 0 it would leave no room for the
    // 254 payload bytes and the checksum that follow.
    SCOPED_TRACE(length);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    const Bytes payload = testing::toBytes(testing::randomBytes(length, 7));
    const Bytes image =
        k5HeaderBlock("JEU     BIN", 2, 0, 16) + block(0x01, payload, 16) + endBlock(16);
    expectEvents(readAll(image), {file(16, kJeu, 2, 0, length, 1)});
  }
}

// Every piece of an image, one after the other.
// Whether each block's checksum holds, in `holds`.
std::vector<Piece> piecesOf(const Bytes& image, Bytes& played, std::vector<bool>* holds = nullptr) {
  std::istringstream input(testing::toString(image));
  BlockScanner scanner(input);
  std::vector<Piece> pieces;
  while (auto piece = scanner.next()) {
    played.insert(played.end(), piece->leaderLength, 0x01);
    played.insert(played.end(), piece->bytes.begin(), piece->bytes.end());
    if (holds != nullptr) {
      holds->push_back(piece->block.follows(tape::ChecksumRule::Rom));
    }
    piece->bytes = {};  // not valid past the next one
    piece->block.payload = {};
    pieces.push_back(*piece);
  }
  EXPECT_EQ(scanner.bytesRead(), image.size());
  EXPECT_FALSE(scanner.failed());
  return pieces;
}

TEST(BlockScannerTest, CutsTheImageIntoPiecesThatHoldEveryByte) {
  // a leaderless header, a data block after 3 leader bytes, a block of length byte 1 (no payload,
  // no checksum) and, right after it, an end block whose checksum is off; zeros, another loader's
  // block, a signature and a leaderless block after it, then a block cut short
  const Bytes image = k5HeaderBlock("PROG    BAS", 0, 0, 0) + block(0x01, {0x10, 0xF0, 0x05}, 3) +
                      Bytes{0x3C, 0x5A, 0x01, 0x01} + Bytes{0x3C, 0x5A, 0xFF, 0x02, 0x07} +
                      Bytes(5000, 0x00) + Bytes{0x01, 0x01, 0x55, 0x49, 0x01, 0x02} +
                      testing::toBytes("DCMOTO") + endBlock(0) +
                      Bytes{0x01, 0x3C, 0x5A, 0x01, 0x05, 1};
  Bytes played;
  std::vector<bool> checksums;
  const auto pieces = piecesOf(image, played, &checksums);
  EXPECT_EQ(played, image);
  const struct {
    PieceKind kind;
    std::uint64_t offset;
    std::size_t leader;
    std::uint8_t type;
    std::uint8_t lengthByte;
    std::uint8_t checksum;
    bool holds;
    bool cut;
  } expected[] = {
      {PieceKind::Block, 0, 0, 0x00, 16, 0x72, true, false},  // the name's bytes sum to 0x28E
      {PieceKind::Block, 19 + 3, 3, 0x01, 5, 0xFB, true, false},
      {PieceKind::Block, 30, 0, 0x01, 1, 0x00, false, false},
      {PieceKind::Block, 34, 0, 0xFF, 2, 0x07, false, false},
      {PieceKind::Zeros, 39, 0, 0, 0, 0, false, false},  // a run is given 4096 bytes at most
      {PieceKind::Zeros, 39 + 4096, 0, 0, 0, 0, false, false},
      {PieceKind::Raw, 5039 + 2, 2, 0, 0, 0, false, false},
      {PieceKind::Container, 5045, 0, 0, 0, 0, false, false},
      {PieceKind::Block, 5051, 0, 0xFF, 2, 0x00, true, false},
      {PieceKind::Block, 5057, 1, 0x01, 5, 0x00, false, true},
  };
  ASSERT_EQ(pieces.size(), std::size(expected));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& [kind, offset, leader, type, lengthByte, checksum, holds, cut] = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i].kind, kind);
    EXPECT_EQ(pieces[i].offset, offset);
    EXPECT_EQ(pieces[i].leaderLength, leader);
    if (kind == PieceKind::Block) {
      EXPECT_EQ(pieces[i].block.type, type);
      EXPECT_EQ(pieces[i].block.lengthByte, lengthByte);
      EXPECT_EQ(pieces[i].block.checksum, checksum);
      EXPECT_EQ(checksums[i], holds);
      EXPECT_EQ(pieces[i].block.cutShort, cut);
    }
  }
  EXPECT_EQ(pieces[6].foreignSync, (Sync{0x55, 0x49}));
}

TEST(BlockScannerTest, GivesALongRunInPiecesThatGoOn) {
  // bytes that are no block, longer than a piece, then a block
  const Bytes noise = Bytes(10000, 0x42);
  const Bytes image = noise + k5HeaderBlock("PROG    BAS", 0, 0, 20);
  Bytes played;
  const auto pieces = piecesOf(image, played);
  EXPECT_EQ(played, image);
  // At least two raw pieces and the block. Where the scanner cuts the run is left open, but with
  // fewer pieces the loop below would check nothing.
  ASSERT_GE(pieces.size(), 3U);
  // The first piece starts the run; those after it are marked as going on, so a user of the pieces
  // can join them again.
  EXPECT_FALSE(pieces.front().continuesRaw);
  // Stops before the last piece, which is the block and is checked after the loop.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].kind, PieceKind::Raw);
    EXPECT_TRUE(pieces[i].continuesRaw);
  }
  EXPECT_EQ(pieces.back().kind, PieceKind::Block);
  EXPECT_EQ(pieces.back().offset, 10000U + 20);
  // The reader joins the raw pieces into one note of 10000 bytes. The header at 10020 opens a file
  // that no end block closes, so that damage stands at the image's length, 10000 + 20 + 19 =
  // 10039.
  expectEvents(readAll(image),
               {bytes(0, 10000), Damage{Defect::MissingEndBlock, image.size(), kProg},
                file(10020, kProg, 0, 0, 0, 0)});
}

TEST(BlockScannerTest, EndsARunOfBytesAtTheLeaderThatLeadsToASync) {
  // runs of leader bytes that no sync follows are bytes of the run, read once; the block starts
  // at the first leader byte of the run that its sync ends
  const Bytes leaders = Bytes(3000, 0x01) + Bytes{0x02} + Bytes(50, 0x01) + Bytes{0x3C, 0x02};
  const Bytes image = Bytes{0x42} + leaders + Bytes(20, 0x01) + endBlock(0);
  Bytes played;
  const auto pieces = piecesOf(image, played);
  EXPECT_EQ(played, image);
  ASSERT_EQ(pieces.size(), 2U);
  EXPECT_EQ(pieces[0].kind, PieceKind::Raw);
  EXPECT_EQ(pieces[0].offset, 0U);
  EXPECT_EQ(pieces[1].kind, PieceKind::Block);
  EXPECT_EQ(pieces[1].leaderLength, 20U);
  EXPECT_EQ(pieces[1].offset, 1 + leaders.size() + 20);
}

TEST(CassetteReaderTest, TagsEachPieceWithItsFilesModeAndWhereAFileStarts) {
  // a loader's own header (its checksum the plain sum) starts no file
  Bytes loader = block(0x00, testing::toBytes("LOADER     ") + Bytes{0, 0, 0xFF});
  loader.back() = tape::byteSum(testing::toBytes("LOADER     ") + Bytes{0, 0, 0xFF});
  const Bytes image = block(0x01, {1}) + k5HeaderBlock("PROG    BAS", 0, 0xFF) + block(0x01, {2}) +
                      endBlock() + Bytes(4, 0x00) + loader + k5HeaderBlock("JEU     BIN", 2, 0) +
                      endBlock() + block(0x01, {3});
  std::istringstream input(testing::toString(image));
  CassetteReader reader(input);
  std::vector<std::optional<std::uint8_t>> modes;
  std::vector<bool> starts;
  while (const auto piece = reader.nextPiece()) {
    modes.push_back(piece->fileMode);
    starts.push_back(piece->opensFile);
  }
  const std::vector<std::optional<std::uint8_t>> expected = {
      std::nullopt, 0xFF, 0xFF, 0xFF, std::nullopt, std::nullopt, 0x00, 0x00, std::nullopt};
  EXPECT_EQ(modes, expected);
  EXPECT_EQ(starts,
            (std::vector<bool>{false, true, false, false, false, false, true, false, false}));
}

TEST(CassetteReaderTest, ReportsAReadErrorAsAFailureNotAnEnd) {
  // Delivers the 83 bytes of one complete header block and throws on the next read, which an
  // istream's own reading functions catch and record as badbit.
  testing::FailingBuffer failing(testing::toString(k5HeaderBlock("PROG    BAS", 0, 0)));
  std::istream input(&failing);
  CassetteReader reader(input);
  // the header block's file is never reported: its end was not read, nor said to be missing
  EXPECT_EQ(reader.next(), std::nullopt);
  // The empty result above looks just like a normal end; only this flag tells a caller that the
  // image was not read through.
  EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace brelkom::k5
