#!/usr/bin/env python3
"""brelkom --tokenize and --listing against the MO5's own ROM, in MAME.

Usage: basic_rom_test.py ROM_DIR COMMAND...   (COMMAND... runs brelkom)

For each program of a table, as an ASCII file (what SAVE"X",A writes: lines ended by CR):
  - the MO5 loads it with LOAD" and saves it with SAVE"X"; the recording's data must be the data
    of brelkom --tokenize's file;
  - the MO5 loads brelkom's image of that tokenized file and saves it with SAVE"X",A; the
    recording's data must be brelkom --listing's text.
A program of 4.5 KB, tokenized by brelkom and played from brelkom --wav on a tape that never
stops, must run with RUN" without the MO5 stopping its motor between data blocks.
Then a tokenized program of every code, the unused ones included, listed by both; a line whose
listing passes 255 characters, which the MO5 cuts there and brelkom does not; a program the MO5
saves protected (SAVE"X",P), listed by both once the MO5's protection flag is cleared; a program
whose length field, links and bytes after its end mark disagree with its lines, and the longest
length field the MO5 loads; accented letters in UTF-8, and as the MO5 draws them on its screen; a
second program of one name that --extract takes out of a cassette, loaded alone; and the negative
control: the MO5 lists a copy of a program with one code changed, and that must differ from
brelkom's listing of the program. The recordings are read by the tests' own decoder
(mo5/tape_decode.py). Exit 0 when all hold, 1 when one fails, 77 without MAME or the ROMs.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "mo5"))
sys.dont_write_bytecode = True  # nothing written into the sources
import tape_decode  # noqa: E402

CR = b"\r"


def ascii_program(*lines):
    """An ASCII program as the MO5 saves one: a CR, then every line ended by a CR."""
    return CR + b"".join(line + CR for line in lines)


STATEMENTS = (b"END FOR NEXT DIM READ GO RUN IF RESTORE RETURN STOP ELSE TRON TROFF DEFSTR DEFINT "
              b"DEFSNG ON TUNE ERROR RESUME AUTO DELETE LOCATE CLS CONSOLE PSET MOTOR SKIPF EXEC "
              b"BEEP COLOR LINE BOX ATTRB DEF POKE PRINT CONT LIST CLEAR DOS NEW SAVE LOAD MERGE "
              b"OPEN CLOSE INPEN PEN PLAY TAB( TO SUB FN SPC( USING USR ERL ERR OFF THEN NOT STEP "
              b"+ - * / ^ AND OR XOR EQV IMP MOD @ > = <").split()
FUNCTIONS = (b"SGN INT ABS FRE SQR LOG EXP COS SIN TAN PEEK LEN STR$ VAL ASC CHR$ EOF CINT FIX "
             b"HEX$ STICK STRIG GR$ LEFT$ RIGHT$ MID$ INSTR VARPTR RND INKEY$ INPUT CSRLIN POINT "
             b"SCREEN POS PTRIG").split()


def keyword_lines(words, first):
    """The words on numbered lines, a colon between two, fifteen a line."""
    return [b"%d " % (first + i) + b":".join(words[at:at + 15])
            for i, at in enumerate(range(0, len(words), 15))]


PROGRAMS = {
    "keywords": ascii_program(
        *keyword_lines(STATEMENTS, 10), *keyword_lines(FUNCTIONS, 20),
        b"30 REM every keyword", b"31 'and the other remark", b"32 DATA 1,2", b"33 A=\x7f"),
    "strings": ascii_program(
        b'10 PRINT "PRINT goto":A$="rem":REM print "x" goto',
        b'20 ?"hello";:\'print this "and" that',
        b'30 DATA print,"goto", 12 :PRINT',
        b'40 IF A THEN PRINT ELSE GOTO 10',
        b'50 ? "unclosed string IF THEN'),
    "numbers": ascii_program(
        b"10 A=1:B=-2.5:C=1E10:D=1.5E-3:E=1E+5:F=.5:G=123456789",
        b"20 H=&HFF:I=&hff:J=&O17:K=&o7:L=&H7FFF:M=1D2:N=3#:O=2!:P=4%",
        b"30 GOTO 0010:GOSUB 63999"),
    "names": ascii_program(
        b"10 FORI=ATOB STEP2:NEXTI",
        b"20 A1PRINT=TOTAL+ONE:IFX THEN1",
        b"30 TOTO=LEFT$(A$,2)+STR$(TONE)"),
    "lower case": ascii_program(
        b'10 for i=1 to 10:print "Abc";i:next i',
        b"20 if inkey$=\"\" then 20 else goto 10",
        b"30 a$=chr$(65)+hex$(255):rem Lower Case"),
    "spaces": ascii_program(
        b"  10 PRINT",
        b"20    A  =  1  ",
        b"3 0 B=2",
        b"40PRINT",
        b"50 ",
        b"60  :  ' spaced"),
    # CR LF line ends, control characters, accented letters (0x16, accent, letter) in a string and
    # in a name
    "bytes": b"10 PRINT \"\x16\x42e\"\r\n20 B\x16\x42e=1\r\n30 A=1\tB\x01:C=2\r\n",
    "line numbers": ascii_program(b"0 REM the first", b"63999 REM the last"),
    "longest line": ascii_program(b"1 REM" + b"x" * 250),
    "empty": CR,
}


def block(block_type, payload):
    checksum = -sum(payload) % 256
    return bytes([1] * 16 + [0x3C, 0x5A, block_type, (len(payload) + 2) % 256]) + bytes(
        payload) + bytes([checksum])


def nanoreseau(file_type, mode, data):
    header = bytearray(128)
    header[0:8] = b"*NRUSTL*"
    header[17], header[18] = file_type, mode
    header[19:22] = (128 + len(data)).to_bytes(3, "little")
    return bytes(header) + data


def saved(lines):
    """A tokenized program as SAVE"X" writes it, from (number, stored text) pairs, linked from
    0x25A4."""
    body, address = b"", 0x25A4
    for number, text in lines:
        address += 4 + len(text) + 1
        body += address.to_bytes(2, "big") + number.to_bytes(2, "big") + text + b"\0"
    body += b"\0\0"
    return b"\xff" + len(body).to_bytes(2, "big") + body


# every statement code, then every function code, the unused ones included
EVERY_CODE = saved([(1, bytes(range(0x80, 0xAB))), (2, bytes(range(0xAC, 0xD6))),
                    (3, b"".join(b"\xff" + bytes([c]) for c in range(0x80, 0xA7))),
                    (4, b"\xab")])
# 60 times PRINT: a listing of 300 characters, cut at 255 by the MO5
LONG_LISTING = saved([(1, b"\xab" * 60)])


class Test:
    def __init__(self, roms, brelkom, work):
        self.roms, self.brelkom, self.work = roms, brelkom, work
        self.failures = []

    def check(self, condition, what):
        print(("ok    " if condition else "FAIL  ") + what, flush=True)
        if not condition:
            self.failures.append(what)

    def path(self, name):
        return os.path.join(self.work, name)

    def run(self, *arguments):
        done = subprocess.run(self.brelkom + list(arguments), cwd=self.work,
                              capture_output=True)
        if done.returncode != 0:
            raise RuntimeError(f"brelkom {' '.join(arguments)}: {done.stdout.decode()}")

    def image(self, name, data, mode):
        """brelkom's image of a nanoreseau file of type 0: NAME.K5."""
        with open(self.path(name + ".BAS"), "wb") as f:
            f.write(nanoreseau(0, mode, data))
        self.run(name + ".BAS")
        return self.path(name + ".K5")

    def rom_save(self, tape, command, name, typed=b""):
        """The data of the file the MO5 saves with `command` once it has loaded `tape` (or '')
        and been typed the lines of `typed`."""
        wav = self.path(name + ".wav")
        program = ""
        if typed:
            program = self.path(name + ".typed")
            with open(program, "wb") as f:
                f.write(typed)
        done = subprocess.run(["sh", os.path.join(here, "mo5", "record_on_mo5.sh"), self.roms,
                               program, command, wav, tape], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"MAME: {done.stdout}{done.stderr}")
        blocks = tape_decode.decode(wav).blocks
        assert blocks and all(b.holds for b in blocks), f"{name}: a block heard wrong"
        assert blocks[0].type == 0x00 and blocks[-1].type == 0xFF, f"{name}: not one file"
        return b"".join(b.payload for b in blocks if b.type == 0x01)

    def listed(self, name, tokenized_file):
        self.run("--listing", name + ".txt", tokenized_file)
        with open(self.path(name + ".txt"), "rb") as f:
            return f.read()

    def program(self, key, number):
        """Both ways for one program of the table."""
        name = "P%d" % number
        ascii_image = self.image(name + "A", PROGRAMS[key], 0xFF)
        self.run("--tokenize", name + "T.BAS", name + "A.BAS")
        with open(self.path(name + "T.BAS"), "rb") as f:
            tokenized = f.read()[128:]
        rom_tokenized = self.rom_save(ascii_image, 'SAVE"X"\\n', name + "-save")
        self.check(rom_tokenized == tokenized, f"{key}: --tokenize is what the MO5 saves")
        if rom_tokenized != tokenized:
            print(f"      MO5:     {rom_tokenized.hex(' ')}\n      brelkom: {tokenized.hex(' ')}")
        listing = self.listed(name + "L", name + "T.BAS")
        tokenized_image = self.image(name + "T", tokenized, 0x00)
        rom_listing = self.rom_save(tokenized_image, 'SAVE"X",A\\n', name + "-list")
        self.check(rom_listing == listing, f"{key}: --listing is what the MO5 lists")
        if rom_listing != listing:
            print(f"      MO5:     {rom_listing!r}\n      brelkom: {listing!r}")

    def runs_without_pauses(self):
        """RUN" of the tokenized GAME from a sound on a tape that never stops."""
        with open(self.path("GAMEA.BAS"), "wb") as f:
            f.write(nanoreseau(0, 0xFF, GAME))
        self.run("--tokenize", "GAME.BAS", "GAMEA.BAS")
        self.run("GAME.BAS")
        self.run("--wav", "GAME.wav", "GAME.K5")
        pauses = self.path("GAME.pauses")
        done = subprocess.run(["sh", os.path.join(here, "mo5", "run_on_mo5.sh"), self.roms,
                               self.path("GAME.wav"), 'RUN"\\n', "0x7000=66", "120"],
                              capture_output=True, text=True,
                              env=dict(os.environ, BRELKOM_TAPE="runs", BRELKOM_PAUSES=pauses))
        self.check(done.returncode == 0, "4.5 KB tokenized: RUN\" from a sound that never stops "
                   "runs the program: " + done.stdout.strip())
        with open(pauses) as f:
            lengths = [float(line.split()[0]) for line in f]
        # the one pause the MO5 makes in any file's load: tens of ms after the header block
        self.check(len(lengths) <= 1 and all(length < 0.1 for length in lengths),
                   f"4.5 KB tokenized: no motor pause between data blocks ({lengths})")

    def listing_only(self, name, key, program, expected=lambda listing: listing, same=True,
                     on_the_mo5=None):
        """The MO5's listing of a tokenized program (or of `on_the_mo5`), against brelkom's of
        the program (through `expected`)."""
        with open(self.path(name + ".BAS"), "wb") as f:
            f.write(nanoreseau(0, 0, program))
        listing = expected(self.listed(name, name + ".BAS"))
        rom_listing = self.rom_save(self.image(name + "M", on_the_mo5 or program, 0x00),
                                    'SAVE"X",A\\n', name)
        self.check((rom_listing == listing) == same, key)
        if (rom_listing == listing) != same:
            print(f"      MO5:     {rom_listing!r}\n      brelkom: {listing!r}")

    def accents(self):
        """A text in UTF-8: brelkom's --tokenize of it is the MO5's SAVE"X" of the same text in
        the MO5's bytes (0x16, accent, letter), and the MO5's SAVE"X",A of that program is
        brelkom's --listing of it to a file. The text starts with a byte-order mark."""
        with open(self.path("ACCENTS.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf" + ACCENTS_UTF8)
        self.run("--tokenize", "ACCENTST.BAS", "ACCENTS.txt")
        with open(self.path("ACCENTST.BAS"), "rb") as f:
            tokenized = f.read()[128:]
        rom = self.rom_save(self.image("ACCENTSA", ACCENTS, 0xFF), 'SAVE"X"\\n', "ACC-save")
        self.check(rom == tokenized, "accents: --tokenize of UTF-8 is what the MO5 saves")
        rom_listing = self.rom_save(self.image("ACCENTSM", rom, 0x00), 'SAVE"X",A\\n', "ACC-list")
        self.check(rom_listing == self.listed("ACCENTSL", "ACCENTST.BAS"),
                   "accents: --listing to a file keeps the MO5's bytes")

    def length_limit(self):
        """The longest length field the MO5 loads, and one more, which it refuses: brelkom warns
        of the second alone."""
        for length, loads in ((0x78EF, True), (0x78F0, False)):
            name = "LEN%X" % length
            program = b"\xff" + length.to_bytes(2, "big") + b"\x25\xae\x00\x0a\xab 1\0\0\0"
            with open(self.path(name + ".BAS"), "wb") as f:
                f.write(nanoreseau(0, 0, program))
            done = subprocess.run(self.brelkom + ["--listing", name + ".txt", name + ".BAS"],
                                  cwd=self.work, capture_output=True, text=True)
            warned = "refuse de le charger" in done.stdout + done.stderr
            rom = self.rom_save(self.image(name + "M", program, 0x00), 'SAVE"X",A\\n', name)
            self.check((rom == b"\r10 PRINT 1\r") == loads and warned != loads,
                       f"a length field of 0x{length:X}: the MO5 "
                       f"{'loads it' if loads else 'refuses it'}, and brelkom "
                       f"{'does not warn' if loads else 'warns'}")

    def screen(self):
        """What the MO5 draws for 0x16, accent, letter, read from its screen: brelkom's UTF-8 for a
        person shows an accent exactly where the MO5 draws one, and that accent (its shape
        checked); --tokenize takes back what it shows, and takes a letter with that accent in
        UTF-8 exactly where the MO5 draws it. The capitals and the cedilla under other letters
        than c are the cases where it draws none."""
        letters = "eEcxz"
        cases = [(accent, letter) for accent in ACCENT_MARKS for letter in letters]
        screen = self.path("SCREEN.bin")
        done = subprocess.run(
            ["sh", os.path.join(here, "mo5", "run_on_mo5.sh"), self.roms, "",
             'CLS:FOR A=1 TO 5:FOR L=1 TO 5:PRINT CHR$(22);MID$("ABCHK",A,1);MID$("%s",L,1);'
             ':NEXT:NEXT:PRINT "%s":POKE&H7000,66\\n' % (letters, letters), "0x7000=66", "60"],
            capture_output=True, text=True, env=dict(os.environ, BRELKOM_SCREEN=screen))
        if done.returncode != 0:
            raise RuntimeError(f"MAME: {done.stdout}{done.stderr}")
        with open(screen, "rb") as f:
            pixels = f.read(8000)

        def cell(column):
            return [pixels[line * 40 + column] for line in range(8)]

        # brelkom's listing of the same bytes, for a person
        strings = b"|".join(b"\x16" + bytes([accent]) + letter.encode() for accent, letter in cases)
        with open(self.path("SCREENP.BAS"), "wb") as f:
            f.write(nanoreseau(0, 0, saved([(10, b"A$=\"" + strings + b"\"")])))
        listed = subprocess.run(self.brelkom + ["--listing", "-", "SCREENP.BAS"], cwd=self.work,
                                capture_output=True)
        pieces = listed.stdout.decode().split('"')[1].split("|")
        def takes(text):
            with open(self.path("SCREENT.txt"), "wb") as f:
                f.write(('10 A$="%s"\r' % text).encode())
            return subprocess.run(self.brelkom + ["--tokenize", "SCREENT.BAS", "SCREENT.txt"],
                                  cwd=self.work, capture_output=True).returncode == 0

        for at, ((accent, letter), piece) in enumerate(zip(cases, pieces)):
            drawn = cell(at) != cell(len(cases) + letters.index(letter))
            mark = unicodedata.normalize("NFD", piece)[1:]
            accented = unicodedata.normalize("NFC", letter + ACCENT_MARKS[accent])
            self.check(mark == (ACCENT_MARKS[accent] if drawn else "") and takes(piece) and
                       takes(accented) == drawn and
                       (not drawn or accent == 0x4B or ACCENT_SHAPES[accent](cell(at)[:2])),
                       f"0x16 0x{accent:02X} {letter}: the MO5 {'draws' if drawn else 'draws no'} "
                       f"accent, brelkom shows {piece!r}, --tokenize takes it and "
                       f"{'takes' if drawn else 'refuses'} {accented!r}")

    def extracted(self):
        """Two programs of one name on a cassette: the second, taken out by --extract, loads alone
        on the MO5, and the MO5 lists it as brelkom lists it, and as --listing with its rank
        lists it from the cassette."""
        for folder, program in (("A", saved([(10, b"\xab \"ONE\"")])),
                                ("B", saved([(20, b"\xab \"TWO\""), (30, b"\x80")]))):
            os.mkdir(self.path(folder))
            with open(self.path(os.path.join(folder, "LINKER.BAS")), "wb") as f:
                f.write(nanoreseau(0, 0, program))
        self.run("--cassette", "BOTH.K5", "A/LINKER.BAS", "B/LINKER.BAS")
        os.mkdir(self.path("OUT"))
        self.run("--extract", "OUT", "BOTH.K5")
        alone = self.path(os.path.join("OUT", "LINKER.BAS-2.K5"))
        rom_listing = self.rom_save(alone, 'SAVE"X",A\\n', "EXTRACTED")
        self.run("--listing", "RANKED.txt", "BOTH.K5", "LINKER", "2")
        with open(self.path("RANKED.txt"), "rb") as f:
            ranked = f.read()
        self.check(rom_listing == b"\r20 PRINT \"TWO\"\r30 END\r" and
                   rom_listing == self.listed("EXTRACTEDL", alone) and rom_listing == ranked,
                   "two programs of one name: the second, taken out by --extract, loads alone, "
                   "as brelkom lists it, by its rank too")

    def protected(self):
        """A program saved by the MO5 with SAVE"X",P: brelkom's listing is the MO5's SAVE"X",A
        of it once the protection flag (0x217F) is cleared, and --tokenize of that listing is
        the MO5's SAVE"X" of it, the program as it is in memory. The ROM refuses POKE at its
        prompt while the flag is set: the program's first line clears it, with RUN."""
        data = self.rom_save("", 'SAVE"X",P\\n', "PROT-save", PROTECTED)
        self.check(data[:1] == b"\xfe", "SAVE\"X\",P writes a protected program")
        image = self.image("PROT", data, 0x00)
        listed = subprocess.run(self.brelkom + ["--list", image], capture_output=True, text=True)
        self.check("X.BAS: programme BASIC protege" in listed.stdout or
                   "PROT.BAS: programme BASIC protege" in listed.stdout,
                   "protected: --list says so")
        listing = self.listed("PROTL", "PROT.BAS")
        rom_listing = self.rom_save(image, 'RUN\\nSAVE"X",A\\n', "PROT-list")
        self.check(rom_listing == listing, "protected: --listing is what the MO5 lists")
        self.check(self.listed("PROTK", image) == rom_listing,
                   "protected: --listing of its one-program image is that text alone")
        if rom_listing != listing:
            print(f"      MO5:     {rom_listing!r}\n      brelkom: {listing!r}")
        rom_plain = self.rom_save(image, 'RUN\\nSAVE"X"\\n', "PROT-plain")
        self.run("--tokenize", "PROTT.BAS", "PROTL.txt")
        with open(self.path("PROTT.BAS"), "rb") as f:
            tokenized = f.read()[128:]
        self.check(rom_plain == tokenized,
                   "protected: --tokenize of the listing is the program in the MO5's memory")


# accented letters as the MO5 keeps them, and the same in UTF-8
ACCENTS = ascii_program(b'10 A$="caf\x16\x42e \x16\x41a \x16\x4bc \x16\x43o \x16\x48i"',
                        b"20 REM \x16\x43etre \x16\x41a z\x16\x41z")
ACCENTS_UTF8 = ('\r10 A$="café à ç ô ï"\r20 REM être à zz\u0300\r').encode()

# the MO5's accents, as Unicode's combining marks, and the shape of each over a letter, in the top
# two rows of its cell: a grave falls to the right, an acute to the left, a circumflex opens
# downward, a diaeresis is two dots; the cedilla goes under the letter
ACCENT_MARKS = {0x41: "\u0300", 0x42: "\u0301", 0x43: "\u0302", 0x48: "\u0308", 0x4B: "\u0327"}


def leftmost(row):
    return 8 - row.bit_length()


ACCENT_SHAPES = {
    0x41: lambda rows: rows[0] and rows[1] and leftmost(rows[0]) < leftmost(rows[1]),
    0x42: lambda rows: rows[0] and rows[1] and leftmost(rows[0]) > leftmost(rows[1]),
    0x43: lambda rows: rows[0] and rows[1] and leftmost(rows[0]) > leftmost(rows[1]) and
    bin(rows[1]).count("1") == 2,
    0x48: lambda rows: rows[0] and not rows[1] and "0" in bin(rows[0]).strip("0b").strip("0"),
}

# typed at the MO5's prompt, then saved protected: more bytes than the keys' 13 x 11
PROTECTED = (b'1 POKE&H217F,0:END\n10 REM PROTECTED PROGRAM\n'
             b'20 FOR I=1 TO 10:PRINT "HELLO";I:NEXT I\n'
             b'30 A$="ABCDEFGHIJKLMNOPQRSTUVWXYZ":B=LEN(A$)\n'
             b'40 IF B>20 THEN PRINT A$ ELSE GOTO 10\n'
             b'50 DATA 1,2,3,4,5,6,7,8,9\n60 END\n')
# what the MO5 loads though its bytes say otherwise: a length field of 1, links to nowhere, and
# bytes after the end mark
ODD = (b"\xff\x00\x01" + b"\x12\x34\x00\x0a\xab 1\0" + b"\x00\x01\x00\x14\x80\0" + b"\0\0"
       + b"\xab\x01junk")


# 4.5 KB of ASCII program that sets the marker 0x7000=66 when it runs
GAME = ascii_program(b"10 POKE &H7000,66:END", *[
    b'%d PRINT "SCORE";S;TAB(20);A$:IF S>100 THEN GOSUB 1000 ELSE S=S+INT(RND(1)*10):FOR I=1 TO '
    b'5:NEXT I' % n for n in range(100, 100 + 10 * 45, 10)])


def cut_lines(listing):
    """A listing with each line's text cut at 255 characters, as the MO5 lists it."""
    lines = listing.split(CR)
    return CR.join(line[:line.index(b" ") + 1 + 255] if b" " in line else line for line in lines)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    roms, brelkom = sys.argv[1], sys.argv[2:]
    if not (roms and os.path.isfile(os.path.join(roms, "mo5", "basic5.rom"))):
        print(f"no MO5 ROMs in '{roms}' (configure with -DBRELKOM_MO5_ROMS=DIR)")
        return 77
    if not (shutil.which("mame") or os.access("/usr/games/mame", os.X_OK)):
        print("MAME not installed (Debian package mame)")
        return 1
    with tempfile.TemporaryDirectory() as work:
        test = Test(roms, brelkom, work)
        changed = bytearray(EVERY_CODE)
        changed[changed.index(0xAB, 7)] = 0xAD  # the line of every code: PRINT becomes LIST
        jobs = [lambda k=key, n=n: test.program(k, n) for n, key in enumerate(PROGRAMS)]
        jobs += [test.runs_without_pauses,
                 lambda: test.listing_only("CODES", "every code: --listing is what the MO5 lists",
                                           EVERY_CODE),
                 lambda: test.listing_only("LONG", "a listed line of 300 characters: the MO5 "
                                           "cuts it at 255", LONG_LISTING, cut_lines),
                 test.protected,
                 test.accents,
                 test.length_limit,
                 test.screen,
                 test.extracted,
                 lambda: test.listing_only("ODD", "a length field of 1, a wrong link, bytes after "
                                           "the end mark: --listing is what the MO5 lists", ODD),
                 lambda: test.listing_only("INREM", "a code in a remark: --listing is what the "
                                           "MO5 lists", saved([(40, b"\x8c \xab!")])),
                 lambda: test.listing_only("CONTROL", "control: one code changed, the MO5's "
                                           "listing differs", EVERY_CODE, same=False,
                                           on_the_mo5=bytes(changed))]
        # MAME runs two at a time: a CI machine may have two cores
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for future in [pool.submit(job) for job in jobs]:
                try:
                    future.result()
                except (RuntimeError, AssertionError) as error:
                    test.check(False, str(error))
        print(f"{len(test.failures)} failure(s)")
        return 1 if test.failures else 0


if __name__ == "__main__":
    sys.exit(main())
