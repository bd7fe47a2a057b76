// --extract and --extract-data over files in memory: what each file of an image becomes.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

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
using testing::toBytes;
using testing::toString;
using testing::operator+;

const std::string kBanner = "conversion nano-reseau -> .k5 mo5\nversion " BRELKOM_VERSION "\n";

// 10 PRINT 9998, as the MO5 saved it
const Bytes kSaved = {0xFF, 0x00, 0x0D, 0x25, 0xAF, 0x00, 0x0A, 0xAB,
                      ' ',  '9',  '9',  '9',  '8',  0x00, 0x00, 0x00};
// SAVEM"X",&H6000,&H6005,&H6002 as the MO5 saved it: one part of 6 bytes, then the start
const Bytes kCode = {0x00, 0x00, 0x06, 0x60, 0x00, 1, 2, 3, 4, 5, 6, 0xFF, 0x00, 0x00, 0x60, 0x02};

Bytes tapeFile(std::string_view name, std::uint8_t type, std::uint8_t mode, const Bytes& data,
               std::size_t leader = 64) {
  return k5HeaderBlock(name, type, mode, leader) + k5Block(0x01, data, leader) +
         k5Block(0xFF, {}, leader);
}

TEST(ExtractTest, WritesEachFileAsAnImageOfItsBlocks) {
  const Bytes game = tapeFile("JEU     BAS", 0, 0, kSaved, 16);
  const Bytes code = tapeFile("JEU     BIN", 2, 0, kCode);
  const Bytes again = tapeFile("jeu     bas", 0, 0, kSaved, 30);
  const Bytes device = tapeFile("CON/A   DAT", 1, 0, {1, 2});
  files::MemoryFileSystem files;
  // zeros between files, and a DCMOTO signature in front, are no file's
  files.add("tape.k7", "DCMOTO" + toString(game + Bytes(100, 0) + code + again + device));
  const testing::Ran ran = testing::run(files, {"--extract", "out", "tape.k7"});
  EXPECT_EQ(ran.status, kSuccess) << ran.console;
  EXPECT_EQ(files.contents().at("out/JEU.BAS.K5"), toString(game));
  EXPECT_EQ(files.contents().at("out/JEU.BIN.K5"), toString(code));
  EXPECT_EQ(files.contents().at("out/jeu.bas-2.K5"), toString(again));
  EXPECT_EQ(files.contents().at("out/CON_A.DAT.K5"), toString(device));
  EXPECT_EQ(ran.console, kBanner +
                             "ouverture de tape.k7\n"
                             "fichier JEU.BAS: programme BASIC\ncreation de out/JEU.BAS.K5\n"
                             "fichier JEU.BIN: Langage machine\ncreation de out/JEU.BIN.K5\n"
                             "fichier jeu.bas: programme BASIC\ncreation de out/jeu.bas-2.K5\n"
                             "fichier CON/A.DAT: Donnees BASIC\n"
                             "creation de out/CON_A.DAT.K5\n");
}

