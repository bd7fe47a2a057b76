#!/usr/bin/env bash
# Measures --decode on recordings of an hour and of ten minutes: the time it takes and the most
# memory it holds (GNU time's maximum resident set), which must not grow with the recording's
# length but by the blocks it finds. The recordings are brelkom --wav's sound of a cassette of
# 13 KB (two minutes), repeated by sox, as 16-bit mono at 44,100 samples a second and as 24-bit
# stereo at 96,000; and the 16-bit mono from standard input, through a pipe, as a recorder gives
# it (the time and memory of brelkom alone: cat's are apart).
# Usage: decode_hour.sh BRELKOM. Needs python3, sox and /usr/bin/time.
set -euo pipefail
brelkom=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - > data.bin << 'END'
import random, sys
rng = random.Random(1)
sys.stdout.buffer.write(bytes(rng.randrange(256) for _ in range(13000)))
END
python3 "$here/scripts/nanoreseau.py" 2 0 data.bin > data.dat
"$brelkom" --cassette tape.k5 data.dat > /dev/null
"$brelkom" --wav tape.wav tape.k5 > /dev/null
seconds=$(sox --i -D tape.wav)
for minutes in 10 60; do
  repeats=$(python3 -c "import math; print(math.ceil($minutes * 60 / $seconds) - 1)")
  sox tape.wav mono.wav repeat "$repeats"
  sox mono.wav -r 96000 -b 24 -c 2 stereo.wav
  for sound in mono.wav stereo.wav; do
    /usr/bin/time -f '%e s, %M KB' -o time.txt "$brelkom" --decode out.k5 "$sound" > report.txt
    printf '%s min, %s: %s; %s\n' "$minutes" "$sound" "$(cat time.txt)" \
      "$(grep -E '^out.k5: ' report.txt)"
  done
  cat mono.wav | /usr/bin/time -f '%e s, %M KB' -o time.txt "$brelkom" --decode out.k5 - \
    > report.txt 2> /dev/null
  printf '%s min, mono.wav from standard input: %s; %s\n' "$minutes" "$(cat time.txt)" \
    "$(grep -E '^out.k5: ' report.txt)"
done
