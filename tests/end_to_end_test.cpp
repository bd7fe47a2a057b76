// Runs the built brelkom in a fresh directory and checks what it prints, its exit status and the
// files it leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fixtures.hpp"

namespace brelkom {
namespace {

namespace fs = std::filesystem;
using testing::nanoreseauFile;

const std::string kBanner = "conversion nano-reseau -> .k5 mo5\nversion 1.0\n";

struct RunResult {
  std::string output;
  int status = -1;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("brelkom-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path path(const std::string& name) const { return directory_ / name; }

  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::optional<std::string> readFile(const std::string& name) const {
    std::ifstream file(path(name), std::ios::binary);
    if (!file) {
      return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::vector<std::string> filesPresent() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs brelkom in the test's directory with exactly these arguments; a file size limit, when
  // given, makes writes past it fail.
  RunResult run(const std::vector<std::string>& arguments,
                std::optional<rlim_t> fileSizeLimit = std::nullopt) const {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
      ADD_FAILURE() << "pipe";
      return {};
    }
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      if (chdir(directory_.c_str()) != 0) {
        _exit(127);
      }
      if (fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        const rlimit limit{*fileSizeLimit, *fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<char*> argv{const_cast<char*>(BRELKOM_BINARY)};
      for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      execv(BRELKOM_BINARY, argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

 private:
  fs::path directory_;
};

std::string converted(const std::string& argument, const std::string& typeLine,
                      const std::string& outputName) {
  return kBanner + "ouverture de " + argument + "\nType de fichier: " + typeLine +
         "\ncreation de " + outputName + "\n";
}

TEST_F(EndToEndTest, ConvertsTheWorkedExample) {
  writeFile("test.bas", nanoreseauFile(0, 0, 131, "ABC"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output, converted("test.bas", "programme BASIC, mode: Binaire", "TEST.K5"));
  EXPECT_EQ(result.status, 0);
  const auto image = readFile("TEST.K5");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), 240U);
  const auto parsed = testing::parseK5Image(testing::toBytes(*image));
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(testing::toString(parsed.headerPayload), std::string("TEST    BAS\0\0\0", 14));
  EXPECT_EQ(testing::toString(parsed.data), "ABC");
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"TEST.K5", "test.bas"}));
}

TEST_F(EndToEndTest, RoundTripsDataOfEveryBlockShape) {
  for (const std::size_t length : {0U, 1U, 252U, 253U, 254U, 506U, 5000U}) {
    const std::string data = testing::randomBytes(length, static_cast<unsigned>(length));
    writeFile("in.dat", nanoreseauFile(2, 0, data) + "trailing bytes past the end offset");
    ASSERT_EQ(run({"in.dat"}).status, 0) << length;
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("IN.K5")));
    EXPECT_EQ(parsed.error, "") << length;
    EXPECT_EQ(testing::toString(parsed.data), data) << length;
    EXPECT_EQ(parsed.dataBlockLengths.size(), length / 253 + 1) << length;
  }
}

TEST_F(EndToEndTest, ReportsEveryTypeAndMode) {
  const struct {
    std::uint8_t fileType;
    std::uint8_t fileMode;
    std::string typeLine;
  } cases[] = {
      {1, 0x01, "Donnees BASIC, mode: ASCII"},    {2, 0xFF, "Langage machine, mode: ASCII"},
      {3, 0x00, "Fichier source, mode: Binaire"}, {4, 0x00, " , mode: Binaire"},
      {5, 0x80, "Fichiers indexes, mode: ASCII"}, {6, 0x00, "inconnu (6), mode: Binaire"},
      {7, 0x00, "inconnu (7), mode: Binaire"},    {255, 0x01, "inconnu (255), mode: ASCII"},
  };
  for (const auto& [fileType, fileMode, typeLine] : cases) {
    writeFile("f.bin", nanoreseauFile(fileType, fileMode, "x"));
    const RunResult result = run({"f.bin"});
    EXPECT_EQ(result.output, converted("f.bin", typeLine, "F.K5"));
    EXPECT_EQ(result.status, 0);
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("F.K5")));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.headerPayload[11], fileType);
    EXPECT_EQ(parsed.headerPayload[12], fileMode);
  }
}

TEST_F(EndToEndTest, ArgumentErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{}, kBanner + "usage : brelkom fichier \n"},
      {{"ABCDEFGHI.BAS"}, kBanner + "erreur: nom de fichier invalide (12 cars. max)\n"},
      {{"ABCDEFGH.BAS"},
       kBanner + "ouverture de ABCDEFGH.BAS\nerreur: fichier ABCDEFGH.BAS introuvable.\n"},
      {{""}, kBanner + "ouverture de \nerreur: fichier  introuvable.\n"},
      {{"dir"}, kBanner + "ouverture de dir\nerreur: fichier dir introuvable.\n"},
      {{"%s%n.x"}, kBanner + "ouverture de %s%n.x\nerreur: fichier %s%n.x introuvable.\n"},
  };
  fs::create_directory(path("dir"));
  for (const auto& [arguments, output] : cases) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"dir"});
}

TEST_F(EndToEndTest, FurtherArgumentsAreIgnored) {
  writeFile("a.bas", nanoreseauFile(0, 0, "ABC"));
  const RunResult result = run({"a.bas", "b.bas", "-x"});
  EXPECT_EQ(result.output, converted("a.bas", "programme BASIC, mode: Binaire", "A.K5"));
  EXPECT_EQ(result.status, 0);
}

