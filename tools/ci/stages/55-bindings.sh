# The host bindings: Python, C# (Mono) and Pascal (Free Pascal) against the
# release library, and the check of every binding's declarations (ctest
# label bindings); then the Pascal test as a Windows program under Wine,
# against the 32-bit DLL and against the x64 one (each built here if the
# Windows stages have not built it).
source "$(dirname "$0")/../lib.sh"
ensure_i386
ensure_packages build-essential cmake googletest libgtest-dev valgrind libcli11-dev \
  nlohmann-json3-dev python3 \
  mono-mcs mono-runtime fp-compiler fp-units-rtl fpc-source
ensure_windows_build_packages i686 x86-64
ensure_packages --with-recommends wine wine32:i386 wine64

build_preset release
echo "== release: test -L bindings"
ctest --preset release -j "$(njobs)" -L bindings --no-tests=error

# The cross compiler and its RTL units are built once into the build tree;
# the program runs in the Wine prefix of the preset's tests (made here if
# the Windows stage has not made it).
build_preset mingw32 --target VORN_Utils
VORN_WINE_PREFIX=$PWD/build/mingw32/wineprefix \
  bindings/pascal/tests/windows_test.sh win32 build/mingw32/bin/VORN_Utils.dll \
  build/mingw32/bindings-pascal
build_preset mingw64 --target VORN_Utils
VORN_WINE_PREFIX=$PWD/build/mingw64/wineprefix \
  bindings/pascal/tests/windows_test.sh win64 build/mingw64/bin/VORN_Utils.dll \
  build/mingw64/bindings-pascal
