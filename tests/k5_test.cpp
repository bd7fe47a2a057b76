/*
 * Checks the K5 image writer byte by byte and by reading its images back with the fixtures'
 * parser. The writer's calls keep one order: header block, data in chunks of any size, finishing
 * the data blocks, end block, then the trailer; writeImage wraps that order for a single file. A
 * block costs 69 bytes besides its payload: 64 leader bytes, 2 sync bytes, type, length and
 * checksum. The offsets and image lengths below follow from this, so a header block with its
 * 14-byte payload takes 83.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "fixtures.hpp"
#include "k5/k5_image.hpp"

namespace brelkom::k5 {
namespace {

using testing::Bytes;
using testing::toBytes;

const CassetteName kTestBas = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' ', 'B', 'A', 'S'};

using testing::operator+;

// 64 leader bytes and the sync
Bytes blockStart() { return Bytes(64, 0x01) + Bytes{0x3C, 0x5A}; }

// Writes a whole image of `data`, handed to the writer `chunkLength` bytes at a time.
Bytes writeImage(const CassetteName& name, std::uint8_t fileType, std::uint8_t fileMode,
                 const Bytes& data, std::size_t chunkLength = 4096) {
  std::ostringstream output;
  K5ImageWriter image(output);
  image.writeHeaderBlock(name, fileType, fileMode);
  // Empty data skips the loop, so appendData is never called and the finishing call alone must
  // produce the empty data block. chunkLength must be above zero, or the loop would not advance.
  for (std::size_t at = 0; at < data.size(); at += chunkLength) {
    image.appendData(std::span(data).subspan(at, std::min(chunkLength, data.size() - at)));
  }
  image.finishDataBlocks();
  image.writeEndBlock();
  image.writeTrailer();
  return toBytes(output.str());
}

// The checksum is the byte that brings the payload's sum to a multiple of 256: 0x41 + 0x42 + 0x43
// = 0xC6, and 0xC6 + 0x3A = 0x100. A sum already at a multiple gives 0x00.
TEST(BlockChecksumTest, KnownAnswers) {
  const struct {
    Bytes payload;
    std::uint8_t checksum;
  } cases[] = {
      {{}, 0x00},
      {{0x01}, 0xFF},
      {{0xFF}, 0x01},
      {{0x80, 0x80}, 0x00},                                   // sum 0x100
      {{0x41, 0x42, 0x43}, 0x3A},                             // sum 0xC6
      {Bytes(7, 0xFF), 0x07},                                 // sum 0x6F9
      {Bytes(9, 0xFF), 0x09},                                 // sum 0x8F7
      {Bytes(253, 0xFF), 0xFD},                               // sum 0xFC03
      {Bytes(2055, 0xFF), 0x07},                              // sum 0x7FEF9
      {toBytes(std::string("TEST    BAS\0\0\0", 14)), 0x6A},  // sum 0x296
  };
  Bytes ascending(256);
  std::iota(ascending.begin(), ascending.end(), 0);  // sum 0x7F80
  // The low byte of the sum is 0x80, and 0x100 - 0x80 is 0x80 again.
  EXPECT_EQ(blockChecksum(ascending), 0x80);
  for (const auto& [payload, checksum] : cases) {
    EXPECT_EQ(blockChecksum(payload), checksum) << ::testing::PrintToString(payload);
  }
}

TEST(K5ImageWriterTest, WritesTheWorkedExampleByteForByte) {
  const Bytes expected = blockStart() + Bytes{0x00, 0x10} + toBytes("TEST    BAS") +
                         Bytes{0x00, 0x00, 0x00, 0x6A} + blockStart() +
                         Bytes{0x01, 0x05, 0x41, 0x42, 0x43, 0x3A} +  //
                         blockStart() + Bytes{0xFF, 0x02, 0x00} +     //
                         Bytes(16, 0x00);
  // 83 for the header block, 72 for the block of 3 data bytes, 69 for the empty end block and 16
  // for the trailer. This catches a slip in the expected bytes before they are compared.
  ASSERT_EQ(expected.size(), 240U);
  EXPECT_EQ(writeImage(kTestBas, 0, 0, {0x41, 0x42, 0x43}), expected);
}

TEST(K5ImageWriterTest, CopiesTypeAndModeAndFlagsAsciiModes) {
  // the name's bytes sum to 0x296; type, mode and flag add to it
  const struct {
    std::uint8_t fileType;
    std::uint8_t fileMode;
    std::uint8_t flag;
    std::uint8_t checksum;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x6A},  // sum 0x296
      {0xFF, 0x00, 0x00, 0x6B},  // sum 0x395
      {0x01, 0x01, 0xFF, 0x69},  // sum 0x397
      {0x00, 0xFF, 0xFF, 0x6C},  // sum 0x494
      {0xFF, 0xFE, 0xFF, 0x6E},  // sum 0x592
  };
  for (const auto& [fileType, fileMode, flag, checksum] : cases) {
    const Bytes image = writeImage(kTestBas, fileType, fileMode, {});
    // header payload from 68: name, type, mode, flag, then the checksum
    EXPECT_EQ(Bytes(image.begin() + 79, image.begin() + 83),
              (Bytes{fileType, fileMode, flag, checksum}))
        << int{fileMode};
  }
}

// A data block of fewer than 253 bytes closes the data, so an exact multiple of 253 is followed by
// an empty block. An image without data takes 237 bytes; 506 bytes of data make it 237 + 506 + 2 *
// 69 = 881.
TEST(K5ImageWriterTest, EndsTheDataWithAShortBlock) {
  const struct {
    std::size_t dataLength;
    std::size_t imageLength;
    std::vector<std::size_t> blockLengths;
  } cases[] = {
      {0, 237, {0}},
      {1, 238, {1}},
      {253, 559, {253, 0}},
      {254, 560, {253, 1}},
      {506, 881, {253, 253, 0}},
  };
  for (const auto& [dataLength, imageLength, blockLengths] : cases) {
    const Bytes data = toBytes(testing::randomBytes(dataLength, 3));
    const Bytes image = writeImage(kTestBas, 1, 0, data);
    EXPECT_EQ(image.size(), imageLength) << dataLength;
    const auto parsed = testing::parseK5Image(image);
    EXPECT_EQ(parsed.error, "") << dataLength;
    EXPECT_EQ(parsed.dataBlockLengths, blockLengths) << dataLength;
    EXPECT_EQ(parsed.data, data) << dataLength;
  }
}

TEST(K5ImageWriterTest, EmptyDataBlockHasLengthTwoAndChecksumZero) {
  const Bytes image = writeImage(kTestBas, 0, 0, {});
  EXPECT_EQ(Bytes(image.begin() + 83, image.begin() + 83 + 69),
            (blockStart() + Bytes{0x01, 0x02, 0x00}));
}

TEST(K5ImageWriterTest, ZeroDataGiveZeroChecksums) {
  const Bytes image = writeImage(kTestBas, 0, 0, Bytes(254, 0x00));
  const std::size_t firstData = 83;
  // The first block is full, so the second starts at 83 + 69 + 253 = 405 and holds the one byte
  // left.
  const std::size_t secondData = firstData + 69 + 253;
  EXPECT_EQ(image[firstData + 67], 0xFF);        // length byte of 253 + 2
  EXPECT_EQ(image[firstData + 68 + 253], 0x00);  // its checksum
  EXPECT_EQ(image[secondData + 67], 0x03);
  EXPECT_EQ(image[secondData + 68 + 1], 0x00);
}

TEST(K5ImageWriterTest, FramesTheSameBlocksWhateverTheDataChunks) {
  const Bytes data = toBytes(testing::randomBytes(3000, 5));
  const Bytes expected = writeImage(kTestBas, 2, 0, data, data.size());
  // Lengths just below, at and just above the 253-byte block, plus one that spans several blocks:
  // block borders must not depend on how the data arrive.
  for (const std::size_t chunkLength : {1U, 7U, 252U, 253U, 254U, 1000U}) {
    EXPECT_EQ(writeImage(kTestBas, 2, 0, data, chunkLength), expected) << chunkLength;
  }
  EXPECT_EQ(testing::parseK5Image(expected).data, data);
}

TEST(K5ImageWriterTest, WritesImagesLargerThanItsBatch) {
  // 16 MiB of data, the most a nanoreseau header can announce
  const Bytes data = toBytes(testing::randomBytes(0xFFFFFF - 128, 9));
  const Bytes image = writeImage(kTestBas, 2, 0, data, 100000);
  // 168 is header block, end block and trailer (83 + 69 + 16). The 16777087 data bytes fill 66312
  // blocks and leave 151 bytes for one more.
  EXPECT_EQ(image.size(), 168 + 69 * (data.size() / 253 + 1) + data.size());
  const auto parsed = testing::parseK5Image(image);
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.data == data);
}

TEST(K5ImageWriterTest, WritesSeveralFilesBeforeOneTrailer) {
  std::ostringstream output;
  K5ImageWriter image(output);
  for (const std::uint8_t type : {std::uint8_t{0}, std::uint8_t{2}}) {
    image.writeHeaderBlock(kTestBas, type, 0);
    image.appendData(Bytes{0x41, 0x42, 0x43});
    image.finishDataBlocks();
    image.writeEndBlock();
  }
  image.writeTrailer();
  const Bytes single = writeImage(kTestBas, 0, 0, {0x41, 0x42, 0x43});
  const Bytes files = toBytes(output.str());
  // One file takes 83 + 72 + 69 = 224 bytes, so the second header's type byte is at 224 + 79.
  ASSERT_EQ(files.size(), 2 * 224 + 16U);
  // the first file as a single image has it, the second one with its type, then one trailer
  EXPECT_EQ(Bytes(files.begin(), files.begin() + 224), Bytes(single.begin(), single.begin() + 224));
  EXPECT_EQ(files[224 + 79], 2);
  EXPECT_EQ(Bytes(files.end() - 16, files.end()), Bytes(16, 0x00));
}

}  // namespace
}  // namespace brelkom::k5
