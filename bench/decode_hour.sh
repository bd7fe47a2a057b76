#!/usr/bin/env bash
# Measures --decode on recordings of an hour and of ten minutes: the time it takes and the most
# memory it holds (GNU time's maximum resident set), which must not grow with the recording's
# length but by the blocks it finds. The recordings are brelkom --wav's sound of a cassette of
# 13 KB (two minutes), repeated by sox, as 16-bit mono at 44,100 samples a second and as 24-bit
# stereo at 96,000; and the 16-bit mono from standard input, through a pipe, as a recorder gives
# it (the time and memory of brelkom alone: cat's are apart).
# Then takes of an hour of short blocks (7,000 data blocks of 16 bytes, each one its own, in a
# cassette image built by hand), where the merging of takes costs the most: one take, the same
# take twice, the take with its second half, and two takes with 20 ms dropouts every 0.7 s in
# different places.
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
python3 - << 'END'
import array, random, wave
rng = random.Random(2)
def block(kind, payload):
    return (b"\x01" * 16 + b"\x3c\x5a" + bytes([kind, len(payload) + 2]) + payload +
            bytes([-sum(payload) & 0xFF]))
image = block(0x00, b"SHORT   BIN\x02\x00\x00")
for _ in range(7000):
    image += block(0x01, bytes(rng.randrange(256) for _ in range(16)))
with open("short.k5", "wb") as out:
    out.write(image + b"\x01" * 16 + b"\x3c\x5a\xff\x02\x00")
END
"$brelkom" --wav short.wav short.k5 > /dev/null
sox short.wav half.wav trim "$(python3 -c "print($(sox --i -D short.wav) / 2)")"
python3 - << 'END'
import array, wave
with wave.open("short.wav", "rb") as sound:
    rate, samples = sound.getframerate(), array.array("h", sound.readframes(sound.getnframes()))
for name, offset in (("drop1.wav", 0.3), ("drop2.wav", 0.65)):
    cut = array.array("h", samples)
    silence = array.array("h", bytes(2 * int(0.02 * rate)))
    at = offset
    while int(at * rate) + len(silence) < len(cut):
        start = int(at * rate)
        cut[start:start + len(silence)] = silence
        at += 0.7
    with wave.open(name, "wb") as out:
        out.setnchannels(1), out.setsampwidth(2), out.setframerate(rate)
        out.writeframes(cut.tobytes())
END
for takes in "short.wav" "short.wav short.wav" "short.wav half.wav" "drop1.wav drop2.wav"; do
  # shellcheck disable=SC2086 # the takes, one word each
  /usr/bin/time -f '%e s, %M KB' -o time.txt "$brelkom" --decode out.k5 $takes > report.txt
  printf 'short blocks, %s: %s; %s\n' "$takes" "$(cat time.txt)" \
    "$(grep -E '^out.k5: ' report.txt)"
done
