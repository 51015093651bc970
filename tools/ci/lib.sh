# Helpers shared by the test stages. Source it first thing in a stage; do
# not run it. From then on the stage stops at the first failing command, and
# it runs at the top of the checkout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# What the builds print goes to build/logs/ (one file per step, the newest
# run of it); a failing step shows the end of its log.
VORN_LOG_DIR=$PWD/build/logs

# logged NAME COMMAND...: runs COMMAND with its output in
# build/logs/NAME.log; when it fails, prints the command, the end of the log
# and where the whole log is, and fails.
logged() {
  local name=$1
  shift
  mkdir -p "$VORN_LOG_DIR"
  local log=$VORN_LOG_DIR/$name.log
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== FAILED ($status): $*" >&2
    echo "== the end of ${log#"$PWD"/}:" >&2
    tail -n 40 "$log" >&2
    return "$status"
  fi
}

# Installs the Debian packages that are missing (as root, or through sudo),
# waiting up to 15 minutes for another install to release the dpkg lock.
# With --with-recommends first, their recommended packages come too.
ensure_packages() {
  local recommends=--no-install-recommends
  if [ "${1:-}" = --with-recommends ]; then
    recommends=
    shift
  fi
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "== installing: ${missing[*]}"
  if [ -z "${VORN_APT_UPDATED:-}" ]; then
    logged apt-update $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq || return
    export VORN_APT_UPDATED=1
  fi
  logged apt-install $sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq $recommends "${missing[@]}"
}

# What building the Windows DLLs takes: the MinGW-w64 cross compilers of
# the processors named (i686 for the 32-bit DLL, x86-64 for the x64 one;
# only the -posix compilers are used, see cmake/MinGW-w64.cmake), llvm
# (llvm-dlltool writes the import library that Visual Studio links), clang
# and lld (the host that tests it as Visual Studio links it), cmake and
# googletest.
ensure_windows_build_packages() {
  local arch packages=(cmake googletest clang lld llvm)
  for arch in "$@"; do
    packages+=("g++-mingw-w64-$arch-posix" "binutils-mingw-w64-$arch" "mingw-w64-$arch-dev")
  done
  ensure_packages "${packages[@]}"
}

# Adds the i386 architecture (for 32-bit Wine) when it is not there yet.
ensure_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo dpkg --add-architecture i386
  unset VORN_APT_UPDATED
}

njobs() { nproc 2>/dev/null || echo 2; }

# Configures and builds preset $1; the remaining arguments go to the build
# (--target NAME builds only that). Logs: build/logs/PRESET.configure.log
# and PRESET.build.log.
build_preset() {
  local preset=$1
  shift
  local start=$SECONDS
  echo "== $preset: configure, build $*"
  logged "$preset.configure" cmake --preset "$preset" || return
  logged "$preset.build" cmake --build --preset "$preset" -j "$(njobs)" "$@"
  echo "== $preset: built in $((SECONDS - start)) s"
}

# Prints which Base64 kernels the preset's tests held to the scalar one on
# this machine, and which of those built it could not run here.
show_kernels() {
  local line
  line=$(ctest --preset "$1" -R '^base64\.Base64KernelChoice$' -V 2>/dev/null |
         grep -o 'kernels exercised:.*' | head -n 1) || true
  [ -z "$line" ] || echo "== $1: $line"
}

# Configures, builds and runs ctest for one preset; the remaining arguments
# go to ctest (-L LABEL, -LE LABEL, ...).
run_preset() {
  local preset=$1
  shift
  build_preset "$preset" || return
  local start=$SECONDS
  echo "== $preset: test $*"
  ctest --preset "$preset" -j "$(njobs)" "$@"
  show_kernels "$preset"
  echo "== $preset: tested in $((SECONDS - start)) s"
}

# Lets the Windows preset $2 run its tests in the Wine prefix of preset $1
# (a link, made once): a prefix takes 10 s or more to create, and the two
# builds of one width need the same.
share_wine_prefix() {
  local from=$1 to=$2
  mkdir -p "build/$to"
  [ -e "build/$to/wineprefix" ] || ln -s "../$from/wineprefix" "build/$to/wineprefix"
}

# Configures and builds the Windows preset $1, then runs its ctest under
# Wine in the private prefix in its build tree ($2: win32 or win64); the
# remaining arguments go to ctest. One wineserver stays up for the whole
# run: without it every test waits seconds for a server of its own to come
# and go. It goes away at the end, also when a test fails.
run_wine_preset() {
  local preset=$1 arch=$2
  shift 2
  build_preset "$preset" || return
  (
    start=$SECONDS
    export WINEPREFIX="$PWD/build/$preset/wineprefix"
    cmake/wine-run.sh "--$arch" "$WINEPREFIX" --init  # creates the prefix once, about 10 s
    wineserver -w                                     # the server of that first boot
    wineserver -p
    trap 'wineserver -k || true' EXIT
    cmake/wine-run.sh "--$arch" "$WINEPREFIX" --init  # Wine's services, under this server
    echo "== $preset: Wine ready in $((SECONDS - start)) s; test under Wine $*"
    start=$SECONDS
    ctest --preset "$preset" -j "$(njobs)" "$@"
    show_kernels "$preset"
    echo "== $preset: tested in $((SECONDS - start)) s"
  )
}
