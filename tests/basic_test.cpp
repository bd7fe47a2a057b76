#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "basic/basic_tokens.hpp"

namespace {

using brelkom::basic::LineDefect;
using brelkom::basic::LineError;
using brelkom::basic::ProgramDefect;
using brelkom::basic::ProgramError;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ---- the token table, against the ROM's

// The ROM's record of its two tables, at 0xEA2C in the MO5's memory: for the statements, then the
// functions, the number of keywords, the address of the keywords, the address of their routines.
constexpr std::size_t kRomBase = 0xC000;
constexpr std::size_t kTableRecords = 0xEA2C - kRomBase;

TEST(TokenTable, IsTheRomsEntryForEntry) {
  const std::string path = std::string(BRELKOM_MO5_ROMS) + "/mo5/basic5.rom";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    GTEST_SKIP() << "no " << path << ": the table is not compared with the ROM's";
  }
  const Bytes rom{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_EQ(rom.size(), 0x3000U);
  const auto check = [&rom](std::size_t record, std::span<const brelkom::basic::Token> table) {
    const std::size_t count = rom[record];
    std::size_t at = static_cast<std::size_t>(rom[record + 1] << 8 | rom[record + 2]) - kRomBase;
    ASSERT_EQ(count, table.size());
    for (const auto& token : table) {
      std::string keyword;
      do {
        keyword.push_back(static_cast<char>(rom.at(at) & 0x7F));
      } while ((rom.at(at++) & 0x80) == 0);
      EXPECT_EQ(keyword, token.keyword) << "code 0x" << std::hex << int{token.code};
    }
  };
  check(kTableRecords, brelkom::basic::kStatements);
  check(kTableRecords + 5, brelkom::basic::kFunctions);
}

// ---- one line, as the ROM's tokenizer stores it (worked by hand from its rules)

struct LineCase {
  std::string_view text;
  Bytes stored;
};

class Tokenizing : public testing::TestWithParam<LineCase> {};

TEST_P(Tokenizing, StoresTheLineAsTheRomDoes) {
  EXPECT_EQ(brelkom::basic::tokenizeLine(bytesOf(GetParam().text)), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenizing,
    testing::Values(
        LineCase{"", {0x00}},
        // keywords anywhere outside strings; digits, spaces, colons as they are
        LineCase{"PRINT \"hi\":GOTO 10",
                 {0xAB, ' ', '"', 'h', 'i', '"', ':', 0x87, 0xBB, ' ', '1', '0', 0x00}},
        LineCase{"GOSUB 9", {0x87, 0xBC, ' ', '9', 0x00}},
        // ? for PRINT, lower case upper-cased, a function after 0xFF
        LineCase{"?left$(a$,2)", {0xAB, 0xFF, 0x9A, '(', 'A', '$', ',', '2', ')', 0x00}},
        LineCase{"input a", {0xFF, 0xA1, ' ', 'A', 0x00}},
        // a name takes the letters and digits that follow: no keyword inside it
        LineCase{"FORI=ATOB STEP-1",
                 {0x81, 'I', 0xD4, 'A', 'T', 'O', 'B', ' ', 0xC6, 0xC8, '1', 0x00}},
        LineCase{"A1PRINT", {'A', '1', 'P', 'R', 'I', 'N', 'T', 0x00}},
        // ELSE with its colon, ' as a colon and a remark, the rest of the line as it is
        LineCase{"IF A THEN B ELSE C",
                 {0x89, ' ', 'A', ' ', 0xC4, ' ', 'B', ' ', ':', 0x8F, ' ', 'C', 0x00}},
        LineCase{"A'print \"x", {'A', ':', 0x8D, 'p', 'r', 'i', 'n', 't', ' ', '"', 'x', 0x00}},
        LineCase{"rem print", {0x8C, ' ', 'p', 'r', 'i', 'n', 't', 0x00}},
        LineCase{"data a,print:?", {0x83, ' ', 'a', ',', 'p', 'r', 'i', 'n', 't', ':', '?', 0x00}},
        // strings kept as typed, closed or not
        LineCase{"a$=\"print\"+b$",
                 {'A', '$', 0xD4, '"', 'p', 'r', 'i', 'n', 't', '"', 0xC7, 'B', '$', 0x00}},
        LineCase{"\"abc", {'"', 'a', 'b', 'c', 0x00}},
        // numbers as typed, their letters upper-cased, their signs and operators as codes
        LineCase{"x=&hff+1e-5*.5",
                 {'X', 0xD4, '&', 'H', 'F', 'F', 0xC7, '1', 'E', 0xC8, '5', 0xC9, '.', '5', 0x00}},
        LineCase{"y=&o17", {'Y', 0xD4, '&', 'O', '1', '7', 0x00}},
        // every space kept
        LineCase{"  A  =  1  ", {' ', ' ', 'A', ' ', ' ', 0xD4, ' ', ' ', '1', ' ', ' ', 0x00}},
        // DEL, the keyword of the first unused code
        LineCase{"\x7F", {0x86, 0x00}}));

// ---- whole programs

Bytes saved(const Bytes& lines) {
  const std::size_t length = lines.size() + 2;
  return Bytes{0xFF, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)} +
         lines + Bytes{0x00, 0x00};
}

Bytes tokenized(std::string_view text) {
  auto result = brelkom::basic::tokenizeProgram(bytesOf(text));
  if (const auto* error = std::get_if<LineError>(&result)) {
    ADD_FAILURE() << "line " << error->textLine << " refused";
    return {};
  }
  return std::get<Bytes>(result);
}

TEST(TokenizeProgram, WritesWhatTheRomSaved) {
  // recorded from the MO5's own SAVE"X" of the typed line
  EXPECT_EQ(tokenized("10 PRINT 9998\r\n"),
            saved({0x25, 0xAF, 0x00, 0x0A, 0xAB, ' ', '9', '9', '9', '8', 0x00}));
}

TEST(TokenizeProgram, LinksEachLineToTheNextFromTheProgramStart) {
  EXPECT_EQ(tokenized("0 END\n63999 A\n"), saved({0x25, 0xAA, 0x00, 0x00, 0x80, 0x00,  //
                                                  0x25, 0xB0, 0xF9, 0xFF, 'A', 0x00}));
}

TEST(TokenizeProgram, ReadsLinesAsTheRomReadsAnAsciiFile) {
  const Bytes expected = tokenized("10 A\n20  B\n");
  // what SAVE"X",A writes: a CR first, every line ended by a CR
  EXPECT_EQ(tokenized("\r10 A\r20  B\r"), expected);
  EXPECT_EQ(tokenized("10 A\r\n\r\n  \n20  B"), expected);
  // leading spaces, spaces in the number, the space after it; control characters dropped
  EXPECT_EQ(tokenized("  1 0A\n2\t0 \x01 B\n"), expected);
  EXPECT_EQ(expected, saved({0x25, 0xAA, 0x00, 0x0A, 'A', 0x00,  //
                             0x25, 0xB1, 0x00, 0x14, ' ', 'B', 0x00}));
}

TEST(TokenizeProgram, KeepsNoLineForANumberAlone) {
  EXPECT_EQ(tokenized("10\n20 \n"), saved({}));
  EXPECT_EQ(tokenized(""), saved({}));
}

TEST(TokenizeProgram, TakesTheLongestLineTheRomReads) {
  const std::string longest = "1 " + std::string(253, 'A');
  EXPECT_EQ(tokenized(longest).size(), 3 + 4 + 254 + 2U);
}

struct RefusedCase {
  std::string_view text;
  LineDefect defect;
  std::size_t line;
};

class Refusing : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refusing, NamesTheLine) {
  const auto result = brelkom::basic::tokenizeProgram(bytesOf(GetParam().text));
  ASSERT_TRUE(std::holds_alternative<LineError>(result));
  EXPECT_EQ(std::get<LineError>(result).defect, GetParam().defect);
  EXPECT_EQ(std::get<LineError>(result).textLine, GetParam().line);
}

