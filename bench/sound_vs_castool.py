#!/usr/bin/env python3
"""Times `brelkom --wav` against `castool convert mo5` (Debian package mame-tools) on the same
images: a program of 1 block, and programs of 4 KB and 17 KB of short lines `A=A+1`.

Usage: sound_vs_castool.py BRELKOM [PAIRS]

For each program it writes the nanoreseau file and its image with brelkom into a temporary
directory, runs each command once to warm up, then PAIRS times (at least 10) brelkom then castool
on the image, alternately, each writing its WAV file. It prints the median wall time of each, the
median of the pairwise ratios brelkom/castool, the sizes of the two WAV files, and each one's peak
resident memory (the largest of three runs under /usr/bin/time, Debian package time).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from whole_process import peak_memory, timed

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from nanoreseau import nanoreseau_file  # noqa: E402


def program(length):
    """An ASCII BASIC program of lines `N A=A+1` ending in CR, of at least `length` bytes."""
    text, line = bytearray(), 10
    while len(text) < length:
        text += b"%d A=A+1\r" % line
        line += 10
    return bytes(text)


PROGRAMS = [("1 block", "SHORT", program(100)), ("4 KB", "MEDIUM", program(4096)),
            ("17 KB", "LONG", program(17 * 1024))]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if shutil.which("castool") is None:
        sys.exit("castool not installed (Debian package mame-tools)")
    brelkom = os.path.abspath(sys.argv[1])
    pairs = max(10, int(sys.argv[2]) if len(sys.argv) > 2 else 15)
    print(f"{os.cpu_count()} cores, {pairs} pairs per image")
    print("| program | brelkom median | castool median | brelkom/castool (median of ratios)"
          " | WAV brelkom / castool | peak RSS brelkom / castool |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for label, name, text in PROGRAMS:
            with open(os.path.join(work, f"{name}.BAS"), "wb") as out:
                out.write(nanoreseau_file(0, 255, text))
            subprocess.run([brelkom, f"{name}.BAS"], cwd=work, stdout=subprocess.DEVNULL,
                           check=True)
            commands = ([brelkom, "--wav", "brelkom.wav", f"{name}.K5"],
                        ["castool", "convert", "mo5", f"{name}.K5", "castool.wav"])
            for command in commands:
                timed(command, work)
            times = ([], [])
            ratios = []
            for _ in range(pairs):
                for command, spent in zip(commands, times):
                    spent.append(timed(command, work))
                ratios.append(times[0][-1] / times[1][-1])
            sizes = [os.path.getsize(os.path.join(work, wav)) / 2**20
                     for wav in ("brelkom.wav", "castool.wav")]
            peaks = []
            for command in commands:
                memory = [peak_memory(command, work) for _ in range(3)]
                peaks.append("n/a" if None in memory else f"{max(memory)} KiB")
            print(f"| {label} | {statistics.median(times[0]) * 1000:.1f} ms"
                  f" | {statistics.median(times[1]) * 1000:.1f} ms"
                  f" | {statistics.median(ratios):.2f}"
                  f" | {sizes[0]:.1f} / {sizes[1]:.1f} MiB | {peaks[0]} / {peaks[1]} |")


if __name__ == "__main__":
    main()
