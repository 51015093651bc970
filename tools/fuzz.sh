#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, starting
# from the committed seeds. Fails on any crash, sanitizer report, leak or
# oracle mismatch; the input that caused it is kept in build/fuzz-artifacts/.
#
#   tools/fuzz.sh                      10 s per target
#   tools/fuzz.sh --seconds 3600       an hour per target
#   tools/fuzz.sh --target base64 --seconds 600
#   tools/fuzz.sh --m32                32-bit build (the Windows DLL's sizes)
#
# New inputs that libFuzzer finds collect in build/<preset>-corpus/<target>/; add
# the ones worth keeping (small ones) to fuzz/corpus/<target>/ so that every
# build replays them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
targets=(parser builder base64)
preset=fuzz
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --target) targets=("$2"); shift 2 ;;
    --m32) preset=fuzz32; shift ;;
    *) echo "usage: $0 [--seconds N] [--target parser|builder|base64] [--m32]" >&2; exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4  # three small targets gain nothing from more
mkdir -p build/logs
log=build/logs/$preset.build.log
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "== the $preset build failed; the whole log is $log" >&2
  exit 1
fi

mkdir -p build/fuzz-artifacts
for target in "${targets[@]}"; do
  corpus=build/$preset-corpus/$target
  mkdir -p "$corpus"
  log=build/fuzz-artifacts/$preset-$target.log
  echo "== $preset $target for $seconds s"
  if ! build/$preset/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=12000 -print_final_stats=1 \
      -artifact_prefix=build/fuzz-artifacts/$preset-$target- \
      "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $preset $target FAILED; the input is in build/fuzz-artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "== $preset $target: ${runs:-?} executions, no finding"
done
