#!/bin/bash
# --wav through pipes: the image read from a pipe and a FIFO, the sound written to standard output
# ("-", /dev/stdout), to a pipe by its name (/dev/fd/N), to /dev/full and under a file size
# limit. A reader checks each WAV that comes out of a pipe: its header's lengths are those of the
# bytes that came, and they are the bytes of the sound written to a file. Usage: wav_pipes_test.sh NANORESEAU_FILE COMMAND...,
# the file converted to the image played.
set -euo pipefail
source=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
brelkom=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$source" input.bin
"${brelkom[@]}" input.bin > /dev/null
image=$work/INPUT.K5
failures=0
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }

"${brelkom[@]}" --wav "$work/file.wav" "$image" > /dev/null
# SOUND: the WAV read from standard input is whole and equals the file's
check() {
  python3 -c '
import struct, sys
sound = sys.stdin.buffer.read()
riff, size, wave = struct.unpack("<4sI4s", sound[:12])
data, length = struct.unpack("<4sI", sound[36:44])
assert (riff, wave, data) == (b"RIFF", b"WAVE", b"data"), "not a WAV file"
assert size == len(sound) - 8 and length == len(sound) - 44, "lengths that are not the bytes'"'"'"
assert sound == open(sys.argv[1], "rb").read(), "not the sound written to a file"
' "$work/file.wav"
}

# the sound on standard output, every line on standard error
for name in - /dev/stdout; do
  "${brelkom[@]}" --wav "$name" "$image" 2> "$work/lines" | check || fail "--wav $name: no whole WAV"
  grep -q "^creation de $name\$" "$work/lines" || fail "--wav $name: its lines not on standard error"
done
# a pipe by its name
"${brelkom[@]}" --wav >(check > "$work/checked" 2>&1 && echo ok >> "$work/checked") "$image" \
  > /dev/null
for _ in $(seq 50); do # the reader ends on its own time: 10 s at most
  grep -q '^ok$' "$work/checked" 2> /dev/null && break
  sleep 0.2
done
grep -q '^ok$' "$work/checked" || fail "--wav /dev/fd/N: $(cat "$work/checked")"
# the image from a pipe and from a FIFO
cat "$image" | "${brelkom[@]}" --wav "$work/pipe.wav" /dev/stdin > /dev/null
cmp -s "$work/pipe.wav" "$work/file.wav" || fail "image from a pipe: another sound"
mkfifo "$work/fifo"
cat "$image" > "$work/fifo" &
"${brelkom[@]}" --wav "$work/fifo.wav" "$work/fifo" > /dev/null
cmp -s "$work/fifo.wav" "$work/file.wav" || fail "image from a FIFO: another sound"
# a write that fails is named a write, with its cause
if [ -w /dev/full ]; then
  ln -s /dev/full "$work/FULL.wav"
  status=0
  "${brelkom[@]}" --wav "$work/FULL.wav" "$image" > "$work/lines" || status=$?
  grep -q "^erreur: ecriture de $work/FULL.wav impossible: disque plein.\$" "$work/lines" && [ $status -eq 1 ] ||
    fail "/dev/full: $(tail -1 "$work/lines"), status $status"
fi
# and so is one cut by the limit on a file's size (100 blocks of 512 bytes: the sound is 700 KB)
status=0
(ulimit -f 100 && "${brelkom[@]}" --wav "$work/limited.wav" "$image") > "$work/lines" || status=$?
grep -q "^erreur: ecriture de $work/limited.wav impossible: fichier trop grand.\$" "$work/lines" && [ $status -eq 1 ] &&
  [ ! -e "$work/limited.wav" ] || fail "ulimit -f: $(tail -1 "$work/lines"), status $status"
# the negative control: a WAV cut by one byte fails the reader
head -c -1 "$work/file.wav" | check 2> /dev/null && fail "the reader takes a WAV cut short"
[ $failures -eq 0 ] && echo "every pipe gave the whole sound"
exit $((failures > 0))
