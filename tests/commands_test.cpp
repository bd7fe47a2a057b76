// The table of commands: the operands each shows are the ones it takes, and the usage lines and
// --help say what the table holds.

#include "driver/commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files/file_system.hpp"
#include "fixtures.hpp"
#include "in_memory_run.hpp"

namespace brelkom {
namespace {

// The operands a command shows, as counts: "son.wav image.k5 [secondes]" is two taken, one that
// may follow; "image.k5 fichier..." two taken, then any number.
struct Shape {
  std::size_t required = 0;
  std::size_t optional = 0;
  bool repeats = false;
  bool operator==(const Shape&) const = default;
};

// Splits the operand text at white space. A word wrapped whole in brackets is optional and any
// other is required, so a bracketed operand must be one word: "[a b]" would count as two required
// ones.
Shape shapeOf(std::string_view operands) {
  Shape shape;
  std::istringstream words{std::string(operands)};
  for (std::string word; words >> word;) {
    if (word.starts_with('[') && word.ends_with(']')) {
      ++shape.optional;
    } else {
      ++shape.required;
      // The repeated word counts as required too, so "image.k5 fichier..." gives {2, 0, true},
      // which matches a command whose fewest is 2 and whose most is kAnyNumber.
      shape.repeats = shape.repeats || word.ends_with("...");
    }
  }
  return shape;
}

// Derives the same counts from the limits in the table. With fewest 2 and most 3 it gives {2, 1,
// false}; kAnyNumber is a marker and not a count, so nothing is subtracted from it.
Shape shapeOf(const Command& command) {
  const bool list = command.most == kAnyNumber;
  return {command.fewest, list ? 0 : command.most - command.fewest, list};
}

TEST(CommandTableTest, EachCommandShowsTheOperandsItTakes) {
  for (const Command& command : commands()) {
    EXPECT_EQ(shapeOf(command.operands.text), shapeOf(command)) << command.option;
    if (command.output) {
      // The output is an index among the operands. It must lie below fewest, or a command line of
      // the least length accepted would not hold it.
      EXPECT_LT(*command.output, command.fewest) << command.option;
    }
  }
}

TEST(CommandTableTest, TooFewOperandsGiveTheCommandsUsageLine) {
  for (const Command& command : commands()) {
    // No line can have too few operands here, and fewest - 1 below would wrap round to a huge
    // size.
    if (command.fewest == 0) {
      continue;
    }
    std::vector<std::string> arguments;
    if (!command.option.empty()) {
      arguments.emplace_back(command.option);
    }
    // Leaves the line exactly one operand short. With an option and fewest 2 it becomes the option
    // and one "absent"; without an option and with fewest 1 it stays empty.
    arguments.resize(arguments.size() + command.fewest - 1, "absent");
    files::MemoryFileSystem files;
    const testing::Ran ran = testing::run(files, arguments);
    EXPECT_EQ(ran.status, kFailure) << command.option;
    EXPECT_TRUE(ran.console.ends_with("usage : " + commandLine(command) + "\n"))
        << command.option << ": " << ran.console;
  }
}

TEST(CommandTableTest, HelpGivesEveryCommandThenWhatEachDoes) {
  std::string expected;
  for (const Command& command : commands()) {
    // The eight spaces are as wide as "usage : ", so the command lines stand in one column. Both
    // loops follow the order of the table, and the help must too.
    expected += (expected.empty() ? "usage : " : "        ") + commandLine(command) + "\n";
  }
  for (const Command& command : commands()) {
    // A command without a summary appears among the usage lines only.
    if (!command.summary.text.empty()) {
      expected += std::string(command.option.empty() ? "brelkom fichier" : command.option) + ": " +
                  std::string(command.summary.text) + "\n";
    }
  }
  files::MemoryFileSystem files;
  const testing::Ran ran = testing::run(files, {"--help"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_TRUE(ran.console.ends_with(expected)) << ran.console;
}

// A stream of a long file whose reads fail, for the cause they give; it seeks as a file does.
class FailingInput final : public files::InputStream {
 public:
  explicit FailingInput(std::error_code cause) : InputStream(&buffer_), buffer_(cause) {}
  // Holds no error until a read has been tried, since only underflow sets it.
  [[nodiscard]] std::error_code readError() const override { return buffer_.failed; }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::error_code error) : cause(error) {}
    // The cause is recorded before the throw because an istream by default catches what its buffer
    // throws and keeps only badbit. Without the record, readError would have nothing to give.
    int_type underflow() override {
      failed = cause;
      throw std::system_error(cause);
    }
    // Seeks succeed and only move a counter, so code that measures the stream first gets a
    // believable length: seeking 0 from the end gives 1048576, and 16 back from the end gives
    // 1048560. The failure is left to the first read.
    pos_type seekoff(off_type offset, std::ios::seekdir direction,
                     std::ios::openmode /*which*/) override {
      constexpr off_type kLength = off_type{1} << 20;
      at = (direction == std::ios::beg ? 0 : direction == std::ios::cur ? at : kLength) + offset;
      return pos_type(at);
    }
    // An absolute seekg comes through here. The default of std::streambuf reports failure, which
    // would make the seek fail before any read did.
    pos_type seekpos(pos_type position, std::ios::openmode which) override {
      return seekoff(off_type(position), std::ios::beg, which);
    }
    std::error_code cause;
    std::error_code failed;
    off_type at = 0;
  };
  Buffer buffer_;
};

// Files in memory of which one call, for one name, fails with the system's cause.
class RefusingFileSystem final : public files::FileSystem {
 public:
  enum class Call : std::uint8_t { Open, Read, Create, Commit };
  // The name is compared exactly, and calls for other names go on to the files in memory.
  RefusingFileSystem(files::MemoryFileSystem& files, Call call, std::string name, std::errc cause)
      : files_(files), call_(call), name_(std::move(name)), cause_(std::make_error_code(cause)) {}

