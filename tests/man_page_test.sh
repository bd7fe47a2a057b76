#!/bin/sh
# The man page renders without a warning and quotes every text the program prints, word for word.
# Usage: man_page_test.sh MAN_PAGE MESSAGES_HEADER. Exit 77 (skipped) without groff.
set -eu
command -v groff > /dev/null || { echo "groff not installed"; exit 77; }
page=$1 header=$2
warnings=$(groff -man -t -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

# the rendered text on one line, runs of spaces folded, to search it for the messages
text=$(groff -man -t -Tascii -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
# the string literals of the message definitions alone (from "constexpr ...Message<" to ";")
messages=$(awk '/constexpr .*Message</ { inside = 1 } inside { print } /;/ { inside = 0 }' "$header" |
  grep -o '"[^"]*"' | sed 's/^"//; s/"$//; s/\\n$//')
[ -n "$messages" ] || { echo "no message definitions found in $header"; exit 1; }
printf '%s\n' "$messages" | {
  count=0
  while IFS= read -r message; do
    count=$((count + 1))
    # a value stands where "%s" is: look for the texts between the placeholders
    rest=$message
    while :; do
      piece=$(printf '%s' "${rest%%\%s*}" | tr -s ' ' ' ')
      case "$text" in
        *"$piece"*) ;;
        *) echo "not in the man page: \"$piece\" (from \"$message\")"; exit 1 ;;
      esac
      [ "${rest#*%s}" != "$rest" ] || break
      rest=${rest#*%s}
    done
  done
  echo "$count messages found in the man page"
}
