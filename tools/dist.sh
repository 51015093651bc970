#!/usr/bin/env bash
# ./tools/dist.sh
#
# Builds the packages that users install, checks each one as the test
# command does, and gathers them in build/dist/: the Python wheels for Linux
# x86-64 and aarch64 and for 32-bit and x64 Windows, and the sdist (stage
# 56); the npm tarball that carries the four libraries (stage 57); the Debian
# packages (stage 75). Installs what it needs, as the stages do.
set -euo pipefail
cd "$(dirname "$0")/.."
# Packages an earlier run left (another version, say) are not gathered.
rm -f build/node/*.tgz build/deb/*.deb
./tools/test-all.sh wheels node debian
rm -rf build/dist
mkdir -p build/dist
cp build/python-wheels/dist/*.whl build/python-wheels/dist/*.tar.gz \
  build/node/*.tgz build/deb/*.deb build/dist/
echo
echo "== the packages, in build/dist/:"
ls -l build/dist
