#!/usr/bin/env bash
# Converts programs with brelkom and runs them on an emulated MO5 (mo5/run_on_mo5.sh): each
# program leaves the marker 66 at 0x7000, which the test reads back from RAM. Two controls must
# not load: an image with one data byte changed, and one whose header block lacks the ASCII flag.
# Then the sound of four images (brelkom --wav) is played as MAME plays it, and on a tape that
# never stops, as a sound file played from a computer, at 0.9, 1.0 and 1.1 times its speed. Two
# controls must not load: a sound with 20 ms of silence in a data block, and castool's sound of
# the long program on the running tape (skipped without castool). Then tapes of the shapes that
# real collections hold (mo5_shapes.py: padding, signatures, a loader's own blocks, another
# loader's format, a block that covers a file, a loader's own headers and plain-sum checksums,
# 40 KB of a loader's bytes outside blocks, a block that runs into the next), each one whole to
# --list (and a damaged control not), a loader that waits between its parts (with the
# pause asked for in seconds, and a control without), and what the ROM itself saves (SAVE,
# SAVE ,A, SAVEM), each image in MAME and its sound on a running tape at three speeds; every sound must
# hold every byte of its tape, and a control must not hold a changed one. The runs go in
# parallel, one per core.
# Usage: mo5_test.sh SOURCE_DIR ROM_DIR COMMAND..., where COMMAND... runs brelkom.
# Exit 77 (skipped) without MAME or the MO5 ROMs.
set -euo pipefail
source=$1 roms=$2
shift 2
brelkom=("$@")
run="$source/tests/mo5/run_on_mo5.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

status=0
sh "$run" "$roms" /dev/null '' 0x7000=66 0 > probe.log 2>&1 || status=$?
[ "$status" -ne 77 ] || { cat probe.log; exit 77; }

# FILE TYPE MODE DATA: wraps DATA in a nanoreseau header and converts FILE
convert() {
  python3 "$source/scripts/nanoreseau.py" "$2" "$3" "$4" > "$1"
  "${brelkom[@]}" "$1" > /dev/null
}

