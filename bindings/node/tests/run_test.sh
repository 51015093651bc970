#!/usr/bin/env bash
# Installs the package's dependency (koffi, from the lock file) into a copy
# of the package in WORK_DIR, and runs its tests there against LIBRARY: the
# source folder gets no node_modules/. npm's cache lives in WORK_DIR/../npm-cache,
# so that a second run needs no network.
# Usage: run_test.sh LIBRARY WORK_DIR
set -euo pipefail
library=$1 work=$2
source=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work/package"
mkdir -p "$work/package"
cp -r "$source"/package.json "$source"/package-lock.json "$source"/index.js \
  "$source"/index.mjs "$source"/index.d.ts "$source"/tests "$work/package/"
cd "$work/package"
npm ci --prefer-offline --no-audit --no-fund --loglevel=error \
  --cache "$work/../npm-cache"
VORN_UTILS_LIBRARY=$library node --test tests/*.test.js
