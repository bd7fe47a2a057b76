#!/bin/sh
# --decode on a system without libsndfile: the one message that names it, status 1, no image
# written. Usage: without_sound_library_test.sh PRELOADED_LIBRARY COMMAND
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
: > recording.wav
LD_PRELOAD=$1 "$2" --decode image.k5 recording.wav > out.txt 2> err.txt
status=$?
failures=0
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }
[ "$status" -eq 1 ] || fail "status $status, not 1"
# the lines every run begins with, then the message alone, on standard output
"$2" absent.bin 2>/dev/null | head -n 2 > expected.txt
printf 'erreur: --decode lit les enregistrements avec la bibliotheque libsndfile.so.1, introuvable.\n' >> expected.txt
cmp -s out.txt expected.txt || { fail "not the message:"; cat out.txt; }
[ ! -s err.txt ] || { fail "on standard error:"; cat err.txt; }
[ ! -e image.k5 ] && [ ! -e IMAGE.K5 ] || fail "an image was written"
exit $((failures > 0))
