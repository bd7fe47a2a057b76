#!/usr/bin/env python3
"""Checks the tests' tape decoder (tape_decode.py) against two writers of MO5 tape sounds.

Usage: recording_test.py sound COMMAND...   signals made here from the format's rules (blocks,
                                             bytes of another loader, bits 0 of any length
                                             between them; at 0.75 to 1.3 times the speed,
                                             8-bit, inverted, offset), and brelkom --wav
                                             (COMMAND... runs brelkom) of an image built here,
                                             read back at 1.0, 0.9 and 1.1 times its speed and
                                             as 8-bit samples at 22,050 Hz
       recording_test.py rom ROM_DIR         the MO5's own ROM in MAME: a typed program of three
                                             lines (repeated keys, lower case, a long line
                                             wrapping) saved with SAVE"X",A, recorded, read back
Each keeps a control that must fail: 20 ms of silence in a data block. Exit 0 when every check
holds, 1 when one fails, 77 (rom) without MAME or the ROMs.
"""
import array
import os
import random
import subprocess
import sys
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.dont_write_bytecode = True  # nothing written into the sources
import tape_decode  # noqa: E402

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def block(block_type, payload, leader=16):
    """A block as it lies in an image: leader, sync, type, length byte, payload, checksum."""
    checksum = -sum(payload) % 256
    return bytes([1] * leader + [0x3C, 0x5A, block_type, (len(payload) + 2) % 256]) \
        + bytes(payload) + bytes([checksum])


