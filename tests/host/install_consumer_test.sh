#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds a small consumer
# against it twice: with find_package(VORN_Utils CONFIG) and with pkg-config
# (--static when the tree holds the static library: the C compiler links it
# alone, and the program needs no C++ runtime). Both must link and run.
# Usage: install_consumer_test.sh BUILD_DIR WORK_DIR CC [TARGET [RUN...]]
# TARGET is the compiler's --target of a cross build, RUN the emulator that
# starts its programs.
set -euo pipefail
build_dir=$1 work=$2 cc=$3
target=${4:-}
run=("${@:5}")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
target_flags=()
[ -z "$target" ] || target_flags=(--target="$target")

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -f "$prefix/include/VORN_Utils.h"
static=
if [ -n "$(find "$prefix" -name libVORN_Utils.a)" ]; then
  static=--static
  [ -z "$(find "$prefix" -name 'libVORN_Utils.so*')" ] || { echo "both libraries installed"; exit 1; }
fi

# A program linked with the static library needs no C++ runtime.
no_cxx_runtime() {
  [ -z "$static" ] && return 0
  if readelf -d "$1" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
    echo "$1 needs the C++ runtime"
    return 1
  fi
}

echo "== find_package"
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_C_COMPILER="$cc" \
  ${target:+-DCMAKE_C_COMPILER_TARGET="$target"} \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
no_cxx_runtime "$work/cmake-build/consumer"
"${run[@]}" "$work/cmake-build/consumer"

echo "== pkg-config $static"
pc_dir=$(dirname "$(find "$prefix" -name VORN_Utils.pc | head -n 1)")
export PKG_CONFIG_PATH=$pc_dir
pkg-config --print-errors --exists 'VORN_Utils >= 1'
# The paths lead into the prefix, wherever it lies (they are relative to
# the .pc file).
includedir=$(pkg-config --variable=includedir VORN_Utils)
[ "$(cd "$includedir" && pwd -P)" = "$(cd "$prefix/include" && pwd -P)" ]
"$cc" "${target_flags[@]}" -o "$work/pc-consumer" "$here/consumer/consumer.c" \
  $(pkg-config $static --cflags --libs VORN_Utils)
no_cxx_runtime "$work/pc-consumer"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir VORN_Utils) "${run[@]}" "$work/pc-consumer"

# The installed tool finds the installed library by itself.
if [ -x "$prefix/bin/vorn" ]; then
  echo "== installed vorn"
  env -u LD_LIBRARY_PATH "${run[@]}" "$prefix/bin/vorn" --version
fi
