# The static library (BUILD_SHARED_LIBS=OFF). On Linux (preset static):
# C hosts linked with the C compiler alone, also with -static, the export
# tests, the exports' log, the example hosts, and an installed tree's
# find_package and pkg-config --static consumers. With MinGW-w64 (preset
# mingw32-static): the 32-bit archive linked by C hosts that run under Wine,
# in stage 40's prefix when it is there. Each builds only what those tests
# need.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
source tools/ci/lib.sh
ensure_packages build-essential cmake googletest pkgconf
run_preset static

ensure_i386
ensure_windows_build_packages i686
ensure_packages --with-recommends wine wine32:i386
if [ -d build/mingw32/wineprefix ]; then
  share_wine_prefix mingw32 mingw32-static
fi
run_wine_preset mingw32-static win32