def rewrite(source, target, rate=None, eight_bits=False, silence=None):
    """A copy of a 16-bit WAV file: said to play at `rate`, or as 8-bit samples at half the rate,
    or with `silence` (start, seconds) made silent."""
    with wave.open(source) as sound:
        params = sound.getparams()
        samples = array.array("h", sound.readframes(params.nframes))
    if silence:
        start = int(silence[0] * params.framerate)
        for i in range(start, start + int(silence[1] * params.framerate)):
            samples[i] = 0
    with wave.open(target, "wb") as sound:
        if eight_bits:
            sound.setparams((1, 1, params.framerate // 2, 0, "NONE", ""))
            sound.writeframes(bytes(128 + s // 256 for s in samples[::2]))
        else:
            sound.setparams((1, 2, rate or params.framerate, 0, "NONE", ""))
            sound.writeframes(samples.tobytes())


def heard_blocks(path):
    return [(b.type, b.length, b.payload, b.checksum, b.holds)
            for b in tape_decode.decode(path).blocks]


def expected_blocks(blocks):
    return [(t, (len(p) + 2) % 256, bytes(p), -sum(p) % 256, True) for t, p in blocks]


def sound(brelkom, work):
    data = bytes(random.Random(20).randrange(256) for _ in range(300))
    blocks = [(0x00, b"TEST    BIN" + bytes([2, 0, 0])), (0x01, data[:253]), (0x01, data[253:]),
              (0xFF, b"")]
    image = os.path.join(work, "TEST.K5")
    with open(image, "wb") as f:
        f.write(b"".join(block(t, p) for t, p in blocks) + bytes(16))
    wav = os.path.join(work, "test.wav")
    subprocess.run(brelkom + ["--wav", wav, image], check=True, stdout=subprocess.DEVNULL)
    expected = expected_blocks(blocks)
    variants = {"1.0": wav}
    for name, options in (("0.9", {"rate": 39690}), ("1.1", {"rate": 48510}),
                          ("8-bit 22050 Hz", {"eight_bits": True})):
        variants[name] = os.path.join(work, name.replace(" ", "_") + ".wav")
        rewrite(wav, variants[name], **options)
    for name, path in variants.items():
        check(heard_blocks(path) == expected, f"brelkom's sound at {name}: every block heard")
    with open(image, "rb") as f:
        heard = tape_decode.first_unheard(f.read(), tape_decode.decode(wav).stream)
    check(heard is None, "brelkom's sound: every byte of the image heard, in order")
    # control: 20 ms of silence in the first data block's payload (its sync is at about 1.2 s)
    cut = os.path.join(work, "cut.wav")
    first_data = tape_decode.decode(wav).blocks[1].start
    rewrite(wav, cut, silence=(first_data + 0.1, 0.02))
    check(heard_blocks(cut) != expected, "control: a sound with 20 ms of silence differs")


def signal(path, pieces, rate=44100, speed=1.0, level=12000, offset=0, width=2):
    """Writes a tape signal from the format's rules: `pieces` are bytes, sent MSB first, or
    numbers: that many bits 0, or -SECONDS: a pause with the level held."""
    samples, at, high = [], 0.0, True
    bit = 1 / 1200 / speed

    def hold(seconds):
        nonlocal at
        end = at + seconds
        samples.extend([level if high else -level] * (round(end * rate) - len(samples)))
        at = end

    for piece in pieces:
        if isinstance(piece, (int, float)) and piece < 0:
            hold(-piece)
            continue
        bits = [0] * piece if isinstance(piece, int) else \
            [byte >> (7 - k) & 1 for byte in piece for k in range(8)]
        for value in bits:
            high = not high
            if value:
                hold(bit / 2)
                high = not high
                hold(bit / 2)
            else:
                hold(bit)
    with wave.open(path, "wb") as sound:
        sound.setparams((1, width, rate, 0, "NONE", ""))
        if width == 1:
            sound.writeframes(bytes(max(0, min(255, 128 + (s + offset) // 256)) for s in samples))
        else:
            sound.writeframes(array.array("h", (s + offset for s in samples)).tobytes())


def signals(work):
    """Signals of this test's own making: blocks and bytes that are no block, with bits 0 of
    every length between them, at several speeds, levels and sample formats."""
    data = bytes(range(256))[7:190]
    header, data_block = block(0x00, b"ANY     BIN" + bytes([2, 0, 0]), 10), block(0x01, data, 12)
    noise = random.Random(3)
    other = bytes([1] * 8 + [0x55, 0x3D]) + bytes(noise.randrange(256) for _ in range(40))
    image = bytes([0xDC]) + header + data_block + other + block(0xFF, b"", 10)
    pieces = [1200, image[:1 + len(header)], 300, data_block, 293, other, -0.5,
              block(0xFF, b"", 10), 1803]
    for name, options in (("1.0", {}), ("0.75", {"speed": 0.75}), ("1.3", {"speed": 1.3}),
                          ("8-bit 11025 Hz, level 40, DC offset", {"rate": 11025, "width": 1,
                                                                   "level": 40 * 256,
                                                                   "offset": 60 * 256}),
                          ("polarity inverted", {"level": -12000})):
        path = os.path.join(work, "signal.wav")
        signal(path, pieces, **options)
        tape = tape_decode.decode(path)
        check(tape_decode.first_unheard(image, tape.stream) is None
              and [b.framed() for b in tape.blocks] == [header[10:], data_block[12:],
                                                         block(0xFF, b"", 0)],
              f"a signal at {name}: every byte heard in order, the three blocks whole")
    # control: one bit of the other loader's bytes changed
    changed = bytearray(other)
    changed[20] ^= 0x10
    signal(path, pieces[:5] + [bytes(changed)] + pieces[6:])
    check(tape_decode.first_unheard(image, tape_decode.decode(path).stream) is not None,
          "control: a signal with one bit changed is not the image")


def rom(roms, work):
    # repeated keys, lower case, and a line that wraps on the 40-column screen between two equal
    # keys
    lines = ["10 PRINT 9998", '20 A$="AA  bb"', "30 REM  XX 1100 " + "A" * 23 + "44 BB"]
    program = os.path.join(work, "program.txt")
    with open(program, "w") as f:
        f.write("\n".join(lines) + "\n")
    wav = os.path.join(work, "saved.wav")
    run = subprocess.run(["sh", os.path.join(here, "record_on_mo5.sh"), roms, program,
                          'SAVE"X",A\\n', wav], stdout=subprocess.PIPE, text=True)
    print(run.stdout, end="")
    if run.returncode == 77:
        sys.exit(77)
    check(run.returncode == 0, "MAME recorded the ROM's SAVE\"X\",A")
    if run.returncode != 0:
        return
    # the ROM's ASCII file: a CR, then each line as LIST shows it, each ending in CR
    data = ("\r" + "".join(line + "\r" for line in lines)).encode()
    expected = expected_blocks([(0x00, b"X       BAS" + bytes([0, 0xFF, 0xFF])), (0x01, data),
                                (0xFF, b"")])
    check(heard_blocks(wav) == expected, "the ROM's recording: the typed program, every block")
    cut = os.path.join(work, "cut.wav")
    rewrite(wav, cut, silence=(tape_decode.decode(wav).blocks[1].start + 0.1, 0.02))
    check(heard_blocks(cut) != expected, "control: the recording with 20 ms of silence differs")


def main():
    with tempfile.TemporaryDirectory() as work:
        if sys.argv[1] == "sound":
            signals(work)
            sound(sys.argv[2:], work)
        else:
            rom(sys.argv[2], work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
