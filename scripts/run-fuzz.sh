#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a tree of their own and runs each for a while on a
# corpus seeded from shows that pictavo itself makes; a crash, leak or timeout is kept there as
# a finding, and the run ends with exit code 1 when any fuzzer found one.
#   scripts/run-fuzz.sh [DIR [SECONDS [FUZZER...]]]     (default build/fuzz, 60 s, all five)
set -euo pipefail
dir=$(realpath -m -- "${1:-build/fuzz}")  # relative to where the script was started
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=(show_file_fuzz player_load_fuzz manifest_fuzz png_fuzz archive_input_fuzz)
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVO_FUZZ=ON -DPICTAVO_WITH_SDL=ON -DPICTAVO_WERROR=ON >/dev/null
cmake --build "$dir" -j"${FUZZ_BUILD_JOBS:-6}" --target "${fuzzers[@]}" pictavo pictavo-player

# A corpus that does not exist yet starts from seeds that pictavo itself makes, and so does the
# part of one for a fuzzer added since it was made.
for f in "${fuzzers[@]}"; do
  [ -d "$dir/corpus/$f" ] && continue
  rm -rf "$dir/corpus.new"
  scripts/fuzz-seeds.sh "$dir/tools/pictavo" "$dir/player/pictavo-player" "$dir/corpus.new"
  mkdir -p "$dir/corpus"
  for made in "$dir/corpus.new"/*/; do
    [ -d "$dir/corpus/$(basename "$made")" ] || mv "$made" "$dir/corpus/"
  done
  rm -rf "$dir/corpus.new"
  break
done

mkdir -p "$dir/findings" "$dir/logs"
status=0
summary=()
for f in "${fuzzers[@]}"; do
  # A CD image is some 400 KB however little it holds.
  max_len=400000; [ "$f" = archive_input_fuzz ] && max_len=1048576
  echo "== $f for ${seconds}s (log: $dir/logs/$f.log)"
  set +e
  (cd "$dir" && "$dir/fuzz/$f" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$f-" "$dir/corpus/$f") > "$dir/logs/$f.log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$f.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/logs/$f.log")
  found=$(grep -c '^artifact_prefix=\|Test unit written to' "$dir/logs/$f.log" || true)
  if [ "$rc" -ne 0 ]; then
    status=1
    grep -m3 'ERROR\|player_load_fuzz:\|SUMMARY\|Test unit written' "$dir/logs/$f.log" || tail -5 "$dir/logs/$f.log"
  fi
  summary+=("$(printf '%-18s %10s runs %8s exec/s  %s' "$f" "${runs:-?}" "${rate:-?}" \
    "$([ "$rc" -eq 0 ] && echo 'no findings' || echo "FINDING (exit $rc, $found unit(s) in $dir/findings)")")")
done
echo "== fuzzing, ${seconds}s each"
printf '%s\n' "${summary[@]}"
exit $status
