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
# the ones worth keeping (small ones) to fuzz/corpus/<target>/ (base64_avx512's
# to fuzz/corpus/base64/) so that every build replays them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
# base64_avx512: the base64 target on the emulated AVX-512 kernel
# (tests/emulation), from the base64 seeds.
targets=(parser builder base64 base64_avx512)
preset=fuzz
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --target) targets=("$2"); shift 2 ;;
    --m32) preset=fuzz32; shift ;;
    *) echo "usage: $0 [--seconds N] [--target parser|builder|base64|base64_avx512] [--m32]" >&2
       exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4  # four small targets gain nothing from more
mkdir -p build/logs
log=build/logs/$preset.build.log
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "== the $preset build failed; the whole log is $log" >&2
  exit 1
fi

# One target: runs it, writes what it found to its summary; fails on a
# finding.
run_target() {
  local target=$1
  local corpus=build/$preset-corpus/$target
  local seeds=fuzz/corpus/${target%_avx512}
  local log=build/fuzz-artifacts/$preset-$target.log
  mkdir -p "$corpus"
  echo "== $preset $target for $seconds s"
  if ! build/$preset/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=12000 -print_final_stats=1 \
      -artifact_prefix=build/fuzz-artifacts/$preset-$target- \
      "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $preset $target FAILED; the input is in build/fuzz-artifacts/"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "== $preset $target: ${runs:-?} executions, no finding"
}

# The targets run side by side, as many at once as there are cores (at most
# four), each for its whole time; their summaries are printed in order.
mkdir -p build/fuzz-artifacts
failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" >"build/fuzz-artifacts/$preset-$target.summary" 2>&1 &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "build/fuzz-artifacts/$preset-${batch[$i]}.summary"
  done
done
[ "$failed" -eq 0 ] || exit 1