const std::string kTooLong = "10 A\n1 " + std::string(254, 'A');
INSTANTIATE_TEST_SUITE_P(Lines, Refusing,
                         testing::Values(RefusedCase{"10 A\nPRINT\n", LineDefect::NoLineNumber, 2},
                                         RefusedCase{"\r\n\"10\"", LineDefect::NoLineNumber, 2},
                                         RefusedCase{"64000 A", LineDefect::NumberTooLarge, 1},
                                         RefusedCase{"0063999 A\n99999 B",
                                                     LineDefect::NumberTooLarge, 2},
                                         RefusedCase{kTooLong, LineDefect::TooLong, 2},
                                         RefusedCase{"20 A\n10 B", LineDefect::OutOfOrder, 2},
                                         RefusedCase{"10 A\n\n10 B", LineDefect::OutOfOrder, 3}));

TEST(TokenizeProgram, RefusesAProgramTheMemoryCannotHold) {
  std::string text;
  for (int line = 1; line <= 200; ++line) {
    text += std::to_string(line) + " " + std::string(250, 'A') + "\n";
  }
  const auto result = brelkom::basic::tokenizeProgram(bytesOf(text));
  ASSERT_TRUE(std::holds_alternative<LineError>(result));
  EXPECT_EQ(std::get<LineError>(result).defect, LineDefect::ProgramTooLarge);
  // lines of 255 bytes from 0x25A4: the 123rd would end past 0xA000
  EXPECT_EQ(std::get<LineError>(result).textLine, 123U);
}

