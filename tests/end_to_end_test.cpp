// End-to-end runs of the built brelkom: messages, exit status, the image and the files left.

#include "end_to_end.hpp"

namespace brelkom {
namespace {

namespace fs = std::filesystem;
using testing::nanoreseauFile;

// The end offset 131 is the 128-byte header plus the 3 bytes of "ABC", so the file announces
// exactly what it carries and no truncation warning is expected.
TEST_F(EndToEndTest, ConvertsTheWorkedExample) {
  writeFile("test.bas", nanoreseauFile(0, 0, 131, "ABC"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output, converted("test.bas", "programme BASIC, mode: Binaire", "TEST.K5"));
  EXPECT_EQ(result.status, 0);
  const auto image = readFile("TEST.K5");
  ASSERT_TRUE(image);
  // Each block is 64 leader bytes, 4 bytes of sync, type and length, the payload and 1 checksum
  // byte. The header block is 83 bytes, the data block 72, the end block 69, and 16 zeros follow:
  // 240.
  EXPECT_EQ(image->size(), 240U);
  const auto parsed = testing::parseK5Image(testing::toBytes(*image));
  EXPECT_EQ(parsed.error, "");
  // The length 14 is given because the literal holds NUL bytes that would otherwise end it: 11
  // bytes of padded name, then type, mode and ASCII flag, each 0 here.
  EXPECT_EQ(testing::toString(parsed.headerPayload), std::string("TEST    BAS\0\0\0", 14));
  EXPECT_EQ(testing::toString(parsed.data), "ABC");
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"TEST.K5", "test.bas"}));
}

TEST_F(EndToEndTest, RoundTripsDataOfEveryBlockShape) {
  // The lengths sit around multiples of 253, the largest payload whose length byte (payload + 2)
  // still fits in 255.
  for (const std::size_t length : {0U, 1U, 252U, 253U, 254U, 506U, 5000U}) {
    const std::string data = testing::randomBytes(length, static_cast<unsigned>(length));
    // The trailing bytes lie beyond the announced end offset, so they must neither reach the image
    // nor cause a failure. The data comparison below would show them.
    writeFile("in.dat", nanoreseauFile(2, 0, data) + "trailing bytes past the end offset");
    ASSERT_EQ(run({"in.dat"}).status, 0) << length;
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("IN.K5")));
    EXPECT_EQ(parsed.error, "") << length;
    EXPECT_EQ(testing::toString(parsed.data), data) << length;
    // The division rounds down, so an exact multiple of 253 still gets one more block: 252 bytes
    // give 1 block, 253 give 2, 506 give 3, and 0 give 1.
    EXPECT_EQ(parsed.dataBlockLengths.size(), length / 253 + 1) << length;
  }
}

TEST_F(EndToEndTest, CopiesLineEndAndEndOfFileBytesUnchanged) {
  // the bytes a text-mode stream would translate: CR LF, a lone LF, Ctrl-Z
  const std::string data = "10 PRINT\r\n\x1A\n\r\x1A\x1A\r\n";
  // Type 0x0D and mode 0x0A put a CR and an LF into the header too, so a translation there would
  // shift or change the fields. The final 0x1A is past the end offset and must be dropped.
  writeFile("text.bas", nanoreseauFile(0x0D, 0x0A, data) + "\x1A");
  ASSERT_EQ(run({"text.bas"}).status, 0);
  const auto image = *readFile("TEXT.K5");
  // 237 is the size of an image with an empty data block: 83 + 69 + 69 + 16. The 17 data bytes fit
  // in one block, so the image grows by exactly that number.
  EXPECT_EQ(image.size(), 237U + data.size());
  const auto parsed = testing::parseK5Image(testing::toBytes(image));
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(testing::toString(parsed.data), data);
  EXPECT_EQ(parsed.headerPayload[11], 0x0D);
  EXPECT_EQ(parsed.headerPayload[12], 0x0A);
}

