#!/usr/bin/env bash
# ./tools/check_mask_loads.sh [--self-test] [OBJECT...]
#
# In 32-bit code GCC builds a 64-bit mask (a constant, or one computed from
# a count) in two 32-bit halves, stores both to the stack and reloads them
# with one kmovq: a load that store forwarding cannot serve, so it waits
# until both stores have retired, in every loop it sits in. The AVX-512
# kernel loads its masks from tables instead. This disassembles each object
# (objdump -d) and fails where a function loads a mask register (kmov[bwdq]
# into %k) from a stack slot that the same function writes with a mov from
# a general register or an immediate. A mask register spilled with kmov and
# reloaded with kmov is fine, and is not reported.
#
# Without objects it compiles the AVX-512 kernel with g++ -O3 -m32 (and
# -m64) into build/mask-loads/ and checks those. With --self-test it checks
# a planted function that builds its mask that way, and passes only if that
# is caught.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/mask-loads
mkdir -p "$out"

# check OBJECT...: prints every such reload; fails when there is one.
check() {
  local status=0 obj report
  for obj in "$@"; do
    report=$(objdump -d --no-show-raw-insn -C "$obj" | awk -v obj="$obj" '
      function hex(text,    i, v) {
        v = 0
        for (i = 3; i <= length(text); ++i) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return v
      }
      # The base register and offset of a stack slot operand, as "reg:offset",
      # or "" (no index register: a slot, not an array on the stack).
      function slot(op,    m, off) {
        if (match(op, /^-?(0x[0-9a-f]+)?\(%[re](sp|bp)\)$/) == 0) return ""
        off = op; sub(/\(.*/, "", off)
        neg = off ~ /^-/; sub(/^-/, "", off)
        m = off == "" ? 0 : hex(off)
        if (neg) m = -m
        reg = op; sub(/.*\(%/, "", reg); sub(/\)/, "", reg)
        return reg ":" m
      }
      function width(mnemonic, src) {
        if (mnemonic ~ /l$/) return 4
        if (mnemonic ~ /w$/) return 2
        if (mnemonic ~ /b$/) return 1
        if (mnemonic ~ /q$/) return 8
        if (src ~ /^%r/) return 8
        if (src ~ /^%e/) return 4
        if (src ~ /^%[a-d]l$/) return 1
        return 2
      }
      function flush(    i, j, a, b) {
        for (i = 1; i <= loads; ++i) {
          split(load_slot[i], a, ":")
          for (j = 1; j <= stores; ++j) {
            split(store_slot[j], b, ":")
            if (a[1] == b[1] && b[2] < a[2] + load_width[i] && a[2] < b[2] + store_width[j]) {
              printf "%s: %s\n    %s\n    reloads the slot written by: %s\n", obj, fn, load_text[i], store_text[j]
              ++found
              break
            }
          }
        }
        loads = 0; stores = 0
      }
      /^[0-9a-f]+ <.*>:$/ { flush(); fn = $0; sub(/^[0-9a-f]+ /, "", fn); next }
      NF < 2 { next }
      {
        split($0, field, "\t")
        insn = field[2]
        mnemonic = insn; sub(/ .*/, "", mnemonic)
        ops = insn; sub(/^[^ ]+ +/, "", ops); sub(/ *#.*/, "", ops)
        n = split(ops, op, ",")
        if (n != 2) next
        if (mnemonic ~ /^kmov[bwdq]$/ && op[2] ~ /^%k[0-7]$/) {
          s = slot(op[1])
          if (s != "") {
            ++loads; load_slot[loads] = s; load_text[loads] = insn
            load_width[loads] = mnemonic ~ /q$/ ? 8 : mnemonic ~ /d$/ ? 4 : mnemonic ~ /w$/ ? 2 : 1
          }
        } else if (mnemonic ~ /^mov[lwbq]?$/ && op[1] !~ /^%[xyz]mm/) {
          s = slot(op[2])
          if (s != "") {
            ++stores; store_slot[stores] = s; store_text[stores] = insn
            store_width[stores] = width(mnemonic, op[1])
          }
        }
      }
      END { flush(); exit found > 0 }') || status=1
    [ -n "$report" ] && echo "$report"
    local masks
    masks=$(objdump -d --no-show-raw-insn "$obj" | grep -cE 'kmov[bwdq] +[^%][^,]*,%k' || true)
    echo "$obj: $masks mask loads from memory, $( [ -z "$report" ] && echo none || echo some) from a slot written by mov"
  done
  return "$status"
}

if [ "${1:-}" = --self-test ]; then
  cat >"$out/planted.cc" <<'EOF'
#include <immintrin.h>
// A constant mask in a loop, as GCC builds it in 32-bit code.
__attribute__((target("avx512bw"))) void Planted(unsigned char* p, __m512i v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) _mm512_mask_storeu_epi8(p + 64 * i, 0xfffffffff0f0f0f0ull, v);
}
EOF
  g++ -m32 -O2 -c "$out/planted.cc" -o "$out/planted.o"
  if check "$out/planted.o" >"$out/planted.log"; then
    echo "check_mask_loads --self-test: the planted reload went unnoticed" >&2
    exit 1
  fi
  echo "planted mask reload caught: $(sed -n 2p "$out/planted.log" | sed 's/^ *//')"
  exit 0
fi

objects=("$@")
if [ ${#objects[@]} -eq 0 ]; then
  for width in -m32 -m64; do
    obj=$out/avx512_codec${width}.o
    g++ -std=c++17 -O3 -DNDEBUG -fPIC -fno-exceptions "$width" -Isrc -Iinclude \
      -c src/base64/arch/avx512/avx512_codec.cc -o "$obj"
    objects+=("$obj")
  done
fi
check "${objects[@]}"
