#!/bin/sh
# The man page renders without a warning and quotes every text the program prints, word for word.
# Usage: man_page_test.sh MAN_PAGE MESSAGES_HEADER.
set -eu
command -v groff > /dev/null || { echo "groff not installed (package groff-base)"; exit 1; }
page=$1 header=$2
warnings=$(groff -man -t -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

# every entry apart: an option's entry (.BI "\-\-opt ...") starts with .TP; a message's, after the
# text of the entry before, with .TP or .TQ; and a sentence ends its source line, so that groff
# spaces it as one (and none runs into the next entry)
apart=$(awk '
  /^\.SH OPTIONS/ { options = 1 } /^\.SH "OUTPUT/ { options = 0 }
  options && prev !~ /^\.(TP|TQ)$/ && /^\.BI "\\-\\-/ { print NR ": an option without .TP: " $0 }
  prev ~ /[.:]$/ && prev !~ /^\./ && /^\.(B|BI|BR) "?(usage :|erreur|attention|note)/ {
    print NR ": a message run into the entry before: " $0
  }
  /^[^.].*[a-z)]\. +[A-Z]/ { print NR ": a sentence that does not end its line: " $0 }
  { prev = $0 }' "$page")
[ -z "$apart" ] || { echo "$apart"; exit 1; }

# the page as man shows it, on one line, runs of spaces folded, to search it for words
text=$(groff -man -t -Tutf8 -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
# words run together by a macro that joins its arguments (.BR a b c): punctuation between letters
joined=$(printf '%s' "$text" | tr ' ' '\n' | grep -E '[[:alpha:]][,:;][[:alpha:]]' || true)
[ -z "$joined" ] || { echo "words run together in the rendered page: $joined"; exit 1; }
# sentences whose words come from several macros, as the reader sees them
for words in 'or a damaged image for --list: no file named, a name too long, an input' \
  'A run ended by a signal ends as killed by it.' 'signed *NRUSTL*;' \
  'convert Thomson nanoréseau files into MO5 K5 cassette images'; do
  case "$text" in
    *"$words"*) ;;
    *) echo "not shown by the man page: \"$words\""; exit 1 ;;
  esac
done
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