  files::ErrorOr<std::unique_ptr<std::istream>> openInput(const std::string& name) override {
    if (name == name_ && call_ == Call::Open) {
      return cause_;
    }
    // The opening succeeds, so the command gets as far as its first read before it meets the
    // cause.
    if (name == name_ && call_ == Call::Read) {
      return std::unique_ptr<std::istream>(std::make_unique<FailingInput>(cause_));
    }
    return files_.openInput(name);
  }
  // Not refused for any Call: the status stays that of the file in memory even when opening it
  // fails.
  files::ErrorOr<files::FileStatus> status(const std::string& name) override {
    return files_.status(name);
  }
  files::ErrorOr<std::unique_ptr<files::Output>> createOutput(const std::string& name) override {
    if (name == name_ && call_ == Call::Create) {
      return cause_;
    }
    auto image = files_.createOutput(name);
    if (name == name_ && call_ == Call::Commit) {
      return std::unique_ptr<files::Output>(
          std::make_unique<RefusedCommit>(std::move(*image), cause_));
    }
    return image;
  }

 private:
  class RefusedCommit final : public files::Output {
   public:
    RefusedCommit(std::unique_ptr<files::Output> image, std::error_code cause)
        : image_(std::move(image)), cause_(cause) {}
    std::ostream& stream() override { return image_->stream(); }
    // Writing through stream() works as usual and the failure comes at the end. The call is not
    // handed on to the wrapped output, so that one is never committed.
    std::error_code commit() override { return cause_; }

   private:
    std::unique_ptr<files::Output> image_;
    std::error_code cause_;
  };

