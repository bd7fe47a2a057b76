#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brelkom::basic {

// The keywords of the MO5's BASIC 1.0 and the codes that stand for them in a program: a
// statement (or operator) is one byte from 0x80, a function the byte 0xFF then one from 0x80.
// The tables are the ROM's own, in its order, which is also the order in which a line's text is
// matched against them: statements first, then functions, the first keyword that fits wins.
// GOTO and GOSUB are GO followed by TO or SUB; the statement INPUT is the function's code.
// Programs saved on a TO7/70 use other codes for some keywords: these are the MO5's.
struct Token {
  std::uint8_t code;
  std::string_view keyword;
};

inline constexpr std::uint8_t kFirstCode = 0x80;
inline constexpr std::uint8_t kFunctionPrefix = 0xFF;
// A code the ROM holds no keyword for: its table entry is the one byte DEL (0x7F), which the
// BASIC turns into that code and lists back.
inline constexpr std::string_view kUnused = "\x7F";

inline constexpr std::array kStatements = std::to_array<Token>({
    {0x80, "END"},     {0x81, "FOR"},    {0x82, "NEXT"},   {0x83, "DATA"},   {0x84, "DIM"},
    {0x85, "READ"},    {0x86, kUnused},  {0x87, "GO"},     {0x88, "RUN"},    {0x89, "IF"},
    {0x8A, "RESTORE"}, {0x8B, "RETURN"}, {0x8C, "REM"},    {0x8D, "'"},      {0x8E, "STOP"},
    {0x8F, "ELSE"},    {0x90, "TRON"},   {0x91, "TROFF"},  {0x92, "DEFSTR"}, {0x93, "DEFINT"},
    {0x94, "DEFSNG"},  {0x95, kUnused},  {0x96, "ON"},     {0x97, "TUNE"},   {0x98, "ERROR"},
    {0x99, "RESUME"},  {0x9A, "AUTO"},   {0x9B, "DELETE"}, {0x9C, "LOCATE"}, {0x9D, "CLS"},
    {0x9E, "CONSOLE"}, {0x9F, "PSET"},   {0xA0, "MOTOR"},  {0xA1, "SKIPF"},  {0xA2, "EXEC"},
    {0xA3, "BEEP"},    {0xA4, "COLOR"},  {0xA5, "LINE"},   {0xA6, "BOX"},    {0xA7, kUnused},
    {0xA8, "ATTRB"},   {0xA9, "DEF"},    {0xAA, "POKE"},   {0xAB, "PRINT"},  {0xAC, "CONT"},
    {0xAD, "LIST"},    {0xAE, "CLEAR"},  {0xAF, "DOS"},    {0xB0, kUnused},  {0xB1, "NEW"},
    {0xB2, "SAVE"},    {0xB3, "LOAD"},   {0xB4, "MERGE"},  {0xB5, "OPEN"},   {0xB6, "CLOSE"},
    {0xB7, "INPEN"},   {0xB8, "PEN"},    {0xB9, "PLAY"},   {0xBA, "TAB("},   {0xBB, "TO"},
    {0xBC, "SUB"},     {0xBD, "FN"},     {0xBE, "SPC("},   {0xBF, "USING"},  {0xC0, "USR"},
    {0xC1, "ERL"},     {0xC2, "ERR"},    {0xC3, "OFF"},    {0xC4, "THEN"},   {0xC5, "NOT"},
    {0xC6, "STEP"},    {0xC7, "+"},      {0xC8, "-"},      {0xC9, "*"},      {0xCA, "/"},
    {0xCB, "^"},       {0xCC, "AND"},    {0xCD, "OR"},     {0xCE, "XOR"},    {0xCF, "EQV"},
    {0xD0, "IMP"},     {0xD1, "MOD"},    {0xD2, "@"},      {0xD3, ">"},      {0xD4, "="},
    {0xD5, "<"},
});

inline constexpr std::array kFunctions = std::to_array<Token>({
    {0x80, "SGN"},    {0x81, "INT"},    {0x82, "ABS"},    {0x83, "FRE"},   {0x84, "SQR"},
    {0x85, "LOG"},    {0x86, "EXP"},    {0x87, "COS"},    {0x88, "SIN"},   {0x89, "TAN"},
    {0x8A, "PEEK"},   {0x8B, "LEN"},    {0x8C, "STR$"},   {0x8D, "VAL"},   {0x8E, "ASC"},
    {0x8F, "CHR$"},   {0x90, "EOF"},    {0x91, "CINT"},   {0x92, kUnused}, {0x93, kUnused},
    {0x94, "FIX"},    {0x95, "HEX$"},   {0x96, kUnused},  {0x97, "STICK"}, {0x98, "STRIG"},
    {0x99, "GR$"},    {0x9A, "LEFT$"},  {0x9B, "RIGHT$"}, {0x9C, "MID$"},  {0x9D, "INSTR"},
    {0x9E, "VARPTR"}, {0x9F, "RND"},    {0xA0, "INKEY$"}, {0xA1, "INPUT"}, {0xA2, "CSRLIN"},
    {0xA3, "POINT"},  {0xA4, "SCREEN"}, {0xA5, "POS"},    {0xA6, "PTRIG"},
});

// The codes a line's text turns into, or from which the tokenizer and the lister decide
inline constexpr std::uint8_t kData = 0x83;
inline constexpr std::uint8_t kRem = 0x8C;
inline constexpr std::uint8_t kApostrophe = 0x8D;  // ' : the remark that needs no colon
inline constexpr std::uint8_t kElse = 0x8F;
inline constexpr std::uint8_t kPrint = 0xAB;  // ? stands for it

// Each table holds its codes in order, from 0x80, one after the other.
constexpr bool codesRunOn(std::span<const Token> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].code != kFirstCode + i) {
      return false;
    }
  }
  return true;
}
static_assert(codesRunOn(kStatements) && codesRunOn(kFunctions));

// The keyword of a code in `table`, if it has one.
constexpr std::optional<std::string_view> keywordOf(std::span<const Token> table,
                                                    std::uint8_t code) {
  if (code < kFirstCode || static_cast<std::size_t>(code - kFirstCode) >= table.size()) {
    return std::nullopt;
  }
  return table[code - kFirstCode].keyword;
}

}  // namespace brelkom::basic
