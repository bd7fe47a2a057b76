#!/bin/sh
# Wraps a file's bytes in a nanoreseau header of the given type and mode, with the end offset
# 128 + the data length. Usage: make_nanoreseau.sh TYPE MODE DATA > FILE
#   examples: 0 255 (programme BASIC, ASCII), 1 255 (Donnees BASIC, ASCII), 2 0 (Langage machine)
set -eu
type=$1 mode=$2 data=$3
end=$(($(wc -c < "$data") + 128))
[ "$end" -le 16777215 ] || { echo "make_nanoreseau.sh: data longer than 16 MiB" >&2; exit 1; }
byte() { printf "$(printf '\\%03o' "$(($1 & 255))")"; }
zeros() { head -c "$1" /dev/zero; }
printf '*NRUSTL*'
zeros 9
byte "$type"
byte "$mode"
byte "$end"
byte $((end >> 8))
byte $((end >> 16))
zeros 106
cat "$data"
