# What the end-to-end scripts share, sourced by each: the fixture show's name, the skip code,
# the failure report, waiting for the program under test to end, and the run under xvfb-run.
# A script sets program (how its reports name what it runs), work (its directory, holding
# out.txt and err.txt of that program) and pid (the program's process id) before using them.

readonly kShowName=E2ESHOW
readonly kSkip=77

# Reports the failure and what the program wrote, and ends the script.
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in out err; do
    [ -n "${work:-}" ] && [ -f "$work/$f.txt" ] && { echo "--- $program std$f ---" >&2; cat "$work/$f.txt" >&2; }
  done
  exit 1
}

# Waits up to $1 seconds for the program to end, killing it after that; sets rc.
wait_for_exit() {
  local i
  for ((i = 0; i < $1 * 20; i++)); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2> /dev/null; then
    kill -KILL "$pid"
    fail "$program did not end"
  fi
  wait "$pid"
  rc=$?
}

# Runs this script again as "$0 --inside ARGS..." on a server of xvfb-run's and returns its exit
# code; the script is skipped when no X server could be started (the inside run touches
# $work/started first thing).
run_inside_xvfb() {
  command -v xvfb-run > /dev/null || { echo "xvfb-run is not installed: no X server, skipped"; exit $kSkip; }
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
  local code=$?
  if [ ! -e "$work/started" ]; then
    echo "no X server could be started: skipped"
    exit $kSkip
  fi
  return $code
}
