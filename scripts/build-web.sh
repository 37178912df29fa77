#!/usr/bin/env bash
# Builds the WebAssembly player with Debian's emscripten into BUILD_DIR (default build/web): its
# files land in BUILD_DIR/player, where pictavo web finds them. Works offline: emscripten's JS
# optimiser takes its modules from Debian's node packages.
# usage: scripts/build-web.sh [BUILD_DIR [TARGET...]]   (targets beyond the player, such as the bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/web}
shift || true
command -v emcmake > /dev/null || { echo "build-web: emscripten is not installed (scripts/install-deps.sh)" >&2; exit 2; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcmake names the command it runs on standard error; only cmake's own messages are kept.
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTAVO_WITH_SDL=OFF 2>&1 > /dev/null |
  { grep -v '^configure: ' >&2 || true; }
cmake --build "$build" -j8
for target in "$@"; do cmake --build "$build" -j8 --target "$target"; done
