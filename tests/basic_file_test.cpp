// --listing and --tokenize over files in memory: what they print, what they write.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "basic/basic_program.hpp"
#include "driver/commands.hpp"
#include "files/file_system.hpp"
#include "fixtures.hpp"
#include "in_memory_run.hpp"
#include "version/version.hpp"

namespace brelkom {
namespace {

using testing::Bytes;
using testing::k5Block;
using testing::k5HeaderBlock;
using testing::nanoreseauFile;
using testing::toBytes;
using testing::toString;
using testing::operator+;

const std::string kBanner = "conversion nano-reseau -> .k5 mo5\nversion " BRELKOM_VERSION "\n";
const std::string kTokenizedType = "Type de fichier: programme BASIC, mode: Binaire\n";
const std::string kAsciiType = "Type de fichier: programme BASIC, mode: ASCII\n";

// 10 PRINT 9998, as the MO5 saved it; then its listing
const std::string kSaved = toString(Bytes{0xFF, 0x00, 0x0D, 0x25, 0xAF, 0x00, 0x0A, 0xAB, ' ', '9',
                                          '9', '9', '8', 0x00, 0x00, 0x00});
const std::string kListed = "\r10 PRINT 9998\r";

using testing::Ran;
using testing::run;

// A cassette file: header block, one data block, end block.
Bytes cassetteFile(std::string_view name, std::uint8_t type, std::uint8_t mode,
                   const std::string& data) {
  return k5HeaderBlock(name, type, mode) + k5Block(0x01, toBytes(data)) + k5Block(0xFF, {});
}

TEST(ListingTest, ListsATokenizedOrAsciiNanoreseauProgram) {
  for (const auto& [mode, data, type] :
       {std::tuple{0, kSaved, kTokenizedType},
        std::tuple{0xFF, std::string("\r10 ? 9998\r"), kAsciiType}}) {
    files::MemoryFileSystem files;
    files.add("prog.bas", nanoreseauFile(0, static_cast<std::uint8_t>(mode), data));
    const Ran ran = run(files, {"--listing", "prog.txt", "prog.bas"});
    EXPECT_EQ(ran.console, kBanner + "ouverture de prog.bas\n" + type + "creation de prog.txt\n");
    EXPECT_EQ(ran.status, kSuccess);
    EXPECT_EQ(files.contents().at("prog.txt"), kListed);
  }
}

TEST(ListingTest, ListsTheProgramsOfACassetteEachUnderItsName) {
  files::MemoryFileSystem files;
  files.add("tape.k7", toString(cassetteFile("PROG    BAS", 0, 0, kSaved) +
                                cassetteFile("CODE    BIN", 2, 0, "\x39") +
                                cassetteFile("TEXTE   BAS", 0, 0xFF, "\r1 END\r")));
  Ran ran = run(files, {"--listing", "all.txt", "tape.k7"});
  EXPECT_EQ(ran.console, kBanner +
                             "ouverture de tape.k7\nprogramme BASIC PROG.BAS\n"
                             "programme BASIC TEXTE.BAS\ncreation de all.txt\n");
  EXPECT_EQ(files.contents().at("all.txt"), "PROG.BAS\r" + kListed + "TEXTE.BAS\r\r1 END\r");
  // one asked for by its name, with or without its extension, in any case: its listing alone
  for (const std::string name : {"texte.bas", "TEXTE"}) {
    ran = run(files, {"--listing", "one.txt", "tape.k7", name});
    EXPECT_EQ(ran.status, kSuccess) << name;
    EXPECT_EQ(files.contents().at("one.txt"), "\r1 END\r") << name;
  }
  // two of the name asked for: one picked by its rank
  files.add("twice.k7", toString(cassetteFile("TEXTE   BAS", 0, 0xFF, "\r1 END\r") +
                                 cassetteFile("TEXTE   BAS", 0, 0, kSaved)));
  ran = run(files, {"--listing", "two.txt", "twice.k7", "TEXTE", "2"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_EQ(files.contents().at("two.txt"), kListed);
  // a name none has, the empty one too; a name given with a file that is no image
  files.add("prog.bas", nanoreseauFile(0, 0, kSaved));
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refused[] = {
      {{"tape.k7", "CODE.BIN"},
       "ouverture de tape.k7\nerreur: pas de programme BASIC CODE.BIN sur l'image tape.k7.\n"},
      {{"tape.k7", ""},
       "ouverture de tape.k7\nerreur: pas de programme BASIC  sur l'image tape.k7.\n"},
      {{"prog.bas", "PROG"},
       "ouverture de prog.bas\n" + kTokenizedType +
           "usage : brelkom --listing texte fichier [nom] [rang]\n"},
      {{"twice.k7", "TEXTE"},
       "ouverture de twice.k7\nerreur: plusieurs programmes BASIC TEXTE sur l'image twice.k7: "
       "leur rang (1, 2...) apres le nom en choisit un.\n"},
      {{"twice.k7", "TEXTE", "3"},
       "ouverture de twice.k7\nerreur: pas de programme BASIC TEXTE (rang 3) sur l'image "
       "twice.k7.\n"},
      {{"twice.k7", "TEXTE", "0"}, "usage : brelkom --listing texte fichier [nom] [rang]\n"},
  };
  for (const auto& [arguments, message] : refused) {
    std::vector<std::string> command = {"--listing", "none.txt"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ran = run(files, command);
    EXPECT_EQ(ran.console, kBanner + message);
    EXPECT_EQ(ran.status, kFailure);
    EXPECT_FALSE(files.contents().contains("none.txt"));
  }
}

TEST(ListingTest, ListsTheOneProgramOfAnImageAsTheMo5SavesIt) {
  files::MemoryFileSystem files;
  files.add("one.k7", toString(cassetteFile("CODE    BIN", 2, 0, "\x39") +
                               cassetteFile("PROG    BAS", 0, 0, kSaved)));
  const Ran ran = run(files, {"--listing", "one.txt", "one.k7"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_EQ(files.contents().at("one.txt"), kListed);  // no line of its name
}

TEST(ListingTest, ListsTheProgramAfterALoadersOwnHeader) {
  // a loader's own header, of a program's layout but its checksum the plain sum of its bytes: no
  // file to the ROM, nor to --listing, and no damage
  const Bytes own = toBytes(std::string("LOADER     \0\0\xFF", 14));
  Bytes header = k5Block(0x00, own);
  header.back() = static_cast<std::uint8_t>(std::accumulate(own.begin(), own.end(), 0));
  files::MemoryFileSystem files;
  files.add("one.k7", toString(header + cassetteFile("PROG    BAS", 0, 0, kSaved)));
  const Ran ran = run(files, {"--listing", "one.txt", "one.k7"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_EQ(files.contents().at("one.txt"), kListed);
}

TEST(ListingTest, ListsEachProgramThatCanBeWhateverBecameOfTheOthers) {
  const std::string damaged =
      toString(Bytes{0xFF, 0x00, 0x08, 0x25, 0xAA, 0x00, 0x14, 0xD6, 0x00, 0x00, 0x00});
  files::MemoryFileSystem files;
  files.add("tape.k7", toString(cassetteFile("BAD     BAS", 0, 0, damaged) +
                                cassetteFile("PROG    BAS", 0, 0, kSaved)));
  const Ran ran = run(files, {"--listing", "all.txt", "tape.k7"});
  EXPECT_EQ(ran.console, kBanner +
                             "ouverture de tape.k7\nprogramme BASIC BAD.BAS\n"
                             "programme BASIC PROG.BAS\ncreation de all.txt\n"
                             "erreur: le programme BAD.BAS est abime, octet 7, ligne 20: code sans "
                             "mot-cle.\n");
  EXPECT_EQ(ran.status, kFailure);
  EXPECT_EQ(files.contents().at("all.txt"), "PROG.BAS\r" + kListed);
}

TEST(ListingTest, RefusesAProgramWhoseHeaderIsDamaged) {
  // its header's length byte 2 more: 16 bytes read, its checksum then their plain sum, no file's
  // header to the ROM; but the ROM's data and end blocks follow it: the ROM's file, its header
  // damaged (MAME's MO5 loads nothing from it), refused, not a loader's data passed over
  Bytes bad = cassetteFile("BAD     BAS", 0, 0, kSaved);
  bad[64 + 3] += 2;
  files::MemoryFileSystem files;
  files.add("tape.k7", toString(bad + cassetteFile("PROG    BAS", 0, 0, kSaved)));
  const Ran ran = run(files, {"--listing", "all.txt", "tape.k7"});
  EXPECT_EQ(ran.console, kBanner +
                             "ouverture de tape.k7\nprogramme BASIC BAD.BAS\n"
                             "programme BASIC PROG.BAS\ncreation de all.txt\n"
                             "erreur: l'image tape.k7 est abimee.\n");
  EXPECT_EQ(ran.status, kFailure);
  EXPECT_EQ(files.contents().at("all.txt"), "PROG.BAS\r" + kListed);
}

TEST(ListingTest, NotesWhatTheMo5MakesOfAProgramItLoads) {
  // 10 PRINT 9998 protected by SAVE"X",P, its length field 1, two bytes after its end mark
  Bytes odd = {0xFE, 0x00, 0x01};
  const Bytes program = toBytes(kSaved);
  odd.insert(odd.end(), program.begin() + 3, program.end());
  odd.insert(odd.end(), {0x41, 0x42});
  // scrambled as the ROM's SAVE does it
  std::size_t k13 = 13;
  std::size_t k11 = 11;
  for (std::size_t at = 3; at < odd.size(); ++at) {
    odd[at] = static_cast<std::uint8_t>(
        ((odd[at] - k11) ^ basic::kProtectionKey11[k11 - 1] ^ basic::kProtectionKey13[k13 - 1]) +
        k13);
    k13 = k13 == 1 ? 13 : k13 - 1;
    k11 = k11 == 1 ? 11 : k11 - 1;
  }
  files::MemoryFileSystem files;
  files.add("odd.bas", nanoreseauFile(0, 0, toString(odd)));
  const Ran ran = run(files, {"--listing", "odd.txt", "odd.bas"});
  EXPECT_EQ(
      ran.console,
      kBanner + "ouverture de odd.bas\n" + kTokenizedType +
          "note: programme odd.bas protege (SAVE ...,P): dechiffre comme le MO5 le "
          "charge.\n"
          "note: programme odd.bas, sa longueur dit 1 octets, ses blocs en ont 15: le MO5 les "
          "lit tous.\n"
          "note: programme odd.bas, 2 octets apres la marque de fin: le MO5 les charge et ne "
          "les liste pas.\n"
          "creation de odd.txt\n");
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_EQ(files.contents().at("odd.txt"), kListed);
}

TEST(ListingTest, WritesALongLineWholeAndNamesIt) {
  // 1 PRINT x 60: 300 characters listed, more than the MO5 reads back
  Bytes program = {0xFF, 0x00, 0x43, 0x25, 0xE5, 0x00, 0x01};
  program.insert(program.end(), 60, 0xAB);
  program.insert(program.end(), {0x00, 0x00, 0x00});
  files::MemoryFileSystem files;
  files.add("long.bas", nanoreseauFile(0, 0, toString(program)));
  const Ran ran = run(files, {"--listing", "long.txt", "long.bas"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_NE(ran.console.find("attention: programme long.bas, ligne 1 de plus de 255 caracteres: "
                             "ecrite entiere, le MO5 n'en relirait que 255.\n"),
            std::string::npos)
      << ran.console;
  std::string whole = "\r1 ";
  for (int i = 0; i < 60; ++i) {
    whole += "PRINT";
  }
  EXPECT_EQ(files.contents().at("long.txt"), whole + "\r");
}

TEST(ListTest, SaysAProgramIsProtected) {
  files::MemoryFileSystem files;
  files.add("tape.k7",
            toString(cassetteFile("PROT    BAS", 0, 0, std::string("\xFE\x00\x02\x43\xDE", 5)) +
                     cassetteFile("TEXT    BAS", 0, 0xFF, "\xFE")));
  const Ran ran = run(files, {"--list", "tape.k7"});
  EXPECT_NE(ran.console.find("PROT.BAS: programme BASIC protege, mode Binaire, 5 octets en 1 bloc "
                             "de donnees\nTEXT.BAS: programme BASIC, mode ASCII"),
            std::string::npos)
      << ran.console;
}

TEST(ListingTest, ShowsAccentedLettersInUtf8OnStandardOutputOnly) {
  // 10 A$="é", as the MO5 saves it
  const std::string saved = toString(Bytes{0xFF, 0x00, 0x10, 0x25, 0xB2, 0x00, 0x0A, 'A', '$', 0xD4,
                                           '"', 0x16, 0x42, 'e', '"', 0x00, 0x00, 0x00});
  files::MemoryFileSystem files;
  files.add("e.bas", nanoreseauFile(0, 0, saved));
  run(files, {"--listing", "e.txt", "e.bas"});
  EXPECT_EQ(files.contents().at("e.txt"),
            "\r10 A$=\"\x16\x42"
            "e\"\r");
  run(files, {"--listing", "-", "e.bas"});
  EXPECT_EQ(files.contents().at("/dev/stdout"), "\r10 A$=\"\u00e9\"\r");
}

TEST(ListingTest, WritesTheTextToStandardOutputAndItsLinesToStandardError) {
  // every command that writes a file, to standard output by one of its names, "-" included
  const struct {
    std::vector<std::string> arguments;
    bool toOutput;
  } cases[] = {
      {{"--listing", "-", "prog.bas"}, true},
      {{"--listing", "prog.txt", "prog.bas"}, false},
      {{"--wav", "/dev/fd/1", "a.k5"}, true},
      {{"--tokenize", "/dev/stdout", "prog.txt"}, true},
      {{"--tokenize", "-", "prog.txt"}, true},
      {{"--cassette", "/dev/stdout", "a.bas"}, true},
      {{"--decode", "/dev/stdout", "a.wav"}, true},
      {{"--cassette", "-", "a.bas"}, true},
      {{"--decode", "-", "a.wav"}, true},
      {{"/dev/stdout"}, false},
  };
  for (const auto& [arguments, toOutput] : cases) {
    EXPECT_EQ(writesToStandardOutput(arguments), toOutput)
        << arguments[0] << " " << arguments.back();
  }
}

TEST(ListingTest, RefusesWhatIsNoWholeProgram) {
  const Bytes damaged = {0xFF, 0x00, 0x08, 0x25, 0xAA, 0x00, 0x14, 0xD6, 0x00, 0x00, 0x00};
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {nanoreseauFile(2, 0, "\x39"),
       kBanner + "ouverture de in\nType de fichier: Langage machine, mode: Binaire\n"
                 "erreur: le fichier in n'est pas un programme BASIC.\n"},
      {"not a tape",
       kBanner + "ouverture de in\nerreur: le fichier in n'est pas un programme BASIC.\n"},
      {toString(cassetteFile("CODE    BIN", 2, 0, "\x39")),
       kBanner + "ouverture de in\nerreur: pas de programme BASIC sur l'image in.\n"},
      {nanoreseauFile(0, 0, toString(damaged)),
       kBanner + "ouverture de in\n" + kTokenizedType +
           "erreur: le programme in est abime, octet 7, ligne 20: code sans mot-cle.\n"},
      {nanoreseauFile(0, 0, 128 + 20, kSaved),
       kBanner + "ouverture de in\n" + kTokenizedType +
           "erreur: fichier in tronque, programme incomplet.\n"},
      {nanoreseauFile(0, 1, "\r10 A\rB\r"), kBanner + "ouverture de in\n" + kAsciiType +
                                                "erreur: in, ligne 3: pas de numero de ligne.\n"},
  };
  for (const auto& [file, message] : cases) {
    files::MemoryFileSystem files;
    files.add("in", file);
    const Ran ran = run(files, {"--listing", "out.txt", "in"});
    EXPECT_EQ(ran.console, message);
    EXPECT_EQ(ran.status, kFailure);
    EXPECT_FALSE(files.contents().contains("out.txt"));
  }
}

TEST(ListingTest, RefusesADamagedProgramOnACassette) {
  const Bytes sound = cassetteFile("TEXTE   BAS", 0, 0xFF, "\r1 END\r");
  const std::size_t dataSync = 83 + 64;  // after the header block and the data block's leader
  Bytes badChecksum = sound;
  badChecksum[sound.size() - 70] ^= 0x01;  // the data block's checksum
  Bytes lostSync = sound;
  lostSync[dataSync] = 0x00;  // the data block is no block any more
  Bytes unknownType = sound;
  unknownType[dataSync + 2] = 0x05;
  Bytes badEndChecksum = sound;  // the ROM checks the end block's checksum too
  badEndChecksum[sound.size() - 1] ^= 0x01;
  const Bytes noEndBlock(sound.begin(), sound.end() - 64 - 5);  // the image ends before it
  for (const Bytes& tape : {badChecksum, lostSync, unknownType, badEndChecksum, noEndBlock}) {
    files::MemoryFileSystem files;
    files.add("tape.k7", toString(tape));
    const Ran ran = run(files, {"--listing", "out.txt", "tape.k7"});
    EXPECT_EQ(ran.console, kBanner +
                               "ouverture de tape.k7\nprogramme BASIC TEXTE.BAS\n"
                               "erreur: l'image tape.k7 est abimee.\n");
    EXPECT_EQ(ran.status, kFailure);
    EXPECT_FALSE(files.contents().contains("out.txt"));
  }
}

TEST(TokenizeTest, WritesATokenizedNanoreseauProgram) {
  for (const auto& [input, type] :
       {std::pair{std::string("10 print 9998\n"), std::string()},
        std::pair{nanoreseauFile(0, 0xFF, "\r10 PRINT 9998\r"), kAsciiType}}) {
    files::MemoryFileSystem files;
    files.add("prog.txt", input);
    const Ran ran = run(files, {"--tokenize", "PROG.BAS", "prog.txt"});
    EXPECT_EQ(ran.console, kBanner + "ouverture de prog.txt\n" + type + "creation de PROG.BAS\n");
    EXPECT_EQ(ran.status, kSuccess);
    EXPECT_EQ(files.contents().at("PROG.BAS"), nanoreseauFile(0, 0, kSaved));
  }
}

TEST(TokenizeTest, RefusesALineTheMo5WouldRefuseAndWritesNothing) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"10 A\n20 B\n15 C\n",
       "erreur: in, ligne 3: numero pas plus grand que celui de la ligne "
       "d'avant.\n"},
      {"64000 A\n", "erreur: in, ligne 1: numero de ligne superieur a 63999.\n"},
      {"1 " + std::string(254, 'A'),
       "erreur: in, ligne 1: plus de 255 caracteres, numero compris: le MO5 ne lit que les 255 "
       "premiers.\n"},
      {nanoreseauFile(0, 0, kSaved),
       kTokenizedType + "erreur: le fichier in n'est pas un programme BASIC en ASCII.\n"},
  };
  for (const auto& [text, message] : cases) {
    files::MemoryFileSystem files;
    files.add("in", text);
    const Ran ran = run(files, {"--tokenize", "out", "in"});
    EXPECT_EQ(ran.console, kBanner + "ouverture de in\n" + message);
    EXPECT_EQ(ran.status, kFailure);
    EXPECT_FALSE(files.contents().contains("out"));
  }
  // an input longer than any program or cassette is not read whole, by either command
  files::MemoryFileSystem files;
  files.add("huge", std::string((std::size_t{16} << 20) + 1, ' '));
  for (const std::string command : {"--tokenize", "--listing"}) {
    const Ran ran = run(files, {command, "out", "huge"});
    EXPECT_EQ(ran.console, kBanner +
                               "ouverture de huge\n"
                               "erreur: le fichier huge est trop long (plus de 16 Mo).\n");
    EXPECT_EQ(ran.status, kFailure);
    EXPECT_FALSE(files.contents().contains("out"));
  }
  EXPECT_EQ(run(files, {"--tokenize", "out"}).console,
            kBanner + "usage : brelkom --tokenize sortie fichier\n");
  EXPECT_EQ(run(files, {"--listing", "out"}).console,
            kBanner + "usage : brelkom --listing texte fichier [nom] [rang]\n");
}

}  // namespace
}  // namespace brelkom
