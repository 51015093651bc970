#!/usr/bin/env bash
# See VORN_Utils work on a fresh Debian 12 machine: installs what is missing,
# builds the release library with the example hosts and the vorn tool, and
# runs the C host through the typical exchange and vorn on a sample text.
#
#   tools/run-demo.sh             builds in build/demo
#   tools/run-demo.sh BUILD_DIR   uses the library, the C host and vorn
#                                 built there (the test stage 50 passes its
#                                 release build, so as not to build it twice)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ci/lib.sh

ensure_packages build-essential cmake libcli11-dev nlohmann-json3-dev

build=${1:-build/demo}
if [ $# -eq 0 ]; then
  echo "== building the release library, the example hosts and vorn in $build"
  mkdir -p "$build"
  if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF &&
         cmake --build "$build" -j "${VORN_JOBS:-$(njobs)}"; } >"$build/build.log" 2>&1; then
    tail -n 40 "$build/build.log"
    echo "the build failed; the whole log is $build/build.log" >&2
    exit 1
  fi
fi
vorn=$build/tools/vorn/vorn

echo
echo "== the C host ($build/examples/vorn_example_c): build a command, read it back, decode"
"$build/examples/vorn_example_c"

echo
echo "== printf 'SET(a=\"1\" b=\"22\" )' | vorn parse"
printf 'SET(a="1" b="22" )' | "$vorn" parse

echo
echo "== vorn build SET a=1 b=22"
"$vorn" build --newline SET a=1 b=22

echo
echo "vorn is $vorn; try $vorn --help"
