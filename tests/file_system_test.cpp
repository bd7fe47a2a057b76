#include "files/file_system.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace brelkom::files {
namespace {

std::string readAll(std::istream& input) {
  return std::string(std::istreambuf_iterator<char>(input), {});
}

TEST(MemoryFileSystemTest, ReadsWhatWasAddedAndKeepsOnlyCommittedImages) {
  MemoryFileSystem files;
  files.add("a.bas", std::string("ab\0c", 4));
  const auto input = files.openInput("a.bas");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(readAll(*input), std::string("ab\0c", 4));
  EXPECT_EQ(files.fileSize("a.bas"), 4U);
  EXPECT_EQ(files.openInput("A.BAS"), nullptr);  // names are exact
  EXPECT_EQ(files.fileSize("absent"), std::nullopt);
  EXPECT_TRUE(files.isSameFile("a.bas", "a.bas"));
  EXPECT_FALSE(files.isSameFile("a.bas", "A.BAS"));

  const auto discarded = files.createImage("OLD.K5");
  ASSERT_NE(discarded, nullptr);
  discarded->stream() << "never committed";
  const auto image = files.createImage("A.K5");
  ASSERT_NE(image, nullptr);
  image->stream() << "blocks";
  EXPECT_FALSE(files.contents().contains("A.K5"));  // nothing takes the name before the commit
  EXPECT_TRUE(image->commit());
  EXPECT_EQ(files.contents().at("A.K5"), "blocks");
  EXPECT_EQ(files.written(), std::vector<std::string>{"A.K5"});
  EXPECT_FALSE(files.contents().contains("OLD.K5"));
}

}  // namespace
}  // namespace brelkom::files
