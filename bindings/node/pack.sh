#!/usr/bin/env bash
# Packs the package with the libraries it carries, as one tarball for every
# platform: npm pack of a copy in OUT_DIR/package (the source folder gets no
# files), the tarball written to OUT_DIR. Each KEY=LIBRARY puts LIBRARY into
# prebuilds/KEY/ under its own name (a link is copied as the file it names);
# KEY is process.platform-process.arch (see findLibrary in index.js).
# Prints the tarball's path.
# Usage: pack.sh OUT_DIR KEY=LIBRARY...
#   e.g. pack.sh build/node linux-x64=build/release/libVORN_Utils.so.1 \
#          win32-ia32=build/mingw32/bin/VORN_Utils.dll ...
set -euo pipefail
out=$1
shift
source=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/package"
mkdir -p "$out/package"
# What goes into the tarball: the "files" of package.json that are here.
for file in $(cd "$source" && node -p "require('./package.json').files.join('\n')"); do
  [ -e "$source/$file" ] && cp -r "$source/$file" "$out/package/"
done
cp "$source/package.json" "$out/package/"
for pair in "$@"; do
  key=${pair%%=*} library=${pair#*=}
  mkdir -p "$out/package/prebuilds/$key"
  cp -L "$library" "$out/package/prebuilds/$key/"
done
cd "$out/package"
npm pack --pack-destination "$out" --loglevel=error --silent | sed "s|^|$out/|"
