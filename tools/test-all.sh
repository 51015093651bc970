#!/usr/bin/env bash
# ./tools/test-all.sh [STAGE...]
#
# Runs the test stages in tools/ci/stages/ in order, each in a shell of its
# own: all of them, or the ones named (by number, name or both: 45,
# windows64, 45-windows64). Each stage installs the packages it needs and
# builds what it uses, so any one of them runs alone on a fresh machine.
# Stops at the first failure and says which stage failed, after how long,
# and how to run it again; the build logs are in build/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(tools/ci/stages/*.sh)
chosen=()
if [ $# -eq 0 ]; then
  chosen=("${stages[@]}")
fi
for wanted in "$@"; do
  found=
  for stage in "${stages[@]}"; do
    name=$(basename "$stage" .sh)
    if [ "$wanted" = "$name" ] || [ "$wanted" = "${name%%-*}" ] || [ "$wanted" = "${name#*-}" ]; then
      chosen+=("$stage")
      found=1
    fi
  done
  if [ -z "$found" ]; then
    echo "$0: no stage $wanted; the stages are:" >&2
    for stage in "${stages[@]}"; do echo "  $(basename "$stage" .sh)" >&2; done
    exit 2
  fi
done

start=$SECONDS
times=()
for stage in "${chosen[@]}"; do
  name=$(basename "$stage" .sh)
  echo
  echo "==== $name"
  stage_start=$SECONDS
  if ! bash -euo pipefail "$stage"; then
    echo
    echo "==== $name FAILED after $((SECONDS - stage_start)) s"
    echo "==== run it alone: ./tools/test-all.sh ${name%%-*}   (build logs: build/logs/)"
    exit 1
  fi
  times+=("$(printf '%-18s %5d s' "$name" $((SECONDS - stage_start)))")
  echo "==== $name: passed in $((SECONDS - stage_start)) s"
done
echo
printf '%s\n' "${times[@]}"
echo "passed in $((SECONDS - start)) s"
