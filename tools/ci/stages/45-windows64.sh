# The x64 Windows DLL, cross-built with MinGW-w64, and all its tests run
# under 64-bit Wine, as stage 40 does for the 32-bit one; then the one zip
# that holds both DLLs, made from the 32-bit DLL (built here if stage 40 has
# not built it) with the x64 build beside it.
source "$(dirname "$0")/../lib.sh"
ensure_i386
ensure_packages zip
ensure_windows_build_packages x86-64 i686
ensure_packages --with-recommends wine64

# The release DLL, and the same at -O0 (see stage 40). On x64 GCC does not
# realign a frame for 32-byte values; it moves spilled ymm values unaligned,
# and the -O0 build, which spills every one, is where an aligned move would
# show (windows.no_aligned_ymm_moves).
run_wine_preset mingw64 win64
share_wine_prefix mingw64 mingw64-debug
run_wine_preset mingw64-debug win64

logged mingw64.reproducible tests/windows/check_reproducible.sh mingw64
cat build/logs/mingw64.reproducible.log

# The package test runs on the build machine (cpack and unzip); it starts
# no Windows program.
echo "== the Windows package"
build_preset mingw32 --target VORN_Utils
logged mingw32.package-configure cmake build/mingw32 -DVORN_PACKAGE_WITH="$PWD/build/mingw64"
logged mingw32.package-build cmake --build build/mingw32 --target VORN_Utils -j "$(njobs)"
ctest --test-dir build/mingw32 -R '^windows\.package$' --output-on-failure --no-tests=error
# Leave the 32-bit build as its preset configures it.
logged mingw32.package-configure cmake build/mingw32 -UVORN_PACKAGE_WITH
