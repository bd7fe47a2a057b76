#!/usr/bin/env bash
# Every tape shape of mo5_shapes.py (a loader's own headers and plain sums, 40 KB of a loader's
# bytes outside blocks, a block whose length runs into the next or over two blocks' syncs,
# padding, signatures, another loader's format...), and a file's header damaged, through its
# sound and back: --wav holds every byte of the tape in its place (tests/mo5/tape_decode.py), and --list of the image and of the
# image that --decode makes of that sound give the same verdict (its status, each file: name,
# type, mode, bytes, blocks, and a loader's data: its blocks and their checksums' rule); the
# loader's 40 KB outside blocks come back whole. A control: two tapes' verdicts differ.
# Usage: round_trip_test.sh SOURCE_DIR COMMAND..., where COMMAND... runs brelkom.
set -euo pipefail
source=$1
shift
brelkom=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$source/tests/mo5_shapes.py" > shapes.txt
# and dcmo5.k7 with its header's length byte 2 more (0x10 -> 0x12): the ROM's data and end blocks
# after a header that is no file's, a file whose header is damaged (MAME's MO5 loads nothing from
# it, mo5_test.sh), on the image and on the image of its sound; not a loader's data
python3 - << 'END'
for name, at in (("dcmo5.k7", 5 + 16 + 3), ("dcmo5.k7.tape", 16 + 3)):
    image = bytearray(open(name, "rb").read())
    image[at] += 2
    open(name.replace("dcmo5", "header"), "wb").write(image)
END
echo header.k7 >> shapes.txt
# IMAGE: --list's status, its lines of files and what it says of a loader's data
verdict() {
  local status=0
  "${brelkom[@]}" --list "$1" > list.txt 2>&1 || status=$?
  echo "status $status"
  grep -E ' de donnees.?$' list.txt | tr -d '\r' || true
  grep -o "donnees d'un chargeur.*" list.txt | tr -d '\r' || true
}
failures=0
while read -r name _; do
  "${brelkom[@]}" --wav "$name.wav" "$name" > /dev/null
  # every byte of the tape in its place in the sound, those a block's length byte runs over too
  if ! python3 "$source/tests/mo5/tape_decode.py" --image "$name.tape" "$name.wav" > heard.txt 2>&1
  then
    echo "FAIL  $name: $(tail -1 heard.txt)"
    failures=$((failures + 1))
  fi
  # (--decode's own verdict is its report's: here, what the image it writes holds)
  "${brelkom[@]}" --decode "back-$name" "$name.wav" > decode.txt 2>&1 || true
  if [ ! -s "back-$name" ]; then
    echo "FAIL  $name: --decode of its sound wrote no image: $(tail -1 decode.txt)"
    failures=$((failures + 1))
  elif [ "$(verdict "$name")" = "$(verdict "back-$name")" ]; then
    echo "ok    $name: $(verdict "$name" | tr '\n' ' ')"
  else
    echo "FAIL  $name: $(verdict "$name" | tr '\n' ' ') / back: $(verdict "back-$name" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done < shapes.txt
# the 40 KB of the loader's own bytes, outside blocks
"${brelkom[@]}" --list back-longdata.k7 > list.txt 2>&1 || true
outside=$(grep 'octets hors bloc' list.txt | sed 's/.*, \([0-9]*\) octets: octets hors bloc.*/\1/' || true)
if [ -n "$outside" ] && [ "$outside" -ge 40960 ]; then
  echo "ok    back-longdata.k7 keeps the $outside bytes outside blocks"
else
  echo "FAIL  back-longdata.k7 keeps ${outside:-no} bytes outside blocks, not 40960"
  failures=$((failures + 1))
fi
if [ "$(verdict header.k7)" = "status 1" ]; then
  echo "ok    header.k7 is damaged, no loader's data"
else
  echo "FAIL  header.k7: $(verdict header.k7 | tr '\n' ' '), not damaged alone"
  failures=$((failures + 1))
fi
# control: the comparison tells two tapes apart
if [ "$(verdict padded.k7)" = "$(verdict back-dcmo5.k7)" ]; then
  echo "FAIL  padded.k7 and dcmo5.k7 have the same verdict"
  failures=$((failures + 1))
else
  echo "ok    padded.k7 and dcmo5.k7 have verdicts of their own"
fi
exit $((failures > 0))
