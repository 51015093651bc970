#!/usr/bin/env bash
# Instructions that aarch64 runs per 57-byte line of encode, per line of
# decode and per parsed expression, NEON against the plain loops, counted
# under qemu-aarch64 (-singlestep: one traced block per instruction).
# Builds the library's families twice with clang for aarch64: as they are,
# and without NEON (+nosimd), where the parser runs its plain searches.
# Needs: clang, lld, libstdc++-12-dev-arm64-cross, libc6-dev-arm64-cross,
# qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/aarch64-counts
mkdir -p "$out"
sources=(bench/aarch64_counts.cc src/common/*.cc src/syntax/block_reads.cc src/syntax/command_parser.cc
         src/syntax/expression_starts.cc src/base64/*.cc src/base64/arch/*/*_codec.cc)
flags=(--target=aarch64-linux-gnu -fuse-ld=lld -std=c++17 -O3 -DNDEBUG -fno-exceptions
       -Isrc -Iinclude)
clang++ "${flags[@]}" "${sources[@]}" -o "$out/neon"
clang++ "${flags[@]}" -march=armv8-a+nosimd "${sources[@]}" -o "$out/plain"

# Instructions of one run.
count() {
  qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain "$@" 2>&1 >/dev/null |
    grep -c '^Trace'
}
# Instructions per unit: the runs of 200 and 100 units apart.
per_unit() {
  local program=$1 mode=$2
  shift 2
  local a b
  a=$(count "$program" "$mode" 100 "$@")
  b=$(count "$program" "$mode" 200 "$@")
  echo $(((b - a) / 100))
}

printf '| operation | plain | NEON |\n|---|---|---|\n'
printf '| encode, per 57-byte line | %s | %s |\n' \
  "$(per_unit "$out/neon" encode scalar)" "$(per_unit "$out/neon" encode neon)"
printf '| decode CR LF lines, per 78 characters | %s | %s |\n' \
  "$(per_unit "$out/neon" decode scalar)" "$(per_unit "$out/neon" decode neon)"
printf '| decode LF lines, per 77 characters | %s | %s |\n' \
  "$(per_unit "$out/neon" decode-lf scalar)" "$(per_unit "$out/neon" decode-lf neon)"
printf '| decode PEM lines, per 64 characters and LF | %s | %s |\n' \
  "$(per_unit "$out/neon" decode-pem scalar)" "$(per_unit "$out/neon" decode-pem neon)"
printf '| decode unbroken text, per 64 characters | %s | %s |\n' \
  "$(per_unit "$out/neon" decode-unbroken scalar)" "$(per_unit "$out/neon" decode-unbroken neon)"
printf '| parse, per 16-byte expression | %s | %s |\n' \
  "$(per_unit "$out/plain" parse)" "$(per_unit "$out/neon" parse)"
printf '| parse, per 48-byte expression | %s | %s |\n' \
  "$(per_unit "$out/plain" parse long)" "$(per_unit "$out/neon" parse long)"
