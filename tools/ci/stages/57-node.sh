# The Node.js package: its tests against the release library, in a copy of
# the package under the build tree (koffi from the npm registry, the lock
# file's version, a prebuilt binary: no compiler), so that the source folder
# gets no node_modules/. Then the one npm tarball with the libraries for
# linux-x64 (release), linux-arm64 (aarch64), win32-ia32 (mingw32) and
# win32-x64 (mingw64), each preset building only the library, installed
# into a clean folder and used there with no library on the system. Node.js
# and npm are installed from Debian only where node is missing (a machine
# that has its own Node keeps it; Debian's npm would conflict with it).
source "$(dirname "$0")/../lib.sh"
source tools/ci/cross.sh
ensure_packages build-essential cmake
ensure_windows_build_packages i686 x86-64
ensure_cross_packages arm64 aarch64-linux-gnu
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  ensure_packages nodejs npm
fi
echo "== node $(node --version), npm $(npm --version)"

for preset in release aarch64 mingw32 mingw64; do
  build_preset "$preset" --target VORN_Utils
done

echo "== release: the Node.js package"
bindings/node/tests/run_test.sh "$PWD/build/release/libVORN_Utils.so.1" "$PWD/build/node/test"

echo "== the npm tarball, installed into a clean folder"
tarball=$(bindings/node/pack.sh build/node \
  linux-x64=build/release/libVORN_Utils.so.1 \
  linux-arm64=build/aarch64/libVORN_Utils.so.1 \
  win32-ia32=build/mingw32/bin/VORN_Utils.dll \
  win32-x64=build/mingw64/bin/VORN_Utils.dll)
echo "== $(basename "$tarball"): $(wc -c <"$tarball") bytes"
bindings/node/tests/install/install_test.sh "$tarball" "$PWD/build/node/install"
