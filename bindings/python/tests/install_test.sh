#!/usr/bin/env bash
# Installs the package with pip into fresh venvs, offline, straight from the
# source folder, and checks that the folder holds afterwards exactly what it
# held before (no build/, no *.egg-info, no bytecode). The package builds
# with its own backend, so any python3 with venv and pip will do: a venv
# that sees nothing but pip (build isolation on), and
# a --system-site-packages venv with --no-build-isolation. Then the installed
# module is used from another folder against the given library.
# Usage: install_test.sh PYTHON LIBRARY WORK_DIR
set -euo pipefail
python=$1 library=$2 work=$3
source=$(cd "$(dirname "$0")/.." && pwd)
if ! "$python" -c "import ensurepip" 2>/dev/null; then
  echo "skipped: $python cannot make a venv with pip (Debian: python3-venv)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# Bytecode is written as it would be for a user.
unset PYTHONDONTWRITEBYTECODE
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
listing() { (cd "$source" && find . | LC_ALL=C sort); }
listing > "$work/before"

check() {
  local venv=$1
  (cd "$work" && VORN_UTILS_LIBRARY=$library "$venv/bin/python" - "$venv" <<'PY'
import os, sys, vorn_utils
where = os.path.dirname(os.path.abspath(vorn_utils.__file__))
assert where.startswith(os.path.abspath(sys.argv[1])), where
payload = bytes(range(256)) * 4
text = vorn_utils.build(b"PUT", (b"data", vorn_utils.encode(payload)))
name, tokens = vorn_utils.parse(text)
assert name == b"PUT" and vorn_utils.decode(dict(tokens)[b"data"]) == payload
print("installed", vorn_utils.__version__, "in", where)
PY
  )
  "$venv/bin/python" -m pip show --quiet vorn-utils >/dev/null
}

"$python" -m venv "$work/isolated"
"$work/isolated/bin/python" -m pip install --quiet "$source"
check "$work/isolated"

"$python" -m venv --system-site-packages "$work/system"
"$work/system/bin/python" -m pip install --quiet --no-build-isolation "$source"
check "$work/system"

listing > "$work/after"
if ! diff -u "$work/before" "$work/after"; then
  echo "pip install left the lines marked + in $source"
  exit 1
fi
