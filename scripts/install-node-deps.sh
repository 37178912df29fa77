#!/usr/bin/env bash
# Installs the npm packages of the browser tests (puppeteer-core, pinned in package-lock.json)
# into tests/web/node_modules; does nothing when they are installed from the current lock file.
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
installed=node_modules/.package-lock.json
if [ -f "$installed" ] && [ "$installed" -nt package-lock.json ] && [ -d node_modules/puppeteer-core ]; then
  exit 0
fi
command -v npm > /dev/null || { echo "install-node-deps: npm is not installed (scripts/install-deps.sh)" >&2; exit 2; }
echo "Installing the browser tests' npm packages (npm ci in tests/web)"
npm ci --no-audit --no-fund --loglevel=error
