#!/bin/sh
# The man page renders without a warning and quotes every text the program prints, word for word.
# Usage: man_page_test.sh SOURCE_DIR. Exit 77 (skipped) without groff.
set -eu
command -v groff > /dev/null || { echo "groff not installed"; exit 77; }
page="$1/man/brelkom.1"
warnings=$(groff -man -t -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

# the rendered text on one line, runs of spaces folded, to search it for the messages
text=$(groff -man -t -Tascii -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
status=0
grep -o '"[^"]*"' "$1/src/driver/messages.hpp" | sed 's/^"//; s/"$//; s/\\n$//' |
  while IFS= read -r message; do
    # a file name stands where "%s" is: look for the text on each side of it
    for piece in "${message%%\%s*}" "${message#*%s}"; do
      piece=$(printf '%s' "$piece" | tr -s ' ' ' ')
      case "$text" in
        *"$piece"*) ;;
        *) echo "not in the man page: \"$piece\" (from \"$message\")"; exit 1 ;;
      esac
    done
  done || status=1
exit $status
