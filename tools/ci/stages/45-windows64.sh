# The x64 Windows DLL, cross-built with MinGW-w64, and all its tests run
# under 64-bit Wine, as stage 40 does for the 32-bit one; then the one zip
# that holds both DLLs.
ensure_packages cmake googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-x86-64-dev clang lld llvm zip
ensure_packages --with-recommends wine64

# The release DLL, and the same at -O0 (see stage 40). On x64 GCC does not
# realign a frame for 32-byte values; it moves spilled ymm values unaligned,
# and the -O0 build, which spills every one, is where an aligned move would
# show (windows.no_aligned_ymm_moves).
run_wine_preset mingw64 win64
share_wine_prefix mingw64 mingw64-debug
run_wine_preset mingw64-debug win64

tests/windows/check_reproducible.sh mingw64

# The package: made from the 32-bit build with the x64 build beside it.
echo "== the Windows package"
if [ ! -f build/mingw32/CMakeCache.txt ]; then
  cmake --preset mingw32 >/dev/null
fi
cmake build/mingw32 -DVORN_PACKAGE_WITH="$PWD/build/mingw64" >/dev/null
cmake --build build/mingw32 --target VORN_Utils -j "$(njobs)" >/dev/null
ctest --test-dir build/mingw32 -R '^windows\.package$' --output-on-failure
# Leave the 32-bit build as stage 40 configures it.
cmake build/mingw32 -UVORN_PACKAGE_WITH >/dev/null
