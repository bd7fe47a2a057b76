#!/bin/bash
# --decode of a recording that comes through a pipe: "-" (standard input), /dev/stdin and a FIFO,
# as WAV and FLAC, a WAV whose header announces more than comes (as arecord's streaming header
# does), a stream cut short, and one stopped by SIGINT or SIGTERM (inside a block, or between two
# blocks of a file, which is then said incomplete); each gives the image the same
# recording gives from a file, or what came before the cut or the signal; a stream says each file
# as its blocks come, on standard error; on a terminal, the reading shows its progress.
# Usage: decode_pipes_test.sh NANORESEAU_FILE COMMAND...
set -euo pipefail
source=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
brelkom=("$@")
command -v sox > /dev/null || { echo "sox not installed (Debian package sox)"; exit 1; }
command -v script > /dev/null || { echo "script not installed (Debian package bsdutils)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$source" input.bin
"${brelkom[@]}" input.bin > /dev/null
"${brelkom[@]}" --wav tape.wav INPUT.K5 > /dev/null
sox tape.wav tape.flac
"${brelkom[@]}" --decode file.k5 tape.wav > /dev/null 2> file.err
failures=0
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }
if [ -s file.err ]; then fail "a file says nothing live: $(cat file.err)"; fi
same() {  # NAME IMAGE: the image is the one the file gives
  if cmp -s "$2" file.k5; then echo "ok    $1"; else fail "$1"; fi
}

"${brelkom[@]}" --decode dash.k5 - < tape.wav > /dev/null 2>&1
same "a WAV from standard input, as -" dash.k5
cat tape.wav | "${brelkom[@]}" --decode pipe.k5 - > /dev/null 2>&1
same "a WAV through a pipe, as -" pipe.k5
cat tape.flac | "${brelkom[@]}" --decode flac.k5 /dev/stdin > /dev/null 2>&1
same "a FLAC through a pipe, as /dev/stdin" flac.k5
mkfifo fifo
cat tape.wav > fifo &
"${brelkom[@]}" --decode fifo.k5 fifo > /dev/null 2>&1
same "a WAV through a FIFO" fifo.k5
# the header of a recording being made: a length far beyond what comes
python3 -c '
import struct, sys
sound = bytearray(open("tape.wav", "rb").read())
at = sound.find(b"data")
sound[4:8] = struct.pack("<I", 0x7FFFF024)
sound[at + 4:at + 8] = struct.pack("<I", 0x7FFFF000)
sys.stdout.buffer.write(sound)' | "${brelkom[@]}" --decode streaming.k5 - > /dev/null 2>&1
same "a WAV whose header announces more than comes" streaming.k5
# cut short inside the data block (3.9 s): what came is read, and the image says it is damaged
if head -c 344000 tape.wav | "${brelkom[@]}" --decode cut.k5 - > cut.log 2> cut.err; then
  fail "a stream cut short: status 0"
