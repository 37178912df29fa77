#!/usr/bin/env bash
# Soak: a show of 70 short slides through every effect plays in a window under Xvfb for SECONDS
# while the player's resident memory, open descriptors and threads are sampled from /proc every
# INTERVAL seconds. Prints a table, what the threads and the largest mappings are, and whether
# the three stayed flat after the warm-up; exit code 1 when one grew or the player died. The
# resident memory is judged by its anonymous part, which a leak grows: the file-backed part
# (library code) shrinks and grows again as the kernel reclaims pages for other programs.
# usage: scripts/run-soak.sh BUILD_DIR [SECONDS [INTERVAL]]     (default 1800 s, every 5 s)
set -uo pipefail
build=$(cd "${1:-build/default}" && pwd)
seconds=${2:-1800}
interval=${3:-5}
for program in tools/pictavo player/pictavo-player; do
  [ -x "$build/$program" ] || { echo "run-soak: $build/$program is not built" >&2; exit 2; }
done
command -v xvfb-run > /dev/null || { echo "run-soak: xvfb-run is not installed (scripts/install-deps.sh)" >&2; exit 2; }

work=$build/soak
rm -rf "$work" && mkdir -p "$work"
pictavo=("$build/tools/pictavo")
"${pictavo[@]}" demo "$work/demo" --player "$build/player/pictavo-player" > /dev/null || exit 2
"${pictavo[@]}" extract "$work/demo/GALVORN.exe" "$work/pictures" > /dev/null || exit 2
# 70 slides over the 13 demo pictures: every effect in and out, a third of the changes direct,
# 0.3 to 0.9 seconds each, the F option on every fifth.
{
  echo 'name = "SOAK"'
  for i in $(seq 0 69); do
    printf '\n[[slides]]\nimage = "slide%02d.png"\nin = %d\nout = %d\ndirect = %s\nduration = 0.%d\noptions = "%s"\n' \
      $((i % 13 + 1)) $((i % 12)) $(((i * 5 + 3) % 12)) "$([ $((i % 3)) -eq 2 ] && echo true || echo false)" \
      $((3 + (i % 4) * 2)) "$([ $((i % 5)) -eq 0 ] && echo F)"
  done
} > "$work/pictures/soak.toml"
"${pictavo[@]}" make "$work/pictures/soak.toml" -o "$work/show" --player "$build/player/pictavo-player" > /dev/null || exit 2

echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
echo "Display: Xvfb, screen 1024x768x24; show: 70 slides of 0.3 to 0.9 s, every effect"
echo "Soak: ${seconds}s, a sample every ${interval}s (all samples in $work/samples.tsv)"
export SDL_AUDIODRIVER=dummy
# The soak's player publishes its status byte under a name of its own.
export PICTAVO_STATUS_OBJECT=/pictavo-ica-soak-$$
# shellcheck disable=SC2016  # the inner shell expands its own arguments
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  work=$1 seconds=$2 interval=$3
  cd "$work/show" || exit 2
  ./SOAK > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
  field() { sed -n "s/^$1:[[:space:]]*\([0-9]*\).*/\1/p" "/proc/$pid/status"; }
  start=$(date +%s)
  printf "%s\t%s\t%s\t%s\t%s\t%s\n" seconds rss_kb anon_kb file_kb fds threads > "$work/samples.tsv"
  printf "%8s %10s %11s %11s %5s %8s\n" seconds "RSS (kB)" "anon (kB)" "file (kB)" fds threads
  alive=1 shown=-60 described=0
  while :; do
    now=$(( $(date +%s) - start ))
    [ -d "/proc/$pid" ] || { alive=0; break; }
    rss=$(field VmRSS) anon=$(field RssAnon) file=$(field RssFile) threads=$(field Threads)
    fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
    [ -n "$rss" ] || { alive=0; break; }
    printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$now" "$rss" "$anon" "$file" "$fds" "$threads" >> "$work/samples.tsv"
    # A row a minute on the screen, and the first ones as the player warms up.
    if [ $((now - shown)) -ge 60 ] || [ "$now" -le 30 ]; then
      printf "%8d %10d %11d %11d %5d %8d\n" "$now" "$rss" "$anon" "$file" "$fds" "$threads"
      shown=$now
    fi
    # Once warm: what the threads are and where the resident memory lies.
    if [ "$described" -eq 0 ] && [ "$now" -ge 30 ]; then
      described=1
      for t in /proc/$pid/task/*/comm; do cat "$t"; done 2>/dev/null | sed -E "s/[0-9]+$/N/" | sort | uniq -c |
        sort -rn > "$work/threads.txt"
      awk "/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? \$6 : \"[anonymous]\") } /^Rss:/ { rss[name] += \$2 }
           END { for (n in rss) if (rss[n] > 0) printf \"%8d kB  %s\n\", rss[n], n }" "/proc/$pid/smaps" |
        sort -rn > "$work/mappings.txt"
    fi
    [ "$now" -ge "$seconds" ] && break
    sleep "$interval"
  done
  code=-1
  if [ "$alive" -eq 1 ]; then
    kill -TERM "$pid"
    wait "$pid"
    code=$?
  else
    wait "$pid"
    echo "run-soak: the player ended by itself after $now s with exit code $?" >&2
    tail -3 "$work/out.txt" "$work/err.txt" >&2
  fi
  echo "$code" > "$work/exit_code"
  [ "$alive" -eq 1 ]
' run-soak "$work" "$seconds" "$interval"
played=$?
rm -f "/dev/shm${PICTAVO_STATUS_OBJECT}"

echo
echo "== Threads of the player (names with their numbers folded to N), after 30 s"
cat "$work/threads.txt" 2>/dev/null
echo "== Its largest resident mappings, after 30 s"
head -12 "$work/mappings.txt" 2>/dev/null
echo
# Flat: after the warm-up (a fifth of the run, at most 2 minutes), descriptors and threads never
# change and the anonymous resident memory of the last quarter is within 1 MB of the first's.
awk -F'\t' -v seconds="$seconds" -v played="$played" '
  NR == 1 { next }
  { t[n] = $1; rss[n] = $2; anon[n] = $3; fds[n] = $5; thr[n] = $6; n++ }
  END {
    warm = seconds / 5; if (warm > 120) warm = 120
    for (i = 0; i < n && t[i] < warm; i++) {}
    first = i; m = n - first
    if (m < 4) { print "run-soak: too few samples after the warm-up"; exit 1 }
    q = int(m / 4)
    for (i = first; i < n; i++) {
      if (i == first || rss[i] < rmin) rmin = rss[i]; if (i == first || rss[i] > rmax) rmax = rss[i]
      if (fds[i] != fds[first]) fdchange = 1; if (thr[i] != thr[first]) thrchange = 1
      if (fds[i] > fdmax) fdmax = fds[i]; if (thr[i] > thrmax) thrmax = thr[i]
    }
    for (i = first; i < n; i++) {
      if (i == first || anon[i] < amin) amin = anon[i]; if (i == first || anon[i] > amax) amax = anon[i]
    }
    for (i = first; i < first + q; i++) early += anon[i] / q
    for (i = n - q; i < n; i++) late += anon[i] / q
    growth = late - early
    printf "After the warm-up of %d s (%d samples to %d s):\n", warm, m, t[n - 1]
    printf "  RSS %d to %d kB; anonymous %d to %d kB, last quarter %+.0f kB against the first\n",
           rmin, rmax, amin, amax, growth
    printf "  descriptors %s, threads %s\n", fdchange ? "changed (up to " fdmax ")" : fds[first] " throughout",
           thrchange ? "changed (up to " thrmax ")" : thr[first] " throughout"
    flat = !fdchange && !thrchange && growth < 1024
    print flat ? "FLAT: no growth after the warm-up" : "GROWING: see the samples"
    exit !(flat && played == 0)
  }' "$work/samples.tsv"
status=$?
code=$(cat "$work/exit_code" 2>/dev/null)
echo "The player's exit code after SIGTERM: ${code:-none}"
[ "$code" = 0 ] || status=1
exit $status
