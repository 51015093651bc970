# Each fuzz target for a bounded time: 40 s each in the 64-bit build and
# 15 s each in the 32-bit one with CI=true (10 s and 5 s otherwise). Longer
# runs: tools/fuzz.sh --seconds 3600 (and --m32). Then, in both builds, the
# tests of the emulated AVX-512 kernel (tests/emulation), which these clang
# builds alone make. With CI=true about 4 minutes on 2 cores, the two builds
# included (the targets run two at a time there).
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake googletest clang libclang-rt-14-dev gcc-multilib g++-multilib
if [ "${CI:-}" = true ]; then
  ./tools/fuzz.sh --seconds 40
  ./tools/fuzz.sh --m32 --seconds 15
else
  ./tools/fuzz.sh --seconds 10
  ./tools/fuzz.sh --m32 --seconds 5
fi
for preset in fuzz fuzz32; do
  echo "== $preset: test -L emulation"
  ctest --test-dir "build/$preset" -j "$(njobs)" -L emulation --no-tests=error --output-on-failure
done
