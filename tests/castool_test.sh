#!/bin/sh
# Converts the example and loads the image with MAME's castool, which reports the header block it
# finds. Usage: castool_test.sh EXAMPLE COMMAND..., where COMMAND... runs brelkom (through an
# emulator, for a cross build). Exit 77 (skipped) without castool.
set -eu
command -v castool > /dev/null || { echo "castool not installed (package mame-tools)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/bonjour.bas"
shift
cd "$work"
"$@" bonjour.bas
castool convert mo5 BONJOUR.K5 bonjour.wav > castool.log 2>&1
cat castool.log
grep -q '^mo5_k5_load: file "BONJOUR .BAS" type=bas,' castool.log
# castool warns about the leader at the start and the zero trailer of every K5 image; a third
# warning would be news
[ "$(grep -c WARNING castool.log)" -eq 2 ]
[ -s bonjour.wav ]
