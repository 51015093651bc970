#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, starting
# from the committed seeds. Fails on any crash, sanitizer report, leak or
# oracle mismatch; the input that caused it is kept in build/fuzz-artifacts/.
#
#   tools/fuzz.sh                      10 s per target
#   tools/fuzz.sh --seconds 3600       an hour per target
#   tools/fuzz.sh --target base64 --seconds 600
#
# New inputs that libFuzzer finds collect in build/fuzz-corpus/<target>/; add
# the ones worth keeping (small ones) to fuzz/corpus/<target>/ so that every
# build replays them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
targets=(parser builder base64)
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --target) targets=("$2"); shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--target parser|builder|base64]" >&2; exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null

mkdir -p build/fuzz-artifacts
for target in "${targets[@]}"; do
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus"
  log=build/fuzz-artifacts/$target.log
  echo "== fuzz $target for $seconds s"
  if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=12000 -print_final_stats=1 \
      -artifact_prefix=build/fuzz-artifacts/$target- \
      "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== fuzz $target FAILED; the input is in build/fuzz-artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "== fuzz $target: ${runs:-?} executions, no finding"
done
