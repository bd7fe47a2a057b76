#!/usr/bin/env python3
"""brelkom --decode IMAGE - stopped by Ctrl-C, natively (SIGINT) and under wine, where wine turns
SIGINT into the console's Ctrl-C event, which brelkom.exe's handler takes.

Usage: decode_interrupt_test.py NANORESEAU_FILE BRELKOM...
  The sound of the file's tape (brelkom --wav; examples/bonjour.bas) written into standard input
  up to inside its data block (4.1 s: past the chunk of 8,192 frames that holds the data block's
  sync, after which the header is said); once the header is said (the reading waits for more),
  then: one SIGINT and
  the stream's end (on Windows a read under way ends only so): the reading said stopped,
  the image of the two blocks heard written, status 1 (a block damaged); no signal, the stream's
  end alone: no stop said (the check's negative control); on Windows, where the read waits for the
  stream's end, two SIGINTs a second apart: the run ends at the second, no image left (natively
  the first ends the read at once, and the second comes after the run, or races it). Exit status
  0 when every case holds.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CUT = 360000  # bytes of the sound: 4.1 s, inside the data block (from 3.7 s to 4.4 s)


def run(brelkom, image, sound, signals):
    """The run's standard output and status, `signals` SIGINTs sent once the header is said."""
    child = subprocess.Popen(brelkom + ["--decode", image, "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    child.stdin.write(sound[:CUT])
    child.stdin.flush()
    said, deadline = b"", time.monotonic() + 60
    while b"en-tete de" not in said and time.monotonic() < deadline:
        if select.select([child.stderr], [], [], 0.5)[0]:
            said += os.read(child.stderr.fileno(), 4096)
    for _ in range(signals):
        child.send_signal(signal.SIGINT)
        time.sleep(1)
    child.stdin.close()
    output = child.stdout.read().decode(errors="replace")
    child.stderr.read()
    return output, child.wait()


def main():
    source = os.path.abspath(sys.argv[1])
    brelkom = sys.argv[2:]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        shutil.copy(source, "tape.bas")
        for step in (["tape.bas"], ["--wav", "tape.wav", "TAPE.K5"]):
            subprocess.run(brelkom + step, stdout=subprocess.DEVNULL, check=True)
        with open("tape.wav", "rb") as wav:
            sound = wav.read()
        # at 4.1 s, or natively at 3.9 s where the signal comes before the last chunk's bytes are
        # read from the pipe (a read after it ends as at the stream's end)
        stopped = "-: lecture arretee a 0:0"
        cases = [
            ("one Ctrl-C: the image of what was read", "one.k5", 1,
             lambda out, status: stopped in out and status == 1 and os.path.exists("one.k5")
             and "one.k5: 2 blocs, 1 bons, 0 repares, 1 abimes" in out),
            ("no Ctrl-C: no stop said", "none.k5", 0,
             lambda out, status: stopped not in out and status == 1),
        ]
        if brelkom[-1].endswith(".exe"):
            cases.append(("two Ctrl-C: the run ends, no image", "two.k5", 2,
                          lambda out, status: status not in (0, 1)
                          and not os.path.exists("two.k5")))
        for name, image, signals, holds in cases:
            output, status = run(brelkom, image, sound, signals)
            if holds(output, status):
                print("ok   ", name)
            else:
                print("FAIL ", name, "status", status, output, sep="\n")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
