#!/usr/bin/env python3
"""brelkom --decode on a loader's own blocks in sounds that the ROM's blocks do not vouch for.

First, a sound that brelkom did not make: MAME's castool plays a tape built here by hand (square
waves at 22,100 samples a second, no last bit stretched as the ROM stretches it, gaps of its own
between blocks). The tape: a file of the ROM's, then a loader's own blocks (a header that the ROM
takes for no file, its sum the plain one; blocks whose checksum is the XOR of their bytes; a type
of the loader's own), then a file again. Every block comes back byte for byte and none is said
damaged (the loader's are notes, as --list says of the image), status 0, as --list's of the
image. A control: the same sound with the middle of one loader block silenced gives that block
damaged, status 1 (which --list of that image cannot tell: a loader's own checksum is no evidence
to it).

Then brelkom's own sound of a loader whose blocks all follow the plain sum, through a steep deck
(high-pass 200 Hz and low-pass 4 kHz, 4 poles each), whose phase spoils the clocked readings:
every block byte for byte, none said damaged.

Usage: decode_loader_sounds.py BRELKOM...  Exit status 0 when all holds, 1 otherwise (castool or
sox missing too).
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import wave


def block(kind, payload, checksum=None, leader=16):
    """Leader bytes 0x01, the sync 0x3C 0x5A, type, payload length + 2, payload, checksum: the
    ROM's (the payload's sum with it 0 modulo 256) unless given."""
    if checksum is None:
        checksum = -sum(payload) % 256
    return bytes([1] * leader + [0x3C, 0x5A, kind, (len(payload) + 2) % 256, *payload,
                                 checksum])


def rom_file(name, data):
    header = block(0x00, list(name.encode()) + [2, 0, 0], leader=64)
    return header + block(0x01, list(data)) + block(0xFF, [])


def xor(payload):
    value = 0
    for byte in payload:
        value ^= byte
    return value


def tape():
    rng = random.Random(33)
    loader_header = list(b"MONJEU  DAT") + [7, 0, 0]
    loader = block(0x00, loader_header, checksum=sum(loader_header) % 256, leader=64)
    for _ in range(3):
        payload = [rng.randrange(256) for _ in range(120)]
        loader += block(0x01, payload, checksum=xor(payload))
    payload = [rng.randrange(256) for _ in range(40)]
    loader += block(0x55, payload, checksum=xor(payload))
    return (rom_file("PREMIER BIN", bytes(rng.randrange(256) for _ in range(200))) + loader +
            rom_file("SECOND  BIN", bytes(rng.randrange(256) for _ in range(200))))


def plain_loader():
    """A file of the ROM's, then a loader's header and blocks, each checksum the plain sum."""
    rng = random.Random(34)
    blocks = b""
    for kind, payload in [(0x00, list(b"JEUSECRET123") + [2, 0])] + [
            (0x01, [rng.randrange(256) for _ in range(200)]) for _ in range(3)]:
        blocks += block(kind, payload, checksum=sum(payload) % 256, leader=64 if kind == 0 else 16)
    return rom_file("PREMIER BIN", bytes(rng.randrange(256) for _ in range(200))) + blocks


def blocks_of(image):
    """The blocks of an image, from each leader byte and sync to the end its length byte gives."""
    found, at = [], 0
    while True:
        at = image.find(b"\x01\x3c\x5a", at)
        if at < 0 or at + 5 > len(image):
            return found
        length = image[at + 4]
        end = at + 5 if length == 1 else at + 6 + (254 if length == 0 else length - 2)
        found.append(image[at + 3:end])
        at = end


def decode(brelkom, work, sound):
    image = os.path.join(work, "back.k5")
    result = subprocess.run([*brelkom, "--decode", image, sound], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    listed = subprocess.run([*brelkom, "--list", image], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    with open(image, "rb") as back:
        return result.returncode, listed, result.stdout, back.read()


def silenced(work, sound, seconds):
    """The sound with 20 ms of silence from `seconds`."""
    with wave.open(sound, "rb") as source:
        params = source.getparams()
        frames = bytearray(source.readframes(source.getnframes()))
    width = params.sampwidth * params.nchannels
    start = int(seconds * params.framerate) * width
    frames[start:start + int(0.02 * params.framerate) * width] = bytes(
        int(0.02 * params.framerate) * width)
    out = os.path.join(work, "silenced.wav")
    with wave.open(out, "wb") as target:
        target.setparams(params)
        target.writeframes(bytes(frames))
    return out


def main():
    brelkom = sys.argv[1:]
    for tool, package in (("castool", "mame-tools"), ("sox", "sox")):
        if shutil.which(tool) is None:
            print("%s not installed (Debian package %s)" % (tool, package))
            return 1
    work = tempfile.mkdtemp()
    try:
        original = tape()
        with open(os.path.join(work, "tape.k7"), "wb") as out:
            out.write(original)
        sound = os.path.join(work, "tape.wav")
        subprocess.run(["castool", "convert", "mo5", os.path.join(work, "tape.k7"), sound],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        failures = 0
        status, listed, report, image = decode(brelkom, work, sound)
        print(report)
        if blocks_of(image) != blocks_of(original):
            print("FAIL  the image's blocks are not the tape's")
            failures += 1
        if status != 0 or listed != 0 or ": abime" in report:
            print("FAIL  status %d, --list's %d, for a healthy tape" % (status, listed))
            failures += 1
        # control: a loader's block (the second of its data) silenced in its middle
        loader = report[report.index("donnees d'un chargeur"):]
        seconds = re.search(r"bloc 3, donnees, a (\d+):(\d+\.\d)", loader)
        at = int(seconds.group(1)) * 60 + float(seconds.group(2)) + 0.4
        # (--list cannot tell: a loader's own checksum is no evidence to it)
        status, _, report, _ = decode(brelkom, work, silenced(work, sound, at))
        print(report)
        if status != 1 or not re.search(r"bloc 3, donnees, a [^\n]*: abime\n", report):
            print("FAIL  control: the silenced block is not said damaged (status %d)" % status)
            failures += 1
        # brelkom's own sound of a loader of plain sums, through a steep deck
        with open(os.path.join(work, "plain.k7"), "wb") as out:
            out.write(plain_loader())
        subprocess.run([*brelkom, "--wav", os.path.join(work, "plain.wav"),
                        os.path.join(work, "plain.k7")], check=True, stdout=subprocess.DEVNULL)
        deck = os.path.join(work, "deck.wav")
        subprocess.run(["sox", os.path.join(work, "plain.wav"), "-b", "16", deck, "vol", "0.4",
                        "highpass", "200", "highpass", "200", "lowpass", "4000", "lowpass",
                        "4000"], check=True)
        status, listed, report, image = decode(brelkom, work, deck)
        print(report)
        if blocks_of(image) != blocks_of(plain_loader()) or status != 0 or ": abime" in report:
            print("FAIL  the steep deck: status %d, the image's blocks %s" % (
                status, "the tape's" if blocks_of(image) == blocks_of(plain_loader()) else "wrong"))
            failures += 1
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
