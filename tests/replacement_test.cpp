// What a run does to the image it replaces: nothing at all unless it completes, whatever fails,
// interrupts it or races it; and what the name may already be (a link, a hard link, a file with
// its own permissions).

#include <sys/stat.h>

#include "end_to_end.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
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

const fs::path kStrace = "/usr/bin/strace";
// The call that syncs the image: fsync where the build takes the way of systems without
// fdatasync (BRELKOM_POSIX_FALLBACKS).
#ifdef BRELKOM_POSIX_FALLBACKS
const std::string kSync = "fsync";
#else
const std::string kSync = "fdatasync";
#endif

// Runs `command` under strace with these options of its own. LeakSanitizer cannot work under
// ptrace: a sanitized brelkom is traced without it, so that it does not fail for that.
RunResult runTraced(std::vector<std::string> options, const std::vector<std::string>& command,
                    const fs::path& directory, const testing::RunOptions& runOptions = {}) {
  options.insert(options.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
  options.insert(options.end(), command.begin(), command.end());
  return testing::runProgram(kStrace, options, directory, runOptions);
}

// A fault in writing the image, as close to a real one as a test can bring it about.
struct WriteFault {
  const char* name;
  std::optional<rlim_t> fileSizeLimit;  // as ulimit -f: the kernel sends SIGXFSZ, then EFBIG
  const char* failingCall;              // a system call that fails with EIO, through strace
  const char* cause;                    // as the message says it
};
const WriteFault kWriteFaults[] = {
    {"a file size limit", 100000, nullptr, "fichier trop grand"},
    {"a sync to the disk that fails", std::nullopt, kSync.c_str(), "erreur d'entree-sortie"},
};

// Runs `program` with `arguments` in `directory` under `fault`, as `user` when one is given.
RunResult runUnder(const WriteFault& fault, const fs::path& program,
                   const std::vector<std::string>& arguments, const fs::path& directory,
                   std::optional<uid_t> user = std::nullopt) {
  const testing::RunOptions options{.fileSizeLimit = fault.fileSizeLimit, .user = user};
  if (fault.failingCall == nullptr) {
    return testing::runProgram(program, arguments, directory, options);
  }
  const std::string call = fault.failingCall;
  std::vector<std::string> command = {program.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runTraced(
      {"-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + call + ":error=EIO"}, command,
      directory, options);
}

TEST_F(EndToEndTest, KeepsTheOldImageWhenWritingFails) {
  for (const WriteFault& fault : kWriteFaults) {
    SCOPED_TRACE(fault.name);
    if (fault.failingCall != nullptr && !fs::exists(kStrace)) {
      ADD_FAILURE() << "no strace (Debian package strace) to make a call fail";
      continue;
    }
    writeFile("big.bas", nanoreseauFile(0, 0, std::string(300000, 'x')));
    writeFile("BIG.K5", kOldImage);
    const RunResult result = runUnder(fault, BRELKOM_BINARY, {"big.bas"}, directory());
    EXPECT_EQ(result.output, failedAfterCreation("big.bas", "BIG.K5",
                                                 "erreur: ecriture de BIG.K5 impossible: " +
                                                     std::string(fault.cause) + ".\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile("BIG.K5"), kOldImage);
    EXPECT_EQ(filesPresent(), (std::vector<std::string>{"BIG.K5", "big.bas"}));
  }
}

// The new image reaches the disk before its name does, and the name before the run ends, so that
// a power loss leaves the old image or the new one; a device is neither synced nor renamed.
TEST_F(EndToEndTest, SyncsTheImageBeforeItsRenamingAndTheDirectoryAfter) {
  if (!fs::exists(kStrace)) {
    GTEST_FAIL() << "no strace (Debian package strace) to see the order of the calls";
  }
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> calls;
  } cases[] = {
      {"a new image", [] {}, {kSync, "rename", "fsync of the directory"}},
      {"an image replaced",
       [this] { writeFile("PROG.K5", kOldImage); },
       {kSync, "rename", "fsync of the directory"}},
      {"a link to a device", [this] { fs::create_symlink("/dev/null", path("PROG.K5")); }, {}},
  };
  const std::string directoryPath = fs::canonical(directory()).string();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    fs::remove(path("PROG.K5"));
    writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
    testCase.prepare();
    const RunResult result =
        runTraced({"-o", "calls", "-y", "-e", "trace=fdatasync,fsync,rename,renameat,renameat2"},
                  {BRELKOM_BINARY, "prog.bas"}, directory());
    ASSERT_EQ(result.status, 0);
    std::vector<std::string> calls;
    std::istringstream trace(readFile("calls").value_or(""));
    for (std::string line; std::getline(trace, line);) {
      if (line.starts_with("+++")) {
        continue;  // the exit
      }
      // -y: a descriptor is shown with its path, fsync(4</tmp/brelkom-e2e-...>)
      const std::string call = line.substr(0, line.find('('));
      if (call.starts_with("rename")) {
        calls.push_back("rename");
      } else if (call == "fsync" && line.find("<" + directoryPath + ">") != std::string::npos) {
        calls.push_back("fsync of the directory");
      } else {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, testCase.calls);
  }
}

TEST_F(EndToEndTest, KeepsTheOldImageWhenReadingFailsAfterTheHeader) {
  if (!fs::exists(kStrace)) {
    GTEST_FAIL() << "no strace (Debian package strace) to make a read fail";
  }
  writeFile("big.bas", nanoreseauFile(0, 0, std::string(1000000, 'x')));
  writeFile("BIG.K5", kOldImage);
  // the first read of big.bas takes the header, the third fails as a damaged disk does
  const RunResult result = runTraced({"-o", "/dev/null", "-P", "big.bas", "-e", "trace=read", "-e",
                                      "inject=read:error=EIO:when=3"},
                                     {BRELKOM_BINARY, "big.bas"}, directory());
  EXPECT_EQ(result.output, failedAfterCreation(
                               "big.bas", "BIG.K5",
                               "erreur: lecture de big.bas impossible: erreur d'entree-sortie.\n"));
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
#if defined(__linux__) && !defined(BRELKOM_POSIX_FALLBACKS)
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

// The program strace traces, once strace has started it.
pid_t tracedChild(pid_t strace) {
  std::string children;
  for (int attempt = 0; attempt < 100 && children.empty(); ++attempt) {
    std::ifstream(fs::path("/proc") / std::to_string(strace) / "task" / std::to_string(strace) /
                  "children") >>
        children;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return children.empty() ? -1 : std::stoi(children);
}

// The sync of a large image takes seconds (here strace stretches it): a signal meanwhile ends the
// run at once, before the renaming, and the old image stays.
TEST_F(EndToEndTest, ASignalDuringTheSyncLeavesTheOldImage) {
  if (!fs::exists(kStrace)) {
    GTEST_FAIL() << "no strace (Debian package strace) to stretch the sync";
  }
  writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
  for (const int signal : {SIGINT, SIGTERM}) {
    writeFile("PROG.K5", kOldImage);
    const testing::StartedProgram program = testing::startProgram(
        kStrace,
        {"-o", "/dev/null", "-e", "trace=" + kSync, "-e", "inject=" + kSync + ":delay_enter=1500000",
         "-E", "ASAN_OPTIONS=detect_leaks=0", BRELKOM_BINARY, "prog.bas"},
        directory());
    std::string output = readUntil(program, "creation de PROG.K5\n");
    const pid_t brelkom = tracedChild(program.pid);
    ASSERT_GT(brelkom, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // in the sync by then
    kill(brelkom, signal);
    const RunResult result = testing::finishProgram(program, output);
    EXPECT_EQ(result.status, 128 + signal) << signal;  // strace ends as its program did
    EXPECT_EQ(readFile("PROG.K5"), kOldImage) << signal;
    EXPECT_EQ(filesPresent(), (std::vector<std::string>{"PROG.K5", "prog.bas"})) << signal;
  }
}

// Where the new file has a name while it is written (no /proc: strace makes it look so), a
// terminating signal or a crash removes it before the run ends as killed by it.
TEST_F(EndToEndTest, ASignalOrACrashRemovesTheTemporaryName) {
  if (!fs::exists(kStrace)) {
    GTEST_FAIL() << "no strace (Debian package strace) to hide /proc";
  }
  const std::string header = nanoreseauFile(0, 0, 128 + 1000000, "");
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    ASSERT_EQ(mkfifo(path("slow.bas").c_str(), 0600), 0);
    const testing::StartedProgram program = testing::startProgram(
        kStrace,
        {"-o", "/dev/null", "-e", "trace=access", "-e", "inject=access:error=ENOENT", "-E",
         "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
         "handle_abort=0:handle_sigill=0",
         BRELKOM_BINARY, "slow.bas"},
        directory());
    // more than a FIFO holds: brelkom is writing the image when the write returns
    const int fifo = feedFifo(path("slow.bas"), header + std::string(300000, 'x'));
    const std::string output = readUntil(program, "creation de SLOW.K5\n");
    const auto present = filesPresent();
    ASSERT_EQ(present.size(), 2U) << signal;
    EXPECT_TRUE(present.front().starts_with(".SLOW.K5-")) << present.front();
    kill(tracedChild(program.pid), signal);
    const RunResult result = testing::finishProgram(program, output);
    close(fifo);
    EXPECT_EQ(result.status, 128 + signal) << signal;
    fs::remove(path("slow.bas"));
    EXPECT_EQ(filesPresent(), std::vector<std::string>{}) << signal;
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
                                               "erreur: fichier PROG.K5 impossible a ouvrir: "
                                               "trop de liens symboliques.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(fs::read_symlink(path("PROG.K5")), "OTHER.K5");
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"OTHER.K5", "PROG.K5", "prog.bas"}));
}

// The temporary name beside the image stays within the 255 bytes a file name may have.
TEST_F(EndToEndTest, WritesAnImageWhoseNameIsAsLongAsANameMayBe) {
  for (const std::size_t length : {242U, 250U, 255U}) {
    const std::string name = std::string(length - 3, 'L') + ".K5";
    writeFile("prog.bas", nanoreseauFile(0, 0, "ABC"));
    writeFile(name, kOldImage);
    EXPECT_EQ(run({"--cassette", name, "prog.bas"}).status, 0) << length;
    EXPECT_EQ(readFile(name), imageOf("PROG    BAS", "ABC")) << length;
    EXPECT_EQ(filesPresent(), (std::vector<std::string>{name, "prog.bas"})) << length;
    fs::remove(path(name));
  }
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
  writeFile("old.bas", nanoreseauFile(0, 0, "ABC"));
  // the set-user-ID and set-group-ID bits too, which a change of owner would clear
  for (const mode_t mode : {mode_t{0640}, mode_t{04755}, mode_t{02750}}) {
    writeFile("OLD.K5", kOldImage);
    ASSERT_EQ(chmod(path("OLD.K5").c_str(), mode), 0);
    ASSERT_EQ(run({"old.bas"}).status, 0);
    struct stat status {};
    ASSERT_EQ(stat(path("OLD.K5").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(readFile("OLD.K5"), imageOf("OLD     BAS", "ABC"));
  }
  ASSERT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_EQ(fs::status(path("PROG.K5")).permissions(), fs::perms(0666 & ~umaskNow));
}

// Where the new image could not be renamed over the old one, the old one is written in place: in a
// directory that may not be written, holding an image that may; in a sticky directory (as /tmp),
// holding another user's image. As root, which may do all of that, brelkom runs as the user nobody,
// from a copy that nobody can reach wherever the build tree is.
class InPlaceTest : public EndToEndTest {
 protected:
  struct Place {
    const char* name;
    mode_t directoryMode;  // the directory is root's, or the user's when not run as root
    bool imageIsTheUsers;  // else root's, writable by all
    bool inPlace;          // else renamed over
  };
  static constexpr Place kPlaces[] = {
      {"a directory that may not be written", 0755, true, true},
      {"a sticky directory, the image another user's", 01777, false, true},
      {"a sticky directory, the image the user's own", 01777, true, false},
  };

  void SetUp() override {
    EndToEndTest::SetUp();
    if (geteuid() != 0) {
      program_ = BRELKOM_BINARY;
      return;
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    user_ = nobody->pw_uid;
    std::string copies = (fs::temp_directory_path() / "brelkom-program-XXXXXX").string();
    ASSERT_NE(mkdtemp(copies.data()), nullptr);
    copies_ = copies;
    fs::permissions(copies_, fs::perms(0755));
    program_ = copies_ / "brelkom";
    fs::copy_file(BRELKOM_BINARY, program_);
    fs::permissions(program_, fs::perms(0755));
    if (testing::runProgram(program_, {"--version"}, directory(),
                            {.fileSizeLimit = std::nullopt, .user = user_})
            .status == 127) {
      GTEST_SKIP() << "the user nobody cannot run " << program_ << ": set TMPDIR to a directory "
                   << "that every user may search";
    }
  }
  void TearDown() override {
    fs::permissions(directory(), fs::perms(0755));
    if (!copies_.empty()) {
      fs::remove_all(copies_);
    }
    EndToEndTest::TearDown();
  }

  // Writes prog.bas and the old PROG.K5 in a directory of that kind; false when this user cannot
  // make one.
  bool prepare(const Place& place) const {
    fs::permissions(directory(), fs::perms(0755));
    fs::remove(path("PROG.K5"));
    writeFile("prog.bas", nanoreseauFile(0, 0, std::string(300000, 'x')));
    writeFile("PROG.K5", kOldImage);
    fs::permissions(path("PROG.K5"), fs::perms(0666));
    if (!user_) {
      // the directory is this user's own: only a directory that may not be written can be made
      fs::permissions(directory(), fs::perms(0555));
      return place.directoryMode == 0755;
    }
    const uid_t owner = place.imageIsTheUsers ? *user_ : 0;
    EXPECT_EQ(chown(path("PROG.K5").c_str(), owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(chmod(directory().c_str(), place.directoryMode), 0);
    return true;
  }

  RunResult runThere(const WriteFault* fault = nullptr) const {
    const WriteFault none{"no fault", std::nullopt, nullptr, ""};
    return runUnder(fault != nullptr ? *fault : none, program_, {"prog.bas"}, directory(), user_);
  }

  ino_t imageFile() const {
    struct stat status {};
    EXPECT_EQ(stat(path("PROG.K5").c_str(), &status), 0);
    return status.st_ino;
  }

 private:
  std::optional<uid_t> user_;
  fs::path copies_;
  fs::path program_;
};

TEST_F(InPlaceTest, WritesInPlaceOnlyWhereTheImageCannotBeRenamedOver) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    if (!prepare(place)) {
      continue;
    }
    const ino_t before = imageFile();
    const RunResult result = runThere();
    EXPECT_EQ(result.output, converted("prog.bas", "programme BASIC, mode: Binaire", "PROG.K5"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile("PROG.K5"), imageOf("PROG    BAS", std::string(300000, 'x')));
    EXPECT_EQ(imageFile() == before, place.inPlace);
  }
}

TEST_F(InPlaceTest, LeavesAnEmptyFileWhenWritingInPlaceFails) {
  for (const Place& place : kPlaces) {
    for (const WriteFault& fault : kWriteFaults) {
      SCOPED_TRACE(std::string(place.name) + ", " + fault.name);
      if (fault.failingCall != nullptr && !fs::exists(kStrace)) {
        ADD_FAILURE() << "no strace (Debian package strace) to make a call fail";
        continue;
      }
      if (!place.inPlace || !prepare(place)) {
        continue;
      }
      const RunResult result = runThere(&fault);
      EXPECT_EQ(result.output, failedAfterCreation("prog.bas", "PROG.K5",
                                                   "erreur: ecriture de PROG.K5 impossible: " +
                                                       std::string(fault.cause) + ".\n"));
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(readFile("PROG.K5"), "");  // no valid-looking part of an image
      EXPECT_EQ(filesPresent(), (std::vector<std::string>{"PROG.K5", "prog.bas"}));
    }
  }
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
