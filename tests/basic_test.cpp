#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "basic/basic_tokens.hpp"
#include "basic/mo5_characters.hpp"
#include "case_names.hpp"

namespace {

using brelkom::basic::LineDefect;
using brelkom::basic::LineError;
using brelkom::basic::ProgramDefect;
using brelkom::basic::ProgramError;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

Bytes hexBytes(std::string_view hex) {
  Bytes bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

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
  // the keys of SAVE"NAME",P, each read by the ROM from its address plus a count from 1
  const auto key = [&rom](std::size_t address, std::size_t size) {
    return Bytes(rom.begin() + static_cast<long>(address - kRomBase + 1),
                 rom.begin() + static_cast<long>(address - kRomBase + 1 + size));
  };
  EXPECT_EQ(key(0xDC1E, 13), Bytes(brelkom::basic::kProtectionKey13.begin(),
                                   brelkom::basic::kProtectionKey13.end()));
  EXPECT_EQ(key(0xDC37, 11), Bytes(brelkom::basic::kProtectionKey11.begin(),
                                   brelkom::basic::kProtectionKey11.end()));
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
        LineCase{"\x7F", {0x86, 0x00}}),
    [](const auto& info) { return brelkom::testing::caseName(info.index, info.param.text); });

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
INSTANTIATE_TEST_SUITE_P(
    Lines, Refusing,
    testing::Values(RefusedCase{"10 A\nPRINT\n", LineDefect::NoLineNumber, 2},
                    RefusedCase{"\r\n\"10\"", LineDefect::NoLineNumber, 2},
                    RefusedCase{"64000 A", LineDefect::NumberTooLarge, 1},
                    RefusedCase{"0063999 A\n99999 B", LineDefect::NumberTooLarge, 2},
                    RefusedCase{kTooLong, LineDefect::TooLong, 2},
                    RefusedCase{"20 A\n10 B", LineDefect::OutOfOrder, 2},
                    RefusedCase{"10 A\n\n10 B", LineDefect::OutOfOrder, 3}),
    [](const auto& info) { return brelkom::testing::caseName(info.index, info.param.text); });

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
  return std::get<brelkom::basic::Listing>(result).text;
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
        DamageCase{"empty", {}, ProgramDefect::NotAProgram, 0},
        DamageCase{"text", bytesOf("\r10 END\r"), ProgramDefect::NotAProgram, 0},
        DamageCase{"no length", {0xFF, 0x00}, ProgramDefect::NotAProgram, 0},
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
                   ProgramDefect::UnknownCode, 7}),
    [](const auto& info) { return brelkom::testing::caseName(info.index, info.param.what); });

// What the MO5 loads, lists and runs though its bytes say otherwise: each a note.
struct NoteCase {
  std::string_view what;
  Bytes program;
  std::optional<std::size_t> statedLength;
  std::size_t bytesAfterTheEnd = 0;
  std::size_t linksRebuilt = 0;
};

class Noted : public testing::TestWithParam<NoteCase> {};

TEST_P(Noted, ListsAsTheMo5LoadsIt) {
  const auto result = brelkom::basic::listProgram(GetParam().program);
  ASSERT_TRUE(std::holds_alternative<brelkom::basic::Listing>(result)) << GetParam().what;
  const auto& listing = std::get<brelkom::basic::Listing>(result);
  EXPECT_EQ(listing.text, "\r10 END\r") << GetParam().what;
  EXPECT_EQ(listing.notes.statedLength, GetParam().statedLength) << GetParam().what;
  EXPECT_EQ(listing.notes.bytesAfterTheEnd, GetParam().bytesAfterTheEnd) << GetParam().what;
  EXPECT_EQ(listing.notes.linksRebuilt, GetParam().linksRebuilt) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Noted,
    testing::Values(
        NoteCase{"as saved", saved(kLine10), {}, 0, 0},
        NoteCase{"length too short", Bytes{0xFF, 0x00, 0x01} + kLine10 + Bytes{0, 0}, 1, 0, 0},
        NoteCase{"length too long", Bytes{0xFF, 0xFF, 0xFF} + kLine10 + Bytes{0, 0}, 0xFFFF, 0, 0},
        NoteCase{"bytes after the end mark",
                 Bytes{0xFF, 0x00, 0x0B} + kLine10 + Bytes{0, 0, 0xAB, 'x', 0},
                 {},
                 3,
                 0},
        NoteCase{"a link elsewhere", saved({0x30, 0x00, 0x00, 0x0A, 0x80, 0x00}), {}, 0, 1}),
    [](const auto& info) { return brelkom::testing::caseName(info.index, info.param.what); });

