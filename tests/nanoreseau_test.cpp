/*
 * Checks the reading of nanoreseau files in two stages that share one input stream.
 * readNanoreseauHeader consumes the 128-byte header and returns either its fields or an error;
 * DataReader then delivers data from where the stream stands, up to the header's end offset. That
 * offset counts from the start of the file, so it includes the header. Both stages must tell an
 * input that ends from one that fails.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom::nanoreseau {
namespace {

using testing::nanoreseauFile;

// Works on its own copy, so the shared constant stays as it is; at() throws if the offset is
// outside the file.
std::string withByte(std::string file, std::size_t offset, char byte) {
  file.at(offset) = byte;
  return file;
}

struct HeaderCase {
  std::string name;
  std::string file;
  std::variant<NanoreseauHeader, ReadError> expected;

  // GoogleTest prints a parameter through PrintTo, so a failure shows the case's name rather than
  // its raw bytes.
  friend void PrintTo(const HeaderCase& param, std::ostream* out) { *out << param.name; }
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsFieldsOrRefuses) {
  std::istringstream input(GetParam().file);
  EXPECT_EQ(readNanoreseauHeader(input), GetParam().expected);
}

const std::string kSignatureAndZeros = std::string("*NRUSTL*") + std::string(120, '\0');

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeaderTest,
    ::testing::Values(
        HeaderCase{"signature_then_zeros", kSignatureAndZeros, NanoreseauHeader{0, 0, 0, true}},
        HeaderCase{"fields", nanoreseauFile(2, 0xFF, 131, "abc"), NanoreseauHeader{2, 0xFF, 131}},
        HeaderCase{"end_offset_little_endian", nanoreseauFile(0, 0, 0x030201, ""),
                   NanoreseauHeader{0, 0, 0x030201}},
        HeaderCase{"largest_end_offset", nanoreseauFile(0xFF, 1, 0xFFFFFF, ""),
                   NanoreseauHeader{0xFF, 1, 0xFFFFFF}},
        HeaderCase{"uninterpreted_bytes_ignored",
                   [] {
                     // Overwrites bytes 8 to 16 and 22 to 127, which leaves the signature and the
                     // five field bytes at 17 to 21: type, mode and the three-byte end offset, low
                     // byte first. Cutting a file at 20 bytes therefore turns 0x0190 into 0x90.
                     std::string file = nanoreseauFile(3, 0, 0x83, "abc");
                     file.replace(8, 9, std::string(9, '\xFF'));
                     file.replace(22, 106, std::string(106, '\xFF'));
                     return file;
                   }(),
                   NanoreseauHeader{3, 0, 0x83}},
        HeaderCase{"lowercase_signature", withByte(kSignatureAndZeros, 1, 'n'),
                   ReadError::NotNanoreseau},
        HeaderCase{"signature_moved_by_one", " " + kSignatureAndZeros, ReadError::NotNanoreseau},
        HeaderCase{"empty_file", "", ReadError::NotNanoreseau},
        HeaderCase{"seven_bytes_of_signature", "*NRUSTL", ReadError::NotNanoreseau},
        HeaderCase{"signature_only", "*NRUSTL*", NanoreseauHeader{0, 0, 0, false}},
        HeaderCase{"ends_inside_end_offset", nanoreseauFile(5, 7, 0x0190, "").substr(0, 20),
                   NanoreseauHeader{5, 7, 0x90, false}},
        HeaderCase{"ends_after_end_offset", nanoreseauFile(5, 7, 0x0190, "").substr(0, 22),
                   NanoreseauHeader{5, 7, 0x0190, true}}),
    [](const auto& info) { return info.param.name; });

// DataReader relies on this position: header reading must take exactly 128 bytes.
TEST(HeaderTest, LeavesTheStreamAtTheFirstDataByte) {
  std::istringstream input(nanoreseauFile(0, 0, "xyz"));
  ASSERT_TRUE(std::holds_alternative<NanoreseauHeader>(readNanoreseauHeader(input)));
  EXPECT_EQ(input.get(), 'x');
}

// The same eight bytes followed by a normal end give a header marked incomplete, as in the
// signature_only case; followed by a failure they must give ReadFailed.
TEST(HeaderTest, ReadErrorIsNotTakenForTheEndOfTheFile) {
  testing::FailingBuffer failing("*NRUSTL*");
  std::istream input(&failing);
  EXPECT_EQ(readNanoreseauHeader(input),
            (std::variant<NanoreseauHeader, ReadError>(ReadError::ReadFailed)));
}

struct ChunkCase {
  std::string name;
  std::uint32_t endOffset;
  std::size_t dataPresent;  // data bytes in the file after the header
  std::vector<std::size_t> expectedChunks;
  bool endedEarly;

  friend void PrintTo(const ChunkCase& param, std::ostream* out) { *out << param.name; }
};

class DataReaderTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(DataReaderTest, StopsAtTheEndOffsetOrTheEndOfTheInput) {
  const auto& param = GetParam();
  const std::string data = testing::randomBytes(param.dataPresent, 7);
  std::istringstream input(nanoreseauFile(0, 0, param.endOffset, data));
  ASSERT_TRUE(std::holds_alternative<NanoreseauHeader>(readNanoreseauHeader(input)));
  DataReader reader(input, param.endOffset);

  std::string delivered;
  std::vector<std::size_t> chunks;
  std::array<std::uint8_t, 253> chunk{};
  std::size_t length = 0;
  // A chunk shorter than the buffer marks the end, so data that fill the last chunk exactly need
  // one more read, which returns 0. With 600 bytes the lengths are 253, 253 and 94.
  do {
    length = reader.readDataChunk(chunk);
    chunks.push_back(length);
    delivered += testing::toString(std::span(chunk).first(length));
  } while (length == chunk.size());

  EXPECT_EQ(chunks, param.expectedChunks);
  // Compares only a prefix, since an end offset may stop the reader before the file does; the
  // chunk lengths above settle how much was due.
  EXPECT_EQ(delivered, data.substr(0, delivered.size()));
  EXPECT_EQ(reader.endedEarly(), param.endedEarly);
  EXPECT_FALSE(reader.failed());
}

// The data due are the end offset minus 128: 130 allows 2 of the 6 bytes present, and an offset
// below 128 allows none. An offset of 1000 promises 872 bytes, so a file with 10 ends early.
INSTANTIATE_TEST_SUITE_P(
    StopRules, DataReaderTest,
    ::testing::Values(ChunkCase{"end_offset_before_file_end", 130, 6, {2}, false},
                      ChunkCase{"end_offset_inside_header", 100, 6, {0}, false},
                      ChunkCase{"end_offset_zero", 0, 0, {0}, false},
                      ChunkCase{"no_data", 128, 0, {0}, false},
                      ChunkCase{"one_full_chunk", 128 + 253, 253, {253, 0}, false},
                      ChunkCase{"several_chunks", 128 + 600, 600, {253, 253, 94}, false},
                      ChunkCase{"file_ends_before_end_offset", 1000, 10, {10}, true},
                      ChunkCase{"file_ends_at_a_chunk_boundary", 1000, 253, {253, 0}, true}),
    [](const auto& info) { return info.param.name; });

// 100 bytes are promised and the input breaks after 6. It must count as failed and not as
// truncated, because the two are reported apart.
TEST(DataReaderTest, ReportsAReadErrorAsAFailureNotAnEnd) {
  testing::FailingBuffer failing("abcdef");
  std::istream input(&failing);
  DataReader reader(input, 128 + 100);
  std::array<std::uint8_t, 253> chunk{};
  reader.readDataChunk(chunk);  // what a failed read delivered is of no use: the run stops
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.endedEarly());
}

}  // namespace
}  // namespace brelkom::nanoreseau
