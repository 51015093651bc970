# The 32-bit Windows DLL, cross-built with MinGW-w64, and all its tests run
# under Wine: the unit tests of the three families, the export tests, and
# the DLL's own tests (tests/windows).
source "$(dirname "$0")/../lib.sh"
ensure_i386
ensure_windows_build_packages i686
# Wine as Debian means it to be installed, its recommended libraries with it.
ensure_packages --with-recommends wine wine32:i386

# The release DLL, and the same at -O0. The release build keeps the SIMD
# kernels' values in registers and spills few; at -O0 every value, each
# 32-byte one included, lives in a stack slot, so that build runs the
# realigned frames and the spills on every step, from the 4-byte aligned
# stack that a host may call with, and runs code that the optimiser would
# have folded away.
run_wine_preset mingw32 win32
# The DLL's AVX-512 kernel reloads no mask from stores to the stack.
tools/check_mask_loads.sh \
  build/mingw32/CMakeFiles/vorn_core.dir/src/base64/arch/avx512/avx512_codec.cc.obj
share_wine_prefix mingw32 mingw32-debug
run_wine_preset mingw32-debug win32

# Two builds of the same sources in two directories give the same DLL and
# import libraries.
logged mingw32.reproducible tests/windows/check_reproducible.sh mingw32
cat build/logs/mingw32.reproducible.log
