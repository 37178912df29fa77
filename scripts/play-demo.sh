#!/usr/bin/env bash
# Writes the demo show with the companion from a build tree and plays it in a window.
# Usage: scripts/play-demo.sh BUILD_DIR   (make demo passes build/default)
set -euo pipefail
# A build directory named on the command line is taken from where the script was started.
if [ $# -ge 1 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
else
  build="${1:-build/default}"
fi
cd "$(dirname "$0")/.."
pictavo="$build/tools/pictavo"
if [ ! -x "$pictavo" ]; then
  echo "play-demo: $pictavo is missing; build first (make build)" >&2
  exit 1
fi
# build/demo belongs to the build, so an earlier demo there is replaced.
"$pictavo" demo --force build/demo
# SDL_VIDEODRIVER chosen by hand (dummy, offscreen) needs no display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "play-demo: no display here (DISPLAY and WAYLAND_DISPLAY are empty); the show is in build/demo, play it on a desktop with: cd build/demo && ./GALVORN" >&2
  exit 1
fi
cd build/demo
exec ./GALVORN
