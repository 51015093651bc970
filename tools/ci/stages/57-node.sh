# The Node.js package against the release library: koffi from the npm
# registry (the lock file's version, a prebuilt binary: no compiler), then
# node --test, in a copy of the package under the build tree so that the
# source folder gets no node_modules/. Node.js and npm are installed from
# Debian only where node is missing (a machine that has its own Node keeps
# it; Debian's npm would conflict with it).
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  ensure_packages nodejs npm
fi
echo "== node $(node --version), npm $(npm --version)"

[ -f build/release/CMakeCache.txt ] || cmake --preset release >/dev/null
cmake --build --preset release --target VORN_Utils -j "$(njobs)" >/dev/null
echo "== release: the Node.js package"
bindings/node/tests/run_test.sh "$PWD/build/release/libVORN_Utils.so.1" \
  "$PWD/build/release/node"