// ---- listings

std::string listed(const Bytes& program) {
  auto result = brelkom::basic::listProgram(program);
  if (const auto* error = std::get_if<ProgramError>(&result)) {
    ADD_FAILURE() << "refused at offset " << error->offset;
    return {};
  }
  return std::get<std::string>(result);
}

TEST(ListProgram, SpellsOutEveryCode) {
  EXPECT_EQ(listed(saved({0x25, 0xAF, 0x00, 0x0A, 0xAB, ' ',  '9',  '9',  '9',  '8',  0x00,  //
                          0x25, 0xBB, 0xF9, 0xFF, 0xFF, 0x9A, 0xD4, 0x86, 0x87, 0xBB, 0x00})),
            "\r10 PRINT 9998\r63999 LEFT$=\x7FGOTO\r");
  EXPECT_EQ(listed(saved({})), "\r");
}

TEST(ListProgram, HidesTheColonBeforeElseAndApostrophe) {
  EXPECT_EQ(listed(saved({0x25, 0xB2, 0x00, 0x00, 0x89, 'A', 0xC4, 'B', ':', 0x8F, 'C', ':', 0x8D,
                          'x', ':', 0x00})),
            "\r0 IFATHENBELSEC'x:\r");
}

struct DamageCase {
  std::string_view what;
  Bytes program;
  ProgramDefect defect;
  std::size_t offset;
};

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefusedWhereItIsWrong) {
  const auto result = brelkom::basic::listProgram(GetParam().program);
  ASSERT_TRUE(std::holds_alternative<ProgramError>(result)) << GetParam().what;
  EXPECT_EQ(std::get<ProgramError>(result).defect, GetParam().defect) << GetParam().what;
  EXPECT_EQ(std::get<ProgramError>(result).offset, GetParam().offset) << GetParam().what;
}

const Bytes kLine10 = {0x25, 0xAA, 0x00, 0x0A, 0x80, 0x00};
INSTANTIATE_TEST_SUITE_P(
    Programs, Damaged,
    testing::Values(
        DamageCase{"protected", {0xFE, 0x00, 0x02, 0x00, 0x00}, ProgramDefect::Protected, 0},
        DamageCase{"empty", {}, ProgramDefect::NotAProgram, 0},
        DamageCase{"text", bytesOf("\r10 END\r"), ProgramDefect::NotAProgram, 0},
        DamageCase{"no length", {0xFF, 0x00}, ProgramDefect::NotAProgram, 0},
        DamageCase{
            "length too short", {0xFF, 0x00, 0x01, 0x00, 0x00}, ProgramDefect::LengthMismatch, 1},
        DamageCase{"no end mark", Bytes{0xFF, 0x00, 0x06} + kLine10, ProgramDefect::CutShort, 9},
        DamageCase{
            "line cut", {0xFF, 0x00, 0x04, 0x25, 0xAA, 0x00, 0x0A}, ProgramDefect::CutShort, 7},
        DamageCase{"number too large", saved({0x25, 0xAA, 0xFA, 0x00, 0x80, 0x00}),
                   ProgramDefect::BadLineNumber, 5},
        DamageCase{"numbers out of order", saved(kLine10 + kLine10), ProgramDefect::BadLineNumber,
                   11},
        DamageCase{"statement code without keyword", saved({0x25, 0xAA, 0x00, 0x0A, 0xD6, 0x00}),
                   ProgramDefect::UnknownCode, 7},
        DamageCase{"function code without keyword",
                   saved({0x25, 0xAA, 0x00, 0x0A, 0xFF, 0xA7, 0x00}), ProgramDefect::UnknownCode,
                   7},
        DamageCase{"function prefix ending the line", saved({0x25, 0xAA, 0x00, 0x0A, 0xFF, 0x00}),
                   ProgramDefect::UnknownCode, 7},
        DamageCase{"bytes after the end mark",
                   {0xFF, 0x00, 0x03, 0x00, 0x00, 0x00},
                   ProgramDefect::BytesAfterTheEnd,
                   5}));

TEST(ListProgram, NamesTheLineOfADamage) {
  const auto result =
      brelkom::basic::listProgram(saved(kLine10 + Bytes{0x25, 0xB0, 0x00, 0x14, 0xD6, 0x00}));
  ASSERT_TRUE(std::holds_alternative<ProgramError>(result));
  EXPECT_EQ(std::get<ProgramError>(result).line, 20);
}

}  // namespace
