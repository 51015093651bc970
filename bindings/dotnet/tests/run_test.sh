#!/usr/bin/env bash
# Compiles the C# binding with its test program and runs it with Mono
# against the library in LIBRARY_DIR, which Mono finds as libVORN_Utils.so
# through LD_LIBRARY_PATH.
# Usage: run_test.sh MCS MONO LIBRARY_DIR WORK_DIR
set -euo pipefail
mcs=$1 mono=$2 library_dir=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
"$mcs" -langversion:7 -warnaserror -nologo -r:System.Core \
  -out:"$work/VornUtilsTest.exe" "$here/../VornUtils.cs" "$here/VornUtilsTest.cs"
LD_LIBRARY_PATH=$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$mono" "$work/VornUtilsTest.exe"
