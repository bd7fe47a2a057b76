#!/usr/bin/env python3
"""Times brelkom against cp on inputs of 1 KiB, 1 MiB and the largest possible data (16 MiB).

Usage: whole_process.py BRELKOM [PAIRS]

For each size it writes a nanoreseau file of random data (fixed seed) into a temporary directory,
runs each command once to warm up, then PAIRS times (at least 10) brelkom, cp of the same input,
and cp followed by an fdatasync of the copy, in turn. brelkom puts its image on the disk before it
ends (it syncs the image and its directory), which plain cp does not: the synced copy is the
yardstick for that part. It prints the median wall time of each, the medians of the ratios
brelkom/cp and brelkom/(cp + fdatasync), taken run by run, and brelkom's peak resident memory (the
largest of three runs under /usr/bin/time, Debian package time), apart from the timed runs.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from nanoreseau import nanoreseau_file  # noqa: E402

SIZES = [("1 KiB", 1024), ("1 MiB", 1024 * 1024), ("16 MiB", 0xFFFFFF - 128)]  # end offset 24 bits


def timed(argv, cwd, synced=None):
    """Wall time of one run, in seconds, with the fdatasync of the file `synced` after it."""
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    if synced:
        handle = os.open(os.path.join(cwd, synced), os.O_RDONLY)
        os.fdatasync(handle)
        os.close(handle)
    return time.perf_counter() - start


def peak_memory(argv, cwd):
    """Peak resident memory of one run in KiB, measured by GNU time in a process of its own (the
    rusage of a child forked from this interpreter would count the interpreter's pages)."""
    if not os.path.exists("/usr/bin/time"):
        return None
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True, text=True)
    return int(result.stderr.split()[-1])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    brelkom = os.path.abspath(sys.argv[1])
    pairs = max(10, int(sys.argv[2]) if len(sys.argv) > 2 else 15)
    generator = random.Random(20261222)
    print(f"{os.cpu_count()} cores, {pairs} pairs per size")
    print("| data | brelkom median | cp median | brelkom/cp | cp + fdatasync median"
          " | brelkom/(cp + fdatasync) | brelkom peak RSS |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for label, size in SIZES:
            with open(os.path.join(work, "input.nr"), "wb") as out:
                out.write(nanoreseau_file(0, 0, generator.randbytes(size)))
            commands = ([brelkom, "input.nr"], ["cp", "input.nr", "copy.nr"])
            for command in commands:
                timed(command, work)
            brelkom_times, cp_times, synced_times, ratios, synced_ratios = [], [], [], [], []
            for _ in range(pairs):
                brelkom_times.append(timed(commands[0], work))
                cp_times.append(timed(commands[1], work))
                synced_times.append(timed(commands[1], work, synced="copy.nr"))
                ratios.append(brelkom_times[-1] / cp_times[-1])
                synced_ratios.append(brelkom_times[-1] / synced_times[-1])
            memory = [peak_memory(commands[0], work) for _ in range(3)]
            peak = "n/a (no /usr/bin/time)" if None in memory else f"{max(memory)} KiB"
            print(f"| {label} | {statistics.median(brelkom_times) * 1000:.2f} ms"
                  f" | {statistics.median(cp_times) * 1000:.2f} ms"
                  f" | {statistics.median(ratios):.2f}"
                  f" | {statistics.median(synced_times) * 1000:.2f} ms"
                  f" | {statistics.median(synced_ratios):.2f} | {peak} |")


if __name__ == "__main__":
    main()
