#!/usr/bin/env bash
# Installs the tarball of pack.sh into a clean folder, WORK_DIR/app (koffi
# from the npm registry), and runs installed.test.js there, with no
# VORN_UTILS_LIBRARY and no LD_LIBRARY_PATH: the package must bring its own
# library. npm's cache lives in WORK_DIR/../npm-cache.
# Usage: install_test.sh TARBALL WORK_DIR
set -euo pipefail
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work/app"
mkdir -p "$work/app"
cd "$work/app"
printf '{ "name": "app", "version": "1.0.0", "private": true }\n' >package.json
npm install --prefer-offline --no-audit --no-fund --loglevel=error \
  --cache "$work/../npm-cache" "$tarball"
cp "$here/installed.test.js" .
env -u VORN_UTILS_LIBRARY -u LD_LIBRARY_PATH node --test installed.test.js