# byte AT of FILE set to VALUE (decimal)
poke() { printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
peek() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

parallel=$(nproc 2> /dev/null || echo 2)
cases=0
mkdir results
# OUTCOME TAPE COMMAND LIMIT [stops|runs]: OUTCOME is "loaded" or "not loaded"; the tape stops
# with the motor (MAME's own) or runs on. Runs in the background; the results are read at the end.
expect() {
  cases=$((cases + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  local result=results/$(printf '%03d' "$cases")
  (
    got=$(BRELKOM_TAPE=${5:-stops} sh "$run" "$roms" "$2" "$3" 0x7000=66 "$4" || true)
    if [ "${got%% [0-9]*}" = "$1" ]; then
      echo "ok    $2 (tape ${5:-stops}): $got" > "$result"
    else
      echo "FAIL  $2 (tape ${5:-stops}): expected $1, got: $got" > "$result"
    fi
  ) &
}

# 1. an ASCII BASIC program, lines ending in CR LF
printf '10 CLS\r\n20 PRINT "BONJOUR"\r\n30 POKE &H7000,66\r\n' > prog.txt
convert prog.bas 0 255 prog.txt
expect loaded PROG.K5 'RUN"\n' 30

# 2. machine code in the LOADM format: one segment of 6 bytes at 0x6000 (LDA #$42; STA $7000;
#    RTS), then the end segment with the entry point 0x6000
printf '\x00\x00\x06\x60\x00\x86\x42\xB7\x70\x00\x39\xFF\x00\x00\x60\x00' > code.txt
convert code.bin 2 0 code.txt
expect loaded CODE.K5 'LOADM"",,R\n' 30

# 3. a program of eight data blocks, lines ending in CR
for line in $(seq 10 10 600); do printf '%d REM ONE LINE OF A LONG PROGRAM\r' "$line"; done > long.txt
printf '1000 POKE &H7000,66\r' >> long.txt
convert long.bas 0 255 long.txt
expect loaded LONG.K5 'RUN"\n' 90

# 4. a program that reads an ASCII data file from the same tape, the two images one after the other
printf '10 OPEN "I",#1,"NOMBRE"\r\n20 INPUT #1,N\r\n30 CLOSE #1\r\n40 POKE &H7000,N\r\n' > reader.txt
printf '66\r\n' > nombre.txt
convert reader.bas 0 255 reader.txt
convert nombre.dat 1 255 nombre.txt
cat READER.K5 NOMBRE.K5 > both.K5
expect loaded both.K5 'RUN"\n' 60

# 5. a BASIC loader and the two machine-code parts it loads, on one cassette written by
#    --cassette: the first part leaves 0x21 at 0x7001, the second adds 0x21 to it (LDA $7001;
#    ADDA #$21; STA $7000; RTS), so that the marker 66 comes only if both ran, in order
printf '10 LOADM"PART1",,R\r\n20 LOADM"PART2",,R\r\n' > loader.txt
printf '\x00\x00\x06\x60\x00\x86\x21\xB7\x70\x01\x39\xFF\x00\x00\x60\x00' > part1.txt
printf '\x00\x00\x09\x61\x00\xB6\x70\x01\x8B\x21\xB7\x70\x00\x39\xFF\x00\x00\x61\x00' > part2.txt
for file in loader.bas:0:255 part1.bin:2:0 part2.bin:2:0; do
  IFS=: read -r name type mode <<< "$file"
  python3 "$source/scripts/nanoreseau.py" "$type" "$mode" "${name%.*}.txt" > "$name"
done
"${brelkom[@]}" --cassette JEU.K5 loader.bas part1.bin part2.bin > /dev/null
expect loaded JEU.K5 'RUN"\n' 60

# controls: the ROM reports error 53 for the changed byte, error 51 without the flag
cp PROG.K5 changed.K5
poke changed.K5 $((83 + 68 + 5)) $(($(peek changed.K5 $((83 + 68 + 5))) ^ 1))
expect "not loaded" changed.K5 'RUN"\n' 30
cp PROG.K5 noflag.K5
poke noflag.K5 81 0                                    # the flag, 0xFF
poke noflag.K5 82 $((($(peek noflag.K5 82) + 255) % 256))  # the checksum that matches it
expect "not loaded" noflag.K5 'RUN"\n' 30

# The sounds. A program of 420 lines A=A+1 (4.5 KB, 18 blocks), whose last line leaves the marker
# only if A counted every line: a block lost while the tape ran on cannot pass unseen.
for line in $(seq 10 10 4200); do printf '%d A=A+1\r' "$line"; done > dense.txt
printf '5000 IF A=420 THEN POKE &H7000,66\r' >> dense.txt
convert dense.bas 0 255 dense.txt
# Machine code of 11 blocks: one segment at 0x6000 of 2592 bytes, a program that adds up the 2560
# bytes at 0x6020 and leaves the marker only if the sum is theirs, then the data:
#   6000 LDX #$6020; LDD #0; loop: ADDB ,X+; ADCA #0; CMPX #$6A20; BNE loop; CMPD #SUM; BNE end;
#   LDA #$42; STA $7000; end: RTS
python3 - > blocks.txt << 'END'
import random, sys
data = bytes(random.Random(5).randrange(256) for _ in range(2560))
total = sum(data) & 0xFFFF
code = bytes([0x8E, 0x60, 0x20, 0xCC, 0x00, 0x00, 0xEB, 0x80, 0x89, 0x00, 0x8C, 0x6A, 0x20,
              0x26, 0xF7, 0x10, 0x83, total >> 8, total & 0xFF, 0x26, 0x05, 0x86, 0x42, 0xB7,
              0x70, 0x00, 0x39]).ljust(0x20, b"\x12")
segment = code + data
sys.stdout.buffer.write(bytes([0x00, len(segment) >> 8, len(segment) & 0xFF, 0x60, 0x00]) + segment
                        + bytes([0xFF, 0x00, 0x00, 0x60, 0x00]))
END
convert blocks.bin 2 0 blocks.txt

# SOUND RATE: the same samples said to go RATE a second, so that they play faster or slower
retime() {
  python3 -c 'import struct, sys
with open(sys.argv[1], "r+b") as sound:
    sound.seek(24)
    sound.write(struct.pack("<II", int(sys.argv[2]), 2 * int(sys.argv[2])))' "$1" "$2"
}

# every sound is checked to hold every byte of its tape (tests/mo5/tape_decode.py, a decoder of
# the tests' own)
decode=$source/tests/mo5/tape_decode.py
heard=0
# IMAGE TAPE: the sound of IMAGE holds every byte of TAPE, in order
hears() {
  "${brelkom[@]}" --wav "${1%.*}.wav" "$1" > /dev/null
  if python3 "$decode" --image "$2" "${1%.*}.wav" > heard.log 2>&1; then
    echo "ok    ${1%.*}.wav holds every byte of $2" > "results/heard-$1"
  else
    echo "FAIL  ${1%.*}.wav: $(tail -1 heard.log)" > "results/heard-$1"
  fi
  heard=$((heard + 1))
}
# IMAGE COMMAND LIMIT: the image's sound, MAME's way and on a running tape at three speeds
sounds() {
  local name=${1%.K5}
  hears "$1" "$1"
  expect loaded "$name.wav" "$2" "$3"
  expect loaded "$name.wav" "$2" "$3" runs
  cp "$name.wav" "$name-0.9.wav" && retime "$name-0.9.wav" 39690
  expect loaded "$name-0.9.wav" "$2" "$(($3 * 12 / 10))" runs
  cp "$name.wav" "$name-1.1.wav" && retime "$name-1.1.wav" 48510
  expect loaded "$name-1.1.wav" "$2" "$3" runs
}
sounds DENSE.K5 'RUN"\n' 150
sounds PROG.K5 'RUN"\n' 30
sounds BLOCKS.K5 'LOADM"",,R\n' 60
sounds JEU.K5 'RUN"\n' 60

# Tapes of the shapes that real collections hold (mo5_shapes.py): their images in MAME, and their
# sounds on a running tape at three speeds. cover.k7 is loaded from its sound
# only: the ROM reads its first block as far as the length byte says, and loads the file after
# it, but MAME's reader of K7 files cuts that block at the header inside it, and loads neither.
# IMAGE COMMAND LIMIT: the image's sound on a running tape at 1.0, 0.9 and 1.1 times its speed
running() {
  local name=${1%.*}
  expect loaded "$name.wav" "$2" "$3" runs
  cp "$name.wav" "$name-0.9.wav" && retime "$name-0.9.wav" 39690
  expect loaded "$name-0.9.wav" "$2" "$(($3 * 12 / 10))" runs
  cp "$name.wav" "$name-1.1.wav" && retime "$name-1.1.wav" 48510
  expect loaded "$name-1.1.wav" "$2" "$3" runs
}
# IMAGE OUTCOME: --list calls IMAGE whole (status 0) or damaged (1): an image that MAME loads is
# never damaged
judged() {
  local status=0
  "${brelkom[@]}" --list "$1" > list.log 2>&1 || status=$?
  if [ "$status" -eq "$2" ]; then
    echo "ok    --list $1: status $status" > "results/judged-$1"
  else
    echo "FAIL  --list $1: status $status, not $2: $(grep -m1 erreur list.log || true)" \
      > "results/judged-$1"
  fi
  heard=$((heard + 1))
}
python3 "$source/tests/mo5_shapes.py" > shapes.txt
while read -r name command limit; do
  [ "$name" = cover.k7 ] || expect loaded "$name" "$command" "$limit"
  judged "$name" 0
  hears "$name" "$name.tape"
  running "$name" "$command" "$limit"
done < shapes.txt
# A loader that waits between its parts (4.8 s, measured with the motor tap), longer than the
# pause between files: its sound loads on a running tape with a pause asked for in seconds (8),
# and, the control, not without it
printf '10 LOADM"PART1",,R\r\n20 FOR I=1 TO 4000:NEXT\r\n30 LOADM"PART2",,R\r\n' > wait.txt
python3 "$source/scripts/nanoreseau.py" 0 255 wait.txt > wait.bas
"${brelkom[@]}" --cassette WAIT.K5 wait.bas part1.bin part2.bin > /dev/null
"${brelkom[@]}" --wav waits-short.wav WAIT.K5 > /dev/null
expect "not loaded" waits-short.wav 'RUN"\n' 60 runs
"${brelkom[@]}" --wav waits.wav WAIT.K5 8 > /dev/null
running waits.wav 'RUN"\n' 70
# A loader that stops the motor 15 s between its parts (15.5 s, measured with the motor tap),
# longer than any pause a user would guess: one sound per file (SECONDS 0), played one after the
# other as a user does, each when the motor comes on again, loads on a running tape; the one sound
# with the pause between files, the control, does not
printf '10 LOADM"PART1",,R\r\n20 FOR I=1 TO 12500:NEXT\r\n30 LOADM"PART2",,R\r\n' > stop.txt
python3 "$source/scripts/nanoreseau.py" 0 255 stop.txt > stop.bas
"${brelkom[@]}" --cassette STOP.K5 stop.bas part1.bin part2.bin > /dev/null
"${brelkom[@]}" --wav stop-short.wav STOP.K5 > /dev/null
expect "not loaded" stop-short.wav 'RUN"\n' 90 runs
"${brelkom[@]}" --wav stop.wav STOP.K5 0 > /dev/null
# the three sounds in one file, and the places where the first two end
ends=$(python3 - stop-parts.wav stop-1.wav stop-2.wav stop-3.wav << 'END'
import sys, wave
ends, seconds = [], 0.0
with wave.open(sys.argv[1], "wb") as out:
    for index, part in enumerate(sys.argv[2:]):
        with wave.open(part, "rb") as sound:
            if index == 0:
                out.setparams(sound.getparams())
            out.writeframes(sound.readframes(sound.getnframes()))
            seconds += sound.getnframes() / sound.getframerate()
            ends.append(f"{seconds:.4f}")
print(",".join(ends[:-1]))
END
)
export BRELKOM_PARTS=$ends
expect loaded stop-parts.wav 'RUN"\n' 90 runs
unset BRELKOM_PARTS
# What the MO5's own ROM saves (tests/mo5/record_on_mo5.sh), decoded to an image and played back
record=$source/tests/mo5/record_on_mo5.sh
printf '10 POKE &H7000,66\n' > marker.txt
printf '10 FOR I=0 TO 5:READ A:POKE &H6000+I,A:NEXT\n20 DATA 134,66,183,112,0,57\n' > poke.txt
for save in 'ascii:marker.txt:SAVE"ASC",A\n:RUN"\n' 'tokens:marker.txt:SAVE"TOK"\n:RUN"\n' \
  'savem:poke.txt:RUN\nSAVEM"COD",&H6000,&H6005,&H6000\n:LOADM"",,R\n'; do
  IFS=: read -r name program saving command <<< "$save"
  if sh "$record" "$roms" "$program" "$saving" "rom-$name.wav" > record.log 2>&1 &&
    python3 "$decode" --k7 "rom-$name.k7" "rom-$name.wav" > /dev/null 2>&1; then
    hears "rom-$name.k7" "rom-$name.k7"
    running "rom-$name.k7" "$command" 30
  else
    echo "FAIL  rom-$name: the ROM's save was not recorded: $(tail -1 record.log)" > "results/rom-$name"
    heard=$((heard + 1))
  fi
done
# control: the sound of an image does not hold another image, one byte changed
# control: one payload byte of the ROM's own save changed, --list calls it damaged, as the ROM does
cp dcmo5.k7 damaged.k7
poke damaged.k7 400 $(($(peek damaged.k7 400) ^ 1))
judged damaged.k7 1
expect "not loaded" damaged.k7 'LOADM"",,R\n' 60
# a file's header whose length byte was changed (0x10 -> 0x12: its checksum then the plain sum),
# the ROM's data and end blocks after it: the ROM stops at it and loads nothing, and --list calls
# it damaged, not a loader's data (the control: dcmo5.k7 whole loads, and plainsum.k7, a loader's
# own header and blocks, loads and is whole)
cp dcmo5.k7 header.k7
poke header.k7 24 18
judged header.k7 1
expect "not loaded" header.k7 'LOADM"",,R\n' 60
# --extract keeps a loader's own data after it in its image: the loader's image alone loads and
# runs; the control: its blocks alone, up to its end block, do not
mkdir extracted
"${brelkom[@]}" --extract extracted plainsum.k7 > /dev/null
expect loaded extracted/LDR.BIN.K5 'LOADM"",,R\n' 40
python3 -c 'import sys; b = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(b[:b.index(b"<Z\xff\x02") + 5])' extracted/LDR.BIN.K5 alone.k7
expect "not loaded" alone.k7 'LOADM"",,R\n' 40
cp padded.k7.tape changed.tape
poke changed.tape 200 $(($(peek changed.tape 200) ^ 1))
if python3 "$decode" --image changed.tape padded.wav > /dev/null 2>&1; then
  echo "FAIL  padded.wav holds a byte it does not hold" > results/heard-control
else
  echo "ok    padded.wav does not hold the changed byte" > results/heard-control
fi
heard=$((heard + 1))

# controls: 20 ms of silence (882 samples) from bit 4600 of PROG's sound, in its data block's
# payload (which starts at bit 1200 + 83 x 8 + 1800 + 300 + 68 x 8 = 4508), at sample
# floor(9200 x 18.36765) = 168982; and castool's sound of the long program on a running tape,
# where the MO5 misses the leader of a block while it takes in the lines of the one before
cp PROG.wav silence.wav
dd if=/dev/zero of=silence.wav bs=1 seek=$((44 + 2 * 168982)) count=$((2 * 882)) conv=notrunc \
  status=none
expect "not loaded" silence.wav 'RUN"\n' 30 runs
command -v castool > /dev/null || { echo "castool not installed (package mame-tools)"; exit 1; }
castool convert mo5 DENSE.K5 castool.wav > /dev/null 2>&1
expect "not loaded" castool.wav 'RUN"\n' 150 runs

wait
cat results/*
failures=$(cat results/* | grep -c '^FAIL' || true)
[ "$(ls results | wc -l)" -eq $((cases + heard)) ] || { echo "a case left no result"; exit 1; }
exit $((failures > 0))
