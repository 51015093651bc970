#!/usr/bin/env bash
# wine-run.sh [--win32|--win64] PREFIX PROGRAM [ARGUMENT...]
#
# Runs a Windows program under Wine in PREFIX, a 32-bit prefix (the
# default) or a 64-bit one, creating the prefix on first use. Quiet (no
# debug channels, no Mono or Gecko installer), reads nothing from the
# terminal, and gives up after VORN_WINE_TIMEOUT seconds (300 unless set).
# Exits with the program's status. What the program writes comes out as it
# writes it.
#
# "wine-run.sh [--win64] PREFIX --init" creates the prefix if needed and
# starts Wine's own background processes (services and device drivers)
# with no terminal or pipe attached. Do that after starting a persistent
# server (wineserver -p): otherwise the first program started would start
# them, they would inherit its output, and whoever reads that output
# (ctest, for one) would wait for them until the server goes away.
set -eu
arch=win32
case "${1:-}" in
  --win32|--win64) arch=${1#--}; shift ;;
esac
[ $# -ge 2 ] || { echo "usage: $0 [--win32|--win64] PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEARCH=$arch
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Parallel tests may all start here at once: one creates the prefix, the
# others wait for it.
if [ ! -f "$prefix/.vorn-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.vorn-ready" ]; then
      timeout 300 wineboot -i </dev/null >/dev/null 2>&1
      touch "$prefix/.vorn-ready"
    fi
  ) 9>"$prefix.lock"
fi
if [ "$1" = --init ]; then
  exec timeout 120 wineboot </dev/null >/dev/null 2>&1
fi

# Now and then (seen once in about four thousand starts) Wine's loader
# fails to start a program at all and hands it to its shell, which says
# "ShellExecuteEx failed". None of the program's code has run then, so
# that one failure is tried once more; anything else the program does,
# a crash included, is its result.
#
# The program writes into files, never into a pipe of the caller's: the
# Wine processes it may start in the background keep what it was given
# open, and a reader of a pipe (ctest, for one) would wait for them. What
# it writes is passed on as it comes, so a program that hangs shows how far
# it got.
out=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$out" "$errors"' EXIT
for try in 1 2; do
  : >"$out"
  : >"$errors"
  timeout -k 5 "${VORN_WINE_TIMEOUT:-300}" wine "$@" </dev/null >"$out" 2>"$errors" &
  program=$!
  tail -q -s 0.1 --pid=$program -n +1 -f "$out" &
  copy_out=$!
  tail -q -s 0.1 --pid=$program -n +1 -f "$errors" >&2 &
  copy_errors=$!
  status=0
  wait $program || status=$?
  wait $copy_out $copy_errors
  if [ "$status" -ne 0 ] && [ "$try" -eq 1 ] && grep -q "ShellExecuteEx failed" "$out" "$errors"; then
    echo "wine-run.sh: Wine's loader did not start $1; starting it once more" >&2
    continue
  fi
  exit "$status"
done
