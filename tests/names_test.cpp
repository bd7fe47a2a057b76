/*
 * Checks how a command-line argument becomes the 11-byte cassette name, and how that name in turn
 * gives the output file name. The last component of a path is tested apart, since its separators
 * depend on the platform.
 */
#include "driver/names.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace brelkom {
namespace {

struct NameCase {
  std::string argument;
  std::string cassetteName;
  std::string outputFileName;
};

TEST(NamesTest, BuildsTheCassetteNameAndTheOutputFileName) {
  const NameCase cases[] = {
      {"test.bas", "TEST    BAS", "TEST.K5"},
      {"abc", "ABC        ", "ABC.K5"},
      {"a.b.c", "A       B.C", "A.K5"},
      {".X", "        X  ", ".K5"},
      {"A.BCDEFGHIJK", "A       BCD", "A.K5"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJK", "ABCDEFGH.K5"},
      {"ABCDEFGHIJ.K", "ABCDEFGHKJ ", "ABCDEFGH.K5"},
      {"", "           ", ".K5"},
      {"a b.c", "A B     C  ", "A.K5"},
      {"b:x/y.bas", "B:X/Y   BAS", "B:X/Y.K5"},               // no directory is split off
      {"z{`@\xE9.\x7f", "Z{`@\xE9   \x7f  ", "Z{`@\xE9.K5"},  // only a-z change
  };
  for (const auto& [argument, cassetteName, outputFileName] : cases) {
    const auto name = makeCassetteName(argument);
    EXPECT_EQ(testing::toString(name), cassetteName) << argument;
    EXPECT_EQ(makeOutputFileName(name), outputFileName) << argument;
  }
}

TEST(NamesTest, OutputFileNameStopsAtAZeroByte) {
  k5::CassetteName name{'A', 'B', 0, 'C', ' ', ' ', ' ', ' ', 'X', 'Y', 'Z'};
  EXPECT_EQ(makeOutputFileName(name), "AB.K5");
}

// A path that ends in a separator gives an empty component.
TEST(NamesTest, LastPathComponentIsWhatFollowsTheLastSeparator) {
  const struct {
    std::string path;
    std::string component;
  } cases[] = {
      {"a.bas", "a.bas"},
      {"./a.bas", "a.bas"},
      {"sub/dir/a.bas", "a.bas"},
      {"/a", "a"},
      {"dir/", ""},
#ifdef _WIN32
      {"sub\\a.bas", "a.bas"},
      {"b:a.bas", "a.bas"},
      {"c:\\jeux/a.bas", "a.bas"},
#else
      {"sub\\a.bas", "sub\\a.bas"},  // a backslash is a character of the name here
      {"b:a.bas", "b:a.bas"},
#endif
  };
  for (const auto& [path, component] : cases) {
    EXPECT_EQ(lastPathComponent(path), component) << path;
  }
}

}  // namespace
}  // namespace brelkom
