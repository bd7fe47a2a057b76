// What a run does to the image it replaces: nothing at all unless it completes, whatever fails,
// interrupts it or races it; and what the name may already be (a link, a hard link, a file with
// its own permissions).

#include <sys/stat.h>

#include "end_to_end.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#endif

namespace brelkom {
namespace {

using testing::nanoreseauFile;

const std::string kOldImage = "the previous image, which must survive";

TEST_F(EndToEndTest, ReplacesAnExistingImageWhole) {
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  writeFile("PROG.K5", kOldImage);
  ASSERT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_EQ(readFile("PROG.K5"), imageOf("PROG    BAS", "ABC"));
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"PROG.K5", "prog.bas"}));
}

#ifndef _WIN32
// failures, signals and file kinds that only POSIX systems let a test bring about

TEST_F(EndToEndTest, KeepsTheOldImageWhenWritingFails) {
  writeFile("big.bas", nanoreseauFile(0, 0, std::string(300000, 'x')));
  writeFile("BIG.K5", kOldImage);
  const RunResult result = run({"big.bas"}, {.fileSizeLimit = 100000, .user = std::nullopt});
  EXPECT_EQ(result.output,
            failedAfterCreation("big.bas", "BIG.K5", "erreur: ecriture de BIG.K5 impossible.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("BIG.K5"), kOldImage);
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"BIG.K5", "big.bas"}));
}

TEST_F(EndToEndTest, KeepsTheOldImageWhenReadingFailsAfterTheHeader) {
  if (!fs::exists("/usr/bin/strace")) {
    GTEST_SKIP() << "no strace (Debian package strace) to make a read fail";
  }
  writeFile("big.bas", nanoreseauFile(0, 0, std::string(1000000, 'x')));
  writeFile("BIG.K5", kOldImage);
  // the first read of big.bas takes the header, the third fails as a damaged disk does
  const RunResult result =
      testing::runProgram("/usr/bin/strace",
                          {"-o", "/dev/null", "-P", "big.bas", "-e", "trace=read", "-e",
                           "inject=read:error=EIO:when=3", BRELKOM_BINARY, "big.bas"},
                          directory());
  EXPECT_EQ(result.output,
            failedAfterCreation("big.bas", "BIG.K5", "erreur: lecture de big.bas impossible.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("BIG.K5"), kOldImage);
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"BIG.K5", "big.bas"}));
}

