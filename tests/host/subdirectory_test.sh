#!/usr/bin/env bash
# Builds tests/host/subdirectory, a project that takes this tree in with
# add_subdirectory, and runs its consumer. The tree brings the library and
# nothing else: no tests, no tool, no install rules, and it leaves the
# project's build type (none here) as it was.
# Usage: subdirectory_test.sh SOURCE_DIR WORK_DIR CC CXX
set -euo pipefail
source_dir=$1 work=$2 cc=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
build=$work/build

cmake -S "$here/subdirectory" -B "$build" -DVORN_UTILS_SOURCE_DIR="$source_dir" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
for entry in CMAKE_BUILD_TYPE:STRING= VORN_BUILD_TESTS:BOOL=OFF VORN_BUILD_TOOLS:BOOL=OFF \
             VORN_BUILD_EXAMPLES:BOOL=OFF VORN_INSTALL:BOOL=OFF; do
  grep -qx "$entry" "$build/CMakeCache.txt" || {
    echo "the project's cache holds $(grep "^${entry%%:*}:" "$build/CMakeCache.txt"), not $entry" >&2
    exit 1
  }
done

cmake --build "$build" -j "$(nproc)" >"$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
"$build/consumer"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
if [ -d "$work/prefix" ]; then
  echo "the subproject installed files:" >&2
  find "$work/prefix" -type f >&2
  exit 1
fi
[ ! -e "$build/vorn/tests" ] || { echo "the subproject built its tests" >&2; exit 1; }
echo "== add_subdirectory: VORN_Utils built, linked and run; no tests, tool or install rules"
