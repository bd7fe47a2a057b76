/*
 * Checks the texts shown to the user: filling the placeholders of a message, and naming file types
 * and modes.
 */
#include "driver/messages.hpp"

#include <gtest/gtest.h>

namespace brelkom::messages {
namespace {

TEST(MessagesTest, FillsEachPlaceholderInOrderByteForByte) {
  constexpr Message<0> kNone = "no placeholder\n";
  constexpr Message<2> kTwo = "%s et %s.";
  EXPECT_EQ(format(kNone, {}), "no placeholder\n");
  EXPECT_EQ(format(kTwo, {"a", "b"}), "a et b.");
  EXPECT_EQ(format(kTwo, {"%s%n", ""}), "%s%n et .");  // a value is never read as a format
  // The explicit lengths keep the zero byte inside both strings; 17 is 13 bytes of text, 3 of
  // value and the newline.
  EXPECT_EQ(format(kOpening, {std::string_view("x\0y", 3)}),
            std::string("ouverture de x\0y\n", 17));
}

TEST(MessagesTest, NamesEveryFileType) {
  const std::string expected[] = {
      "programme BASIC", "Donnees BASIC", "Langage machine", "Fichier source", " ",
      "Fichiers indexes"};
  for (std::uint8_t type = 0; type < 6; ++type) {
    EXPECT_EQ(fileTypeName(type), expected[type]);
  }
  // Types from 6 up have no name and show their number instead. For modes, the nonzero values
  // tried here both read as ASCII.
  EXPECT_EQ(fileTypeName(6), "inconnu (6)");
  EXPECT_EQ(fileTypeName(255), "inconnu (255)");
  EXPECT_EQ(modeName(0), "Binaire");
  EXPECT_EQ(modeName(1), "ASCII");
  EXPECT_EQ(modeName(0xFF), "ASCII");
}

}  // namespace
}  // namespace brelkom::messages