TEST_F(EndToEndTest, RefusesAFileWithoutTheSignatureAndLeavesTheOutputAlone) {
  writeFile("prog.bas", "*nrustl*" + std::string(200, '\0'));
  writeFile("PROG.K5", "keep me");
  const RunResult result = run({"prog.bas"});
  EXPECT_EQ(result.output, kBanner +
                               "ouverture de prog.bas\n"
                               "erreur: le fichier prog.bas n'est pas un fichier nanoreseau.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("PROG.K5"), "keep me");
}

TEST_F(EndToEndTest, RefusesToWriteOverTheInput) {
  const std::string input = nanoreseauFile(0, 0, "ABC");
  const std::string typeLine = "Type de fichier: programme BASIC, mode: Binaire\n";
  writeFile("PROG.K5", input);
  writeFile("other.bas", input);
  fs::create_symlink("other.bas", path("OTHER.K5"));  // another spelling of the same file
  writeFile("hard.bas", input);
  fs::create_hard_link(path("hard.bas"), path("HARD.K5"));

  for (const auto& [name, outputName] :
       {std::pair{"PROG.K5", "PROG.K5"}, {"other.bas", "OTHER.K5"}, {"hard.bas", "HARD.K5"}}) {
    const RunResult result = run({name});
    EXPECT_EQ(result.output, kBanner + "ouverture de " + name + "\n" + typeLine + "creation de " +
                                 outputName + "\nerreur: le fichier " + outputName +
                                 " est le fichier d'entree.\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(name), input);
  }
}

std::string failedAfterCreation(const std::string& argument, const std::string& outputName,
                                const std::string& error) {
  return converted(argument, "programme BASIC, mode: Binaire", outputName) + error;
}

TEST_F(EndToEndTest, ReportsAnOutputThatCannotBeCreated) {
  writeFile("test.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_directory(path("TEST.K5"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output, failedAfterCreation("test.bas", "TEST.K5",
                                               "erreur: fichier TEST.K5 impossible a ouvrir.\n"));
  EXPECT_EQ(result.status, 1);
}

TEST_F(EndToEndTest, RemovesARegularOutputThatCouldNotBeWritten) {
  writeFile("big.bas", nanoreseauFile(0, 0, std::string(10000, 'x')));
  const RunResult result = run({"big.bas"}, 4096);
  EXPECT_EQ(result.output,
            failedAfterCreation("big.bas", "BIG.K5", "erreur: ecriture de BIG.K5 impossible.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"big.bas"});
}

TEST_F(EndToEndTest, LeavesALinkedDeviceInPlaceWhenWritingFails) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  writeFile("test.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_symlink("/dev/full", path("TEST.K5"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output, failedAfterCreation("test.bas", "TEST.K5",
                                               "erreur: ecriture de TEST.K5 impossible.\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(fs::is_symlink(path("TEST.K5")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(EndToEndTest, ReportsAnInputThatCannotBeRead) {
  // reading a process's memory at offset 0 fails with EIO; the link keeps the name short
  if (!fs::exists("/proc/self/mem")) {
    GTEST_SKIP() << "no /proc";
  }
  fs::create_symlink("/proc/self/mem", path("mem"));
  const RunResult result = run({"mem"});
  EXPECT_EQ(result.output, kBanner + "ouverture de mem\nerreur: lecture de mem impossible.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"mem"});
}

TEST_F(EndToEndTest, ConvertsWhatATruncatedFileHoldsAndWarns) {
  const std::string warning = "attention: fichier short.bas tronque, donnees incompletes.\n";
  const struct {
    std::string name;
    std::string file;
    std::string typeLine;
    std::string data;
    bool warned;
  } cases[] = {
      {"data_short_of_end_offset", nanoreseauFile(1, 0, 1000, "0123456789"),
       "Donnees BASIC, mode: Binaire", "0123456789", true},
      {"header_only_with_data_announced", nanoreseauFile(1, 0, 200, ""),
       "Donnees BASIC, mode: Binaire", "", true},
      {"ends_inside_the_fields", nanoreseauFile(3, 0, 0x0190, "").substr(0, 18),
       "Fichier source, mode: Binaire", "", true},
      {"signature_only", "*NRUSTL*", "programme BASIC, mode: Binaire", "", true},
      {"ends_after_the_fields_no_data", nanoreseauFile(2, 1, 0, "").substr(0, 22),
       "Langage machine, mode: ASCII", "", false},
      {"exact_end", nanoreseauFile(0, 0, "abc"), "programme BASIC, mode: Binaire", "abc", false},
  };
  for (const auto& [name, file, typeLine, data, warned] : cases) {
    writeFile("short.bas", file);
    const RunResult result = run({"short.bas"});
    EXPECT_EQ(result.output, converted("short.bas", typeLine, "SHORT.K5") + (warned ? warning : ""))
        << name;
    EXPECT_EQ(result.status, 0) << name;
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("SHORT.K5")));
    EXPECT_EQ(parsed.error, "") << name;
    EXPECT_EQ(testing::toString(parsed.data), data) << name;
  }
}

}  // namespace
}  // namespace brelkom