  // Held by reference: the files must outlive this object, and what they contain is shared by the
  // successive wrappers made around them.
  files::MemoryFileSystem& files_;
  Call call_;
  std::string name_;
  std::error_code cause_;
};

// Every command that reads a file and writes one: the file it reads, and the one it writes.
struct Reading {
  std::vector<std::string> arguments;
  std::string input;
  // Empty for a command that writes no file.
  std::string output;
};

// Crosses seven command lines with four refusals. The two on the output do not apply to --list,
// which leaves 26 runs, each to fail with a last line that names the refused file and the cause.
TEST(CommandTableTest, EveryCommandSaysTheSystemsCauseAfterTheName) {
  using Call = RefusingFileSystem::Call;
  files::MemoryFileSystem files;
  files.add("prog.bas", testing::nanoreseauFile(0, 0xFF, "10 PRINT\r"));
  files.add("prog.txt", "10 PRINT\r");
  // Makes PROG.K5, from which the next run makes PROG.WAV. Both are inputs of commands below, so
  // the test stops here if either run fails.
  ASSERT_EQ(testing::run(files, {"prog.bas"}).status, kSuccess);
  ASSERT_EQ(testing::run(files, {"--wav", "PROG.WAV", "PROG.K5"}).status, kSuccess);
  const Reading commands[] = {
      {{"prog.bas"}, "prog.bas", "PROG.K5"},
      {{"--cassette", "OUT.K5", "prog.bas"}, "prog.bas", "OUT.K5"},
      {{"--wav", "OUT.WAV", "PROG.K5"}, "PROG.K5", "OUT.WAV"},
      {{"--listing", "out.txt", "prog.bas"}, "prog.bas", "out.txt"},
      {{"--tokenize", "OUT.BAS", "prog.txt"}, "prog.txt", "OUT.BAS"},
      {{"--decode", "OUT.K5", "PROG.WAV"}, "PROG.WAV", "OUT.K5"},
      {{"--list", "PROG.K5"}, "PROG.K5", ""},
  };
  const struct {
    Call call;
    std::errc cause;
    std::string line;  // %s: the file's name
  } refusals[] = {
      {Call::Open, std::errc::permission_denied,
       "erreur: fichier %s introuvable: permission refusee.\n"},
      {Call::Read, std::errc::io_error,
       "erreur: lecture de %s impossible: erreur d'entree-sortie.\n"},
      {Call::Create, std::errc::read_only_file_system,
       "erreur: fichier %s impossible a ouvrir: systeme de fichiers en lecture seule.\n"},
      {Call::Commit, std::errc::no_space_on_device,
       "erreur: ecriture de %s impossible: disque plein.\n"},
  };
  for (const Reading& command : commands) {
    for (const auto& [call, cause, line] : refusals) {
      const bool onInput = call == Call::Open || call == Call::Read;
      if (!onInput && command.output.empty()) {
        continue;
      }
      const std::string& name = onInput ? command.input : command.output;
      // A new wrapper for each run, so that one call on one name is the only thing refused.
      RefusingFileSystem refusing(files, call, name, cause);
      std::ostringstream console;
      EXPECT_EQ(runCommandLine(refusing, command.arguments, console), kFailure);
      // Puts the name in place of "%s", whose two characters the + 2 skips: with prog.bas, the
      // first line begins "erreur: fichier prog.bas introuvable". Each line of the table must
      // therefore hold one "%s".
      const std::string expected =
          line.substr(0, line.find("%s")) + name + line.substr(line.find("%s") + 2);
      EXPECT_TRUE(console.str().ends_with(expected))
          << command.arguments.front() << ": " << console.str();
    }
  }
}

// The plain form "brelkom fichier" is not among the cases, as it takes the name of its output from
// its input and has no operand where a dash could stand.
TEST(CommandTableTest, EveryCommandThatWritesTakesDashForStandardOutput) {
  files::MemoryFileSystem files;
  files.add("prog.bas", testing::nanoreseauFile(0, 0xFF, "10 PRINT\r"));
  files.add("prog.txt", "10 PRINT\r");
  ASSERT_EQ(testing::run(files, {"prog.bas"}).status, kSuccess);
  ASSERT_EQ(testing::run(files, {"--wav", "PROG.WAV", "PROG.K5"}).status, kSuccess);
  const std::vector<std::string> cases[] = {
      {"--cassette", "-", "prog.bas"}, {"--wav", "-", "PROG.K5"},
      {"--listing", "-", "prog.bas"},  {"--tokenize", "-", "prog.txt"},
      {"--decode", "-", "PROG.WAV"},
  };
  for (const auto& arguments : cases) {
    // Each case starts from a fresh copy of the inputs. Files put there by add do not count as
    // written, so the list checked below holds this command's output alone, not the PROG.K5 and
    // PROG.WAV made above.
    files::MemoryFileSystem written;
    for (const auto& [name, bytes] : files.contents()) {
      written.add(name, bytes);
    }
    const testing::Ran ran = testing::run(written, arguments);
    EXPECT_EQ(ran.status, kSuccess) << arguments.front() << ": " << ran.console;
    EXPECT_EQ(written.written(), std::vector<std::string>{"/dev/stdout"}) << arguments.front();
    // The same answer must come from the arguments alone, without a run.
    EXPECT_TRUE(writesToStandardOutput(arguments)) << arguments.front();
  }
}

// Puts the empty name in turn where an input and where an output stands, alone and after other
// names.
TEST(CommandTableTest, AnEmptyFileNameIsAnInvalidName) {
  const std::vector<std::string> cases[] = {
      {""},
      {"--cassette", "", "prog.bas"},
      {"--cassette", "OUT.K5", "prog.bas", ""},
      {"--list", "PROG.K5", ""},
      {"--wav", "", "PROG.K5"},
      {"--listing", "out.txt", ""},
      {"--tokenize", "", "prog.txt"},
      {"--decode", "OUT.K5", ""},
  };
  for (const auto& arguments : cases) {
    files::MemoryFileSystem files;
    const testing::Ran ran = testing::run(files, arguments);
    EXPECT_EQ(ran.status, kFailure);
    // No file exists here, so a name such as prog.bas may cause messages of its own first. Only
    // the last line is compared, and the leading line feed makes sure that the message starts that
    // line.
    EXPECT_TRUE(ran.console.ends_with("\nerreur: nom de fichier invalide (vide).\n"))
        << arguments.front() << ": " << ran.console;
    // A valid output name such as OUT.K5 must not be written either when another operand is empty.
    EXPECT_TRUE(files.written().empty());
  }
}

}  // namespace
}  // namespace brelkom
