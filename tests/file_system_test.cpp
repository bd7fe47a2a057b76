/*
 * Checks the in-memory and the disk file system against the same expectations: opening, status,
 * identity and output creation. An output is written through its stream and takes its name at
 * commit, so the in-memory tests look at the contents before and after that call. The disk tests
 * work in a temporary directory made afresh for each test, and compare failures with portable
 * error conditions rather than with message texts.
 */
#include "files/file_system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace brelkom::files {
namespace {

std::string readAll(std::istream& input) {
  return std::string(std::istreambuf_iterator<char>(input), {});
}

TEST(MemoryFileSystemTest, ReadsWhatWasAddedAndKeepsOnlyCommittedImages) {
  MemoryFileSystem files;
  files.add("a.bas", std::string("ab\0c", 4));
  files.add("b.bas", "b");
  const auto input = files.openInput("a.bas");
  ASSERT_TRUE(input);
  EXPECT_EQ(readAll(**input), std::string("ab\0c", 4));
  EXPECT_EQ(files.openInput("A.BAS").error(), std::errc::no_such_file_or_directory);  // exact
  EXPECT_EQ(files.status("a.bas")->size, 4U);
  EXPECT_EQ(files.status("a.bas")->kind, FileKind::Regular);
  EXPECT_EQ(files.status("absent").error(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(isSameFile(files, "a.bas", "a.bas"));
  EXPECT_FALSE(isSameFile(files, "a.bas", "b.bas"));
  EXPECT_FALSE(isSameFile(files, "a.bas", "A.BAS"));

  // This output is written to but never committed, so its name must not appear in the contents
  // checked at the end.
  const auto discarded = files.createOutput("OLD.K5");
  ASSERT_TRUE(discarded);
  (*discarded)->stream() << "never committed";
  const auto image = files.createOutput("A.K5");
  ASSERT_TRUE(image);
  (*image)->stream() << "blocks";
  EXPECT_FALSE(files.contents().contains("A.K5"));  // nothing takes the name before the commit
  // The result converts to false when there is no error, so EXPECT_FALSE means that the commit
  // succeeded.
  EXPECT_FALSE((*image)->commit());
  EXPECT_EQ(files.contents().at("A.K5"), "blocks");
  // Files put in place with add() are not counted as written; a.bas and b.bas are absent here.
  EXPECT_EQ(files.written(), std::vector<std::string>{"A.K5"});
  EXPECT_FALSE(files.contents().contains("OLD.K5"));
}

TEST(MemoryFileSystemTest, ACommitReplacesTheFileOfItsName) {
  MemoryFileSystem files;
  files.add("A.K5", "an older and longer image");
  const auto id = files.status("A.K5")->id;
  const auto image = files.createOutput("A.K5");
  (*image)->stream() << "new";
  EXPECT_FALSE((*image)->commit());
  EXPECT_EQ(files.contents().at("A.K5"), "new");
  // Replacing the contents keeps the file's identity, so an id taken before the commit still
  // matches.
  EXPECT_EQ(files.status("A.K5")->id, id);
}

// The disk's answers, with the cause of each failure.
class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, which keeps the tests of this fixture apart.
    directory_ =
        std::filesystem::temp_directory_path() /
        ("brelkom-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / "a.bas", std::ios::binary) << "abc";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
  DiskFileSystem files_;
};

TEST_F(DiskFileSystemTest, TellsKindSizeAndIdentity) {
  const auto file = files_.status(path("a.bas"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, FileKind::Regular);
  EXPECT_EQ(file->size, 3U);
  EXPECT_EQ(files_.status(directory_.string())->kind, FileKind::Directory);
  EXPECT_TRUE(isSameFile(files_, path("a.bas"), path("./a.bas")));
  std::filesystem::create_hard_link(directory_ / "a.bas", directory_ / "hard.bas");
  EXPECT_TRUE(isSameFile(files_, path("a.bas"), path("hard.bas")));
  // Same contents as a.bas on purpose: equal bytes must not make two files the same one.
  std::ofstream(directory_ / "b.bas") << "abc";
  EXPECT_FALSE(isSameFile(files_, path("a.bas"), path("b.bas")));
  // A missing file gives false, not a failure.
  EXPECT_FALSE(isSameFile(files_, path("a.bas"), path("absent")));
}

TEST_F(DiskFileSystemTest, GivesTheCauseOfAFailure) {
  EXPECT_EQ(files_.status(path("absent")).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(files_.openInput(path("absent")).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(files_.openInput(directory_.string()).error(), std::errc::is_a_directory);
  EXPECT_EQ(files_.createOutput(path("absent/A.K5")).error(), std::errc::no_such_file_or_directory);
#ifndef _WIN32
  const auto full = files_.createOutput("/dev/full");
  ASSERT_TRUE(full);
  (*full)->stream() << "blocks";
  // The failure has to be reported by commit, since the insertion above is not checked.
  EXPECT_EQ((*full)->commit(), std::errc::no_space_on_device);
#endif
}

}  // namespace
}  // namespace brelkom::files
