// The commands over files in memory: what they print, what they write.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"
#include "fixtures.hpp"
#include "in_memory_run.hpp"
#include "version/version.hpp"

namespace brelkom {
namespace {

using testing::nanoreseauFile;

const std::string kBanner = "conversion nano-reseau -> .k5 mo5\nversion " BRELKOM_VERSION "\n";
const std::string kCode = "\x39";  // RTS
// What the driver prints for a file made with type 2 and mode 0, as the tests below make theirs.
const std::string kCodeType = "Type de fichier: Langage machine, mode: Binaire\n";

using testing::Ran;
using testing::run;

// --cassette takes the rule of 12 characters from a file's own name, its directory aside.
TEST(CassetteTest, TakesANameOfTwelveCharactersAndRefusesThirteen) {
  // ABCDEFGH.BIN is 8 + 1 + 3 = 12 characters, the longest name accepted, and ABCDEFGHI.BIN is 13.
  // With "directory/" the first would be 22, so it passes only if the directory is left out of the
  // count.
  const struct {
    std::string file;
    std::string lines;
    int status;
  } cases[] = {
      {"directory/ABCDEFGH.BIN", kCodeType + "creation de T.K5\n", kSuccess},
      {"directory/ABCDEFGHI.BIN", "erreur: nom de fichier invalide (12 cars. max)\n", kFailure},
  };
  for (const auto& [file, lines, status] : cases) {
    files::MemoryFileSystem files;
    files.add(file, nanoreseauFile(2, 0, kCode));
    const Ran ran = run(files, {"--cassette", "T.K5", file});
    EXPECT_EQ(ran.console, kBanner + "ouverture de " + file + "\n" + lines) << file;
    EXPECT_EQ(ran.status, status) << file;
    // A refused name must leave no image behind, not even an empty one.
    EXPECT_EQ(files.contents().contains("T.K5"), status == kSuccess) << file;
  }
}

// Two files of one cassette name are both written, the second with a warning.
TEST(CassetteTest, WarnsOfASecondFileOfTheSameCassetteName) {
  files::MemoryFileSystem files;
  files.add("x/JEU.BIN", nanoreseauFile(2, 0, kCode));
  files.add("y/jeu.bin", nanoreseauFile(2, 0, kCode));
  files.add("z/JEU.BAS", nanoreseauFile(2, 0, kCode));
  // The first two names differ in directory and case only, so they meet as one cassette name. The
  // third has another extension and gets no warning. The console is compared whole, which also
  // fixes the place of the warning: after the type of the second file and before the third is
  // opened.
  const Ran ran = run(files, {"--cassette", "T.K5", "x/JEU.BIN", "y/jeu.bin", "z/JEU.BAS"});
  EXPECT_EQ(ran.console, kBanner + "ouverture de x/JEU.BIN\n" + kCodeType +
                             "ouverture de y/jeu.bin\n" + kCodeType +
                             "attention: fichier y/jeu.bin, meme nom de cassette que x/JEU.BIN.\n"
                             "ouverture de z/JEU.BAS\n" +
                             kCodeType + "creation de T.K5\n");
  EXPECT_EQ(ran.status, kSuccess);
  ASSERT_EQ(run(files, {"--cassette", "ONE.K5", "x/JEU.BIN"}).status, kSuccess);
  const std::string& one = files.contents().at("ONE.K5");
  const std::string trailer(16, '\0');
  // An image ends with one trailer of 16 zero bytes, however many files it holds. Without it, what
  // is left of ONE.K5 is the blocks of a single file.
  const std::string blocks = one.substr(0, one.size() - trailer.size());
  EXPECT_EQ(files.contents().at("T.K5").size(), 3 * blocks.size() + trailer.size());
  // The first two files give identical blocks, cassette name included. The third has another name
  // in its blocks, so only its length is checked, through the total size above.
  EXPECT_EQ(files.contents().at("T.K5").substr(0, 2 * blocks.size()), blocks + blocks);
}

// --list lists every image it is given, those after a failure included, and fails if any failed.
TEST(ListTest, ListsEachImageInTurn) {
  files::MemoryFileSystem files;
  files.add("jeu.bin", nanoreseauFile(2, 0, kCode));
  ASSERT_EQ(run(files, {"--cassette", "A.K5", "jeu.bin"}).status, kSuccess);
  // Three bytes that form no block, hence a note on 3 bytes from byte 0 and then the errors.
  files.add("BAD.K5", "abc");
  const std::string good =
      "JEU.BIN: Langage machine, mode Binaire, 1 octet en 1 bloc de donnees\n"
      "A.K5: 1 fichier, toutes les sommes de controle sont justes.\n";
  // A.K5 comes before and after a damaged image and a missing one. Its second listing shows that
  // the run goes on, while the status still keeps the earlier failures.
  const Ran ran = run(files, {"--list", "A.K5", "BAD.K5", "absent.k5", "A.K5"});
  EXPECT_EQ(ran.console, kBanner + good + "note: BAD.K5, octet 0, 3 octets: octets hors bloc.\n" +
                             "erreur: BAD.K5, octet 0, hors fichier: aucun bloc de cassette.\n"
                             "erreur: l'image BAD.K5 est abimee.\n"
                             "erreur: fichier absent.k5 introuvable.\n" +
                             good);
  EXPECT_EQ(ran.status, kFailure);
  // Naming an image twice is no failure in itself, so the status above comes from the two bad
  // names.
  EXPECT_EQ(run(files, {"--list", "A.K5", "A.K5"}).status, kSuccess);
}

// Files whose every call throws, as the library does when memory runs out or the system lacks
// what it needs.
class ThrowingFileSystem final : public files::FileSystem {
 public:
  // The function given is expected to throw. The io_error returned after each call to it is
  // reached only if it does not.
  explicit ThrowingFileSystem(std::function<void()> fail) : fail_(std::move(fail)) {}
  files::ErrorOr<std::unique_ptr<std::istream>> openInput(const std::string& /*name*/) override {
    fail_();
    return std::make_error_code(std::errc::io_error);
  }
  files::ErrorOr<files::FileStatus> status(const std::string& /*name*/) override {
    fail_();
    return std::make_error_code(std::errc::io_error);
  }
  files::ErrorOr<std::unique_ptr<files::Output>> createOutput(
      const std::string& /*name*/) override {
    fail_();
    return std::make_error_code(std::errc::io_error);
  }

 private:
  std::function<void()> fail_;
};

// The exception must be turned into a message and a failure status within runCommandLine, not pass
// through to the caller. The lines printed before the throw stay on the console, so the banner and
// the opening line come first.
TEST(RunTest, AnExceptionEndsTheRunWithItsMessage) {
  const struct {
    std::function<void()> fail;
    std::string message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "erreur: memoire insuffisante.\n"},
      {[] { throw std::system_error(std::make_error_code(std::errc::no_such_device), "random"); },
       "erreur: interne: random: " + std::make_error_code(std::errc::no_such_device).message() +
           ".\n"},
  };
  for (const auto& [fail, message] : cases) {
    ThrowingFileSystem files(fail);
    std::ostringstream console;
    EXPECT_EQ(runCommandLine(files, std::vector<std::string>{"a.bas"}, console), kFailure);
    EXPECT_EQ(console.str(), kBanner + "ouverture de a.bas\n" + message);
  }
}

}  // namespace
}  // namespace brelkom
