#!/usr/bin/env bash
# Measures pictavo render's speed for each format, its GIF's size against gifsicle -O3 and its
# default videos' size and PSNR against FFmpeg's own encodes; then the real host in windows under Xvfb,
# drawn both ways (PICTAVO_RENDERER=software: the CPU scaler into the window surface; texture:
# the renderer, here Mesa's OpenGL on the CPU):
# every effect's wall time against its nominal machine time, the stamped player's time to its
# first picture and its slide times against their Durations, and its CPU time, resident memory
# and threads while a slide is held, while effects run back to back and while
# RandomRowsAndColumns runs back to back, in windows of 640 x 480, 1024 x 768 and 1920 x 1440,
# with the CPU of the bench's own Xvfb beside it; and the CPU scaler's redraws on their own.
# Then the WebAssembly player in headless Chromium (built into WEB_BUILD_DIR, default build/web
# beside BUILD_DIR): first picture, effect times, CPU while a slide is held, and its size. Last
# pictavo studio's page: photographs dropped onto it, and a field change to the preview playing.
# usage: scripts/run-bench.sh BUILD_DIR [WEB_BUILD_DIR]
set -uo pipefail
build=$(cd "${1:-build/default}" && pwd)
web_build=${2:-$(dirname "$build")/web}
for program in bench/wait_cpu bench/effect_timing bench/player_bench bench/scaler_bench player/pictavo-player tools/pictavo \
               tests/web/make_web_show; do
  [ -x "$build/$program" ] || { echo "run-bench: $build/$program is not built" >&2; exit 2; }
done
command -v xvfb-run > /dev/null || { echo "run-bench: xvfb-run is not installed (scripts/install-deps.sh)" >&2; exit 2; }

echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
echo
echo "== Waits on the real clock: CPU over wall time =="
"$build/bench/wait_cpu" || echo "run-bench: a wait took more than a quarter of a core" >&2
if [ -x "$build/bench/picture_bench" ]; then
  echo
  echo "== pictavo make: a photograph's decode, fit and palette, and the slide's PSNR =="
  "$build/bench/picture_bench" || echo "run-bench: the picture benchmark failed" >&2
fi
if [ -x "$build/bench/make_bench" ]; then
  echo
  echo "== pictavo make: 70 photographs and the largest pictures, wall and CPU time, peak memory =="
  "$build/bench/make_bench" "$build/tools/pictavo" "$build/player/pictavo-player" ||
    echo "run-bench: a pictavo make goal was not met" >&2
fi
echo
echo "== pictavo scan: 10 000 files of ZIPs, CD images and loose files, warm and cold page cache (goal: 500 MB/s of archives) =="
python3 "$(dirname "$0")/../bench/scan_bench.py" "$build/tools/pictavo" || echo "run-bench: the scan goal was not met" >&2
if [ -x "$build/bench/gallery_bench" ]; then
  echo
  echo "== pictavo gallery: 500 shows from scratch (goal: under 60 s) and again with nothing changed (goal: under 5 s) =="
  "$build/bench/gallery_bench" "$build/tools/pictavo" || echo "run-bench: a pictavo gallery goal was not met" >&2
fi
if [ -x "$build/bench/studio_bench" ]; then
  echo
  echo "== pictavo studio, 20 photographs: a field change to the rebuilt preview (goal: under 300 ms), adding them against pictavo make =="
  "$build/bench/studio_bench" "$build/tools/pictavo" "$build/player/pictavo-player" ||
    echo "run-bench: a pictavo studio goal was not met" >&2
fi
if [ -x "$build/bench/render_bench" ]; then
  echo
  echo "== Render: show time over wall time for each format (goals: 100x, 10x at 1440x1080); the GIF against gifsicle -O3 (goal: at most 10 % smaller); the default videos' size and PSNR against FFmpeg's encodes (goal: 40 dB average, 36 dB worst); peak memory at 1080p and 4K (goal: under 1.5 GB) =="
  "$build/bench/render_bench" "$build/tools/pictavo" || echo "run-bench: a render speed goal was not met" >&2
fi
export SDL_AUDIODRIVER=dummy
status=0
# shellcheck disable=SC2016  # the inner shell expands its own arguments
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  status=0
  for path in software texture; do
    echo
    echo "== Effects drawn by $path: wall time in the window against nominal machine time, Xvfb 1024x768 =="
    PICTAVO_RENDERER=$path "$1/bench/effect_timing" || status=1
  done
  echo
  echo "== Player: first picture and slide times, Xvfb 1024x768 =="
  "$1/bench/player_bench" "$1/player/pictavo-player" --timing || status=1
  exit $status
' run-bench "$build" || status=1
echo
echo "== The window's CPU scaler: a whole redraw (a palette step), a column, a row and two rows in three, per build of its loops =="
"$build/bench/scaler_bench" || status=1
echo
echo "== Player: share of one core (the X server's beside it), peak resident memory and threads, private Xvfb 1920x1440 =="
"$build/bench/player_bench" "$build/player/pictavo-player" --table --xvfb || status=1

echo
"$(dirname "$0")/build-web.sh" "$web_build" pictavo-web-effect-bench > /dev/null || exit 2
web_build=$(cd "$web_build" && pwd)
node "$(dirname "$0")/../tests/web/bench.mjs" "$build/tools/pictavo" "$build/tests/web/make_web_show" \
  "$web_build/player" "$web_build/bench" || status=1
echo
node "$(dirname "$0")/../tests/studio/bench.mjs" "$build/tools/pictavo" "$web_build/player" "$build/bench/studio_photos" ||
  status=1
exit $status
