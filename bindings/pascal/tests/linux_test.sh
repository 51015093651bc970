#!/usr/bin/env bash
# Compiles the Pascal unit with its test program with Free Pascal and runs
# it against the library in LIBRARY_DIR (linked as -lVORN_Utils, found at
# run time through LD_LIBRARY_PATH).
# Usage: linux_test.sh FPC LIBRARY_DIR WORK_DIR
set -euo pipefail
fpc=$1 library_dir=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
if ! log=$("$fpc" -Sew -Fu"$here/.." -Fl"$library_dir" -FU"$work" -FE"$work" \
           "$here/vorn_utils_test.pas" 2>&1); then
  echo "$log"
  exit 1
fi
LD_LIBRARY_PATH=$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$work/vorn_utils_test"
