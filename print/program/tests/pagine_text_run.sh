#!/usr/bin/env bash
# pagine's text as the person wrote it: read in the encoding its byte-order
# mark names and printed whole; a text that holds bytes no page can show is
# refused with the reason, never printed in part; numbers out of their range
# are refused with the range. The PDFs are read back with pdftotext.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir/config
line='Prima riga: città, perché è così'

# The same text in each encoding prints the same words, whole.
printf '%s\n\nSeconda riga, l'\''ultima.\n' "$line" > "$dir/utf8.txt"
iconv -f UTF-8 -t UTF-16 < "$dir/utf8.txt" > "$dir/u16.txt"        # with its mark, little-endian
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE < "$dir/utf8.txt"; } > "$dir/u16be.txt"
{ printf '\xEF\xBB\xBF'; cat "$dir/utf8.txt"; } > "$dir/bom8.txt"
iconv -f UTF-8 -t WINDOWS-1252 < "$dir/utf8.txt" > "$dir/cp1252.txt"
for name in utf8 u16 u16be bom8 cp1252; do
  "$program" file="$dir/$name.txt" pdf="$dir/$name.pdf" > /dev/null 2> "$dir/err.txt" \
    || { echo "$name: refused"; cat "$dir/err.txt"; exit 1; }
  [ ! -s "$dir/err.txt" ] || { echo "$name: said"; cat "$dir/err.txt"; exit 1; }
  pdftotext "$dir/$name.pdf" "$dir/$name.out"
  grep -qF "$line" "$dir/$name.out" || { echo "$name: not the text"; cat "$dir/$name.out"; exit 1; }
  grep -qF "Seconda riga, l'ultima." "$dir/$name.out" || { echo "$name: not whole"; cat "$dir/$name.out"; exit 1; }
  ! grep -q "ÿþ\|þÿ\|ï»¿" "$dir/$name.out" || { echo "$name: its mark printed"; exit 1; }
done

# What cannot be printed whole is refused with status 1, the reason and
# its line; nothing is written.
printf 'uno\ndue\0tre\n' > "$dir/nul.txt"
iconv -f UTF-8 -t UTF-16LE < "$dir/utf8.txt" > "$dir/u16bare.txt"   # no mark
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE < "$dir/utf8.txt"; printf 'x'; } > "$dir/odd.txt"
{ printf '\xEF\xBB\xBF'; printf 'citt\xE0\n'; } > "$dir/badbom8.txt"
expect() {  # file, a part of the reason
  status=0
  "$program" file="$dir/$1" pdf="$dir/refused.pdf" > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = 1 ] || { echo "$1: status $status"; cat "$dir/out.txt" "$dir/err.txt"; exit 1; }
  grep -qF "$2" "$dir/err.txt" || { echo "$1: not said"; cat "$dir/err.txt"; exit 1; }
  [ ! -e "$dir/refused.pdf" ] || { echo "$1: a PDF was written"; exit 1; }
}
expect nul.txt "contiene byte che non si possono mostrare (0x00 alla riga 2"
expect u16bare.txt "contiene byte che non si possono mostrare (0x00 alla riga 1"
expect odd.txt "non è UTF-16LE valido"
expect badbom8.txt "non è UTF-8 valido"

# A FIFO or a device at the text's name is refused at once with what it
# is, never waited on (a FIFO held pagine in its open for ever).
mkfifo "$dir/pipe.txt"
for name in "$dir/pipe.txt:è una FIFO, non un file" "/dev/zero:è un dispositivo a caratteri, non un file"; do
  file=${name%%:*}
  status=0
  timeout 20 "$program" file="$file" pdf="$dir/refused.pdf" > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = 1 ] || { echo "$file: status $status"; cat "$dir/out.txt" "$dir/err.txt"; exit 1; }
  grep -qF "pagine: non riesco a leggere $file: ${name#*:}" "$dir/err.txt" \
    || { echo "$file: not said"; cat "$dir/err.txt"; exit 1; }
  [ ! -e "$dir/refused.pdf" ] || { echo "$file: a PDF was written"; exit 1; }
done

# A character the pages cannot hold is printed as ? and said.
printf 'Prima\n\nSeconda con 中文\n' > "$dir/han.txt"
"$program" file="$dir/han.txt" pdf="$dir/han.pdf" > /dev/null 2> "$dir/err.txt"
grep -qF '2 caratteri non si possono mostrare (il primo "中" alla riga 3): stampati come ?' "$dir/err.txt" \
  || { cat "$dir/err.txt"; exit 1; }

# Numbers: not a number, out of range (with the range), taken at the edges.
number() {  # argument, status, a part of what is said
  status=0
  "$program" file="$dir/utf8.txt" "$1" pdf="$dir/n.pdf" > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = "$2" ] || { echo "$1: status $status"; cat "$dir/err.txt"; exit 1; }
  [ -z "$3" ] || grep -qF "$3" "$dir/err.txt" || { echo "$1: not said"; cat "$dir/err.txt"; exit 1; }
}
number first=99999999999 2 "first=99999999999 è fuori intervallo: da 1 a 999999999"
number first=99999999999999999999999 2 "è fuori intervallo: da 1 a 999999999"
number first=-3 2 "first=-3 è fuori intervallo: da 1 a 999999999"
number first=0 2 "first=0 è fuori intervallo"
number first=1x 2 "first=1x non è un numero intero"
number perfile=-1 2 "perfile=-1 è fuori intervallo: da 0 a 999999999"
number cells=2 2 "cells=2 è fuori intervallo: da 0 a 1"
number first=999999999 0 ""
pdftotext "$dir/n.pdf" - | grep -q "999999999" || { echo "the first page's number is not printed"; exit 1; }
echo "pagine text: 1 passed, 0 failed"
