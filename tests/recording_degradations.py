#!/usr/bin/env python3
"""brelkom --decode against the damages of real recordings: a table of degraded sounds of one tape
(sox, and a few lines of this script's own), the blocks recovered in each, and no false block.

Usage: recording_degradations.py [--roms DIR] [--runner RUN_ON_MO5] BRELKOM...
  The tape: machine code that adds up its own 2,560 bytes and leaves a marker only if the sum is
  theirs (11 data blocks), and a BASIC program; its sound is brelkom --wav's. Each degraded
  sound is decoded, and its image compared with the original, block by block: a block is
  recovered when the image has it with its bytes; a false block is one written as good (its
  checksum holds) that the original does not have, which must never happen; and a block of the
original neither in the image nor said missing fails the case too. With --roms, the
  MO5's own ROM (MAME, tests/mo5/run_on_mo5.sh) loads each sound too, on a tape that runs on.
The targets: every block of the clean sound, of noise at 6 dB SNR, hum at +6 dB, speed 0.75 and
1.3, the steep deck, low-pass 1,000 Hz, the worn tape, MP3 at 32 kbit/s, the FLAC files and two
takes with dropouts in different places; every block wherever the ROM loads; and two negative controls
(another tape, and the tape with its data blocks cut) that must not give the original image.
Exit status 0 when every target holds, 1 otherwise; 77 when sox is missing.
"""
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from nanoreseau import nanoreseau_file  # noqa: E402

RATE = 44100


def blocks_of(image):
    """The blocks of a K5 image: (type, length byte, payload, checksum holds), found as the MO5
    and brelkom --list find them: at a leader byte 0x01 followed by the sync 0x3C 0x5A, each
    block read to the end its length byte gives, whole or not."""
    found, at = [], 0
    while True:
        at = image.find(b"\x01\x3c\x5a", at)
        if at < 0 or at + 5 > len(image):
            return found
        block_type, length = image[at + 3], image[at + 4]
        if length == 1:
            found.append((block_type, length, b"", False))
            at += 5
            continue
        size = 254 if length == 0 else length - 2
        payload = image[at + 5:at + 5 + size]
        checksum = image[at + 5 + size:at + 6 + size]
        whole = len(checksum) == 1 and (sum(payload) + checksum[0]) % 256 == 0
        found.append((block_type, length, bytes(payload), whole))
        at += 6 + size


def compare(original, decoded):
    """(blocks of the original recovered in order, false blocks: the blocks written as good,
    their checksum holding, that are not the original's in its order: another block's bytes, a
    block twice, a block out of its place)."""
    good = [b[:3] for b in decoded if b[3]]
    wanted = [b[:3] for b in original]
    # the longest run of the original's blocks, in order, that the good ones hold
    longest = [0] * (len(good) + 1)
    for block in wanted:
        diagonal = 0
        for j, heard in enumerate(good):
            above = longest[j + 1]
            longest[j + 1] = diagonal + 1 if block == heard else max(above, longest[j])
            diagonal = above
    recovered = longest[-1]
    return recovered, len(good) - recovered


def read_wav(path):
    with wave.open(path, "rb") as sound:
        assert sound.getsampwidth() == 2 and sound.getnchannels() == 1
        samples = array.array("h", sound.readframes(sound.getnframes()))
        return samples, sound.getframerate()


