#!/usr/bin/env bash
# Configures the library for machines this one cannot build for
# (toolchain-configure-only.cmake: clang --target, nothing linked) and
# checks what the build files would do there: an Apple target's link takes
# none of the ELF linkers' options; each Windows architecture has its own
# folders, its import library written for its machine, and its export list
# (decorated names on x86 alone); a Linux target keeps the ELF options.
# Usage: configure_test.sh WORK_DIR   (run from anywhere; needs clang and
# the LLVM tools, as tools/ci/stages/75-debian.sh installs them)
set -euo pipefail
work=$1
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
mkdir -p "$work"

# configure SYSTEM TARGET: configures into $work/TARGET, output in
# $work/TARGET.log.
configure() {
  local dir=$work/$2
  rm -rf "$dir"
  cmake -S "$source_dir" -B "$dir" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-configure-only.cmake" \
    -DVORN_TEST_SYSTEM="$1" -DVORN_TEST_TARGET="$2" \
    -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_TOOLS=OFF -DVORN_BUILD_EXAMPLES=OFF \
    >"$dir.log" 2>&1
}

failures=0
fail() { echo "FAIL $1: $2" >&2; failures=$((failures + 1)); }

# The rows: system, target, and for Windows the folder, the import
# library's machine and the export list the link takes.
rows=(
  "Darwin arm64-apple-macos11"
  "Darwin x86_64-apple-macos10.15"
  "Linux x86_64-linux-gnu"
  "Windows aarch64-w64-mingw32 arm64 arm64 exports/VORN_Utils-x64.def"
  "Windows x86_64-w64-mingw32 x64 i386:x86-64 exports/VORN_Utils-x64.def"
  "Windows i686-w64-mingw32 x86 i386 src/library/VORN_Utils.def"
)
pids=()
for row in "${rows[@]}"; do
  read -r system target _ <<<"$row"
  configure "$system" "$target" &
  pids+=($!)
done
for i in "${!rows[@]}"; do
  read -r system target arch machine def <<<"${rows[$i]}"
  if ! wait "${pids[$i]}"; then
    fail "$target" "the configure failed (${work}/$target.log):"
    tail -n 20 "$work/$target.log" >&2
    continue
  fi
  before=$failures
  dir=$work/$target
  link=$(cat "$dir/CMakeFiles/VORN_Utils.dir/link.txt")
  case $system in
    Darwin)
      if grep -Eq -- '--(version-script|no-undefined|as-needed)' <<<"$link"; then
        fail "$target" "the link passes options Apple's linker refuses: $link"
      fi ;;
    Linux)
      for option in --as-needed --no-undefined --version-script=; do
        grep -q -- "$option" <<<"$link" || fail "$target" "the link lacks $option: $link"
      done ;;
    Windows)
      for kind in BIN LIB; do
        got=$(sed -n "s/^CMAKE_INSTALL_${kind}DIR:PATH=//p" "$dir/CMakeCache.txt")
        plain=$(tr '[:upper:]' '[:lower:]' <<<"$kind")
        [ "$got" = "$plain/$arch" ] || fail "$target" "CMAKE_INSTALL_${kind}DIR is $got, not $plain/$arch"
      done
      grep -Eq -- "llvm-dlltool(-[0-9]+)? -m $machine -k -d [^ ]*/$def " \
        "$dir/CMakeFiles/VORN_Utils.dir/build.make" ||
        fail "$target" "the import library is not written for $machine from $def:
$(grep -- 'dlltool' "$dir/CMakeFiles/VORN_Utils.dir/build.make")"
      grep -Eq -- " [^ ]*/$def " <<<"$link" ||
        fail "$target" "the DLL is not linked with $def: $link" ;;
  esac
  [ "$failures" -gt "$before" ] || echo "ok $target"
done
[ "$failures" -eq 0 ]
