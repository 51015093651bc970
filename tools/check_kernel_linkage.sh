#!/usr/bin/env bash
# ./tools/check_kernel_linkage.sh [--self-test] [CXX]
#
# Each Base64 kernel compiles code shared with the others (lane types,
# steps, tables) for its own instruction set. An inline function of that
# code with external linkage would be a weak definition in each kernel's
# object, and the linker keeps one of them for every caller: an SSSE3-only
# processor could be handed the AVX2 copy. This compiles every kernel
# source with GCC keeping every inline function it defines
# (-fkeep-inline-functions), 64- and 32-bit, and checks the objects:
#   1. of the Base64 code (vorn::base64::), a kernel object defines no
#      symbol with external linkage but its record, which is data: so no
#      two kernel objects define the same one;
#   2. a function it defines with external linkage from elsewhere (the
#      standard headers, common/cpu.h), which other objects may define too,
#      holds no instruction beyond the baseline (SSE2): it was compiled
#      outside the kernel's target region, and whichever copy the linker
#      keeps runs on any processor.
# With --self-test it plants a definition of each kind into the kernels and
# passes only if the check catches both.
#
# CXX is the GCC to use (default g++). The objects go to build/kernel-linkage/.
set -euo pipefail
cd "$(dirname "$0")/.."

self_test=
if [ "${1:-}" = --self-test ]; then
  self_test=1
  shift
fi
cxx=${1:-g++}
out=build/kernel-linkage
mkdir -p "$out"

kernels=(src/base64/arch/*/*_codec.cc)
flags=(-std=c++17 -O2 -fPIC -fno-exceptions -fkeep-inline-functions -Wall -Wextra -Werror
       -Isrc -Iinclude)

# Instructions of SSSE3 and later (AT&T mnemonics as objdump prints them):
# every VEX or EVEX one starts with v, every mask register one with k.
beyond_baseline='^(v[a-z]|k[a-z]|pshufb|palignr|ph(add|sub)|pmaddubsw|pmulhrsw|psign[bwd]|pabs[bwd]|ptest|pblend|pmin[su][bwd]|pmax[su][bwd]|pmov[sz]x|pcmp(eq|gt)q|pcmp[ei]str|pmul(dq|ld)|packusdw|pextr[bdq]|pinsr[bdq]|insertps|extractps|round[sp][sd]|dpp[sd]|popcnt|lzcnt|tzcnt|andn|bextr|bls(i|msk|r)|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|crc32)'

# check_objects OBJECT...: prints each fault; fails when there is one.
check_objects() {
  local faults=0 obj sym type name
  for obj in "$@"; do
    while read -r sym type; do
      name=$(c++filt "$sym")
      case $type in
        [a-z]) [ "$type" = w ] || [ "$type" = v ] || [ "$type" = u ] || continue ;;
      esac
      case $type in U) continue ;; esac
      if [[ $sym == _ZN4vorn6base64* ]]; then
        # Our own: the record alone, as data.
        if [[ $type =~ ^[DRB]$ && $name =~ ^vorn::base64::k[A-Za-z0-9]+Kernel$ ]]; then continue; fi
        echo "$obj: $name ($type) has external linkage: it belongs in the kernel's namespace"
        faults=$((faults + 1))
      elif [[ $type =~ ^[TWi]$ ]]; then
        # From elsewhere: compiled for the baseline only.
        local found
        found=$(objdump -d --no-show-raw-insn --disassemble="$sym" "$obj" |
          awk -F'\t' 'NF >= 2 { split($2, m, " "); print m[1] }' | grep -E -m1 "$beyond_baseline" || true)
        if [ -n "$found" ]; then
          echo "$obj: $name ($type) has external linkage and holds $found, beyond the baseline"
          faults=$((faults + 1))
        fi
      fi
    done < <(nm --defined-only -P "$obj" | awk '{ print $1, $2 }')
  done
  [ "$faults" -eq 0 ]
}

# compile DIR WIDTH [EXTRA FLAG...]: every kernel into DIR, the objects'
# names into the array objects. A kernel that does not build fails the check.
compile() {
  local dir=$1 width=$2
  shift 2
  mkdir -p "$dir"
  local src obj
  objects=()
  for src in "${kernels[@]}"; do
    obj=$dir/$(basename "$src" .cc).o
    if ! "$cxx" "${flags[@]}" "$width" "$@" -c "$src" -o "$obj"; then
      echo "check_kernel_linkage: $src does not build with $cxx $width -fkeep-inline-functions" >&2
      exit 1
    fi
    objects+=("$obj")
  done
}

widths=(-m64)
if echo 'int main() { return 0; }' | "$cxx" -m32 -x c++ - -o "$out/m32-probe" 2>/dev/null; then
  widths+=(-m32)
else
  echo "check_kernel_linkage: $cxx builds no 32-bit code here; 64-bit only" >&2
fi

if [ -z "$self_test" ]; then
  for width in "${widths[@]}"; do
    compile "$out/${width#-}" "$width"
    check_objects "${objects[@]}"
    echo "kernel linkage ($cxx $width): ${#objects[@]} kernel objects, only their records external"
  done
  exit 0
fi

# The self-test's planted faults, each in a header forced into every kernel:
# a helper of ours with external linkage, which each kernel compiles inside
# its own target region (the trap the check is for); and a function outside
# vorn:: compiled for AVX2.
planted=$out/planted
mkdir -p "$planted"
cat >"$planted/shared_step.h" <<'EOF'
namespace vorn {
namespace base64 {
inline unsigned PlantedStep(unsigned x) { return x * 5 + 1; }
}  // namespace base64
}  // namespace vorn
EOF
cat >"$planted/wide_helper.h" <<'EOF'
#include <immintrin.h>
__attribute__((target("avx2"))) inline __m256i PlantedWide(__m256i a) {
  return _mm256_add_epi8(a, a);
}
EOF
status=0
for plant in shared_step wide_helper; do
  compile "$planted/$plant" -m64 -include "$planted/$plant.h"
  if report=$(check_objects "${objects[@]}"); then
    echo "check_kernel_linkage --self-test: the planted $plant went unnoticed" >&2
    status=1
  else
    echo "planted $plant caught: $(echo "$report" | head -n 1)"
  fi
done
exit "$status"
