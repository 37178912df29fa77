#!/usr/bin/env bash
# Builds the WebAssembly player with Debian's emscripten into BUILD_DIR (default build/web): its
# files land in BUILD_DIR/player, where pictavo web finds them. Works offline: emscripten's JS
# optimiser takes its modules from Debian's node packages.
# usage: scripts/build-web.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/web}
command -v emcmake > /dev/null || { echo "build-web: emscripten is not installed (scripts/install-deps.sh)" >&2; exit 2; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DPICTAVO_WITH_SDL=OFF > /dev/null
cmake --build "$build" -j6
