#!/usr/bin/env bash
# Installs what this machine lacks, then builds and runs every test stage in
# tools/ci/stages/ in order. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ci/lib.sh
start=$SECONDS
for stage in tools/ci/stages/*.sh; do
  echo
  echo "==== $(basename "$stage" .sh)"
  stage_start=$SECONDS
  source "$stage"
  echo "==== $(basename "$stage" .sh): passed in $((SECONDS - stage_start)) s"
done
echo
echo "all stages passed in $((SECONDS - start)) s"