// Names outside ASCII, outside Windows's ANSI code page too, are opened and written as typed.
TEST_F(EndToEndTest, TakesFileNamesInAnyScript) {
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";  // "Japan" in kanji, in UTF-8
  writeFile(japan + ".bas", nanoreseauFile(0, 0, "ABC"));
  const RunResult converted = run({japan + ".bas"});
  EXPECT_EQ(converted.output,
            brelkom::converted(japan + ".bas", "programme BASIC, mode: Binaire", japan + ".K5"));
  EXPECT_EQ(converted.status, 0);
  // The name field is counted in bytes, not characters: two kanji of 3 bytes each make 6, so two
  // spaces pad the name to 8 before the extension.
  EXPECT_EQ(readFile(japan + ".K5"), imageOf(japan + "  BAS", "ABC"));
  // This run has to come first, because the next one lists the .k7 it writes.
  EXPECT_EQ(run({"--cassette", japan + ".k7", japan + ".bas"}).status, 0);
  EXPECT_EQ(run({"--list", japan + ".k7"}).status, 0);
  // an output name cut at 8 bytes inside a character: Windows takes no such name
  const std::string cut = "abc" + japan + ".b";
  // "abc" and the 6 bytes of kanji make 9, one over the 8 kept. The cut drops the last byte of the
  // second character, so the output name is no longer valid UTF-8.
  const std::string cutOutput = "ABC" + japan.substr(0, 5) + ".K5";
  writeFile(cut, nanoreseauFile(0, 0, "ABC"));
  const RunResult cutRun = run({cut});
#ifdef _WIN32
  EXPECT_EQ(cutRun.output,
            failedAfterCreation(cut, cutOutput,
                                "erreur: fichier " + cutOutput +
                                    " impossible a ouvrir: nom qui n'est pas de l'UTF-8.\n"));
  EXPECT_EQ(cutRun.status, 1);
#else
  // POSIX file names are plain bytes, so the broken sequence is accepted and the file can be found
  // under the same bytes.
  EXPECT_EQ(cutRun.status, 0);
  EXPECT_TRUE(readFile(cutOutput));
#endif
}

// A device is written as one, on every system: here the one that takes everything.
TEST_F(EndToEndTest, WritesToTheNullDevice) {
  writeFile("a.bas", nanoreseauFile(0, 0, "ABC"));
  // This run creates the A.K5 that --wav reads in the loop, so it must succeed before the loop
  // starts.
  ASSERT_EQ(run({"a.bas"}).status, 0);
#ifdef _WIN32
  const std::vector<std::string> devices = {"NUL", "nul.k5"};
#else
  const std::vector<std::string> devices = {"/dev/null"};
#endif
  for (const std::string& device : devices) {
    EXPECT_EQ(run({"--cassette", device, "a.bas"}).status, 0) << device;
    EXPECT_EQ(run({"--wav", device, "A.K5"}).status, 0) << device;
  }
  // Writing to a device must leave no ordinary file of that name behind, so the directory holds
  // just the input and the first run's image.
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"A.K5", "a.bas"}));
}

TEST_F(EndToEndTest, WritesToStandardOutputByItsName) {
  // 10 END, as the MO5 saves it
  writeFile("p.bas",
            nanoreseauFile(0, 0, std::string("\xFF\x00\x08\x25\xAA\x00\x0A\x80\x00\x00\x00", 11)));
  // the text's own bytes, which no console convention touches
  const RunResult result =
      testing::runProgram(BRELKOM_BINARY, {"--listing", "-", "p.bas"}, directory());
  // The whole output is compared, so a banner or progress line mixed into the listing would fail
  // here. Lines keep their CR ends.
  EXPECT_EQ(result.output, "\r10 END\r");
  EXPECT_EQ(result.status, 0);
  // The name "-" must not become a file in the working directory.
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"p.bas"});
}

