#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds a small consumer
# against it twice: with find_package(VORN_Utils CONFIG) and with pkg-config.
# Both must link and run. Usage: install_consumer_test.sh BUILD_DIR WORK_DIR CC
set -euo pipefail
build_dir=$1 work=$2 cc=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -f "$prefix/include/VORN_Utils.h"

echo "== find_package"
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"

echo "== pkg-config"
pc_dir=$(dirname "$(find "$prefix" -name VORN_Utils.pc | head -n 1)")
export PKG_CONFIG_PATH=$pc_dir
pkg-config --print-errors --exists 'VORN_Utils >= 1'
# The paths lead into the prefix, wherever it lies (they are relative to
# the .pc file).
includedir=$(pkg-config --variable=includedir VORN_Utils)
[ "$(cd "$includedir" && pwd -P)" = "$(cd "$prefix/include" && pwd -P)" ]
"$cc" -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs VORN_Utils)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir VORN_Utils) "$work/pc-consumer"

# The installed tool finds the installed library by itself.
if [ -x "$prefix/bin/vorn" ]; then
  echo "== installed vorn"
  env -u LD_LIBRARY_PATH "$prefix/bin/vorn" --version
fi
