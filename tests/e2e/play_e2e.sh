#!/usr/bin/env bash
# pictavo play in a real X window under Xvfb, on a read-only show hidden in a dot directory
# under a file name that is not its own (the name comes from its name field): the window opens
# with the show's title and the size asked for, pictavo passes SIGTERM and SIGINT on to the
# player and ends with its exit code (0 after the closing notice, 255 after ^C), the private
# directory is gone afterwards and the show is unchanged, with nothing added beside it.
# Exit 77 (skipped) only when no X server can be started.
# (--fullscreen is not seen here: without a window manager X keeps the window's size.)
# usage: play_e2e.sh sigterm|sigint|scale PICTAVO TEMPLATE_PLAYER MAKE_E2E_SHOW
set -uo pipefail
source "$(dirname "$0")/lib.sh"
program="pictavo play"

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'; }

# Waits up to two seconds for the window to take the size $1 (X applies a size in its own time).
size_becomes() {
  local i
  for ((i = 0; i < 40; i++)); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

inside() {
  local case=$1 pictavo=$2 template=$3 show=$4
  touch "$work/started"
  unset SDL_VIDEODRIVER
  local options=()
  case $case in
    scale) options=(--scale 2) ;;
  esac
  TMPDIR=$private_tmp "$pictavo" play --player "$template" "${options[@]}" "$show" > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Pictavo - $kShowName\$" | head -1)
  [ -n "$window" ] || fail "no window titled 'Pictavo - $kShowName' appeared"

  # While it plays, the player and the link to the show sit in one private directory.
  local private
  private=$(find "$private_tmp" -mindepth 1 -maxdepth 1)
  [ "$(echo "$private" | wc -l)" -eq 1 ] || fail "expected one private directory, found: $private"
  [ "$(stat -c %a "$private")" = 700 ] || fail "the private directory has mode $(stat -c %a "$private")"
  [ -L "$private/$kShowName.exe" ] || fail "no link $kShowName.exe in the private directory"

  case $case in
    sigterm | scale)
      if [ "$case" = scale ]; then
        size_becomes 640x480 || fail "--scale 2 gave a window of $(geometry), not 640x480"
      fi
      kill -TERM "$pid"
      wait_for_exit 10
      [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM, not 0"
      grep -q "Pictavo self-running slideshows" "$work/out.txt" || fail "no closing notice"
      ;;
    sigint)
      kill -INT "$pid"
      wait_for_exit 10
      [ "$rc" -eq 255 ] || fail "exit code $rc after SIGINT, not the player's 255"
      [ "$(tail -n 1 "$work/out.txt")" = "^C" ] || fail "the output does not end with ^C"
      ;;
    *) fail "unknown case $case" ;;
  esac
  [ -z "$(ls -A "$private_tmp")" ] || fail "left behind in the temporary directory: $(ls -A "$private_tmp")"
  echo "PASS: play $case"
}

if [ "${1:-}" = "--inside" ]; then
  work=$2
  private_tmp=$work/tmp
  shift 2
  inside "$@"
  exit $?
fi

[ $# -eq 4 ] || { echo "usage: play_e2e.sh CASE PICTAVO TEMPLATE_PLAYER MAKE_E2E_SHOW" >&2; exit 2; }
case=$1 pictavo=$2 template=$3 maker=$4
work=$(mktemp -d /tmp/pictavo-play-e2e-XXXXXX)
export PICTAVO_STATUS_OBJECT="${PICTAVO_STATUS_OBJECT:-/pictavo-ica-e2e}-play-$$"
# pictavo's own temporary directory, apart from xvfb-run's.
mkdir "$work/tmp"
trap 'chmod -R u+w "$work"; rm -rf "$work"; rm -f "/dev/shm$PICTAVO_STATUS_OBJECT"' EXIT

shows=$work/.shows
mkdir "$shows"
"$maker" "$template" "$work" "$kShowName" || fail "cannot write the fixture show"
show=$shows/.old-show.EXE
mv "$work/$kShowName.exe" "$show"
rm "$work/player"
# The show's own name, in its name field, is not its file name.
printf '\013%-11s' "$kShowName" | dd of="$show" bs=1 seek=7952 conv=notrunc status=none
chmod a-w "$show" "$shows"
before=$(sha256sum "$show")

run_inside_xvfb "$work" "$case" "$pictavo" "$template" "$show"
rc=$?
[ "$rc" -eq 0 ] || exit "$rc"
[ "$(sha256sum "$show")" = "$before" ] || fail "the show file changed"
[ "$(ls -A "$shows")" = "$(basename "$show")" ] || fail "files appeared beside the show: $(ls -A "$shows")"
exit 0
