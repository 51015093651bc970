#!/usr/bin/env bash
# Installs the package with pip into a fresh venv, offline, and uses the
# installed module from another folder against the given library.
# Usage: install_test.sh PYTHON LIBRARY WORK_DIR
# The venv sees the system's packages: pip builds the package with the
# setuptools and wheel that the system has (Debian: python3-setuptools,
# python3-wheel) instead of fetching them.
set -euo pipefail
python=$1 library=$2 work=$3
here=$(cd "$(dirname "$0")/.." && pwd)
if ! "$python" -c "import ensurepip, setuptools, wheel" 2>/dev/null; then
  echo "skipped: $python lacks venv, setuptools or wheel" \
       "(Debian: python3-venv python3-setuptools python3-wheel)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# pip builds in the source folder; a copy keeps the source tree clean.
cp -r "$here" "$work/source"
rm -rf "$work/source/build" "$work/source"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
PIP_NO_INDEX=1 PIP_FIND_LINKS= PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$work/venv/bin/python" -m pip install --quiet --no-build-isolation "$work/source"
cd "$work"
VORN_UTILS_LIBRARY=$library "$work/venv/bin/python" -B - <<'PY'
import os, vorn_utils
where = os.path.dirname(os.path.abspath(vorn_utils.__file__))
assert where.startswith(os.path.join(os.getcwd(), "venv")), where
payload = bytes(range(256)) * 4
text = vorn_utils.build(b"PUT", (b"data", vorn_utils.encode(payload)))
name, tokens = vorn_utils.parse(text)
assert name == b"PUT" and vorn_utils.decode(dict(tokens)[b"data"]) == payload
print("installed", vorn_utils.__version__, "in", where)
PY
"$work/venv/bin/python" -m pip show --quiet vorn-utils >/dev/null
