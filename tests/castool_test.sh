#!/bin/sh
# Converts the example, alone and on a cassette of two files, and loads each image with MAME's
# castool, which reports every header block it finds. Usage: castool_test.sh EXAMPLE COMMAND...,
# where COMMAND... runs brelkom (through an emulator, for a cross build). Exit 77 (skipped)
# without castool.
set -eu
command -v castool > /dev/null || { echo "castool not installed (package mame-tools)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/bonjour.bas"
cp "$1" "$work/autre.bas"
shift
cd "$work"

# IMAGE FILE...: castool loads IMAGE and finds the header block of each FILE, in order
loads() {
  image=$1
  shift
  castool convert mo5 "$image" "$image.wav" > castool.log 2>&1
  cat castool.log
  grep '^mo5_k5_load: file ' castool.log | sed 's/^mo5_k5_load: file "\([^"]*\)" type=bas,.*/\1/' \
    > found.txt
  printf '%s\n' "$@" | cmp - found.txt
  # castool warns about the leader at the start and about the trailer of every K5 image; a
  # third warning would be news
  [ "$(grep -c WARNING castool.log)" -eq 2 ]
  [ -s "$image.wav" ]
}

"$@" bonjour.bas
loads BONJOUR.K5 'BONJOUR .BAS'
"$@" --cassette DEUX.K5 bonjour.bas autre.bas
loads DEUX.K5 'BONJOUR .BAS' 'AUTRE   .BAS'
