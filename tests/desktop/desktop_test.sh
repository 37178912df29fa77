#!/usr/bin/env bash
# Pictavo on the desktop, as a file manager meets it: the thumbnailer's Exec line run as the
# thumbnail protocol runs it (%s, %i, %o, %u put in its words) on shows and on files that are no
# show; the MIME type that tells a show from another DOS program by its contents; the desktop
# entry valid and its Exec line playing a show through pictavo play.
# usage: desktop_test.sh PICTAVO SOURCE_DIR
set -uo pipefail
pictavo=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/pictavo-desktop-test-XXXXXX)
export PICTAVO_STATUS_OBJECT="${PICTAVO_STATUS_OBJECT:-/pictavo-desktop-test}-$$"
trap 'rm -rf "$work"; rm -f "/dev/shm$PICTAVO_STATUS_OBJECT"' EXIT
PATH="$(dirname "$pictavo"):$PATH"
export PATH
thumbnailer=$source/desktop/pictavo.thumbnailer desktop_file=$source/desktop/pictavo.desktop

# KEY's value in a key file's single group.
key() { sed -n "s/^$1=//p" "$2"; }

# Fixtures: a show, the same show behind a DOS program's "MZ", one with a blank in its name, and
# files that are no show: its player (an ELF program), a DOS program, a PNG, an empty file.
"$pictavo" demo "$work/d" > /dev/null || fail "pictavo demo failed"
show=$work/d/GALVORN.exe
cp "$show" "$work/STUB.EXE" && printf 'MZ' | dd of="$work/STUB.EXE" conv=notrunc status=none
cp "$show" "$work/my show.exe"
{ printf 'MZ\x90\x00'; head -c 40000 /dev/zero | tr '\0' '\221'; } > "$work/OTHER.EXE"
"$pictavo" thumbnail "$show" "$work/picture.png" || fail "pictavo thumbnail failed on the demo show"
: > "$work/empty.exe"

command -v "$(key TryExec "$thumbnailer")" > /dev/null || fail "the thumbnailer's TryExec is not found"
for type in application/x-pictavo-show application/x-ms-dos-executable; do
  grep -q "^MimeType=.*$type;" "$thumbnailer" || fail "the thumbnailer does not take $type"
done
read -ra exec_words <<< "$(key Exec "$thumbnailer")"

# Runs the thumbnailer's Exec line for INPUT at SIZE into OUTPUT; its exit code.
thumbnail() {
  local input=$1 size=$2 output=$3 argv=() word
  for word in "${exec_words[@]}"; do
    case $word in
      %s) argv+=("$size") ;; %i) argv+=("$input") ;; %o) argv+=("$output") ;;
      %u) argv+=("file://$input") ;; *) argv+=("${word//%%/%}") ;;
    esac
  done
  "${argv[@]}" 2> "$work/thumbnail.log"
}

# input | size | the PNG's size, or "none"
cases=(
  "$show|128|128 x 96"
  "$work/STUB.EXE|256|256 x 192"
  "$work/my show.exe|512|512 x 384"
  "$show|1|1 x 1"
  "$work/d/GALVORN|128|none"
  "$work/OTHER.EXE|128|none"
  "$work/picture.png|128|none"
  "$work/empty.exe|128|none"
  "$work/missing.exe|128|none"
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r input size want <<< "$entry"
  n=$((n + 1)) out=$work/out-$n.png
  thumbnail "$input" "$size" "$out"
  rc=$?
  if [ "$want" = none ]; then
    [ "$rc" -eq 1 ] || fail "the thumbnailer on $input ended with $rc, not 1"
    [ ! -e "$out" ] || fail "the thumbnailer wrote $out for $input, which is no show"
    [ "$(wc -l < "$work/thumbnail.log")" -eq 1 ] || fail "not one line on $input: $(cat "$work/thumbnail.log")"
  else
    [ "$rc" -eq 0 ] || fail "the thumbnailer on $input ended with $rc: $(cat "$work/thumbnail.log")"
    [[ $(file -b "$out") == "PNG image data, $want,"* ]] || fail "the thumbnail of $input at $size: $(file -b "$out")"
  fi
done

# A file manager that makes the output file before it runs the thumbnailer gets it filled.
: > "$work/made-before.png"
thumbnail "$show" 128 "$work/made-before.png" || fail "the thumbnailer refused an output made for it"
[[ $(file -b "$work/made-before.png") == "PNG image data, 128 x 96,"* ]] || fail "the output made for it was not filled"

# The MIME type, in a database of its own beside the system's.
mime=$work/share/mime
mkdir -p "$mime/packages" "$work/home" && cp "$source/desktop/pictavo-mime.xml" "$mime/packages/pictavo.xml"
update-mime-database "$mime" 2> "$work/mime.log" || fail "update-mime-database: $(cat "$work/mime.log")"
# A show that begins with "MZ" is taken for a DOS program, which the desktop entry opens too.
mkdir -p "$work/share/applications" && cp "$desktop_file" "$work/share/applications/"
update-desktop-database "$work/share/applications" || fail "update-desktop-database failed"
desktop() { XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_DIRS=$work/share:/usr/share "$@"; }
for entry in "$show|application/x-pictavo-show" "$work/my show.exe|application/x-pictavo-show" \
             "$work/STUB.EXE|application/x-ms-dos-executable" "$work/OTHER.EXE|application/x-ms-dos-executable"; do
  file=${entry%|*} want=${entry##*|}
  got=$(desktop gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$want" ] || fail "$file is taken for $got, not $want"
done
handlers=$(desktop gio mime application/x-pictavo-show)
grep -q "^Default application.*: pictavo.desktop" <<< "$handlers" || fail "pictavo.desktop does not open a show: $handlers"
handlers=$(desktop gio mime application/x-ms-dos-executable)
grep -qx $'\tpictavo.desktop' <<< "$handlers" || fail "pictavo.desktop is not offered for DOS programs: $handlers"

# The desktop entry: valid, for the show's type, and its Exec line reaches the player (a show cut
# short behind its first record stops it with run-time error 100, which pictavo play passes on).
problems=$(desktop-file-validate "$desktop_file" 2>&1) || fail "desktop-file-validate: $problems"
[ -z "$problems" ] || fail "desktop-file-validate: $problems"
grep -q "^MimeType=application/x-pictavo-show;" "$desktop_file" || fail "the desktop entry does not open shows"
head -c 25836 "$show" > "$work/CUT.exe"
read -ra words <<< "$(key Exec "$desktop_file")"
argv=()
for word in "${words[@]}"; do [ "$word" = %f ] && argv+=("$work/CUT.exe") || argv+=("$word"); done
(cd "$work" && SDL_VIDEODRIVER=dummy "${argv[@]}" > "$work/play.log" 2>&1)
rc=$?
[ "$rc" -eq 100 ] || fail "the desktop entry's Exec on a show ended with $rc, not 100: $(cat "$work/play.log")"
echo "PASS: thumbnails, the show's MIME type and the desktop entry work as a file manager uses them"
