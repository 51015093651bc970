#!/usr/bin/env bash
# Installs the build tree into a fresh prefix: the bindings (without their
# tests) and the host pages are there, and the installed Python module works
# with the installed library. Usage: installed_test.sh BUILD_DIR WORK_DIR PYTHON
set -euo pipefail
build_dir=$1 work=$2 python=$3
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
bindings=$prefix/share/VORN_Utils/bindings
for file in python/vorn_utils.py python/pyproject.toml python/CMakeLists.txt dotnet/VornUtils.cs \
            pascal/VornUtils.pas vba/VornUtils.bas node/index.js node/index.mjs \
            node/index.d.ts node/package.json node/package-lock.json; do
  test -f "$bindings/$file" || { echo "missing: $bindings/$file"; exit 1; }
done
# The VBA editor needs CR LF: the installed copy keeps the checkout's.
if LC_ALL=C grep -nv $'\r$' "$bindings/vba/VornUtils.bas" | head -n 3 | grep .; then
  echo "installed VornUtils.bas has lines without CR LF"
  exit 1
fi
for page in hosts.md install.md; do
  test -f "$prefix/share/doc/VORN_Utils/$page" || { echo "missing: $page"; exit 1; }
done
if (cd "$bindings" && find . -name tests -o -name '*_test*') | grep .; then
  echo "the tests were installed"
  exit 1
fi
library_dir=$(dirname "$(find "$prefix" -name 'libVORN_Utils.so.1' | head -n 1)")
cd "$work"
VORN_UTILS_LIBRARY=$library_dir PYTHONPATH=$bindings/python "$python" -B -c '
import vorn_utils
assert vorn_utils.parse(vorn_utils.build(b"A", (b"k", b"v"))) == (b"A", [(b"k", b"v")])
print("installed bindings: the Python module reads and builds")'
