# The Python distributions: platform wheels for Linux x86-64 and aarch64
# and for 32-bit and x64 Windows, each wrapping the library that its preset
# builds (release, aarch64, mingw32, mingw64), and the sdist, which builds
# the library from source. Built with build, scikit-build-core and
# auditwheel from PyPI (pinned in bindings/python/); the native ones are
# installed into fresh venvs and run the typical exchange there with no
# other library and no VORN_UTILS_LIBRARY; the contents of all four wheels
# are checked (bindings/python/tests/wheels_test.sh).
source "$(dirname "$0")/../lib.sh"
source tools/ci/cross.sh
ensure_cross_packages arm64 aarch64-linux-gnu
ensure_packages build-essential cmake ninja-build googletest libgtest-dev \
  libcli11-dev nlohmann-json3-dev python3 python3-venv
ensure_windows_build_packages i686 x86-64

# The library alone from each preset: where another stage has built its
# whole tree, nothing is built again.
for preset in release aarch64 mingw32 mingw64; do
  build_preset "$preset" --target VORN_Utils
done

# An installed tree, from which the package installs too.
work=build/python-wheels
rm -rf "$work/prefix"
for component in runtime development; do
  logged python-wheels.install cmake --install build/release --prefix "$work/prefix" \
    --component "$component"
done

start=$SECONDS
bindings/python/tests/wheels_test.sh /usr/bin/python3 "$work" "$work/prefix" \
  build/release/libVORN_Utils.so.1 build/aarch64/libVORN_Utils.so.1 \
  build/mingw32/bin/VORN_Utils.dll build/mingw64/bin/VORN_Utils.dll
echo "== the Python distributions: built and checked in $((SECONDS - start)) s"