// The output name is the input's in upper case with the extension .K5, so an input already called
// test.k5 differs from its output by case alone. The file system decides whether those are two
// files or one.
TEST_F(EndToEndTest, NamesThatDifferOnlyInCase) {
  const std::string input = nanoreseauFile(0, 0, "ABC");
  writeFile("test.k5", input);
  const RunResult result = run({"test.k5"});
#ifdef _WIN32
  // one file on this system: the output would overwrite the input
  EXPECT_EQ(result.output, kBanner +
                               "ouverture de test.k5\n"
                               "Type de fichier: programme BASIC, mode: Binaire\n"
                               "creation de TEST.K5\n"
                               "erreur: le fichier TEST.K5 est le fichier d'entree.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"test.k5"});
#else
  // two files on this system: test.k5 is read, TEST.K5 written
  EXPECT_EQ(result.output, converted("test.k5", "programme BASIC, mode: Binaire", "TEST.K5"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(filesPresent(), (std::vector<std::string>{"TEST.K5", "test.k5"}));
#endif
  // Whichever branch ran, the input must keep its bytes. On Windows this shows that the refusal
  // came before anything was written.
  EXPECT_EQ(readFile("test.k5"), input);
}

// Mode 0x00 is reported as Binaire, and 0x01, 0x80 and 0xFF as ASCII. Types from 6 up are shown by
// their decimal number, and type 4 has a single space for its name. The raw type and mode must
// still reach the image unchanged.
TEST_F(EndToEndTest, ReportsEveryTypeAndMode) {
  const struct {
    std::uint8_t fileType;
    std::uint8_t fileMode;
    std::string typeLine;
  } cases[] = {
      {1, 0x01, "Donnees BASIC, mode: ASCII"},    {2, 0xFF, "Langage machine, mode: ASCII"},
      {3, 0x00, "Fichier source, mode: Binaire"}, {4, 0x00, " , mode: Binaire"},
      {5, 0x80, "Fichiers indexes, mode: ASCII"}, {6, 0x00, "inconnu (6), mode: Binaire"},
      {7, 0x00, "inconnu (7), mode: Binaire"},    {255, 0x01, "inconnu (255), mode: ASCII"},
  };
  for (const auto& [fileType, fileMode, typeLine] : cases) {
    // The same names are used on each turn, so every run after the first also replaces an existing
    // F.K5.
    writeFile("f.bin", nanoreseauFile(fileType, fileMode, "x"));
    const RunResult result = run({"f.bin"});
    EXPECT_EQ(result.output, converted("f.bin", typeLine, "F.K5"));
    EXPECT_EQ(result.status, 0);
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("F.K5")));
    // A fatal check, because a failed parse may leave a header payload too short for the indexes
    // 11 and 12 below.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.headerPayload[11], fileType);
    EXPECT_EQ(parsed.headerPayload[12], fileMode);
  }
}

// The expected texts also fix the order of the checks. A 13-character name or an empty one is
// refused before the "ouverture" line, while a 12-character name passes the length check and fails
// only when opened. The name with %s and %n must be printed literally, not taken as a format.
TEST_F(EndToEndTest, ArgumentErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{}, kBanner + "usage : brelkom fichier \n"},
      {{"ABCDEFGHI.BAS"}, kBanner + "erreur: nom de fichier invalide (12 cars. max)\n"},
      {{"ABCDEFGH.BAS"},
       kBanner + "ouverture de ABCDEFGH.BAS\nerreur: fichier ABCDEFGH.BAS introuvable.\n"},
      {{""}, kBanner + "erreur: nom de fichier invalide (vide).\n"},
      {{"dir"}, kBanner + "ouverture de dir\nerreur: fichier dir introuvable: c'est un dossier.\n"},
      {{"%s%n.x"}, kBanner + "ouverture de %s%n.x\nerreur: fichier %s%n.x introuvable.\n"},
  };
  // The directory must exist before the loop, or the "dir" case would be reported as a plain
  // missing file.
  fs::create_directory(path("dir"));
  for (const auto& [arguments, output] : cases) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.status, 1);
  }
  // None of the failed runs may leave an output, so the directory made above is the sole entry.
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"dir"});
}

