#!/bin/sh
# Wraps a BASIC listing in a nanoreseau header: programme BASIC (type 0), ASCII mode (0xFF),
# end offset 128 + listing length. Usage: make_example.sh bonjour.txt > bonjour.bas
set -eu
length=$(($(wc -c < "$1") + 128))
octal() { printf '\\%03o' "$1"; }
zeros() { head -c "$1" /dev/zero; }
printf '*NRUSTL*'
zeros 9
printf "$(octal 0)$(octal 255)"
printf "$(octal $((length & 255)))$(octal $((length >> 8 & 255)))$(octal $((length >> 16 & 255)))"
zeros 106
cat "$1"
