#!/bin/sh
# Plays a cassette image to an emulated MO5 (MAME, with the machine's own ROM decoding the tape
# signal), types a command and waits for a marker byte in RAM.
# Usage: run_on_mo5.sh ROM_DIR TAPE.K5 COMMAND ADDRESS=VALUE [SECONDS]
#   COMMAND is typed at the BASIC prompt, \n standing for ENTER; ADDRESS=VALUE is the
#   marker (0x7000=66); SECONDS of emulated time are allowed after the command (default 60).
#   TAPE is a K5 or K7 image, or a WAV sound file (by its extension .wav).
# In the environment: BRELKOM_TAPE=runs plays the tape without ever stopping it, as a sound file
# played from a computer does (the default, "stops", is MAME's own: the tape stops whenever the
# MO5 switches its motor off); BRELKOM_PAUSES=FILE logs the motor's pauses (see play_tape.lua).
# Prints "loaded SECONDS" or "not loaded"; exit 0 when loaded, 1 when not, 77 without MAME or ROMs.
set -eu
roms=$1 tape=$2 command=$3 marker=$4 limit=${5:-60}
mame=$(command -v mame || echo /usr/games/mame)
[ -x "$mame" ] || { echo "MAME not installed (Debian package mame)"; exit 77; }
[ -n "$roms" ] && [ -f "$roms/mo5/mo5.rom" ] && [ -f "$roms/mo5/basic5.rom" ] ||
  { echo "no MO5 ROMs in '$roms' (configure with -DBRELKOM_MO5_ROMS=DIR)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
tape=$(cd "$(dirname "$tape")" && pwd)/$(basename "$tape")
case ${BRELKOM_PAUSES:-} in
  '' | /*) ;;
  *) BRELKOM_PAUSES=$(pwd)/$BRELKOM_PAUSES ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# MAME's configuration, NVRAM and snapshots stay in the work directory
cd "$work"
BRELKOM_COMMAND=$command BRELKOM_MARKER=$marker BRELKOM_LIMIT=$limit \
  BRELKOM_TAPE=${BRELKOM_TAPE:-stops} BRELKOM_PAUSES=${BRELKOM_PAUSES:-} \
  BRELKOM_RESULT="$work/result" \
  timeout 300 "$mame" mo5 -noreadconfig -rompath "$roms" -cass "$tape" \
  -video none -sound none -nothrottle -skip_gameinfo -seconds_to_run $((limit + 30)) \
  -homepath "$work" -cfg_directory "$work/cfg" -nvram_directory "$work/nvram" \
  -snapshot_directory "$work/snap" -autoboot_script "$here/play_tape.lua" > mame.log 2>&1 || true
# MAME sometimes crashes while exiting after a script: the result line is what counts
[ -s result ] || { cat mame.log; echo "MAME wrote no result"; exit 1; }
cat result
[ "$(cut -d' ' -f1 result)" = loaded ]