// b.bas does not exist and -x is given after the input name, yet the output and status are those
// of a run with a.bas alone.
TEST_F(EndToEndTest, FurtherArgumentsAreIgnored) {
  writeFile("a.bas", nanoreseauFile(0, 0, "ABC"));
  const RunResult result = run({"a.bas", "b.bas", "-x"});
  EXPECT_EQ(result.output, converted("a.bas", "programme BASIC, mode: Binaire", "A.K5"));
  EXPECT_EQ(result.status, 0);
}

// The signature is compared with its case: the lower-case form is refused. The file is 208 bytes
// long, more than a full header, so its length cannot be the cause.
TEST_F(EndToEndTest, RefusesAFileWithoutTheSignatureAndLeavesTheOutputAlone) {
  writeFile("prog.bas", "*nrustl*" + std::string(200, '\0'));
  writeFile("PROG.K5", "keep me");
  const RunResult result = run({"prog.bas"});
  EXPECT_EQ(result.output, kBanner +
                               "ouverture de prog.bas\n"
                               "erreur: le fichier prog.bas n'est pas un fichier nanoreseau.\n");
  EXPECT_EQ(result.status, 1);
  // The refusal comes before the output is created, so an image from an earlier run survives. The
  // expected output has no "creation de" line for the same reason.
  EXPECT_EQ(readFile("PROG.K5"), "keep me");
}

// The input must be recognised by the file itself and not by its name: a hard link or a symbolic
// link at the output name leads to the same data, and opening it for writing would destroy the
// input.
TEST_F(EndToEndTest, RefusesToWriteOverTheInput) {
  const std::string input = nanoreseauFile(0, 0, "ABC");
  const std::string typeLine = "Type de fichier: programme BASIC, mode: Binaire\n";
  std::vector<std::pair<std::string, std::string>> cases = {{"PROG.K5", "PROG.K5"}};
  writeFile("PROG.K5", input);
  // other spellings of the same file
  writeFile("hard.bas", input);
  fs::create_hard_link(path("hard.bas"), path("HARD.K5"));
  cases.emplace_back("hard.bas", "HARD.K5");
#ifndef _WIN32  // the C++ library there makes no symbolic links
  writeFile("other.bas", input);
  // A relative link target is resolved from the link's own directory, so the bare name other.bas
  // is enough.
  fs::create_symlink("other.bas", path("OTHER.K5"));
  cases.emplace_back("other.bas", "OTHER.K5");
#endif

  for (const auto& [name, outputName] : cases) {
    const RunResult result = run({name});
    EXPECT_EQ(result.output, kBanner + "ouverture de " + name + "\n" + typeLine + "creation de " +
                                 outputName + "\nerreur: le fichier " + outputName +
                                 " est le fichier d'entree.\n");
    EXPECT_EQ(result.status, 1);
    // The message alone would not prove that the input was spared, so its contents are read back
    // after each refusal.
    EXPECT_EQ(readFile(name), input);
  }
}

TEST_F(EndToEndTest, ReportsAnOutputThatCannotBeCreated) {
  writeFile("test.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_directory(path("TEST.K5"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output, failedAfterCreation("test.bas", "TEST.K5",
                                               "erreur: fichier TEST.K5 impossible a ouvrir: "
                                               "c'est un dossier.\n"));
  EXPECT_EQ(result.status, 1);
}

#ifndef _WIN32
// failures that only POSIX systems let a test bring about