// Opens the FIFO for writing (brelkom has it open for reading) and writes all of `bytes`.
int feedFifo(const fs::path& fifo, const std::string& bytes) {
  const int handle = open(fifo.c_str(), O_WRONLY);
  EXPECT_GE(handle, 0);
  EXPECT_EQ(write(handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return handle;
}

// Reads the program's output until it holds `text`; the lines come as they are printed.
std::string readUntil(const testing::StartedProgram& program, const std::string& text) {
  std::string output;
  char buffer[256];
  ssize_t got = 0;
  while (output.find(text) == std::string::npos &&
         (got = read(program.output, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return output;
}

TEST_F(EndToEndTest, AnInterruptedRunLeavesTheOldImageAndPrintsItsLines) {
  const std::string header = nanoreseauFile(0, 0, 128 + 1000000, "");
  std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
#ifdef __linux__
  signals.push_back(SIGKILL);  // the image is written as a file without a name until complete
#endif
  for (const int signal : signals) {
    writeFile("SLOW.K5", kOldImage);
    ASSERT_EQ(mkfifo(path("slow.bas").c_str(), 0600), 0);
    const testing::StartedProgram program = start({"slow.bas"});
    // part of the data, more than a FIFO holds, so that brelkom has read and written some when
    // the write returns; then the signal while it waits for the rest
    const int fifo = feedFifo(path("slow.bas"), header + std::string(300000, 'x'));
    std::string output = readUntil(program, "creation de SLOW.K5\n");
    kill(program.pid, signal);
    const RunResult result = testing::finishProgram(program, output);
    close(fifo);
    EXPECT_EQ(result.output, converted("slow.bas", "programme BASIC, mode: Binaire", "SLOW.K5"))
        << signal;
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_EQ(readFile("SLOW.K5"), kOldImage) << signal;
    fs::remove(path("slow.bas"));
    EXPECT_EQ(filesPresent(), std::vector<std::string>{"SLOW.K5"}) << signal;  // no temporary
  }
}

TEST_F(EndToEndTest, RacingRunsLeaveOneWholeImage) {
  // two inputs whose images share the name X.K5
  const std::string first = testing::randomBytes(1 << 20, 1);
  const std::string second = testing::randomBytes(1 << 20, 2);
  writeFile("x.bas", nanoreseauFile(0, 0, first));
  writeFile("x.dat", nanoreseauFile(0, 0, second));
  const std::string firstImage = imageOf("X       BAS", first);
  const std::string secondImage = imageOf("X       DAT", second);
  for (int round = 0; round < 10; ++round) {
    const testing::StartedProgram one = start({"x.bas"});
    const testing::StartedProgram other = start({"x.dat"});
    EXPECT_EQ(testing::finishProgram(one).status, 0);
    EXPECT_EQ(testing::finishProgram(other).status, 0);
    const auto image = readFile("X.K5");
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == firstImage || *image == secondImage) << "round " << round;
    EXPECT_EQ(filesPresent(), (std::vector<std::string>{"X.K5", "x.bas", "x.dat"}));
  }
}

TEST_F(EndToEndTest, ReplacesTheTargetOfASymbolicLink) {
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_directory(path("images"));
  writeFile("images/prog.k5", kOldImage);
  fs::create_symlink("images/prog.k5", path("PROG.K5"));
  ASSERT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("PROG.K5")));
  EXPECT_EQ(readFile("images/prog.k5"), imageOf("PROG    BAS", "ABC"));
  EXPECT_EQ(fs::directory_iterator(path("images"))->path().filename(), "prog.k5");
}

TEST_F(EndToEndTest, RefusesALoopOfLinksAndLeavesIt) {
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_symlink("OTHER.K5", path("PROG.K5"));
  fs::create_symlink("PROG.K5", path("OTHER.K5"));
  const RunResult result = run({"prog.bas"});
  EXPECT_EQ(result.output, failedAfterCreation("prog.bas", "PROG.K5",
                                               "erreur: fichier PROG.K5 impossible a ouvrir.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(fs::read_symlink(path("PROG.K5")), "OTHER.K5");
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"OTHER.K5", "PROG.K5", "prog.bas"}));
}

TEST_F(EndToEndTest, GivesTheNameTheNewImageAndOtherHardLinksTheOld) {
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  writeFile("PROG.K5", kOldImage);
  fs::create_hard_link(path("PROG.K5"), path("copy.k5"));
  ASSERT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_EQ(readFile("PROG.K5"), imageOf("PROG    BAS", "ABC"));
  EXPECT_EQ(readFile("copy.k5"), kOldImage);
}

TEST_F(EndToEndTest, KeepsThePermissionBitsOfTheImageItReplaces) {
  const mode_t umaskNow = umask(022);
  umask(umaskNow);
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  writeFile("OLD.K5", kOldImage);
  fs::permissions(path("OLD.K5"), fs::perms(0640));
  writeFile("old.bas", nanoreseauFile(0, 0, "ABC"));
  ASSERT_EQ(run({"old.bas"}).status, 0);
  ASSERT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_EQ(fs::status(path("OLD.K5")).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(path("PROG.K5")).permissions(), fs::perms(0666 & ~umaskNow));
}

// A directory that may not be written holding an image that may: the image is written in place.
// As root, which may write anywhere, brelkom runs as the user nobody.
class UnwritableDirectoryTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    writeFile("prog.bas", nanoreseauFile(0, 0, std::string(300000, 'x')));
    writeFile("PROG.K5", kOldImage);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      user_ = nobody->pw_uid;
      ASSERT_EQ(chown(path("PROG.K5").c_str(), *user_, static_cast<gid_t>(-1)), 0);
      fs::permissions(directory(), fs::perms(0755));
    } else {
      fs::permissions(directory(), fs::perms(0555));
    }
  }
  void TearDown() override {
    fs::permissions(directory(), fs::perms(0755));
    EndToEndTest::TearDown();
  }
  RunResult runThere(std::optional<rlim_t> fileSizeLimit = std::nullopt) const {
    return run({"prog.bas"}, {.fileSizeLimit = fileSizeLimit, .user = user_});
  }

 private:
  std::optional<uid_t> user_;
};

TEST_F(UnwritableDirectoryTest, WritesTheImageInPlace) {
  const RunResult result = runThere();
  EXPECT_EQ(result.output, converted("prog.bas", "programme BASIC, mode: Binaire", "PROG.K5"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile("PROG.K5"), imageOf("PROG    BAS", std::string(300000, 'x')));
}

TEST_F(UnwritableDirectoryTest, LeavesAnEmptyFileWhenWritingInPlaceFails) {
  const RunResult result = runThere(100000);
  EXPECT_EQ(result.output, failedAfterCreation("prog.bas", "PROG.K5",
                                               "erreur: ecriture de PROG.K5 impossible.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("PROG.K5"), "");  // no valid-looking part of an image
}

TEST_F(EndToEndTest, FailsWhenStandardOutputCannotBeWritten) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  const RunResult result = testing::runProgram(
      "/bin/sh", {"-c", std::string(BRELKOM_BINARY) + " prog.bas > /dev/full 2> errors"},
      directory());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("errors"), "erreur: ecriture sur la sortie standard impossible.\n");
  EXPECT_EQ(readFile("PROG.K5"), imageOf("PROG    BAS", "ABC"));
}
#endif

}  // namespace
}  // namespace brelkom
