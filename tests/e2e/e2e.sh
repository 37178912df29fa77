#!/usr/bin/env bash
# The player in a real X window under Xvfb: a stamped two-slide show is started, its window
# found and photographed, the colours checked at the centres of the quadrants of slide 1 and,
# after slide 1's time, of slide 2, the status byte read from /dev/shm, and the show ended by
# one of: a key, the window's close button, SIGTERM (closing notice, exit 0) or SIGINT (^C, 255);
# or the window lost, by killing its X client or the X server, or by stopping the X server
# before SIGTERM (one line on standard error, exit 1, within seconds); and without any display,
# one line naming the cause and a non-zero exit code. Exit 77 (skipped) only when no X server
# can be started.
# usage: e2e.sh key|close|sigterm|sigint|windowkill|serverkill|serverstop|nodisplay PLAYER MAKE_E2E_SHOW X11_CLOSE
set -uo pipefail
source "$(dirname "$0")/lib.sh"
program="the player"

now_ms() { date +%s%3N; }

sleep_until() {
  local left=$(($1 - $(now_ms)))
  [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
  return 0
}

shoot() { xwd -id "$window" -silent -out "$work/shot.xwd" 2>/dev/null; }

# Quadrant centres of the 4:3 picture inside the window's current size.
quadrant_points() {
  local w h pw ph px py
  read -r w h < <(convert "$work/shot.xwd" -format '%w %h' info:)
  pw=$w
  ph=$((w * 3 / 4))
  if [ "$ph" -gt "$h" ]; then
    ph=$h
    pw=$((h * 4 / 3))
  fi
  px=$(((w - pw) / 2))
  py=$(((h - ph) / 2))
  points=("$((px + pw / 4)) $((py + ph / 4))" "$((px + pw * 3 / 4)) $((py + ph / 4))"
          "$((px + pw / 4)) $((py + ph * 3 / 4))" "$((px + pw * 3 / 4)) $((py + ph * 3 / 4))")
}

# The four quadrant colours of the last screenshot, space separated, read in one go: a busy
# machine makes each start of convert slow.
quadrants() {
  local p format=""
  for p in "${points[@]}"; do
    set -- $p
    format="$format %[hex:p{$1,$2}]"
  done
  convert "$work/shot.xwd" -format "${format# }" info: | tr a-f A-F
}

# Photographs the window until its quadrants read "$1" or $2 milliseconds have passed; seen_at
# is when the photograph that showed them was taken, and not_before when the one before it was
# (or $3, when the first photograph shows them): the picture cannot have come earlier.
wait_for_picture() {
  local want=$1 deadline=$(($(now_ms) + $2))
  not_before=${3:-$(now_ms)}
  seen_at=""
  while :; do
    [ -n "$seen_at" ] && not_before=$seen_at
    seen_at=$(now_ms)
    shoot && seen=$(quadrants) && [ "$seen" = "$want" ] && return 0
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

status_byte() { od -An -tu1 -N1 "/dev/shm${status_object}" 2>/dev/null | tr -d ' '; }

wait_for_status() {
  local want=$1 deadline=$(($(now_ms) + $2))
  while [ "$(status_byte)" != "$want" ]; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

expect_closing_notice() {
  mapfile -t lines < "$work/out.txt"
  local n=${#lines[@]}
  [ "$n" -ge 5 ] || fail "fewer than five lines of output"
  [[ "${lines[n - 5]}" == *Pictavo* ]] || fail "no closing notice naming Pictavo"
  local i
  for i in 4 3 2; do
    [[ "${lines[n - i]}" =~ ^\ {25}[^\ ] ]] || fail "closing notice line $((6 - i)) is not indented by 25 blanks"
  done
  [ -z "${lines[n - 1]}" ] || fail "the closing notice does not end with an empty line"
}

inside() {
  local case=$1
  touch "$work/started"
  cd "$work" || fail "no work directory"
  export SDL_AUDIODRIVER=dummy
  unset SDL_VIDEODRIVER
  # A library the player alone is to keep mapped (the sanitizer runs of the renderer's path).
  local started_at
  started_at=$(now_ms)
  LD_PRELOAD=${PICTAVO_E2E_PLAYER_PRELOAD:-${LD_PRELOAD:-}} ./player > out.txt 2> err.txt &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Pictavo - $kShowName\$" | head -1)
  [ -n "$window" ] || fail "no window titled 'Pictavo - $kShowName' appeared"

  shoot || fail "no screenshot of window $window"
  quadrant_points
  # Red, green, blue, yellow; then yellow, the levels 32/16/48, green, red.
  local slide1="FF0000 00FF00 0000FF FFFF00" slide2="FFFF00 8241C2 00FF00 FF0000"
  wait_for_picture "$slide1" 3000 "$started_at" || fail "slide 1 not seen: quadrants read '$seen'"
  local shown_at=$seen_at came_after=$not_before

  case $case in
    key)
      # Slide 1 is up for four seconds: three seconds after the earliest it can have come, it
      # must still be there, its status byte 0. The byte is read first: a photograph is slow.
      sleep_until $((came_after + 3000))
      local status_then
      status_then=$(status_byte)
      shoot && [ "$(quadrants)" = "$slide1" ] || fail "slide 1 left before its time: '$(quadrants)'"
      [ "$status_then" = 0 ] || fail "status byte during slide 1 is '$status_then', not 0"
      wait_for_picture "$slide2" 4000 || fail "slide 2 not seen: quadrants read '$seen'"
      # Slide 1 may have been up for a while before its first photograph on a busy machine, so
      # only the three seconds that photograph can vouch for are held against slide 2.
      local elapsed=$((seen_at - shown_at))
      [ "$elapsed" -ge 3000 ] || fail "slide 2 came after ${elapsed} ms, before slide 1's four seconds"
      wait_for_status 1 2000 || fail "status byte during slide 2 is '$(status_byte)', not 1"
      xdotool windowfocus --sync "$window" || fail "cannot focus the window"
      # Neither a modifier alone nor Alt+Enter (the window's fullscreen switch) is a key for the show.
      xdotool key shift alt+Return alt+KP_Enter
      sleep 1
      kill -0 "$pid" 2> /dev/null || fail "a modifier or Alt+Enter stopped the show"
      xdotool key Escape
      wait_for_exit 10
      [ "$rc" -eq 0 ] || fail "exit code $rc after a key, not 0"
      expect_closing_notice
      [ "$(status_byte)" = 1 ] || fail "status byte after the show is '$(status_byte)', not 1"
      ;;
    close)
      "$closer" "$window" || fail "cannot ask the window to close"
      wait_for_exit 10
      [ "$rc" -eq 0 ] || fail "exit code $rc after closing the window, not 0"
      expect_closing_notice
      ;;
    sigterm)
      local signalled_at
      signalled_at=$(now_ms)
      kill -TERM "$pid"
      wait_for_exit 10
      [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM, not 0"
      expect_closing_notice
      echo "the player ended $(($(now_ms) - signalled_at)) ms after SIGTERM"
      ;;
    sigint)
      kill -INT "$pid"
      wait_for_exit 10
      [ "$rc" -eq 255 ] || fail "exit code $rc after SIGINT, not 255"
      [ "$(tail -n 1 out.txt)" = "^C" ] || fail "the output does not end with ^C"
      ;;
    windowkill | serverkill | serverstop)
      local killed_at
      if [ "$case" = windowkill ]; then
        killed_at=$(now_ms)
        xdotool windowkill "$window" || fail "xdotool cannot kill the window's client"
      elif [ "$case" = serverkill ]; then
        killed_at=$(now_ms)
        kill -TERM "$xvfb_pid"
      else
        # A server that no longer answers holds the window's thread in an X call; the stop
        # signal must still end the player.
        kill -STOP "$xvfb_pid"
        sleep 0.5
        killed_at=$(now_ms)
        kill -TERM "$pid"
      fi
      wait_for_exit 10
      [ "$case" = serverstop ] && kill -CONT "$xvfb_pid"
      local took=$(($(now_ms) - killed_at))
      [ "$rc" -eq 1 ] || fail "exit code $rc after the window was lost, not 1"
      mapfile -t errors < err.txt
      [ "${#errors[@]}" -eq 1 ] || fail "expected one line on standard error, got ${#errors[@]}"
      [[ "${errors[0]}" == "Pictavo: the window was lost: "?* ]] || fail "no line naming the lost window: '${errors[0]}'"
      echo "the player ended ${took} ms after $([ "$case" = serverstop ] && echo SIGTERM || echo "the window was lost"): ${errors[0]}"
      ;;
    *) fail "unknown case $case" ;;
  esac
  echo "PASS: $case"
}