def write_wav(path, samples, rate=RATE):
    with wave.open(path, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(rate)
        sound.writeframes(samples.tobytes())


def sox(*arguments):
    # -R: the same noise at every run
    subprocess.run(["sox", "-R", *arguments], check=True, stderr=subprocess.DEVNULL)


def rms(path):
    samples, _ = read_wav(path)
    return math.sqrt(sum(s * s for s in samples[::7]) / len(samples[::7]))


class Maker:
    """Degraded sounds of the clean sound `clean`, at half its level (room for noise and hum)."""

    def __init__(self, work, clean):
        self.work = work
        self.base = os.path.join(work, "base.wav")
        sox(clean, self.base, "vol", "0.5")
        self.level = rms(self.base)
        samples, _ = read_wav(self.base)
        self.seconds = len(samples) / RATE

    def path(self, name):
        return os.path.join(self.work, name + ".wav")

    def sox(self, name, *effects, output=()):
        sox(self.base, *output, self.path(name), *effects)
        return [self.path(name)]

    def mixed(self, name, generator, decibels):
        """The sound plus a generated one (sox synth) at `decibels` relative to its level."""
        other = self.path(name + "-added")
        samples, rate = read_wav(self.base)
        sox("-n", "-r", str(rate), "-c", "1", "-b", "16", other, "synth", str(len(samples) / rate),
            *generator)
        gain = self.level * 10 ** (decibels / 20) / rms(other)
        sox("-m", "-v", "1", self.base, "-v", str(gain), other, self.path(name))
        return [self.path(name)]

    def noise(self, name, snr):
        return self.mixed(name, ["whitenoise"], -snr)

    def hum(self, name, decibels):
        return self.mixed(name, ["sine", "50"], decibels)

    def wow(self, name, wow, flutter):
        """Speed varying by `wow` at 0.5 Hz and `flutter` at 8 Hz (fractions of the speed)."""
        samples, _ = read_wav(self.base)
        out, position, n = array.array("h"), 0.0, 0
        while position < len(samples) - 1:
            i = int(position)
            fraction = position - i
            out.append(int(samples[i] * (1 - fraction) + samples[i + 1] * fraction))
            t = n / RATE
            position += 1 + wow * math.sin(2 * math.pi * 0.5 * t) + flutter * math.sin(
                2 * math.pi * 8 * t)
            n += 1
        write_wav(self.path(name), out)
        return [self.path(name)]

    def dropouts(self, name, every, length, offset, source=None):
        """Silences of `length` seconds every `every` seconds from `offset`."""
        samples, _ = read_wav(source or self.base)
        at = offset
        while at < self.seconds:
            start = int(at * RATE)
            for i in range(start, min(start + int(length * RATE), len(samples))):
                samples[i] = 0
            at += every
        write_wav(self.path(name), samples)
        return [self.path(name)]

    def castool(self, name, image, *effects):
        """The tape as MAME's castool plays its image (square waves, 22,100 samples a second), at
        the level of the base, then through sox `effects`."""
        played = self.path(name + "-castool")
        subprocess.run(["castool", "convert", "mo5", image, played], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sox(played, "-b", "16", self.path(name), "vol", "0.5", *effects)
        return [self.path(name)]

    def castool_noise(self, name, image, snr):
        keep = self.base
        self.base = self.castool(name + "-clean", image)[0]
        self.noise(name, snr)
        self.base = keep
        return [self.path(name)]

    def band_noise(self, name, snr):
        """Hiss in the signal's band (white noise band-passed 400 Hz to 2.5 kHz), SNR `snr` dB."""
        return self.mixed(name, ["whitenoise", "sinc", "400-2500"], -snr)

    def mp3(self, name, kilobits):
        encoded = os.path.join(self.work, name + ".mp3")
        sox(self.base, "-C", str(kilobits), encoded)
        sox(encoded, "-r", str(RATE), "-b", "16", self.path(name))
        return [self.path(name)]

    def flac(self, name, bits, source=None):
        """The sound (or `source`) as FLAC of `bits`-bit samples: read as its WAV is."""
        encoded = os.path.join(self.work, name + ".flac")
        sox(source or self.base, "-b", str(bits), encoded)
        return [encoded]

    def worn(self, name):
        """High-pass 300 Hz, low-pass 2.5 kHz, wow 1%, hum at the signal's level, SNR 12 dB."""
        self.wow(name + "-wow", 0.01, 0.002)
        sox(self.path(name + "-wow"), self.path(name + "-filtered"), "highpass", "300",
            "lowpass", "2500")
        keep = self.base
        self.base = self.path(name + "-filtered")
        self.hum(name + "-hum", 0)
        self.base = self.path(name + "-hum")
        self.noise(name, 12)
        self.base = keep
        return [self.path(name)]


def self_checking(data):
    """Machine code at 0x6000 that adds up its 2,560 bytes of `data` and leaves "B" at 0x7000
    only if the sum is theirs, as the MO5 binary file LOADM takes."""
    assert len(data) == 2560
    total = sum(data) & 0xFFFF
    code = bytes([0x8E, 0x60, 0x20, 0xCC, 0x00, 0x00, 0xEB, 0x80, 0x89, 0x00, 0x8C, 0x6A, 0x20,
                  0x26, 0xF7, 0x10, 0x83, total >> 8, total & 0xFF, 0x26, 0x05, 0x86, 0x42, 0xB7,
                  0x70, 0x00, 0x39]).ljust(0x20, b"\x12")
    segment = code + data
    return (bytes([0x00, len(segment) >> 8, len(segment) & 0xFF, 0x60, 0x00]) + segment +
            bytes([0xFF, 0x00, 0x00, 0x60, 0x00]))


def carrier_data(rng):
    """2,560 bytes of machine code's kind that hold, again and again, what a tape's blocks start
    with: leader bytes, the sync, and a header block's type and length, a name."""
    inner = b"\x01\x01\x01\x01\x01\x3c\x5a\x00\x10PROG    BIN"
    data = bytearray(rng.randrange(256) for _ in range(2560))
    for at in range(40, 2560 - len(inner), 173):
        data[at:at + len(inner)] = inner
    return bytes(data)


def make_carrier(work, brelkom):
    """The image and sound of a tape of machine code that holds leaders and syncs."""
    with open(os.path.join(work, "carrier.bin"), "wb") as out:
        out.write(nanoreseau_file(2, 0, self_checking(carrier_data(random.Random(7)))))
    for arguments in (["--cassette", "carrier.k5", "carrier.bin"],
                      ["--wav", "carrier.wav", "carrier.k5"]):
        subprocess.run([*brelkom, *arguments], cwd=work, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "carrier.k5"), "rb") as image:
        return image.read()


def make_tape(work, brelkom):
    """The tape's image and sound, and another tape's sound, for the negative control."""
    rng = random.Random(5)
    machine = self_checking(bytes(rng.randrange(256) for _ in range(2560)))
    basic = b"".join(b"%d PRINT \"LIGNE %d\"\r\n" % (n, n) for n in range(10, 400, 10))
    files = {"blocks.bin": (2, 0, machine), "lignes.bas": (0, 255, basic),
             "other.bin": (2, 0, bytes(rng.randrange(256) for _ in range(1500)))}
    for name, (file_type, mode, content) in files.items():
        with open(os.path.join(work, name), "wb") as out:
            out.write(nanoreseau_file(file_type, mode, content))
    run = lambda *a: subprocess.run([*brelkom, *a], cwd=work, check=True,  # noqa: E731
                                    stdout=subprocess.DEVNULL)
    run("--cassette", "tape.k5", "blocks.bin", "lignes.bas")
    run("--wav", "tape.wav", "tape.k5")
    run("--cassette", "other.k5", "other.bin")
    run("--wav", "other.wav", "other.k5")
    with open(os.path.join(work, "tape.k5"), "rb") as image:
        return image.read()


def cut_data_blocks(work, maker):
    """The tape's sound with every data block's payload silenced: headers and end blocks stay."""
    samples, _ = read_wav(maker.base)
    # the payloads lie between each data block's sync and its end; found with the tests' own
    # reader of tape sounds
    sys.path.insert(0, os.path.join(HERE, "mo5"))
    import tape_decode  # noqa: E402
    tape = tape_decode.decode(maker.base)
    for block in tape.blocks:
        if block.type == 0x01:
            start = int((block.start + 0.05) * RATE)
            for i in range(start, min(start + int(0.15 * RATE), len(samples))):
                samples[i] = 0
    write_wav(maker.path("cut"), samples)
    return [maker.path("cut")]


def decode(work, brelkom, name, sounds, original):
    image = os.path.join(work, name + ".k5")
    result = subprocess.run([*brelkom, "--decode", image, *sounds], cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not os.path.exists(image):
        return []
    with open(image, "rb") as out:
        blocks = blocks_of(out.read())
    # the exit status says whether the image is whole, as --list of it does
    listed = subprocess.run([*brelkom, "--list", image], cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    if (result.returncode == 0) != all(block[3] for block in blocks) or listed != result.returncode:
        print("%s: status %d, --list's %d, for an image %s" % (
            name, result.returncode, listed, "whole" if all(b[3] for b in blocks) else "damaged"))
        return [(0, 0, b"status", True)]  # a false block: the case fails
    # every block of the tape is in the image, or said missing
    missing = result.stdout.count("un bloc manque")
    if len(blocks) + missing < len(original):
        print("%s: %d blocks and %d missing for a tape of %d" % (name, len(blocks), missing,
                                                               len(original)))
        return [(0, 0, b"unsaid", True)]
    return blocks


def rom_loads(runner, roms, sound):
    result = subprocess.run(["sh", runner, roms, sound, 'LOADM"",,R\\n', "0x7000=66", "90"],
                            env=dict(os.environ, BRELKOM_TAPE="runs"), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return result.returncode == 0


def main():
    arguments = sys.argv[1:]
    roms = runner = None
    while arguments and arguments[0].startswith("--"):
        option, value, arguments = arguments[0], arguments[1], arguments[2:]
        if option == "--roms":
            roms = value
        elif option == "--runner":
            runner = value
    brelkom = arguments
    if shutil.which("sox") is None:
        print("sox not installed (Debian package sox)")
        return 1
    if roms is not None and not (os.path.exists(os.path.join(roms, "mo5", "mo5.rom")) and runner):
        print("no MO5 ROMs in '%s'" % roms)
        return 77
    work = tempfile.mkdtemp()
    try:
        has_mp3 = subprocess.run(["sox", "-n", os.path.join(work, "probe.mp3"), "trim", "0", "0.1"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if not has_mp3:
            print("sox cannot write MP3 (package libsox-fmt-mp3)")
            return 1
        if shutil.which("castool") is None:
            print("castool not installed (Debian package mame-tools)")
            return 1
        tapes = [("two files: machine code, BASIC", make_tape(work, brelkom), "tape"),
                 ("machine code holding leaders and syncs", make_carrier(work, brelkom),
                  "carrier")]
        failures = 0
        for index, (title, image, sound) in enumerate(tapes):
            tape_work = os.path.join(work, "tape%d" % index)
            os.mkdir(tape_work)
            # the first tape with the controls and, with --roms, the ROM's verdicts
            failures += table(title, blocks_of(image), os.path.join(work, sound + ".k5"),
                              Maker(tape_work, os.path.join(work, sound + ".wav")),
                              index == 0, has_mp3, work, brelkom, roms if index == 0 else None,
                              runner)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


def table(title, original, image, maker, with_controls, has_mp3, work, brelkom, roms, runner):
    """Prints the table of one tape's degradations; the count of targets missed."""
    # (name, sounds, target: every block)
    cases = [
        ("clean", [maker.base], True),
        ("white noise, SNR 12 dB", maker.noise("noise12", 12), False),
        ("white noise, SNR 6 dB", maker.noise("noise6", 6), True),
        ("white noise, SNR 4 dB", maker.noise("noise4", 4), False),
        ("white noise, SNR 2 dB", maker.noise("noise2", 2), False),
        ("hiss in the band (400 Hz to 2.5 kHz), SNR 6 dB", maker.band_noise("hiss6", 6), False),
        ("hiss in the band, SNR 12 dB", maker.band_noise("hiss12", 12), False),
        ("hum 50 Hz at 0 dB", maker.hum("hum0", 0), False),
        ("hum 50 Hz at +6 dB", maker.hum("hum6", 6), True),
        ("hum 50 Hz at +10 dB", maker.hum("hum10", 10), False),
        ("high-pass 300 Hz", maker.sox("highpass", "highpass", "300"), False),
        ("steep deck: high-pass 200 Hz, low-pass 4 kHz, 4 poles each",
         maker.sox("steep", "highpass", "200", "highpass", "200", "lowpass", "4000", "lowpass",
                   "4000"), True),
        ("castool's sound (22,100 Hz)", maker.castool("castool", image), True),
        ("castool's sound, steep deck",
         maker.castool("castool-steep", image, "highpass", "200", "highpass", "200", "lowpass",
                       "4000", "lowpass", "4000"), True),
        ("castool's sound, white noise, SNR 6 dB", maker.castool_noise("castool-noise6", image, 6),
         True),
        ("low-pass 1,000 Hz", maker.sox("lowpass1000", "lowpass", "1000"), True),
        ("low-pass 700 Hz", maker.sox("lowpass700", "lowpass", "700"), False),
        ("speed 0.75", maker.sox("speed075", "speed", "0.75"), True),
        ("speed 1.3", maker.sox("speed13", "speed", "1.3"), True),
        ("wow 1% and flutter 0.3%", maker.wow("wow", 0.01, 0.003), False),
        ("clipping (gain +20 dB)", maker.sox("clipped", "gain", "20"), False),
        ("8-bit", maker.sox("bits8", output=("-b", "8")), False),
        ("11,025 Hz", maker.sox("rate11k", "rate", "11025"), False),
        ("5,200 Hz, the lowest rate taken", maker.sox("rate5200", "rate", "5200"), True),
        ("polarity reversed", maker.sox("polarity", "vol", "-1"), False),
        ("DC offset 0.3", maker.sox("dc", "dcshift", "0.3"), False),
        ("5 ms dropouts every 1.1 s", maker.dropouts("dropouts", 1.1, 0.005, 0.5), False),
        ("worn tape", maker.worn("worn"), True),
        ("FLAC, 16-bit", maker.flac("flac16", 16), True),
        ("FLAC, 24-bit, of white noise at 6 dB", maker.flac("flac24", 24,
                                                             maker.noise("flac24-wav", 6)[0]),
         True),
    ]
    if has_mp3:
        cases.append(("MP3 32 kbit/s", maker.mp3("mp3-32", 32), True))
        cases.append(("MP3 24 kbit/s", maker.mp3("mp3-24", 24), False))
    takes = (maker.dropouts("take1", 0.7, 0.02, 0.3) +
             maker.dropouts("take2", 0.7, 0.02, 0.65))
    cases.append(("two takes, 20 ms dropouts in different places", takes, True))
    cases.append(("  the other way round", takes[::-1], True))
    cases.append(("  the first take alone", [takes[0]], False))
    cases.append(("  the second take alone", [takes[1]], False))
    # merges of a good take and a poor one, and of one take with itself
    cases.append(("merged: clean and white noise 2 dB", [maker.base, maker.path("noise2")], True))
    cases.append(("merged: white noise 2 dB and clean", [maker.path("noise2"), maker.base], True))
    cases.append(("merged: hiss 6 dB and 5 ms dropouts",
                  [maker.path("hiss6"), maker.path("dropouts")], False))
    cases.append(("merged: white noise 4 dB, twice", [maker.path("noise4")] * 2, False))
    controls = []
    if with_controls:
        controls = [("another tape", [os.path.join(work, "other.wav")]),
                    ("the tape with its data blocks cut", cut_data_blocks(work, maker))]

    def measure(case):
        name, sounds, target = case
        recovered, false = compare(original, decode(maker.work, brelkom, name.replace(" ", "_")
                                                    .replace("/", "_").replace(":", ""), sounds,
                                                    original if target is not None else []))
        loads = rom_loads(runner, roms, sounds[0]) if roms and len(sounds) == 1 else None
        return recovered, false, loads

    with ThreadPoolExecutor(max_workers=2 if not roms else os.cpu_count() or 2) as pool:
        results = list(pool.map(measure, cases + [(n, s, None) for n, s in controls]))
    failures = 0
    total = len(original)
    print("\n%s (%d blocks)" % (title, total))
    print("%-60s %10s %6s %s" % ("degradation", "recovered", "false", "ROM loads" if roms else ""))
    for (name, _, target), (recovered, false, loads) in zip(cases, results):
        missed = recovered < total and (target or loads)
        failures += missed or false > 0
        print("%-60s %4d of %2d %6d %s%s" % (
            name, recovered, total, false, {None: "", True: "yes", False: "no"}[loads],
            "   <- FAILS" if missed or false else ""))
    for (name, _), (recovered, _, _) in zip(controls, results[len(cases):]):
        whole = recovered == total
        failures += whole
        print("%-60s %4d of %2d %6s %s" % ("control: " + name, recovered, total, "",
                                          "   <- FAILS: the original image" if whole else ""))
    return failures


if __name__ == "__main__":
    sys.exit(main())
