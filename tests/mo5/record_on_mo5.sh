#!/bin/sh
# Records what the MO5's own ROM writes to tape, in MAME: types a program, then a command that
# saves it, and records the cassette to a WAV file (16-bit mono PCM, 44,100 samples a second:
# MAME's own recording, the tape running only while the MO5's motor is on).
# Usage: record_on_mo5.sh ROM_DIR PROGRAM COMMAND OUT.wav [TAPE]
#   PROGRAM  a text file typed line by line at the BASIC prompt (lines ending in LF or CR LF),
#            or '' for none
#   COMMAND  typed after it, \n standing for ENTER: 'SAVE"X",A\n', 'SAVE"X"\n',
#            'SAVEM"X",&H6000,&H6005,&H6000\n'; the save is done when the motor has stopped for
#            5 s (MO5 BASIC runs nothing after a SAVE on its line)
#   TAPE     an image or sound loaded first, with LOAD" (or BRELKOM_LOAD, as 'LOADM"\n'),
#            and taken out of the drive once the motor has stopped for 5 s (an ASCII
#            program of 36 KB stops it for 3 s between blocks)
# BRELKOM_LIMIT (seconds of emulated time for the load and for the save; by default 60 and a
# second for every 50 bytes of the program and the tape) and the environment of run_on_mo5.sh
# apply. Exit 0 with a complete WAV file, 1 otherwise, 77 without
# MAME or the ROMs.
set -eu
[ $# -ge 4 ] ||
  { echo "usage: record_on_mo5.sh ROM_DIR PROGRAM COMMAND OUT.wav [TAPE]" >&2; exit 2; }
roms=$1 program=$2 command=$3 out=$4 tape=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -f "$out"
load=
[ -z "$tape" ] || load=${BRELKOM_LOAD:-'LOAD"\n'}
# a save or a load takes about a second of tape for 100 bytes, and the ROM's pauses: twice that
size() { if [ -z "$1" ]; then echo 0; else wc -c < "$1"; fi; }
case $tape in
  *.wav | *.WAV) tapeBytes=$(($(size "$tape") / 882)) ;;  # 16-bit 44.1 kHz: 100 bytes a second
  *) tapeBytes=$(size "$tape") ;;
esac
limit=${BRELKOM_LIMIT:-$((60 + ($(size "$program") + tapeBytes) / 50))}
status=0
BRELKOM_PROGRAM=$program BRELKOM_RECORD=$out BRELKOM_LOAD=$load \
  sh "$here/run_on_mo5.sh" "$roms" "$tape" "$command" motor "$limit" || status=$?
[ "$status" -eq 0 ] || exit "$status"
# MAME writes the WAV file when it exits: whole, its RIFF and data sizes those of the file
python3 - "$out" << 'END'
import os, struct, sys, wave
path = sys.argv[1]
with open(path, "rb") as f:
    riff, size, kind = struct.unpack("<4sI4s", f.read(12))
assert riff == b"RIFF" and kind == b"WAVE" and size + 8 == os.path.getsize(path), "cut WAV file"
with wave.open(path) as sound:
    frames = sound.getnframes()
    assert frames > 0, "an empty recording"
    print(f"recorded {path}: {frames / sound.getframerate():.1f} s of tape")
END
