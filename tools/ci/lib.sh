# Helpers shared by the test stages. Source it; do not run it.

# Installs the Debian packages that are missing (as root, or through sudo).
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
    $sudo apt-get update -qq
    export VORN_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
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

# Configures, builds and runs ctest for one preset.
run_preset() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(njobs)" >/dev/null
  ctest --preset "$preset" -j "$(njobs)"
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
  local start=$SECONDS
  echo "== $preset: configure, build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(njobs)" >/dev/null
  echo "== $preset: built in $((SECONDS - start)) s"
  (
    start=$SECONDS
    export WINEPREFIX="$PWD/build/$preset/wineprefix"
    cmake/wine-run.sh "--$arch" "$WINEPREFIX" --init  # creates the prefix once, about 10 s
    wineserver -w                                     # the server of that first boot
    wineserver -p
    trap 'wineserver -k || true' EXIT
    cmake/wine-run.sh "--$arch" "$WINEPREFIX" --init  # Wine's services, under this server
    echo "== $preset: Wine ready in $((SECONDS - start)) s; test under Wine"
    start=$SECONDS
    ctest --preset "$preset" -j "$(njobs)" "$@"
    echo "== $preset: tested in $((SECONDS - start)) s"
  )
}
