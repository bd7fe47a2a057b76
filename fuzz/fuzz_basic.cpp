// Fuzzes the BASIC tokenizer and lister. Input: one byte whose lowest bit chooses the lister (a
// saved program) or the tokenizer (a text, its bytes taken to 7 bits, as an MO5 text is), then
// the bytes. Each property below is stated from the formats' rules, not from the code it checks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "basic/basic_program.hpp"
#include "basic/mo5_characters.hpp"
#include "property.hpp"

namespace {

using namespace brelkom::basic;

using brelkom::fuzzing::require;

// A listing is a CR, then lines each ended by a CR.
void checkListing(const std::string& text) {
  require(!text.empty() && text.front() == '\r' && text.back() == '\r',
          "a listing starts and ends with CR");
}

void checkList(std::span<const std::uint8_t> saved) {
  const auto listed = listProgram(saved);
  if (const auto* listing = std::get_if<Listing>(&listed)) {
    checkListing(listing->text);
    require(saved.size() >= kProgramHeaderSize + 2 &&
                (saved[0] == kProgramMark || saved[0] == kProtectedMark),
            "a listed program is marked and holds the end mark");
    require(listing->notes.bytesAfterTheEnd + kProgramHeaderSize + 2 <= saved.size(),
            "the bytes after the end mark are within the program");
  } else {
    require(std::get<ProgramError>(listed).offset <= saved.size(),
            "a damage lies within the program");
  }
}

void checkTokenize(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> text(input.begin(), input.end());
  for (std::uint8_t& byte : text) {
    byte &= 0x7F;
  }
  const auto result = tokenizeProgram(text);
  if (const auto* error = std::get_if<LineError>(&result)) {
    require(error->textLine >= 1, "a refused line is counted from 1");
    return;
  }
  const auto& saved = std::get<std::vector<std::uint8_t>>(result);
  require(saved.size() >= kProgramHeaderSize + 2 && saved[0] == kProgramMark,
          "a tokenized program is marked and ends with the end mark");
  require(static_cast<std::size_t>(saved[1] << 8 | saved[2]) == saved.size() - kProgramHeaderSize,
          "the length counts the bytes that follow");
  // every line links to the next one's address in the MO5's memory
  std::size_t at = kProgramHeaderSize;
  while (saved[at] != 0 || saved[at + 1] != 0) {
    std::size_t end = at + kLineHeaderSize;
    while (saved[end] != 0) {
      ++end;
    }
    const std::size_t next = end + 1;
    require(static_cast<std::size_t>(saved[at] << 8 | saved[at + 1]) ==
                kProgramStart + next - kProgramHeaderSize,
            "a line's link is the address of the next line");
    at = next;
  }
  require(at + 2 == saved.size(), "the end mark ends the program");
  const auto listed = listProgram(saved);
  require(std::holds_alternative<Listing>(listed), "a tokenized text lists");
  const Listing& listing = std::get<Listing>(listed);
  checkListing(listing.text);
  require(!listing.notes.wasProtected && !listing.notes.statedLength &&
              listing.notes.bytesAfterTheEnd == 0 && listing.notes.linksRebuilt == 0,
          "a tokenized text lists without a note");
}

// A text the MO5 can show becomes ASCII and its accented letters; what a person is shown of a
// UTF-8 text reads back, and is shown the same again.
void checkCharacters(std::span<const std::uint8_t> text) {
  const auto mo5 = fromUtf8(text);
  if (const auto* unshown = std::get_if<UnshownCharacter>(&mo5)) {
    require(unshown->offset < text.size(), "a character refused lies within the text");
    return;
  }
  const auto& bytes = std::get<std::vector<std::uint8_t>>(mo5);
  require(std::none_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; }),
          "the MO5's bytes of a text are ASCII");
  if (std::find(text.begin(), text.end(), kAccentPrefix) != text.end()) {
    return;  // the MO5's own accent bytes in the text: they may run into the letters after them
  }
  const std::string shown = toUtf8(std::string(bytes.begin(), bytes.end()));
  const auto again =
      fromUtf8(std::span(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()));
  require(std::holds_alternative<std::vector<std::uint8_t>>(again),
          "what a person is shown reads back");
  const auto& back = std::get<std::vector<std::uint8_t>>(again);
  require(toUtf8(std::string(back.begin(), back.end())) == shown, "and is shown the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      checkList(bytes);
      break;
    case 1:
      checkTokenize(bytes);
      break;
    default:
      checkCharacters(bytes);
      break;
  }
  return 0;
}
