#!/usr/bin/env python3
"""brelkom --decode of what the MO5's own ROM writes to tape, recorded in MAME.

Usage: decode_rom_recordings.py ROM_DIR BRELKOM...
A typed program that leaves the marker 66 at 0x7000 is saved with SAVE"P",A and SAVE"Q", and
six bytes of memory with SAVEM; each recording (tests/mo5/record_on_mo5.sh) is decoded: every
block must be read clean, with the bytes that the tests' own tape decoder (tests/mo5/
tape_decode.py) hears, and the image called whole by --list; the ASCII save must hold the program's lines; and the MO5 must load and
run brelkom's image of each program (the marker in RAM). Then the ASCII recording, degraded as
in recording_degradations.py: every block wherever the MO5's ROM loads the same sound, and with
noise at 6 dB, hum at +6 dB, speed 0.75 and 1.3, low-pass 1,000 Hz and MP3 at 32 kbit/s; no
false block. A control: the ASCII recording with its data block silenced must not give the
program.
Exit 0 when every check holds, 1 when one fails, 77 without MAME or the ROMs.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "mo5"))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import tape_decode  # noqa: E402
from recording_degradations import Maker, blocks_of, compare  # noqa: E402

PROGRAM = "".join('%d PRINT "LIGNE %d DU PROGRAMME"\n' % (n, n) for n in range(10, 310, 10)) + (
    "1000 A=21\n1010 B=A+A+A+A\n1020 POKE &H7000,B/2+24\n")
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def decode(brelkom, work, image, sound):
    result = subprocess.run([*brelkom, "--decode", image, sound], cwd=work, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if not os.path.exists(os.path.join(work, image)):
        return None, result.stdout
    with open(os.path.join(work, image), "rb") as out:
        return blocks_of(out.read()), result.stdout


def silence_data_block(work, sound, target):
    """The recording with its first data block's payload silenced."""
    blocks = tape_decode.decode(os.path.join(work, sound)).blocks
    data = next(block for block in blocks if block.type == 0x01)
    with wave.open(os.path.join(work, sound), "rb") as source:
        params = source.getparams()
        samples = array.array("h", source.readframes(source.getnframes()))
    start = int((data.start + 0.05) * params.framerate)
    for i in range(start, min(start + int(0.05 * params.framerate), len(samples))):
        samples[i] = 0
    with wave.open(os.path.join(work, target), "wb") as out:
        out.setparams(params)
        out.writeframes(samples.tobytes())


def degrade(work, roms, brelkom, run_on_mo5):
    original, _ = decode(brelkom, work, "clean.k5", "ascii.wav")
    if not original:
        return
    maker = Maker(work, os.path.join(work, "ascii.wav"))
    cases = [("white noise, SNR 6 dB", maker.noise("noise6", 6), True),
             ("hum 50 Hz at +6 dB", maker.hum("hum6", 6), True),
             ("speed 0.75", maker.sox("speed075", "speed", "0.75"), True),
             ("speed 1.3", maker.sox("speed13", "speed", "1.3"), True),
             ("wow 1% and flutter 0.3%", maker.wow("wow", 0.01, 0.003), False),
             ("low-pass 1,000 Hz", maker.sox("lowpass1000", "lowpass", "1000"), True),
             ("high-pass 300 Hz", maker.sox("highpass", "highpass", "300"), False),
             ("MP3 32 kbit/s", maker.mp3("mp3-32", 32), True)]
    for name, sounds, target in cases:
        decoded, _ = decode(brelkom, work, "degraded.k5", sounds[0])
        recovered, false = compare(original, decoded or [])
        loads = subprocess.run(["sh", run_on_mo5, roms, sounds[0], 'RUN"\\n', "0x7000=66", "90"],
                               env=dict(os.environ, BRELKOM_TAPE="runs"), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT).returncode == 0
        check(false == 0 and (recovered == len(original) or not (target or loads)),
              "ascii.wav, %s: %d of %d blocks, %d false; the ROM %s" % (
                  name, recovered, len(original), false, "loads it" if loads else "does not"))


def main():
    work = tempfile.mkdtemp()
    try:
        return run(work, sys.argv[1], sys.argv[2:])
    finally:
        shutil.rmtree(work)


def run(work, roms, brelkom):
    record = os.path.join(HERE, "mo5", "record_on_mo5.sh")
    run_on_mo5 = os.path.join(HERE, "mo5", "run_on_mo5.sh")
    with open(os.path.join(work, "program.txt"), "w") as text:
        text.write(PROGRAM)
    saves = {"ascii.wav": 'SAVE"P",A\\n', "tokenized.wav": 'SAVE"Q"\\n',
             "memory.wav": 'SAVEM"M",&H7000,&H7005,&H7000\\n'}
    for sound, command in saves.items():
        status = subprocess.run(["sh", record, roms, os.path.join(work, "program.txt"), command,
                                 os.path.join(work, sound)], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if status.returncode == 77:
            print(status.stdout.strip())
            return 77
        check(status.returncode == 0, "the MO5 saved %s" % sound)
    for sound in saves:
        image = sound.replace(".wav", ".k5")
        decoded, report = decode(brelkom, work, image, sound)
        heard = [(b.type, b.length, bytes(b.payload)) for b in
                 tape_decode.decode(os.path.join(work, sound)).blocks]
        check(decoded is not None and all(block[3] for block in decoded) and
              report.count(": bon\n") == len(decoded), "%s: every block read clean" % sound)
        check("est abimee" not in report and "manque" not in report,
              "%s: the image said whole, no block missing" % sound)
        check(decoded is not None and [b[:3] for b in decoded] == heard,
              "%s: the blocks the tests' own decoder hears" % sound)
        listed = subprocess.run([*brelkom, "--list", image], cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        check(listed.returncode == 0, "%s: --list calls the image whole" % image)
        if sound == "ascii.wav" and decoded:
            data = b"".join(b[2] for b in decoded if b[0] == 0x01)
            lines = [line for line in data.replace(b"\n", b"").split(b"\r") if line]
            check(lines == [line.encode() for line in PROGRAM.splitlines()],
                  "ascii.wav: the program's lines")
        if sound != "memory.wav":
            loaded = subprocess.run(["sh", run_on_mo5, roms, os.path.join(work, image),
                                     'RUN"\\n', "0x7000=66", "60"], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
            check(loaded.returncode == 0, "%s: the MO5 loads and runs brelkom's image" % image)
    degrade(work, roms, brelkom, run_on_mo5)
    silence_data_block(work, "ascii.wav", "cut.wav")
    decoded, _ = decode(brelkom, work, "cut.k5", "cut.wav")
    loaded = subprocess.run(["sh", run_on_mo5, roms, os.path.join(work, "cut.k5"), 'RUN"\\n',
                             "0x7000=66", "60"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(decoded is None or loaded.returncode != 0,
          "control: the recording with its data block silenced does not give the program")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
