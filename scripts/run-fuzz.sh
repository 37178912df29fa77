#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=${2:-60}
if ! command -v clang++ >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVO_FUZZ=ON -DPICTAVO_WITH_SDL=ON
cmake --build "$dir" --target show_file_fuzz manifest_fuzz png_fuzz pictavo pictavo-player
# Seeds: the demo show (from its count byte on), its manifest and its pictures.
if [ ! -d "$dir/corpus/show_file_fuzz" ]; then
  rm -rf "$dir/seed" && "$dir/tools/pictavo" demo "$dir/seed/demo" >/dev/null
  "$dir/tools/pictavo" extract "$dir/seed/demo/GALVORN.exe" "$dir/seed/extract" >/dev/null
  mkdir -p "$dir/corpus/show_file_fuzz" "$dir/corpus/manifest_fuzz" "$dir/corpus/png_fuzz"
  tail -c +25001 "$dir/seed/demo/GALVORN.exe" > "$dir/corpus/show_file_fuzz/demo"
  cp "$dir/seed/extract/show.toml" "$dir/corpus/manifest_fuzz/"
  cp "$dir"/seed/extract/*.png "$dir/corpus/png_fuzz/"
fi
for f in show_file_fuzz manifest_fuzz png_fuzz; do
  mkdir -p "$dir/corpus/$f"
  echo "== $f for ${seconds}s"
  (cd "$dir" && "./fuzz/$f" -max_total_time="$seconds" -max_len=400000 -artifact_prefix="$dir/$f-" "corpus/$f")
done