if [ "${1:-}" = "--inside" ]; then
  status_object=$PICTAVO_STATUS_OBJECT
  work=$2
  closer=$4
  inside "$3"
  exit $?
fi

[ $# -eq 4 ] || { echo "usage: e2e.sh CASE PLAYER MAKE_E2E_SHOW X11_CLOSE" >&2; exit 2; }
case=$1 player=$2 maker=$3 closer=$4
work=$(mktemp -d /tmp/pictavo-e2e-XXXXXX)
# A status object of this run's own, so that no other player's byte is read.
export PICTAVO_STATUS_OBJECT="${PICTAVO_STATUS_OBJECT:-/pictavo-ica-e2e}-$$"
status_object=$PICTAVO_STATUS_OBJECT
trap 'rm -rf "$work"; rm -f "/dev/shm$status_object"' EXIT
"$maker" "$player" "$work" "$kShowName" || fail "cannot write the fixture show"

if [ "$case" = nodisplay ]; then
  # Without a display the player names the cause in one line on standard error and fails.
  cd "$work" || fail "no work directory"
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ./player > out.txt 2> err.txt
  rc=$?
  [ "$rc" -ne 0 ] || fail "exit code 0 without a display"
  mapfile -t lines < out.txt
  [ "${#lines[@]}" -eq 1 ] || fail "expected the banner alone on standard output, got ${#lines[@]} lines"
  mapfile -t errors < err.txt
  [ "${#errors[@]}" -eq 1 ] || fail "expected one line on standard error, got ${#errors[@]} lines"
  [[ "${errors[0]}" == "Pictavo: cannot open a window: "?* ]] || fail "no line naming the cause: '${errors[0]}'"
  echo "PASS: nodisplay (${errors[0]})"
  exit 0
fi

if [ "$case" = serverkill ] || [ "$case" = serverstop ]; then
  # An X server of this run's own, so that it can be ended by its process id.
  command -v Xvfb > /dev/null || { echo "Xvfb is not installed: no X server, skipped"; exit $kSkip; }
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.txt" &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.05
  done
  [ -s "$work/display" ] || { kill "$xvfb_pid" 2> /dev/null; echo "no X server could be started: skipped"; exit $kSkip; }
  export DISPLAY=":$(head -1 "$work/display")"
  status_object=$PICTAVO_STATUS_OBJECT
  closer=$closer
  (inside "$case")
  rc=$?
  kill -CONT "$xvfb_pid" 2> /dev/null
  kill "$xvfb_pid" 2> /dev/null
  wait "$xvfb_pid" 2> /dev/null
  exit $rc
fi

run_inside_xvfb "$work" "$case" "$closer"
