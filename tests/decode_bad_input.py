#!/usr/bin/env python3
"""brelkom --decode on bad input: the good part of a recording is never lost for the bad.

Usage: decode_bad_input.py BRELKOM...
  The tape of recording_degradations.py (19 blocks), its sound by brelkom --wav, then: a rate too
  low, refused by name before any work; an output where none can be written, refused before any
  recording is read; a missing take and a rate too low among three, named and left aside; samples
  that are no number (NaN, infinities) in a float WAV, silence; a FLAC with 20,000 bytes
  overwritten in its middle, read before and after the damage, with a warning where it starts; a
  FLAC cut in half, read up to the cut; WAV headers that announce more samples than the file holds
  (said) or fewer (read to the end, said), and two controls with no warning (a chunk after the
  samples, an MP3 named .wav); a take of another tape among two, left aside. Exit status 0 when
  every case holds, 1 otherwise (sox missing too).
"""
import array
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from recording_degradations import blocks_of, compare, make_tape, read_wav, sox  # noqa: E402


def write_float_wav(path, samples, rate):
    """A WAV of 32-bit float samples (format 3), mono."""
    data = struct.pack("<%df" % len(samples), *samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 1,
                         rate, rate * 4, 4, 32, b"data", len(data))
    with open(path, "wb") as out:
        out.write(header + data)


def main():
    brelkom = sys.argv[1:]
    if shutil.which("sox") is None:
        print("sox not installed (Debian package sox)")
        return 1
    work = tempfile.mkdtemp()
    failures = 0

    def check(name, holds, output):
        nonlocal failures
        print("%-60s %s" % (name, "ok" if holds else "FAILS"))
        if not holds:
            failures += 1
            print(output)

    def decode(image, *sounds):
        result = subprocess.run([*brelkom, "--decode", image, *sounds], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        path = os.path.join(work, image)
        blocks = []
        if os.path.exists(path):
            with open(path, "rb") as out:
                blocks = blocks_of(out.read())
            os.remove(path)
        return result.returncode, result.stdout, blocks

    try:
        original = blocks_of(make_tape(work, brelkom))
        total = len(original)
        path = lambda name: os.path.join(work, name)  # noqa: E731
        sox(path("tape.wav"), path("low.wav"), "rate", "4000")

        status, output, blocks = decode("low.k5", "low.wav")
        check("4,000 Hz: refused by name, no image",
              status == 1 and not blocks and
              "erreur: low.wav: 4000 echantillons par seconde, trop peu pour le signal d'une "
              "cassette.\n" in output, output)

        status, output, blocks = decode("nowhere/tape.k5", "tape.wav")
        check("an output in no directory: refused before any recording is read",
              status == 1 and "impossible a ouvrir" in output and "ouverture de" not in output,
              output)

        status, output, blocks = decode("takes.k5", "low.wav", "missing.wav", "tape.wav")
        check("two takes of three unreadable: named, the third read",
              output.count("laisse de cote") == 2 and "erreur: fichier missing.wav introuvable"
              in output and compare(original, blocks) == (total, 0), output)

        status, output, blocks = decode("two.k5", "other.wav", "tape.wav")
        check("a take of another tape: named, left aside, the image of the best take, status 1",
              status == 1 and "les blocs de other.wav ne s'accordent pas avec ceux de tape.wav"
              in output and compare(original, blocks) == (total, 0), output)

        samples, rate = read_wav(path("tape.wav"))
        floats = [s / 32768 for s in samples]
        middle = len(floats) // 2
        floats[middle:middle + 3] = [float("nan"), float("inf"), float("-inf")]
        write_float_wav(path("nan.wav"), floats, rate)
        status, output, blocks = decode("nan.k5", "nan.wav")
        recovered, false = compare(original, blocks)
        check("three samples that are no number: silence, at most one block lost",
              recovered >= total - 1 and false == 0, output)

        sox(path("tape.wav"), path("tape.flac"))
        with open(path("tape.flac"), "rb") as flac:
            whole = flac.read()
        damaged = bytearray(whole)
        rng = random.Random(3)
        half = len(damaged) // 2
        damaged[half:half + 20000] = bytes(rng.randrange(256) for _ in range(20000))
        with open(path("damaged.flac"), "wb") as out:
            out.write(damaged)
        status, output, blocks = decode("damaged.k5", "damaged.flac")
        good = [b[:3] for b in blocks if b[3]]
        check("a FLAC damaged in its middle: read before and after, the damage said",
              "attention: damaged.flac illisible a partir de " in output and
              "attention: damaged.flac lu de nouveau a partir de " in output and
              original[0][:3] in good and original[-1][:3] in good and
              compare(original, blocks)[1] == 0, output)

        with open(path("cut.flac"), "wb") as out:
            out.write(whole[:half])
        status, output, blocks = decode("cut.k5", "cut.flac")
        recovered, false = compare(original, blocks)
        check("a FLAC cut in half: read up to the cut, the cut said",
              ("attention: cut.flac s'arrete a " in output or
               "attention: cut.flac illisible a partir de " in output) and recovered >= total // 3 and
              false == 0, output)

        # WAV headers that say another length than the file holds, and a header's estimate
        with open(path("tape.wav"), "rb") as wav:
            sound = wav.read()
        data = sound.index(b"data") + 8  # where the samples start
        length = len(sound) - data

        def wav_of(name, announced, samples=sound[data:], after=b""):
            header = bytearray(sound[:data])
            header[data - 4:data] = struct.pack("<I", announced)
            header[4:8] = struct.pack("<I", data - 8 + announced + len(after))
            with open(path(name), "wb") as out:
                out.write(bytes(header) + samples + after)
            return name

        list_chunk = b"LIST" + struct.pack("<I", 10) + b"INFOISFT\x00\x00"
        sox(path("tape.wav"), "-C", "128", path("tape.mp3"))
        shutil.copy(path("tape.mp3"), path("mp3.wav"))
        # the Windows build's libsndfile reads no MP3: there, the MP3 control is left out
        reads_mp3 = "pas un enregistrement lisible" not in decode("probe.k5", "tape.mp3")[1]
        for case, name, said, whole in [
                ("a WAV cut short: the cut said, and the file it ends in",
                 wav_of("cut.wav", length, sound[data:data + length // 2]),
                 "attention: cut.wav s'arrete a ", False),
                ("a WAV whose header says no samples: read to the end of the file",
                 wav_of("zero.wav", 0), "attention: zero.wav: son en-tete annonce 0:00.0, le "
                 "fichier en tient ", True),
                ("a WAV whose header says 1,000 bytes: read to the end of the file",
                 wav_of("small.wav", 1000), "attention: small.wav: son en-tete annonce 0:00.0, le "
                 "fichier en tient ", True),
                ("control: a chunk after the samples, no warning",
                 wav_of("listed.wav", length, after=list_chunk), None, True),
                ("control: an MP3 named .wav, whose length is an estimate: no warning",
                 "mp3.wav" if reads_mp3 else None, None, True)]:
            if name is None:
                print("left out, MP3 not read by this build:", case)
                continue
            status, output, blocks = decode(name[:-4] + ".k5", name)
            recovered, false = compare(original, blocks)
            warned = [line for line in output.splitlines() if line.startswith("attention: " + name)]
            check(case, (warned == [] if said is None else len(warned) == 1 and
                         warned[0].startswith(said)) and
                  status == (0 if whole else 1) and false == 0 and
                  (recovered == total if whole else recovered < total) and
                  (whole or "incomplet" in output), output)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