TEST(ListProgram, SaysWhereTheMo5RefusesTheLengthField) {
  const struct {
    std::uint32_t length;
    bool refused;
  } cases[] = {
      {brelkom::basic::kLongestLoadedLength, false},
      {brelkom::basic::kLongestLoadedLength + 1, true},
      {0xDA21, true},   // 0x25A4 + 0xDA21 = 0xFFC5, and 58 more carries
      {0xFFFF, false},  // wraps round to 0x25A3
  };
  for (const auto& [length, refused] : cases) {
    const Bytes program =
        Bytes{0xFF, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)} +
        kLine10 + Bytes{0, 0};
    const auto result = brelkom::basic::listProgram(program);
    ASSERT_TRUE(std::holds_alternative<brelkom::basic::Listing>(result));
    EXPECT_EQ(std::get<brelkom::basic::Listing>(result).notes.lengthRefused, refused) << length;
  }
}

// A program the MO5's own SAVE"X",P wrote, and its SAVE"X" of the same program typed: the
// listing of the one is the listing of the other.
TEST(ListProgram, UnscramblesAProtectedProgramAsTheRomLoadsIt) {
  const Bytes plain = hexBytes(
      "ff009f25bc000a8c2050524f5445435445442050524f4752414d0025db0014812049d43120bb2031303aab2022"
      "48454c4c4f223b493a822049002608001e4124d4224142434445464748494a4b4c4d4e4f505152535455565758"
      "595a223a42d4ff8b284124290026230028892042d3323020c420ab204124203a8f2087bb20313000263b003283"
      "20312c322c332c342c352c362c372c382c39002641003c80000000");
  const Bytes protectedProgram = hexBytes(
      "fe009f43de4cda2910f483a2f5168ef545a11a29538d3bd64c561c82a56a2cd39fa0b79d2c13331217c5adfa88"
      "864c97636371b0e5ad53da12569c4a19c887f4f96678e051d742a6520f1a626fa988d569059e9a57c8bce5a1cd"
      "663540365ac3c62f12142437dda252198680cfabafb7d3a02117ecef551a3d45abc65af5ba47913a79852ebc66"
      "96462fc728c82524ab362e144ea3009d3c99d5f7a0ab87c9005dfa");
  EXPECT_EQ(brelkom::basic::unprotected(protectedProgram), plain);
  EXPECT_EQ(brelkom::basic::unprotected(plain), plain);
  const auto result = brelkom::basic::listProgram(protectedProgram);
  ASSERT_TRUE(std::holds_alternative<brelkom::basic::Listing>(result));
  EXPECT_TRUE(std::get<brelkom::basic::Listing>(result).notes.wasProtected);
  EXPECT_EQ(std::get<brelkom::basic::Listing>(result).text, listed(plain));
}

TEST(ListProgram, NamesTheLinesTheMo5CannotReadBack) {
  // 5 + 250 characters read back; 5 + 251 do not
  const Bytes remark = Bytes{0x8C} + Bytes(250, 'x');
  const Bytes lines = Bytes{0x26, 0xA4, 0x00, 0x01} + remark + Bytes{0x00} +
                      Bytes{0x27, 0xA5, 0x00, 0x02} + remark + Bytes{'x', 0x00};
  const auto result = brelkom::basic::listProgram(saved(lines));
  ASSERT_TRUE(std::holds_alternative<brelkom::basic::Listing>(result));
  EXPECT_EQ(std::get<brelkom::basic::Listing>(result).notes.longLines,
            std::vector<std::uint16_t>{2});
}

