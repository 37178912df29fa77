#!/usr/bin/env bash
# Seeds for the fuzzers, made by our own code only: the demo show and a small show of three
# slides in both block forms (each from its count byte on: the fuzzers put 25000 zero bytes in
# front), their manifests and the demo's pictures, one directory per fuzzer under OUT.
# usage: scripts/fuzz-seeds.sh PICTAVO PLAYER OUT
set -euo pipefail
pictavo=$1 player=$2 out=$3
work=$out/made
rm -rf "$work" && mkdir -p "$work"
"$pictavo" demo "$work/demo" --player "$player" > /dev/null
"$pictavo" extract "$work/demo/GALVORN.exe" "$work/extract" > /dev/null
cat > "$work/extract/small.toml" <<'TOML'
name = "SMALL"

[[slides]]
image = "slide01.png"
in = "PaletteFade"
duration = 1

[[slides]]
image = "slide03.png"
form = "stored"
direct = true
options = "F"

[[slides]]
image = "slide06.png"
form = "run-length"
duration = 0.5
options = "X"
TOML
"$pictavo" make "$work/extract/small.toml" -o "$work/small" --player "$player" > /dev/null
for f in show_file_fuzz player_load_fuzz manifest_fuzz png_fuzz; do mkdir -p "$out/$f"; done
for f in show_file_fuzz player_load_fuzz; do
  tail -c +25001 "$work/demo/GALVORN.exe" > "$out/$f/demo"
  tail -c +25001 "$work/small/SMALL.exe" > "$out/$f/small"
done
cp "$work/extract/show.toml" "$work/extract/small.toml" "$out/manifest_fuzz/"
cp "$work"/extract/*.png "$out/png_fuzz/"
rm -rf "$work"