TEST_F(EndToEndTest, LeavesALinkedDeviceInPlaceWhenWritingFails) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  writeFile("test.bas", nanoreseauFile(0, 0, "ABC"));
  fs::create_symlink("/dev/full", path("TEST.K5"));
  const RunResult result = run({"test.bas"});
  EXPECT_EQ(result.output,
            failedAfterCreation("test.bas", "TEST.K5",
                                "erreur: ecriture de TEST.K5 impossible: disque plein.\n"));
  EXPECT_EQ(result.status, 1);
  // is_symlink looks at the link itself without following it, so this fails if the link was
  // removed or replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(path("TEST.K5")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(EndToEndTest, ReportsAnInputThatCannotBeRead) {
  // reading a process's memory at offset 0 fails with EIO; the link keeps the name short
  if (!fs::exists("/proc/self/mem")) {
    GTEST_SKIP() << "no /proc";
  }
  // /proc/self is resolved by the process that opens it, so the program reads its own memory and
  // not that of the test.
  fs::create_symlink("/proc/self/mem", path("mem"));
  const std::string failed =
      "ouverture de mem\nerreur: lecture de mem impossible: erreur d'entree-sortie.\n";
  // The same read failure is driven through the plain conversion and four options. --list prints
  // no "ouverture" line, so it has its own expected text.
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"mem"}, failed},
      {{"--cassette", "OUT.K5", "mem"}, failed},
      {{"--list", "mem"}, "erreur: lecture de mem impossible: erreur d'entree-sortie.\n"},
      {{"--listing", "out.txt", "mem"}, failed},
      {{"--tokenize", "OUT.BAS", "mem"}, failed},
  };
  for (const auto& [arguments, output] : cases) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.output, kBanner + output) << arguments.front();
    EXPECT_EQ(result.status, 1) << arguments.front();
    // An input that fails on reading must leave no partial output, whichever option was given.
    EXPECT_EQ(filesPresent(), std::vector<std::string>{"mem"}) << arguments.front();
  }
}
#endif

// A truncated input is still converted with status 0; the warning is the only sign. It depends on
// the announced end, not on the header's full length: 22 bytes with end offset 0 give no warning,
// while end offset 1000 announces 872 data bytes and warns when 10 are there. Fields cut off read
// as 0, so 18 bytes keep the type but give mode Binaire.
TEST_F(EndToEndTest, ConvertsWhatATruncatedFileHoldsAndWarns) {
  const std::string warning = "attention: fichier short.bas tronque, donnees incompletes.\n";
  const struct {
    std::string name;
    std::string file;
    std::string typeLine;
    std::string data;
    bool warned;
  } cases[] = {
      {"data_short_of_end_offset", nanoreseauFile(1, 0, 1000, "0123456789"),
       "Donnees BASIC, mode: Binaire", "0123456789", true},
      {"header_only_with_data_announced", nanoreseauFile(1, 0, 200, ""),
       "Donnees BASIC, mode: Binaire", "", true},
      {"ends_inside_the_fields", nanoreseauFile(3, 0, 0x0190, "").substr(0, 18),
       "Fichier source, mode: Binaire", "", true},
      {"signature_only", "*NRUSTL*", "programme BASIC, mode: Binaire", "", true},
      {"ends_after_the_fields_no_data", nanoreseauFile(2, 1, 0, "").substr(0, 22),
       "Langage machine, mode: ASCII", "", false},
      {"exact_end", nanoreseauFile(0, 0, "abc"), "programme BASIC, mode: Binaire", "abc", false},
  };
  for (const auto& [name, file, typeLine, data, warned] : cases) {
    writeFile("short.bas", file);
    const RunResult result = run({"short.bas"});
    // The warning is expected after the normal conversion messages, not in place of them.
    EXPECT_EQ(result.output, converted("short.bas", typeLine, "SHORT.K5") + (warned ? warning : ""))
        << name;
    EXPECT_EQ(result.status, 0) << name;
    const auto parsed = testing::parseK5Image(testing::toBytes(*readFile("SHORT.K5")));
    EXPECT_EQ(parsed.error, "") << name;
    EXPECT_EQ(testing::toString(parsed.data), data) << name;
  }
}

}  // namespace
}  // namespace brelkom
