#!/bin/sh
# The man page's synopsis gives the commands of --help (which gives the table of commands), in its
# order, each with as many operands, as many optional ones, and a list where --help has one.
# Usage: man_synopsis_test.sh MAN_PAGE_SOURCE BRELKOM... (the command that runs brelkom)
set -eu
page=$1
shift

# one line per command: its option ("-" for the plain conversion), its operands taken, those that
# may follow, and "list" or "one"
shapes_of_help=$("$@" --help | tr -d '\r' | sed -n 's/^usage : //p; s/^        //p' | awk '{
  option = "-"; first = 2
  if ($2 ~ /^--/) { option = $2; first = 3 }
  required = 0; optional = 0; list = "one"
  for (i = first; i <= NF; i++) {
    if ($i ~ /^\[.*\]$/) optional++
    else { required++; if ($i ~ /\.\.\.$/) list = "list" }
  }
  print option, required, optional, list
}')

shapes_of_synopsis=$(awk '
  function flush() {
    if (seen) print option, required, optional, list
    seen = 0; option = "-"; required = 0; optional = 0; list = "one"
  }
  /^\.SH SYNOPSIS/ { inside = 1; flush(); next }
  inside && /^\.SH/ { flush(); inside = 0 }
  !inside { next }
  /^\.br/ { flush(); next }
  /^\.B brelkom/ { seen = 1; if (NF > 2) { option = $3; gsub(/\\-/, "-", option) }; next }
  /^\.I / { required += NF - 1; next }
  /^\.RI \[/ { optional++; next }
  /^\\&\.\.\./ { list = "list"; next }
  { print "unexpected line in the synopsis: " $0; exit 1 }
' "$page")

if [ "$shapes_of_help" != "$shapes_of_synopsis" ]; then
  echo "the man page's synopsis is not the commands of --help"
  echo "--help:"; echo "$shapes_of_help"
  echo "synopsis:"; echo "$shapes_of_synopsis"
  exit 1
fi
echo "$shapes_of_help" | wc -l | sed 's/$/ commands in the synopsis, as --help gives them/'