elif [ -s cut.k5 ] && grep -q "^cut.k5: 2 blocs, 1 bons, 0 repares, 1 abimes" cut.log &&
  [ "$(cat cut.err)" = "-: a 0:01.4, en-tete de INPUT.BIN entendu: programme BASIC, mode ASCII
-: a 0:03.7, bloc 2 de INPUT.BIN mal entendu" ]
then
  echo "ok    a stream cut short: the blocks before the cut"
else
  fail "a stream cut short: $(cat cut.log cut.err)"
fi
# a slow writer of a tape of three files: each file is said as its blocks come, the first one
# while the third one's sound is still to come; the image and the report are the file's
for name in un deux trois; do cp input.bin $name.bas; done
"${brelkom[@]}" --cassette three.k5 un.bas deux.bas trois.bas > /dev/null
"${brelkom[@]}" --wav three.wav three.k5 > /dev/null
mkdir fromfile
(cd fromfile && "${brelkom[@]}" --decode live.k5 ../three.wav > report.txt)
python3 - "${brelkom[@]}" > live.log << 'EOF'
import select, subprocess, sys, time, wave
with wave.open("three.wav") as sound:
    rate = sound.getframerate() * sound.getsampwidth() * sound.getnchannels()
data = open("three.wav", "rb").read()
before = 44 + 16 * rate  # 16 s: UN.BAS and DEUX.BAS, before TROIS.BAS (from 19 s)
child = subprocess.Popen(
    sys.argv[1:] + ["--decode", "live.k5", "-"], stdin=subprocess.PIPE,
    stdout=open("live.out", "wb"), stderr=subprocess.PIPE)
for at in range(0, before, rate):
    child.stdin.write(data[at:min(at + rate, before)])
    child.stdin.flush()
    time.sleep(0.05)
said, deadline = b"", time.monotonic() + 20
while b"fin de UN.BAS" not in said and time.monotonic() < deadline:
    if select.select([child.stderr], [], [], 0.5)[0]:
        said += child.stderr.read1(4096)
print("the first file said before the third one's sound:", b"fin de UN.BAS" in said)
child.stdin.write(data[before:])
child.stdin.close()
print((said + child.stderr.read()).decode(), end="")
print("status", child.wait())
EOF
expected="the first file said before the third one's sound: True
-: a 0:01.4, en-tete de UN.BAS entendu: programme BASIC, mode ASCII
-: a 0:06.7, fin de UN.BAS entendue: 3 blocs, 0 mal entendu
-: a 0:10.3, en-tete de DEUX.BAS entendu: programme BASIC, mode ASCII
-: a 0:15.6, fin de DEUX.BAS entendue: 3 blocs, 0 mal entendu
-: a 0:19.2, en-tete de TROIS.BAS entendu: programme BASIC, mode ASCII
-: a 0:24.5, fin de TROIS.BAS entendue: 3 blocs, 0 mal entendu
status 0"
if [ "$(cat live.log)" != "$expected" ]; then
  fail "each file said as its blocks come: $(cat live.log)"
elif ! cmp -s live.k5 fromfile/live.k5 ||
  [ "$(sed -n '/^live.k5: /,$p' live.out)" != "$(sed -n '/^live.k5: /,$p' fromfile/report.txt)" ]
then
  fail "each file said as its blocks come: not the file's image and report: $(cat live.out)"
else
  echo "ok    each file said as its blocks come, on standard error"
fi
# a slow writer: part of the sound, then a pause with the stream open, then the signal, at its
# default disposition (or ignored, as by nohup: then the stream's end ends the run)
stopped() {  # IMAGE BYTES SIGNAL DISPOSITION: the run's output, then its status
  python3 - "${brelkom[@]}" "$@" << 'EOF'
import signal, subprocess, sys, time
*command, image, cut, name, disposition = sys.argv[1:]
number = getattr(signal, name)
child = subprocess.Popen(
    command + ["--decode", image, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
    stderr=subprocess.STDOUT,
    preexec_fn=lambda: signal.signal(number, getattr(signal, disposition)))
child.stdin.write(open("tape.wav", "rb").read()[:int(cut)])
child.stdin.flush()
time.sleep(2)  # time to read what came
child.send_signal(number)
time.sleep(0.5)
child.stdin.close()
sys.stdout.write(child.stdout.read().decode())
print("status", child.wait())
EOF
}
line="-: lecture arretee a"
stopped whole.k5 1000000000 SIGTERM SIG_DFL > whole.log
if grep -q "^$line 0:08.2" whole.log && grep -q "^status 0$" whole.log; then
  same "SIGTERM after the whole sound: the image, status 0" whole.k5
else
  fail "SIGTERM after the whole sound: $(cat whole.log)"
fi
stopped part.k5 344000 SIGINT SIG_DFL > part.log
if grep -q "^$line 0:03.9" part.log && grep -q "^status 1$" part.log &&
  grep -q "^part.k5: 2 blocs, 1 bons, 0 repares, 1 abimes" part.log; then
  echo "ok    SIGINT inside the data block: the blocks before it, status 1"
else
  fail "SIGINT inside the data block: $(cat part.log)"
fi
# stopped between the file's data block and its end block: the file said incomplete, as --list
# says of the image
stopped between.k5 458700 SIGTERM SIG_DFL > between.log
if grep -q "^$line 0:05.2" between.log && grep -q "^status 1$" between.log &&
  grep -q "^between.k5: 2 blocs, 2 bons, 0 repares, 0 abimes" between.log &&
  grep -q "^attention: INPUT.BIN incomplet, sa fin n'est pas entendue" between.log &&
  ! "${brelkom[@]}" --list between.k5 > /dev/null; then
  echo "ok    SIGTERM between two blocks of a file: the file incomplete, status 1"
else
  fail "SIGTERM between two blocks of a file: $(cat between.log)"
fi
stopped ignored.k5 1000000000 SIGINT SIG_IGN > ignored.log
if ! grep -q -e "$line" ignored.log && grep -q "^status 0$" ignored.log; then
  same "SIGINT ignored from the start: read to the stream's end" ignored.k5
else
  fail "SIGINT ignored from the start: $(cat ignored.log)"
fi
# on a terminal (standard error, through script(1)), a reading of more than a second shows its
# progress on one line, cleared at the end; elsewhere nothing of it, and standard output the same
slow="import sys, time
sound = open('tape.wav', 'rb').read()
for at in range(0, len(sound), 44100):
    sys.stdout.buffer.write(sound[at:at + 44100]); sys.stdout.buffer.flush(); time.sleep(0.1)"
script -qec "python3 -c \"$slow\" | ${brelkom[*]} --decode tty.k5 - > tty.out" /dev/null > tty.log
python3 -c "$slow" | "${brelkom[@]}" --decode tty.k5 - > plain.out 2> plain.err
if ! grep -q $'\r-: 0:0[0-9.]* lus, [0-3] blocs entendus' tty.log; then
  fail "progress on a terminal: $(cat -A tty.log)"
elif ! [[ "$(tr -d '\n' < tty.log | sed 's/-: a [^\r]*\r//g')" =~ $'\r '+$'\r'$ ]]; then
  fail "progress on a terminal: not cleared at the end: $(cat -A tty.log)"
elif grep -q -e $'\r' -e ' lus, ' plain.err || ! cmp -s tty.out plain.out; then
  fail "progress elsewhere, or output changed: $(cat plain.err)"
else
  same "progress on a terminal alone, cleared" tty.k5
fi
exit $((failures > 0))