TEST(ListProgram, NamesTheLineOfADamage) {
  const auto result =
      brelkom::basic::listProgram(saved(kLine10 + Bytes{0x25, 0xB0, 0x00, 0x14, 0xD6, 0x00}));
  ASSERT_TRUE(std::holds_alternative<ProgramError>(result));
  EXPECT_EQ(std::get<ProgramError>(result).line, 20);
}

// ---- the MO5's accented letters, from its screen routine: 0x16, accent, letter

struct CharacterCase {
  std::string_view utf8;
  Bytes mo5;
};

class Characters : public testing::TestWithParam<CharacterCase> {};

TEST_P(Characters, GoBothWays) {
  const auto mo5 = brelkom::basic::fromUtf8(bytesOf(GetParam().utf8));
  ASSERT_TRUE(std::holds_alternative<Bytes>(mo5)) << GetParam().utf8;
  EXPECT_EQ(std::get<Bytes>(mo5), GetParam().mo5);
  EXPECT_EQ(brelkom::basic::toUtf8(std::string(GetParam().mo5.begin(), GetParam().mo5.end())),
            GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Characters,
    testing::Values(CharacterCase{"PRINT \"ok\"", bytesOf("PRINT \"ok\"")},
                    CharacterCase{"caf\u00e9 \u00e0 \u00e2 \u00eb \u00e7", bytesOf("caf\x16\x42"
                                                                                   "e \x16\x41"
                                                                                   "a \x16\x43"
                                                                                   "a \x16\x48"
                                                                                   "e \x16\x4B"
                                                                                   "c")},
                    // no letter of its own in Unicode: the letter, then the combining accent
                    CharacterCase{"z\u0300", {0x16, 0x41, 'z'}}),
    [](const auto& info) { return brelkom::testing::caseName(info.index, info.param.utf8); });

TEST(Characters, ShowsNoAccentWhereTheMo5DrawsNone) {
  EXPECT_EQ(brelkom::basic::toUtf8("\x16\x42"
                                   "E \x16\x4B"
                                   "e \x16\x4B"
                                   "c"),
            "E e \u00e7");
}

TEST(Characters, ReadsCombiningAccentsAndSkipsTheByteOrderMark) {
  EXPECT_EQ(std::get<Bytes>(brelkom::basic::fromUtf8(bytesOf("\xEF\xBB\xBF"
                                                             "e\u0301"))),
            (Bytes{0x16, 0x42, 'e'}));
}

TEST(Characters, NamesWhatTheMo5CannotShow) {
  const struct {
    std::string_view text;
    std::size_t offset;
  } cases[] = {
      {"A\u00c9", 1},        // a capital: the MO5 draws no accent over it
      {"ab\u00f1", 2},       // a tilde
      {"\u20ac", 0},         // no letter
      {"caf\xE9", 3},        // Latin-1, no UTF-8
      {"\u0301", 0},         // an accent over nothing
      {"e\u0301\u0301", 3},  // two accents
      {"x\u0327", 1},        // a cedilla under another letter than c
  };
  for (const auto& [text, offset] : cases) {
    const auto result = brelkom::basic::fromUtf8(bytesOf(text));
    ASSERT_TRUE(std::holds_alternative<brelkom::basic::UnshownCharacter>(result)) << text;
    EXPECT_EQ(std::get<brelkom::basic::UnshownCharacter>(result).offset, offset) << text;
  }
  const auto refused = brelkom::basic::tokenizeProgram(bytesOf("10 A=1\r\n20 B$=\"\u00c9\"\n"));
  ASSERT_TRUE(std::holds_alternative<LineError>(refused));
  EXPECT_EQ(std::get<LineError>(refused).defect, LineDefect::Unshown);
  EXPECT_EQ(std::get<LineError>(refused).textLine, 2U);
}

}  // namespace
