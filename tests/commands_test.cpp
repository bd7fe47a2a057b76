// The table of commands: the operands each shows are the ones it takes, and the usage lines and
// --help say what the table holds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"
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

Shape shapeOf(std::string_view operands) {
  Shape shape;
  std::istringstream words{std::string(operands)};
  for (std::string word; words >> word;) {
    if (word.starts_with('[') && word.ends_with(']')) {
      ++shape.optional;
    } else {
      ++shape.required;
      shape.repeats = shape.repeats || word.ends_with("...");
    }
  }
  return shape;
}

Shape shapeOf(const Command& command) {
  const bool list = command.most == kAnyNumber;
  return {command.fewest, list ? 0 : command.most - command.fewest, list};
}

TEST(CommandTableTest, EachCommandShowsTheOperandsItTakes) {
  for (const Command& command : commands()) {
    EXPECT_EQ(shapeOf(command.operands.text), shapeOf(command)) << command.option;
    if (command.output) {
      EXPECT_LT(*command.output, command.fewest) << command.option;
    }
    EXPECT_TRUE(command.output || !command.dashIsStandardOutput) << command.option;
  }
}

TEST(CommandTableTest, TooFewOperandsGiveTheCommandsUsageLine) {
  for (const Command& command : commands()) {
    if (command.fewest == 0) {
      continue;
    }
    std::vector<std::string> arguments;
    if (!command.option.empty()) {
      arguments.emplace_back(command.option);
    }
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
    expected += (expected.empty() ? "usage : " : "        ") + commandLine(command) + "\n";
  }
  for (const Command& command : commands()) {
    if (!command.summary.text.empty()) {
      expected += std::string(command.option.empty() ? "brelkom fichier" : command.option) +
                  ": " + std::string(command.summary.text) + "\n";
    }
  }
  files::MemoryFileSystem files;
  const testing::Ran ran = testing::run(files, {"--help"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_TRUE(ran.console.ends_with(expected)) << ran.console;
}

}  // namespace
}  // namespace brelkom
