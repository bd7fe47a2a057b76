#!/usr/bin/env bash
# Measures how long the MO5 BASIC stops the tape motor after each block while it loads an ASCII
# program, on MAME's emulated MO5 (its own ROM), for a program of REM lines (sparse) and one of
# lines N A=A+1 (dense), each of SIZE bytes (default 32000, about the largest the MO5's memory
# takes); prints the pauses after some of the data blocks and how much of the gap that --wav
# writes before the next block is left, played 1.1 times too fast.
# Usage: motor_pauses.sh ROM_DIR BRELKOM [SIZE]. Needs mame and python3.
set -euo pipefail
roms=$1 brelkom=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") size=${3:-32000}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for kind in dense sparse; do
  python3 - "$kind" "$size" > "$kind.txt" << 'END'
import sys
kind, size = sys.argv[1], int(sys.argv[2])
text, line = bytearray(), 1
while len(text) < size:
    text += b"%d A=A+1\r" % line if kind == "dense" else b"%d REM ONE LINE OF A LONG PROGRAM\r" % line
    line += 1
sys.stdout.buffer.write(bytes(text))
END
  python3 "$here/scripts/nanoreseau.py" 0 255 "$kind.txt" > "$kind.bas"
  "$brelkom" "$kind.bas" > /dev/null
  BRELKOM_PAUSES=$work/$kind.pauses sh "$here/tests/mo5/run_on_mo5.sh" "$roms" "${kind^^}.K5" \
    'RUN"\n' 0x7000=66 1500 > /dev/null || true &
done
wait
python3 - dense.pauses sparse.pauses << 'END'
import sys
BIT = 833e-6  # seconds
dense, sparse = ([float(line.split()[0]) for line in open(name)] for name in sys.argv[1:])
print(f"pause after the header block: {dense[0]:.3f} s, {sparse[0]:.3f} s")
print("| after data block | dense | sparse | gap before the next | gap at 1.1x / dense pause |")
print("|---|---|---|---|---|")
last = min(len(dense), len(sparse)) - 1
for k in sorted({1, 8, 16, 32, 64, 96, 112, last}):
    if k <= last:
        gap = (2300 + 25 * k) * BIT
        print(f"| {k} | {dense[k]:.2f} s | {sparse[k]:.2f} s | {gap:.2f} s | {gap / 1.1 / dense[k]:.2f} |")
least = min(((2300 + 25 * k) * BIT / 1.1 / dense[k], k) for k in range(1, len(dense)))
print(f"least gap at 1.1x / pause: {least[0]:.2f}, after data block {least[1]}")
END
