#!/usr/bin/env bash
# check_reproducible.sh PRESET
#
# Builds the library of the Windows preset PRESET a second time, in another
# directory at another depth (build/PRESET-again/tree), and compares the DLL
# and its import libraries byte for byte with those of build/PRESET, which
# must be built. Only the library target is built, so this takes as long as
# compiling the library once.
set -euo pipefail
preset=$1
cd "$(dirname "$0")/../.."
first=build/$preset
second=build/$preset-again/tree
[ -f "$first/bin/VORN_Utils.dll" ] || { echo "build $first first" >&2; exit 2; }
[ -n "${VORN_KEEP_AGAIN:-}" ] || rm -rf "build/$preset-again"
cmake --preset "$preset" -B "$second" -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$second" --target VORN_Utils -j "${VORN_JOBS:-$(nproc)}" >/dev/null
status=0
for file in bin/VORN_Utils.dll lib/libVORN_Utils.dll.a lib/VORN_Utils.lib; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "$preset: $file is the same in both builds ($(stat -c %s "$first/$file") bytes)"
  else
    echo "$preset: $file differs between $first and $second:" >&2
    cmp -l "$first/$file" "$second/$file" | head -5 >&2 || true
    status=1
  fi
done
[ -n "${VORN_KEEP_AGAIN:-}" ] || rm -rf "build/$preset-again"
exit $status
