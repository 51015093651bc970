# The host bindings: Python, C# (Mono) and Pascal (Free Pascal) against the
# release library, the check of every binding's declarations (ctest label
# host), and the Pascal test as a 32-bit Windows program under Wine against
# the 32-bit DLL. The 64-bit Windows run follows when a build/mingw64 DLL is
# there.
ensure_i386
ensure_packages build-essential cmake googletest libgtest-dev libcli11-dev \
  nlohmann-json3-dev python3 python3-venv python3-setuptools python3-wheel \
  mono-mcs mono-runtime fp-compiler fp-units-rtl fpc-source \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
ensure_packages --with-recommends wine wine32:i386

echo "== release: bindings"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(njobs)" >/dev/null
ctest --preset release -L host --no-tests=error -j "$(njobs)" \
  -R 'host\.(python|dotnet|pascal|bindings)'

echo "== mingw32: the DLL for the Pascal Windows test"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 --target VORN_Utils -j "$(njobs)" >/dev/null
# The cross compiler and its RTL units are built once into the build tree;
# the program runs in the prefix that the Windows stage made.
VORN_WINE_PREFIX=$PWD/build/mingw32/wineprefix \
  bindings/pascal/tests/windows_test.sh win32 build/mingw32/bin/VORN_Utils.dll \
  build/mingw32/bindings-pascal
if [ -f build/mingw64/bin/VORN_Utils.dll ]; then
  ensure_packages --with-recommends wine64
  bindings/pascal/tests/windows_test.sh win64 build/mingw64/bin/VORN_Utils.dll \
    build/mingw64/bindings-pascal
fi
