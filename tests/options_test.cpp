// The options, known only as the first argument: --cassette, --list, --help, --version.

#include "end_to_end.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <numeric>

namespace brelkom {
namespace {

using testing::nanoreseauFile;

// Runs the program from its command line and checks its console text, exit status and the files it
// leaves against text and bytes built here. The fixture lays down one BASIC loader and one
// machine-code file; the tests combine these with truncated, misnamed or foreign files, or with
// cassette images assembled block by block. Some tests chain runs, the image written by one being
// the input of the next, so the earlier status is asserted before the later result is judged.
// Expected offsets and byte counts follow from the sizes of the blocks, so a change of leader
// length or block layout shifts them together.
const std::string kLoader = "10 LOADM\"JEU\",,R\r\n";
// The length 11 is given because the bytes hold zeros: built from the literal alone, the string
// would stop at its first byte and be empty.
const std::string kCode = std::string("\x00\x00\x01\x60\x00\x39\xFF\x00\x00\x60\x00", 11);

class OptionsTest : public EndToEndTest {
 protected:
  // The base fixture is set up first, then the two inputs are written, so each test starts with
  // fresh copies. The leading arguments decide what the program announces: 0 with 0xFF gives a
  // BASIC program in ASCII mode, 2 with 0 gives machine language in binary mode.
  void SetUp() override {
    EndToEndTest::SetUp();
    writeFile("loader.bas", nanoreseauFile(0, 0xFF, kLoader));
    writeFile("jeu.bin", nanoreseauFile(2, 0, kCode));
  }
};

// What the program prints for each of the two common inputs. The expected outputs join these
// pieces in argument order, so they must stay in step with the types and modes written in SetUp.
const std::string kLoaderLines =
    "ouverture de loader.bas\nType de fichier: programme BASIC, mode: ASCII\n";
const std::string kCodeLines =
    "ouverture de jeu.bin\nType de fichier: Langage machine, mode: Binaire\n";

// The console names the inputs first and the image last, because the image is created only after
// all the inputs have been read.
TEST_F(OptionsTest, CassetteHoldsEachFileInOrderThenOneTrailer) {
  const RunResult result = run({"--cassette", "JEU.K5", "loader.bas", "jeu.bin"});
  EXPECT_EQ(result.output, kBanner + kLoaderLines + kCodeLines + "creation de JEU.K5\n");
  EXPECT_EQ(result.status, 0);
  // The names are padded to eight characters plus three for the extension, in capitals, whatever
  // the case on the command line. The 16 zero bytes stand once at the very end, not after each
  // file.
  EXPECT_EQ(readFile("JEU.K5"), fileBlocksOf("LOADER  BAS", 0, '\xFF', kLoader) +
                                    fileBlocksOf("JEU     BIN", 2, 0, kCode) +
                                    std::string(16, '\0'));
}

// Each row puts a failing file at a different place in the list and expects the output to stop at
// that file: jeu.bin, after the refused name in the third row, is never announced.
TEST_F(OptionsTest, CassetteWritesNothingWhenAFileFails) {
  writeFile("plain.txt", "not a nanoreseau file");
  // much_too_long.bin is never created, yet the error is about its name and not a missing file:
  // the name is checked before the file is looked for. In the last row OUT.K5 fails on its
  // content, since the older cassette text is no nanoreseau file, before the program comes to
  // compare input and output.
  const struct {
    std::vector<std::string> files;
    std::string lines;
  } cases[] = {
      {{"loader.bas", "absent.bin"},
       kLoaderLines + "ouverture de absent.bin\nerreur: fichier absent.bin introuvable.\n"},
      {{"loader.bas", "plain.txt"},
       kLoaderLines + "ouverture de plain.txt\nerreur: le fichier plain.txt n'est pas un fichier "
                      "nanoreseau.\n"},
      // the file whose name is refused is named first
      {{"loader.bas", "much_too_long.bin", "jeu.bin"},
       kLoaderLines + "ouverture de much_too_long.bin\nerreur: nom de fichier invalide (12 cars. "
                      "max)\n"},
      // the image itself, given as a file, is checked as one
      {{"jeu.bin", "OUT.K5"},
       kCodeLines + "ouverture de OUT.K5\nerreur: le fichier OUT.K5 n'est pas un fichier "
                    "nanoreseau.\n"},
  };
  for (const auto& [files, lines] : cases) {
    // Written again for every row, so that each starts from the same older image and a row that
    // damaged it could not disturb the next. The last row also needs it as its input.
    writeFile("OUT.K5", "an older cassette");
    std::vector<std::string> arguments = {"--cassette", "OUT.K5"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const RunResult result = run(arguments);
    // the image is announced only once every file has passed
    EXPECT_EQ(result.output, kBanner + lines);
    EXPECT_EQ(result.status, 1);
    // The older image must survive byte for byte: failing after truncating it would lose the
    // user's previous cassette.
    EXPECT_EQ(readFile("OUT.K5"), "an older cassette");
  }
}

#ifndef _WIN32
// A FIFO is written directly, so it shows whether anything went out before the failure.
TEST_F(OptionsTest, CassetteChecksEveryFileBeforeItOpensTheImage) {
  // Mode 0600 is enough, as the test and the program it starts run as the same user here.
  ASSERT_EQ(mkfifo(path("OUT.K5").c_str(), 0600), 0);
  // a reader, so that opening the FIFO for writing would not wait
  const int reader = open(path("OUT.K5").c_str(), O_RDONLY | O_NONBLOCK);
  // This has to stop the test: with an invalid descriptor the read below would return -1 and its
  // check would pass without having shown anything.
  ASSERT_GE(reader, 0);
  const RunResult result = run({"--cassette", "OUT.K5", "loader.bas", "absent.bin"});
  EXPECT_EQ(result.status, 1);
  std::array<char, 64> bytes{};
  // Bytes written by the program would still wait in the FIFO after its exit, because this reader
  // stays open, and read would return their count. With nothing written it returns 0, as no writer
  // is left, or -1 if none is ready; both pass.
  EXPECT_LE(read(reader, bytes.data(), bytes.size()), 0);
  close(reader);
}

// Each file waits its turn closed: more files than the process may hold open go on one cassette.
TEST_F(OptionsTest, CassetteTakesMoreFilesThanItMayKeepOpen) {
  // Must stay above the limit of 1024 set below, or keeping every file open would go unnoticed.
  constexpr int kFiles = 1100;
  std::vector<std::string> arguments = {"--cassette", "MANY.K5"};
  for (int i = 0; i < kFiles; ++i) {
    // The names run from 0.bin to 1099.bin, at most 8 characters, so the 12-character rule refuses
    // none.
    arguments.push_back(std::to_string(i) + ".bin");
    writeFile(arguments.back(), nanoreseauFile(2, 0, kCode));
  }
  testing::RunOptions options;
  // startProgram applies the limit in the child between fork and exec, so the test process keeps
  // its own and can still write its 1100 files.
  options.openFilesLimit = 1024;
  const RunResult result = run(arguments, options);
  // On failure only the end of the output is shown, where the error would stand: the lines
  // announcing 1100 files would bury it.
  EXPECT_EQ(result.status, 0) << result.output.substr(result.output.size() - 200);
  // Only the size is compared. Names are padded to a fixed width in the header block and the
  // contents are the same, so one file's blocks measure them all; the 16 is the single trailer. A
  // missing image counts as size 0 and fails as a plain mismatch.
  EXPECT_EQ(readFile("MANY.K5").value_or("").size(),
            kFiles * fileBlocksOf("0       BIN", 2, 0, kCode).size() + 16);
}
#endif

TEST_F(OptionsTest, CassetteNamesEachFileByTheLastComponentOfItsPath) {
  // Also creates sub, which the path sub/../jeu.bin has to pass through.
  fs::create_directories(path("sub/directory_longer_than_twelve"));
  writeFile("sub/directory_longer_than_twelve/part.bin", nanoreseauFile(2, 0, kCode));
  // Three shapes of path: a leading dot, a step back up, and a directory whose own name is longer
  // than 12 characters. None of these parts may count towards the length or reach the header
  // block.
  const RunResult result = run({"--cassette", "P.K5", "./loader.bas", "sub/../jeu.bin",
                                "sub/directory_longer_than_twelve/part.bin"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile("P.K5"), fileBlocksOf("LOADER  BAS", 0, '\xFF', kLoader) +
                                  fileBlocksOf("JEU     BIN", 2, 0, kCode) +
                                  fileBlocksOf("PART    BIN", 2, 0, kCode) + std::string(16, '\0'));
  // the 12-character rule holds for the file's own name
  const RunResult refused = run({"--cassette", "Q.K5", "sub/thirteen_chars"});
  // The name counts 14 characters, and the file does not exist: the refusal comes before any
  // attempt to open it. The message still shows the path as it was typed.
  EXPECT_EQ(refused.output, kBanner +
                                "ouverture de sub/thirteen_chars\n"
                                "erreur: nom de fichier invalide (12 cars. max)\n");
  EXPECT_EQ(refused.status, 1);
}

TEST_F(OptionsTest, CassetteWarnsOfATruncatedFileOnceTheImageIsWritten) {
  // The header states 1000 bytes while only the 11 of kCode follow.
  writeFile("short.bin", nanoreseauFile(2, 0, 1000, kCode));
  const RunResult result = run({"--cassette", "JEU.K5", "short.bin", "loader.bas"});
  // The warning comes after the creation line, although the truncated file was read first and
  // another followed it, so it stands last on the console.
  EXPECT_EQ(result.output, kBanner +
                               "ouverture de short.bin\nType de fichier: Langage machine, mode: "
                               "Binaire\n" +
                               kLoaderLines + "creation de JEU.K5\n" +
                               "attention: fichier short.bin tronque, donnees incompletes.\n");
  // Truncation is a warning and not a failure: the image is written with the 11 bytes present, and
  // the next file follows as usual.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile("JEU.K5"), fileBlocksOf("SHORT   BIN", 2, 0, kCode) +
                                    fileBlocksOf("LOADER  BAS", 0, '\xFF', kLoader) +
                                    std::string(16, '\0'));
}

TEST_F(OptionsTest, CassetteNeverWritesOverOneOfItsFiles) {
  // A valid nanoreseau file, so that it passes the content check and the run gets as far as
  // comparing the output with its inputs. Its second argument 0 makes it a binary BASIC file,
  // unlike loader.bas.
  const std::string input = nanoreseauFile(0, 0, "ABC");
  writeFile("same.k5", input);
  const RunResult result = run({"--cassette", "same.k5", "loader.bas", "same.k5"});
  // refused before the image is opened
  EXPECT_EQ(result.output, kBanner + kLoaderLines +
                               "ouverture de same.k5\nType de fichier: programme BASIC, mode: "
                               "Binaire\ncreation de same.k5\n"
                               "erreur: le fichier same.k5 est le fichier d'entree.\n");
  // The creation line is printed before the refusal, so only the status and the untouched bytes
  // checked next show that nothing was written.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("same.k5"), input);
}

TEST_F(OptionsTest, ListsEveryFileAndChecksEveryBlock) {
  ASSERT_EQ(run({"--cassette", "JEU.K5", "loader.bas", "jeu.bin"}).status, 0);
  const RunResult result = run({"--list", "JEU.K5"});
  // The sizes are the payloads alone, 18 bytes for kLoader and 11 for kCode, without header,
  // leader or checksum. Each fits in one data block, hence the singular.
  EXPECT_EQ(result.output,
            kBanner +
                "LOADER.BAS: programme BASIC, mode ASCII, 18 octets en 1 bloc de donnees\n"
                "JEU.BIN: Langage machine, mode Binaire, 11 octets en 1 bloc de donnees\n"
                "JEU.K5: 2 fichiers, toutes les sommes de controle sont justes.\n");
  EXPECT_EQ(result.status, 0);
}

TEST_F(OptionsTest, WavWithSecondsZeroWritesOneSoundPerFile) {
  // each file's sound is the one of an image that holds it alone
  ASSERT_EQ(run({"--cassette", "JEU.K5", "loader.bas", "jeu.bin"}).status, 0);
  // These one-file images give the reference sounds: splitting must produce exactly what each file
  // would give alone, with no trace of its neighbour.
  ASSERT_EQ(run({"--cassette", "LOADER.K5", "loader.bas"}).status, 0);
  ASSERT_EQ(run({"--cassette", "CODE.K5", "jeu.bin"}).status, 0);
  ASSERT_EQ(run({"--wav", "loader.wav", "LOADER.K5"}).status, 0);
  ASSERT_EQ(run({"--wav", "code.wav", "CODE.K5"}).status, 0);
  // A final 0 asks for separate sounds instead of a pause of 0 seconds. The number goes before the
  // extension and counts from 1, so son.wav itself is not announced.
  const RunResult played = run({"--wav", "son.wav", "JEU.K5", "0"});
  EXPECT_EQ(played.output, kBanner + "creation de son-1.wav\ncreation de son-2.wav\n");
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(readFile("son-1.wav"), readFile("loader.wav"));
  EXPECT_EQ(readFile("son-2.wav"), readFile("code.wav"));
  // several sounds do not go to one stream: a usage error, on standard error, and no sound
  const RunResult streamed = run({"--wav", "-", "JEU.K5", "0"});
  // Only standard output is captured, so an empty string means that not even the banner went into
  // a stream meant to carry sound.
  EXPECT_EQ(streamed.output, "");
  EXPECT_EQ(streamed.status, 1);
}

TEST_F(OptionsTest, ALoadersOwnHeaderAndBlocksAreOneNoteInListWavAndDecode) {
  // a loader's header of its own layout (a 12-character name) and blocks whose checksum is the
  // plain sum of their bytes, after a file: one note, no damage, nothing to record again
  const auto bytes = [](const testing::Bytes& b) { return testing::toString(b); };
  // Builds a normal block, then replaces its last byte, the checksum, with the plain sum of the
  // payload.
  const auto plain = [&bytes](std::uint8_t type, const testing::Bytes& payload) {
    testing::Bytes block = testing::k5Block(type, payload);
    // The cast keeps the sum modulo 256: 200 bytes of 0x37 add up to 11000, which leaves 0xF8,
    // where the ROM's rule would give 0x08. An empty payload gives 0 under both rules.
    block.back() = static_cast<std::uint8_t>(std::accumulate(payload.begin(), payload.end(), 0));
    return bytes(block);
  };
  // The ROM's file takes 83 + 70 + 69 = 222 bytes, so the loader's first sync, after a 64-byte
  // leader, is at 286. From there its header (20 bytes), data (269) and end block (69) make the
  // 358 bytes of the note. The header text needs its explicit length of 15, as it holds a zero.
  const std::string image = bytes(testing::k5HeaderBlock("PROG    BAS", 0, 0)) +
                            bytes(testing::k5Block(0x01, {'A'})) +
                            bytes(testing::k5Block(0xFF, {})) +
                            plain(0x00, testing::toBytes(std::string("GAMELOADER12R\0\xFF", 15))) +
                            plain(0x01, testing::Bytes(200, 0x37)) + plain(0xFF, {});
  writeFile("GAME.K7", image);
  const RunResult listed = run({"--list", "GAME.K7"});
  EXPECT_EQ(listed.output,
            kBanner + "PROG.BAS: programme BASIC, mode Binaire, 1 octet en 1 bloc de donnees\n" +
                "note: GAME.K7, octet 286, 358 octets: donnees d'un chargeur, 3 blocs depuis un "
                "en-tete que la ROM ne prend pas pour un fichier, sommes de controle: la somme "
                "simple des octets.\nGAME.K7: 1 fichier, toutes les sommes de controle sont "
                "justes.\n");
  EXPECT_EQ(listed.status, 0);
  // a checksum of no rule among them: still a note, but not every checksum holds
  writeFile("ODD.K7", image + plain(0x01, {1, 2}).substr(0, 64 + 6) + "\x09");
  // The added block keeps 70 of its 71 bytes and ends in 0x09 instead. Its payload 1, 2 has the
  // plain sum 3 and the ROM checksum 0xFD, so no known rule explains it, and the verdict vouches
  // only for the checksums of the files.
  const RunResult odd = run({"--list", "ODD.K7"});
  EXPECT_NE(odd.output.find("sommes de controle d'une regle inconnue.\nODD.K7: 1 fichier, toutes "
                            "les sommes de controle des fichiers sont justes.\n"),
            std::string::npos)
      << odd.output;
  EXPECT_EQ(odd.status, 0);
  // The same image is now played to a sound and decoded back, to check that the decoder judges the
  // loader's blocks as the listing did.
  const RunResult played = run({"--wav", "game.wav", "GAME.K7"});
  EXPECT_EQ(played.output, kBanner + "creation de game.wav\n");
  EXPECT_EQ(played.status, 0);
  const RunResult decoded = run({"--decode", "BACK.K7", "game.wav"});
  // The fragments break off where a time would follow, so the test does not depend on when each
  // block starts in the sound.
  for (const char* line : {"donnees d'un chargeur (un en-tete que la ROM ne prend pas pour un "
                           "fichier):\n  bloc 1, en-tete, a ",
                           ": bon, par la somme simple de son chargeur\n  bloc 2, donnees, a "}) {
    EXPECT_NE(decoded.output.find(line), std::string::npos) << decoded.output;
  }
  // Three blocks of the ROM's file and three of the loader's, all good: those with the loader's
  // own checksum count neither as repaired nor as damaged.
  EXPECT_NE(decoded.output.find("BACK.K7: 6 blocs, 6 bons, 0 repares, 0 abimes\n"),
            std::string::npos)
      << decoded.output;
  EXPECT_EQ(decoded.output.find("attention"), std::string::npos) << decoded.output;
  EXPECT_EQ(decoded.status, 0);
}

TEST_F(OptionsTest, ListNamesEachDamageItsOffsetAndItsFile) {
  // one image for each damage, each text checked whole: two texts swapped fail two rows
  const auto bytes = [](const testing::Bytes& b) { return testing::toString(b); };
  // 83 bytes: a leader of 64, a sync of 2, then type, length, 14 bytes of payload and the
  // checksum. The offsets below build on this.
  const std::string prog = bytes(testing::k5HeaderBlock("PROG    BAS", 0, 0));  // sync at 64
  const std::string data = bytes(testing::k5Block(0x01, {'A', 'B'}));           // 71 bytes
  const std::string end = bytes(testing::k5Block(0xFF, {}));
  const std::string progLine = "PROG.BAS: programme BASIC, mode Binaire, ";
  std::string changed = fileBlocksOf("LOADER  BAS", 0, '\xFF', kLoader) + std::string(16, '\0');
  // The 68 is the leader, the sync, the type and the length byte. The 1 of the BASIC line number
  // becomes a 2, which puts the sum off by one and leaves every length as it was.
  changed[83 + 68] = '2';  // the loader's first data byte: its data block's sync is at 83 + 64
  // A damaged block is reported at its sync: 83 for the header block plus 64 of leader gives 147,
  // or 83 where no leader stands between. A missing end block is reported where the image stops,
  // 83 + 70 = 153 or 83 + 71 = 154. A block with a wrong checksum still counts in the file's size;
  // one cut short or of unknown type does not.
  const struct {
    std::string name;
    std::string image;
    std::string lines;
  } cases[] = {
      {"bad_checksum", changed,
       "erreur: BAD.K5, octet 147, fichier LOADER.BAS: somme de controle fausse.\n"
       "LOADER.BAS: programme BASIC, mode ASCII, 18 octets en 1 bloc de donnees\n"},
      {"cut_short", prog + data.substr(0, 70),
       "erreur: BAD.K5, octet 147, fichier PROG.BAS: bloc coupe avant sa fin.\n"
       "erreur: BAD.K5, octet 153, fichier PROG.BAS: pas de bloc de fin.\n" +
           progLine + "0 octet en 0 bloc de donnees\n"},
      {"unknown_block_type", prog + bytes(testing::k5Block(0x07, {})) + end,
       "erreur: BAD.K5, octet 147, fichier PROG.BAS: bloc de type inconnu.\n" + progLine +
           "0 octet en 0 bloc de donnees\n"},
      {"missing_end_block", prog + data,
       "erreur: BAD.K5, octet 154, fichier PROG.BAS: pas de bloc de fin.\n" + progLine +
           "2 octets en 1 bloc de donnees\n"},
      {"no_block", std::string(16, '\0'),
       "erreur: BAD.K5, octet 0, hors fichier: aucun bloc de cassette.\n"},
      {"length_byte_1", prog + "\x3C\x5A\x01\x01" + data + end,
       "erreur: BAD.K5, octet 83, fichier PROG.BAS: bloc de longueur 1, sans donnees ni somme de "
       "controle.\n" +
           progLine + "2 octets en 1 bloc de donnees\n"},
  };
  for (const auto& [name, image, lines] : cases) {
    writeFile("BAD.K5", image);
    const RunResult result = run({"--list", "BAD.K5"});
    // The file's line is still printed after its errors, and the closing verdict replaces the one
    // that says all checksums hold.
    EXPECT_EQ(result.output, kBanner + lines + "erreur: l'image BAD.K5 est abimee.\n") << name;
    EXPECT_EQ(result.status, 1) << name;
  }
}

// Blocks or bytes that belong to no file give a note and status 0, even with a wrong checksum,
// whereas the same fault inside a file is an error.
TEST_F(OptionsTest, ListNotesWhatStandsOutsideTheFilesAndPassesTheImage) {
  const auto bytes = [](const testing::Bytes& b) { return testing::toString(b); };
  const std::string file = bytes(testing::k5HeaderBlock("PROG    BAS", 0, 0)) +
                           bytes(testing::k5Block(0x01, {'A'})) + bytes(testing::k5Block(0xFF, {}));
  // The third argument shortens the leader to 16 bytes: 16 + 2 for the sync + 5 for the block
  // makes 23.
  const std::string data = bytes(testing::k5Block(0x01, {'A', 'B'}, 16));  // 23 bytes
  std::string badData = data;
  // The payload sums to 131, so the ROM's checksum is 125 and 0 does not hold.
  badData.back() = 0;
  const std::string progLine =
      "PROG.BAS: programme BASIC, mode Binaire, 1 octet en 1 bloc de donnees\n";
  const std::string allRight = "BAD.K5: 1 fichier, toutes les sommes de controle sont justes.\n";
  // A note starts at the first sync and runs to the end of the last block: for the two headerless
  // ones, from 16, 7 bytes then 23 more, leader included, make 30. After the 222-byte file, a lone
  // end block has its sync at 286 and takes 5 bytes. Bytes that form no block are counted from
  // where they begin.
  const struct {
    std::string name;
    std::string image;
    std::string lines;
  } cases[] = {
      {"headerless_data", data + badData + file,
       "note: BAD.K5, octet 16, 30 octets: 2 blocs de donnees hors fichier, 1 somme de controle "
       "fausse.\n" +
           progLine +
           "BAD.K5: 1 fichier, toutes les sommes de controle des fichiers sont justes.\n"},
      {"headerless_end", file + bytes(testing::k5Block(0xFF, {})),
       progLine +
           "note: BAD.K5, octet 286, 5 octets: 1 bloc de fin hors fichier, somme de controle "
           "juste.\n" +
           allRight},
      {"another_type", bytes(testing::k5Block(0x2A, {1, 2})) + file,
       "note: BAD.K5, octet 64, 7 octets: 1 bloc de type 0x2A, somme de controle juste.\n" +
           progLine + allRight},
      {"another_loader", std::string(8, '\x01') + "\x55\x3D\x10\x20" + file,
       "note: BAD.K5, octet 0, 12 octets: format d'un autre chargeur (55 3D).\n" + progLine +
           allRight},
      {"no_block_there", file + "DATA",
       progLine + "note: BAD.K5, octet 222, 4 octets: octets hors bloc.\n" + allRight},
  };
  for (const auto& [name, image, lines] : cases) {
    writeFile("BAD.K5", image);
    const RunResult result = run({"--list", "BAD.K5"});
    // Notes come in the order of the tape, before or after the file's line according to where the
    // bytes stand.
    EXPECT_EQ(result.output, kBanner + lines) << name;
    EXPECT_EQ(result.status, 0) << name;
  }
}

TEST_F(OptionsTest, UsageHelpAndVersion) {
  const std::string kWavUsage = "usage : brelkom --wav son.wav image.k5 [secondes]\n";
  // The full help text, compared exactly: a new option or a reworded line has to be entered here
  // too.
  const std::string help =
      "usage : brelkom fichier \n"
      "        brelkom --cassette image.k5 fichier...\n"
      "        brelkom --list image.k5...\n"
      "        brelkom --wav son.wav image.k5 [secondes]\n"
      "        brelkom --listing texte fichier [nom] [rang]\n"
      "        brelkom --tokenize sortie fichier\n"
      "        brelkom --extract dossier image.k5\n"
      "        brelkom --extract-data dossier image.k5\n"
      "        brelkom --decode image.k5 enregistrement...\n"
      "        brelkom --help\n"
      "        brelkom --version\n"
      "brelkom fichier: convertit un fichier nanoreseau en image NOM.K5.\n"
      "--cassette: ecrit les fichiers, dans l'ordre, sur une seule cassette.\n"
      "--list: decrit les fichiers d'une image de cassette et verifie ses blocs.\n"
      "--wav: ecrit le son d'une image de cassette, a jouer dans un vrai MO5.\n"
      "--listing: ecrit le texte d'un programme BASIC (texte -: sur la sortie standard).\n"
      "--tokenize: ecrit un programme BASIC ASCII sous la forme que le MO5 garde en memoire.\n"
      "--extract: ecrit chaque fichier d'une image dans le dossier, en une image a lui "
      "(NOM.EXT.K5).\n"
      "--extract-data: ecrit le contenu de chaque fichier d'une image dans le dossier (texte, "
      "code, donnees).\n"
      "--decode: lit les enregistrements d'une cassette (WAV, FLAC) et en ecrit l'image.\n";
  const std::string decodeUsage = "usage : brelkom --decode image.k5 enregistrement...\n";
  const std::string creating = "creation de OUT.K5\n";
  // The rows with a bad number of seconds name jeu.bin, which is no cassette image, and still
  // expect the usage line: the arguments are checked before the image is read. Every row needs at
  // least one argument, since the first one labels a failure.
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    int status;
  } cases[] = {
      {{"--help"}, kBanner + help, 0},
      {{"--version"}, kBanner, 0},
      {{"--cassette"}, kBanner + "usage : brelkom --cassette image.k5 fichier...\n", 1},
      {{"--cassette", "OUT.K5"}, kBanner + "usage : brelkom --cassette image.k5 fichier...\n", 1},
      {{"--list"}, kBanner + "usage : brelkom --list image.k5...\n", 1},
      {{"--list", "absent.k5"}, kBanner + "erreur: fichier absent.k5 introuvable.\n", 1},
      {{"--list", "dir"}, kBanner + "erreur: fichier dir introuvable: c'est un dossier.\n", 1},
      {{"--wav"}, kBanner + kWavUsage, 1},
      {{"--wav", "son.wav"}, kBanner + kWavUsage, 1},
      // SECONDS: a whole number, no shorter than the measured pause between files
      {{"--wav", "son.wav", "jeu.bin", "3"}, kBanner + kWavUsage, 1},
      {{"--wav", "son.wav", "jeu.bin", "12s"}, kBanner + kWavUsage, 1},
      {{"--wav", "son.wav", "jeu.bin", "-5"}, kBanner + kWavUsage, 1},
      {{"--wav", "son.wav", "jeu.bin", "10", "x"}, kBanner + kWavUsage, 1},
      {{"--wav", "son.wav", "absent.k5", "10"},
       kBanner + "erreur: fichier absent.k5 introuvable.\n",
       1},
      {{"--wav", "son.wav", "absent.k5"}, kBanner + "erreur: fichier absent.k5 introuvable.\n", 1},
      {{"--decode"}, kBanner + decodeUsage, 1},
      {{"--decode", "OUT.K5"}, kBanner + decodeUsage, 1},
      {{"--decode", "OUT.K5", "absent.wav"},
       kBanner + creating + "ouverture de absent.wav\nerreur: fichier absent.wav introuvable.\n",
       1},
      {{"--decode", "OUT.K5", "texte.wav"},
       kBanner + creating +
           "ouverture de texte.wav\nerreur: texte.wav n'est pas un enregistrement lisible (WAV, "
           "FLAC).\n",
       1},
      {{"--decode", "son.wav", "son.wav"},
       kBanner + "creation de son.wav\nerreur: le fichier son.wav est le fichier d'entree.\n",
       1},
      // other spellings, and options after the first argument, are file names
      {{"-v"}, kBanner + "ouverture de -v\nerreur: fichier -v introuvable.\n", 1},
      {{"--HELP"}, kBanner + "ouverture de --HELP\nerreur: fichier --HELP introuvable.\n", 1},
      {{"jeu.bin", "--help"}, converted("jeu.bin", "Langage machine, mode: Binaire", "JEU.K5"), 0},
  };
  // Made before the loop for the rows that need a folder, an unreadable recording, and a file
  // named as both output and input.
  fs::create_directory(path("dir"));
  writeFile("texte.wav", "not a recording");
  writeFile("son.wav", "not a recording either");
  for (const auto& [arguments, output, status] : cases) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.output, output) << arguments.front();
    EXPECT_EQ(result.status, status) << arguments.front();
  }
  // Several rows announce the creation of OUT.K5 and then fail, so the announcement alone must
  // leave no file behind.
  EXPECT_FALSE(fs::exists(path("OUT.K5")));
}

}  // namespace
}  // namespace brelkom
