#!/bin/sh
# --listing - and --tokenize - write the listing or the program alone on standard output, into a
# file or a pipe, and their lines on standard error. Usage: listing_pipes_test.sh BRELKOM
set -eu
brelkom=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# a nanoreseau file of type 0, mode 0: 10 PRINT 9998, as the MO5 saved it (end offset 128 + 16)
{
  printf '*NRUSTL*'
  head -c 9 /dev/zero
  printf '\000\000\220\000\000'
  head -c 106 /dev/zero
  printf '\377\000\015\045\257\000\012\253 9998\000\000\000'
} > prog.bas
printf '\r10 PRINT 9998\r' > expected
banner=$(printf 'conversion nano-reseau -> .k5 mo5\nversion ')
"$brelkom" --listing - prog.bas > listing 2> lines
cmp listing expected
case $(cat lines) in
  "$banner"*"ouverture de prog.bas"*"creation de -") ;;
  *) echo "standard error: $(cat lines)"; exit 1 ;;
esac
"$brelkom" --listing - prog.bas 2> /dev/null | cat > piped
cmp piped expected
# a file behind standard output is written where the shell left it, never replaced: an append
# keeps what was there, the lines of a whole group land around the listing
printf 'before\n' > appended
"$brelkom" --listing - prog.bas >> appended 2> /dev/null
{ printf 'before\n'; cat expected; } | cmp appended -
{ echo before; "$brelkom" --listing - prog.bas 2> /dev/null; echo after; } > grouped
{ printf 'before\n'; cat expected; printf 'after\n'; } | cmp grouped -
# a failure: nothing on standard output, the message on standard error, status 1
status=0
"$brelkom" --listing - absent.bas > listing 2> lines || status=$?
[ "$status" -eq 1 ] && [ ! -s listing ] && grep -q 'erreur: fichier absent.bas introuvable.' lines
# --tokenize -: the program alone on standard output, byte for byte the file it writes by name
"$brelkom" --tokenize prog.tok expected > /dev/null
"$brelkom" --tokenize - expected > tokenized 2> lines
cmp tokenized prog.tok
grep -q 'creation de -' lines
echo "--listing - and --tokenize - hold"
