#!/bin/sh
# Plays a cassette image to an emulated MO5 (MAME, with the machine's own ROM decoding the tape
# signal), types a command and waits for a marker byte in RAM.
# Usage: run_on_mo5.sh ROM_DIR TAPE COMMAND MARKER [SECONDS]
#   TAPE is a K5 or K7 image, or a WAV sound file (by its extension .wav), or '' for none.
#   COMMAND is typed at the BASIC prompt, \n standing for ENTER; MARKER is ADDRESS=VALUE
#   (0x7000=66), or "motor": the end is when the tape motor has run and stopped for 5 s.
#   SECONDS of emulated time are allowed after the command (default 60).
# In the environment: BRELKOM_TAPE=runs plays the tape without ever stopping it, as a sound file
# played from a computer does (the default, "stops", is MAME's own: the tape stops whenever the
# MO5 switches its motor off); BRELKOM_PARTS=SECONDS,... the places where the sounds joined in
# TAPE end, each next one played when the motor comes on again; BRELKOM_PAUSES=FILE logs the
# motor's pauses; BRELKOM_PROGRAM=FILE types the lines of a text file before the command;
# BRELKOM_SCREEN=FILE (an absolute name) gets the screen's pixels and colours at the end (see
# play_tape.lua); BRELKOM_LOAD=COMMAND is typed first and waited for until the motor stops;
# BRELKOM_RECORD=OUT.wav then records the cassette (see play_tape.lua, and record_on_mo5.sh).
# Prints "loaded SECONDS typed SECONDS" or "not loaded"; exit 0 when loaded, 1 when not or
# without MAME, 77 without the ROMs (which the user supplies).
set -eu
roms=$1 tape=$2 command=$3 marker=$4 limit=${5:-60}
[ -n "$roms" ] && [ -f "$roms/mo5/mo5.rom" ] && [ -f "$roms/mo5/basic5.rom" ] ||
  { echo "no MO5 ROMs in '$roms' (configure with -DBRELKOM_MO5_ROMS=DIR)"; exit 77; }
mame=$(command -v mame || echo /usr/games/mame)
[ -x "$mame" ] || { echo "MAME not installed (Debian package mame)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
# FILE made absolute, for MAME runs in its own directory
absolute() {
  case $1 in
    '' | /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
  esac
}
tape=$(absolute "$tape")
pauses=$(absolute "${BRELKOM_PAUSES:-}")
program=$(absolute "${BRELKOM_PROGRAM:-}")
record=$(absolute "${BRELKOM_RECORD:-}")
# emulated time enough for booting, the load, the typing (a key takes 0.1 s, ENTER 0.8 s) and the
# command; the script ends the run itself
keys=0 lines=0
[ -z "$program" ] || { keys=$(wc -c < "$program"); lines=$(wc -l < "$program"); }
seconds=$((2 * limit + 30 + keys / 8 + lines + ${#command}))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# MAME's configuration, NVRAM and snapshots stay in the work directory
cd "$work"
BRELKOM_COMMAND=$command BRELKOM_MARKER=$marker BRELKOM_LIMIT=$limit \
  BRELKOM_TAPE=${BRELKOM_TAPE:-stops} BRELKOM_PAUSES=$pauses BRELKOM_PROGRAM=$program \
  BRELKOM_RECORD=$record BRELKOM_LOAD=${BRELKOM_LOAD:-} BRELKOM_PARTS=${BRELKOM_PARTS:-} \
  BRELKOM_RESULT="$work/result" \
  timeout 300 "$mame" mo5 -noreadconfig -rompath "$roms" ${tape:+-cass "$tape"} \
  -video none -sound none -nothrottle -skip_gameinfo -seconds_to_run "$seconds" \
  -homepath "$work" -cfg_directory "$work/cfg" -nvram_directory "$work/nvram" \
  -snapshot_directory "$work/snap" -autoboot_script "$here/play_tape.lua" > mame.log 2>&1 || true
# MAME sometimes crashes while exiting after a script: the result line is what counts
[ -s result ] || { cat mame.log; echo "MAME wrote no result"; exit 1; }
cat result
[ "$(cut -d' ' -f1 result)" = loaded ]
