#!/usr/bin/env bash
# SDL belongs to the window host alone: the player and display code never see it.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rnE '#\s*include\s*[<"]SDL' --include='*.cpp' --include='*.h' . | grep -v '^\./platform/' | grep -v '^\./build/'; then
  echo "SDL headers may be included only under platform/." >&2
  exit 1
fi
