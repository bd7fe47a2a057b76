#!/usr/bin/env bash
# Converts programs with brelkom and runs them on an emulated MO5 (mo5/run_on_mo5.sh): each
# program leaves the marker 66 at 0x7000, which the test reads back from RAM. Two controls must
# not load: an image with one data byte changed, and one whose header block lacks the ASCII flag.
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

failures=0
# OUTCOME TAPE COMMAND LIMIT: OUTCOME is "loaded" or "not loaded"
expect() {
  local got
  got=$(sh "$run" "$roms" "$2" "$3" 0x7000=66 "$4" || true)
  if [ "${got%% [0-9]*}" = "$1" ]; then
    echo "ok    $2: $got"
  else
    echo "FAIL  $2: expected $1, got: $got"
    failures=$((failures + 1))
  fi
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

exit $((failures > 0))
