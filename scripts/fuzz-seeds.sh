#!/usr/bin/env bash
# Seeds for the fuzzers, made by our own code only: the demo show and a small show of three
# slides in both block forms (each from its count byte on: the fuzzers put 25000 zero bytes in
# front), their manifests and the demo's pictures, one directory per fuzzer under OUT. The
# manifest fuzzer also starts from manifests nested far too deep in each way TOML nests; the
# archive fuzzer from the small show packed in each kind of archive read, nested, and from a
# ZIP that holds itself.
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
for f in show_file_fuzz player_load_fuzz manifest_fuzz png_fuzz archive_input_fuzz; do mkdir -p "$out/$f"; done
for f in show_file_fuzz player_load_fuzz; do
  tail -c +25001 "$work/demo/GALVORN.exe" > "$out/$f/demo"
  tail -c +25001 "$work/small/SMALL.exe" > "$out/$f/small"
done
cp "$work/extract/show.toml" "$work/extract/small.toml" "$out/manifest_fuzz/"
repeat() { local i; for ((i = 0; i < $2; ++i)); do printf '%s' "$1"; done; }
deep=$out/manifest_fuzz
{ echo 'name = "DEEP"'; printf '['; repeat a. 35000; echo 'a]'; } > "$deep/deep_header.toml"
{ echo 'name = "DEEP"'; repeat a. 35000; echo 'a = 1'; } > "$deep/deep_key.toml"
{ echo 'name = "DEEP"'; printf 'x = '; repeat '[' 3000; repeat ']' 3000; echo; } > "$deep/deep_array.toml"
{ echo 'name = "DEEP"'; printf 'x = '; repeat '{a = ' 3000; printf 1; repeat '}' 3000; echo; } > "$deep/deep_inline.toml"
{ echo 'name = "DEEP"'; printf 'x = '; repeat '{a.a.a.a = ' 100; printf 1; repeat '}' 100; echo; } \
  > "$deep/deep_inline_keys.toml"
cp "$work"/extract/*.png "$out/png_fuzz/"
# The archives hold the small show under the names archive_input_fuzz.cpp reads by name.
# 7z and lha add to an archive that is there, so the seeds of an earlier run go first.
arc=$out/archive_input_fuzz stage=$work/stage
rm -rf "$arc" && mkdir -p "$arc"
mkdir -p "$stage/SHOWS" && cp "$work/small/SMALL.exe" "$stage/SMALL.EXE" && cp "$stage/SMALL.EXE" "$stage/SHOWS/"
python3 - "$stage" "$arc" <<'PY'
import os, sys, tarfile, zipfile
stage, arc = sys.argv[1:]
show = open(stage + "/SMALL.EXE", "rb").read()
with zipfile.ZipFile(arc + "/small.zip", "w", zipfile.ZIP_DEFLATED) as z: z.writestr("SMALL.EXE", show)
with zipfile.ZipFile(arc + "/stored.zip", "w", zipfile.ZIP_STORED) as z: z.writestr("SHOWS/SMALL.EXE", show)
with zipfile.ZipFile(arc + "/nested.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(arc + "/small.zip", "INNER.ZIP")
for mode, name in (("w:gz", "small.tar.gz"), ("w:bz2", "small.tar.bz2"), ("w:xz", "small.tar.xz")):
    with tarfile.open(arc + "/" + name, mode) as t: t.add(stage + "/SHOWS", "SHOWS")
PY
(cd "$stage" && 7z a -bd -mx1 "$arc/small.7z" SMALL.EXE > /dev/null && lha -aq "$arc/small.lzh" SMALL.EXE > /dev/null)
rm -rf "$stage" && mkdir -p "$stage/cd" && cp "$arc/small.zip" "$stage/cd/INNER.ZIP"
xorriso -as mkisofs -quiet -J -R -o "$stage/CD.ISO" "$stage/cd" 2> /dev/null
cp "$stage/CD.ISO" "$arc/small.iso"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED).write(sys.argv[2], "CD.ISO")' \
  "$arc/cd.zip" "$stage/CD.ISO"
python3 "$(dirname "$0")/../tests/tools/zip_quine.py" "$arc/quine.zip" QUINE.ZIP
rm -rf "$work"
