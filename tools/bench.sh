#!/usr/bin/env bash
# Builds and runs every benchmark program, 64-bit with its anchors and
# 32-bit (-m32) against the 32-bit scalar kernel, then prints the medians as
# ratios. Extra arguments go to every program (e.g. --benchmark_filter=decode).
# Needs: cmake, g++-multilib, libbenchmark-dev (amd64 and i386), libssl-dev,
# libb64-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VORN_BENCH_JOBS:-4}
out=build/bench-results
mkdir -p "$out"
rm -f "$out"/*.json
for preset in bench bench-m32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  for program in build/"$preset"/bench/*_bench; do
    name=$(basename "$program")
    echo "== $preset: $name" >&2
    "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_out="$out/$preset.$name.json" --benchmark_out_format=json "$@" >/dev/null
  done
done
python3 tools/bench_ratios.py "$out"/*.json
