#!/usr/bin/env bash
# Builds the Pascal test as a Windows program with a Free Pascal cross
# compiler made from Debian's fpc-source, and runs it under Wine against a
# Windows DLL.
# Usage: windows_test.sh win32|win64 DLL WORK_DIR
# The Wine prefix is VORN_WINE_PREFIX when set (an absolute path), else one
# of its own in WORK_DIR.
#
# The cross compiler and the few RTL units the test needs are built once
# into WORK_DIR (about 10 s): msg2inc makes the compiler's message tables
# from the installed errore.msg (the sources do not ship them), and the RTL
# units are compiled one by one (the sources lack the makefiles for that).
# win32 uses a 32-bit compiler (ppc386) built from the compiler's sources;
# win64 uses the installed x86_64 compiler with a Win64 RTL.
set -euo pipefail
target=$1 dll=$2
work=$(mkdir -p "$3" && cd "$3" && pwd)  # Wine wants absolute paths
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
version=$(fpc -iV)
src=/usr/share/fpcsrc/$version
msg=$(ls /usr/lib/*/fpc/"$version"/msg/errore.msg /usr/lib/fpc/"$version"/msg/errore.msg \
      2>/dev/null | head -n 1 || true)
case $target in
  win32) cpu=i386 compiler=$work/ppc386 ;;
  win64) cpu=x86_64 compiler=$(command -v ppcx64) ;;
  *) echo "usage: $0 win32|win64 DLL WORK_DIR" >&2; exit 2 ;;
esac
if [ "$target" = win32 ] && [ ! -x "$compiler" ]; then
  echo "== building ppc386 from $src/compiler"
  mkdir -p "$work/compiler-units"
  fpc -v0 -FU"$work" -o"$work/msg2inc" "$src/compiler/utils/msg2inc.pp" >/dev/null
  (cd "$work" && ./msg2inc "$msg" msg msg >/dev/null)
  fpc -v0 -di386 -dGDB -Fi"$work" -Fu"$src/compiler" -Fu"$src/compiler/i386" \
    -Fu"$src/compiler/x86" -Fu"$src/compiler/systems" -Fi"$src/compiler" \
    -Fi"$src/compiler/i386" -Fi"$src/compiler/x86" -FU"$work/compiler-units" \
    -o"$compiler.new" "$src/compiler/pp.pas" >/dev/null
  mv "$compiler.new" "$compiler"
fi

rtl=$work/rtl-$target
if [ ! -f "$rtl/fpintres.ppu" ]; then
  echo "== building the $target RTL units"
  mkdir -p "$rtl"
  r=$src/rtl
  for unit in "$r/$target/system.pp" "$r/objpas/objpas.pp" "$r/$target/sysinit"*.pp \
              "$r/inc/fpintres.pp"; do
    extra=
    [ "$(basename "$unit")" = system.pp ] && extra=-Us
    "$compiler" -n -T"$target" -P"$cpu" -v0 -Sg -O2 $extra \
      -Fi"$r/inc" -Fi"$r/$cpu" -Fi"$r/win" -Fi"$r/$target" -Fi"$r/x86" -Fi"$r/objpas" \
      -FU"$rtl" -Fu"$rtl" "$unit" >/dev/null
  done
fi

out=$work/test-$target
rm -rf "$out"
mkdir -p "$out"
if ! log=$("$compiler" -n -T"$target" -P"$cpu" -Sew -Fu"$rtl" -Fu"$here/.." -FU"$out" \
           -FE"$out" "$here/vorn_utils_test.pas" 2>&1); then
  echo "$log"
  exit 1
fi
cp "$dll" "$out/VORN_Utils.dll"  # found beside the program

echo "== vorn_utils_test.exe ($target) under Wine"
if [ "$target" = win32 ]; then
  "$root/cmake/wine-run.sh" "${VORN_WINE_PREFIX:-$work/wineprefix-win32}" \
    "$out/vorn_utils_test.exe"
else
  export WINEPREFIX=${VORN_WINE_PREFIX:-$work/wineprefix-win64} WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  [ -d "$WINEPREFIX" ] || timeout 300 wineboot -i </dev/null >/dev/null 2>&1
  timeout -k 5 300 wine "$out/vorn_utils_test.exe" </dev/null
fi