TEST(ExtractTest, WritesEachFilesBytesOrRefusesItOnItsOwn) {
  Bytes damaged = tapeFile("BAD     DAT", 1, 0, {1, 2, 3});
  damaged[64 + 4 + 14 + 1 + 64 + 5] ^= 0xFF;  // a byte of its data block's payload
  // its header's length byte 2 more: no file's header by its checksum, but the ROM's file by the
  // blocks after it, as --list says
  Bytes longHeader = tapeFile("LONG    DAT", 1, 0, {4, 5});
  longHeader[64 + 3] += 2;
  files::MemoryFileSystem files;
  files.add("tape.k7",
            toString(tapeFile("JEU     BAS", 0, 0, kSaved) + tapeFile("JEU     BIN", 2, 0, kCode) +
                     damaged + longHeader + tapeFile("TEXTE   BAS", 0, 0xFF, toBytes("\r1 END\r")) +
                     tapeFile("CON     DAT", 1, 0, {7, 8}) + tapeFile("ODD     BIN", 2, 0, {9})));
  const testing::Ran ran = testing::run(files, {"--extract-data", "out", "tape.k7"});
  EXPECT_EQ(ran.status, kFailure);
  EXPECT_EQ(files.contents().at("out/JEU.BAS.txt"), "\r10 PRINT 9998\r");
  EXPECT_EQ(files.contents().at("out/JEU.BIN.6000-6002.bin"), toString(Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(files.contents().at("out/TEXTE.BAS.txt"), "\r1 END\r");
  EXPECT_EQ(files.contents().at("out/_CON.DAT.dat"), toString(Bytes{7, 8}));
  EXPECT_EQ(files.contents().at("out/ODD.BIN.dat"), toString(Bytes{9}));
  EXPECT_FALSE(files.contents().contains("out/BAD.DAT.dat"));
  EXPECT_FALSE(files.contents().contains("out/LONG.DAT.dat"));
  EXPECT_TRUE(ran.console.ends_with(
      "erreur: le fichier BAD.DAT est abime sur l'image: son contenu n'est pas ecrit.\n"
      "erreur: le fichier LONG.DAT est abime sur l'image: son contenu n'est pas ecrit.\n"))
      << ran.console;
  // the image whole: the damaged file as it is, with a warning
  const testing::Ran image = testing::run(files, {"--extract", "out", "tape.k7"});
  EXPECT_EQ(image.status, kSuccess);
  EXPECT_EQ(files.contents().at("out/BAD.DAT.K5"), toString(damaged));
  EXPECT_EQ(files.contents().at("out/LONG.DAT.K5"), toString(longHeader));
  EXPECT_NE(image.console.find("attention: fichier BAD.DAT abime sur l'image: ses blocs sont "
                               "ecrits tels quels.\n"),
            std::string::npos);
}

// A block whose checksum is the plain sum of its payload, as some loaders write theirs.
Bytes plainBlock(std::uint8_t type, const Bytes& payload) {
  Bytes bytes = k5Block(type, payload);
  bytes.back() = static_cast<std::uint8_t>(std::accumulate(payload.begin(), payload.end(), 0U));
  return bytes;
}

TEST(ExtractTest, KeepsALoadersDataWithTheFileBeforeItAndSaysWhatNoOutputHolds) {
  // a block before any file; a loader, then its data: its own header (a 12-character name, type
  // 0x52, the plain sum), a block of the plain sum and bytes that are no block; zeros; a file
  const Bytes stray = plainBlock(0x01, {'x', 'y'});
  const Bytes loader = tapeFile("LDR     BIN", 2, 0, kCode);
  Bytes data = plainBlock(0x00, toBytes("JEUDELOADER!") + Bytes{0x52, 0x00}) +
               plainBlock(0x01, Bytes(100, 0x37));
  for (int i = 0; i < 10; ++i) {
    data = data + Bytes{7, 8, 9};
  }
  data = data + Bytes(20, 0);  // zeros after bytes that are no block: of them, as --list reads them
  const Bytes game = tapeFile("JEU     BAS", 0, 0, kSaved);
  files::MemoryFileSystem files;
  files.add("tape.k7", toString(stray + loader + data + game));
  const std::string strayNote =
      "note: tape.k7, octet 64, 7 octets hors fichier, 1 bloc: dans "
      "aucun fichier ecrit.\n";
  const std::string dataAt = std::to_string(stray.size() + loader.size() + 64);
  const std::string dataLength = std::to_string(data.size() - 64);
  // the loader's image holds its data, and loads with it
  testing::Ran ran = testing::run(files, {"--extract", "out", "tape.k7"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_EQ(files.contents().at("out/LDR.BIN.K5"), toString(loader + data));
  EXPECT_EQ(files.contents().at("out/JEU.BAS.K5"), toString(game));
  EXPECT_EQ(ran.console, kBanner + "ouverture de tape.k7\n" + strayNote +
                             "fichier LDR.BIN: Langage machine\ncreation de out/LDR.BIN.K5\n"
                             "note: tape.k7, octet " +
                             dataAt + ", " + dataLength +
                             " octets hors fichier: gardes a la suite du fichier, dans "
                             "LDR.BIN.K5.\n"
                             "fichier JEU.BAS: programme BASIC\ncreation de out/JEU.BAS.K5\n");
  // what the files hold: the loader's data is in none of it
  ran = testing::run(files, {"--extract-data", "out", "tape.k7"});
  EXPECT_EQ(ran.status, kSuccess);
  EXPECT_NE(ran.console.find(strayNote +
                             "fichier LDR.BIN: Langage machine\n"
                             "creation de out/LDR.BIN.6000-6002.bin\n"
                             "note: tape.k7, octet " +
                             dataAt + ", " + dataLength +
                             " octets hors fichier, 2 blocs: dans aucun fichier ecrit.\n"
                             "fichier JEU.BAS"),
            std::string::npos)
      << ran.console;
}

TEST(ExtractTest, NeverWritesOverTheImageAndRefusesAnImageOfNoFile) {
  files::MemoryFileSystem files;
  files.add("d/JEU.BAS.K5", toString(tapeFile("JEU     BAS", 0, 0, kSaved)));
  testing::Ran ran = testing::run(files, {"--extract", "d", "d/JEU.BAS.K5"});
  EXPECT_EQ(ran.status, kFailure);
  EXPECT_TRUE(
      ran.console.ends_with("creation de d/JEU.BAS.K5\n"
                            "erreur: le fichier d/JEU.BAS.K5 est le fichier d'entree.\n"))
      << ran.console;
  files.add("empty.k7", toString(Bytes(50, 0)));
  ran = testing::run(files, {"--extract-data", "d", "empty.k7"});
  EXPECT_EQ(ran.console, kBanner +
                             "ouverture de empty.k7\nerreur: pas de fichier sur l'image "
                             "empty.k7.\n");
  EXPECT_EQ(ran.status, kFailure);
}

}  // namespace
}  // namespace brelkom
