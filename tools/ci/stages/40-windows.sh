# The 32-bit Windows DLL, cross-built with MinGW-w64, and all its tests run
# under Wine: the unit tests of the three families, the export tests, and
# the DLL's own tests (tests/windows).
ensure_i386
# Only the -posix compilers are used (see cmake/toolchain-mingw-w64-i686.cmake).
ensure_packages cmake googletest g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  mingw-w64-i686-dev
# Wine as Debian means it to be installed, its recommended libraries with it.
ensure_packages --with-recommends wine wine32:i386

# The release DLL, and the same at -O0, where every SIMD value goes through
# the stack that GCC does not realign for 32-byte values on 32-bit Windows.
for preset in mingw32 mingw32-debug; do
  echo "== $preset: configure, build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(njobs)" >/dev/null

  # One wineserver for the private prefix in the build tree stays up for the
  # whole ctest run; without it every test waits seconds for a server of its
  # own to come and go. It goes away at the end, also when a test fails.
  (
    export WINEPREFIX="$PWD/build/$preset/wineprefix"
    cmake/wine-run.sh "$WINEPREFIX" --init  # creates the prefix once, about 10 s
    wineserver -w                           # the server of that first boot
    wineserver -p
    trap 'wineserver -k || true' EXIT
    cmake/wine-run.sh "$WINEPREFIX" --init  # Wine's services, under this server
    echo "== $preset: test under Wine"
    # Once in several full runs on a loaded machine, a Wine process has
    # crashed after its test had passed and printed its result (seen once,
    # not reproduced in 120 runs of the same test); a test that fails twice
    # in a row still fails the stage.
    ctest --preset "$preset" -j "$(njobs)" --repeat until-pass:2
  )
done
