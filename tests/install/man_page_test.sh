#!/usr/bin/env bash
# pictavo(1)'s render section, read back from the roff the build made: its usage line, every
# option that `pictavo render --help` lists, each with the value it takes and the description
# the help gives it, nothing else in between; and the page's words about make and about the
# environment.
# usage: man_page_test.sh PICTAVO MAN_PAGE
set -uo pipefail
pictavo=$1 page=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# Roff to plain text: fonts dropped, escaped hyphens and backslashes as they print.
plain() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\&//g'; }

# The render command's entry: from its .TP to the .RE that closes its options.
section=$(awk '/^\\fBpictavo render\\fR/ { on = 1 } on { print } on && /^\.RE$/ { exit }' "$page")
[ -n "$section" ] || fail "pictavo.1 has no entry for pictavo render"
usage=$(head -1 <<< "$section" | plain)
# OUTPUT may also come as -o OUTPUT, so the usage line shows it in brackets.
[ "$usage" = "pictavo render [options] SHOW [OUTPUT]" ] || fail "render's usage line reads '$usage'"

# Each item: the line after a .TP is its term, the line after that its description.
items=$(awk '/^\.TP$/ { getline term; getline text; print term "\t" text }' <<< "$(tail -n +2 <<< "$section")" | plain)
help=$("$pictavo" render --help 2>&1) || fail "pictavo render --help failed: $help"
help_flat=$(tr -s ' \n' ' ' <<< "$help")

while IFS=$'\t' read -r term text; do
  [[ $text =~ ^[A-Z] ]] || fail "the description of '$term' does not start a sentence: '$text'"
  [[ $help_flat == *"$text"* ]] || fail "the description of '$term' is not render's: '$text'"
done <<< "$items"

# Every option of the help is there, with its other name.
for option in $(grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*(,--[a-z][a-z-]*)?' <<< "$help" | tr -d ' '); do
  [ "$option" = "-h,--help" ] && continue
  term=${option//,/, }
  grep -qE "^$term( |	)" <<< "$items" || fail "render's option $option is missing from pictavo.1"
done

# term | what the page must say it takes
expected=(
  'SHOW|SHOW'
  'OUTPUT|OUTPUT'
  '--cycles|--cycles INT'
  '--until|--until SECONDS'
  '--key-at|--key-at SECONDS'
  '--clock|--clock, --start-time TIME'
  '--scale|--scale INT'
  '--size|--size WxH'
  '--aspect|--aspect 4:3|1:1'
  '--fps|--fps native|60|30'
  '--lossless|--lossless'
  '-y|-y, --force'
  '-q|-q, --quiet'
)
for entry in "${expected[@]}"; do
  name=${entry%%|*} want=${entry#*|}
  got=$(awk -F '\t' -v n="$name" '{ split($1, w, /[ ,]/); if (w[1] == n) print $1 }' <<< "$items")
  [ "$got" = "$want" ] || fail "pictavo.1 gives render's $name as '$got', not '$want'"
done

text=$(plain < "$page")
grep -q "indexed PNG pictures" <<< "$text" && fail "pictavo.1 says make takes only indexed PNG pictures"
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
for variable in PICTAVO_PLAYER PICTAVO_EXPORT PICTAVO_WEB_PLAYER TMPDIR; do
  grep -qx ".B $variable" <<< "$environment" || fail "pictavo.1's ENVIRONMENT leaves out $variable"
done
echo "PASS: pictavo.1's render section matches pictavo render --help"
