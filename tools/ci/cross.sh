# What the cross stages (60-aarch64, 65-s390x) share. Source it after
# tools/ci/lib.sh; do not run it.

# Debian's cross libraries for the Debian architecture $1 (arm64, s390x)
# and the GNU triple $2, with clang, which builds for them beside
# gcc-multilib (Debian's cross gcc cannot be installed beside it), and
# qemu-user, which runs the programs.
ensure_cross_packages() {
  local arch=$1 triple=$2
  ensure_packages cmake googletest clang qemu-user "binutils-$triple" \
    "libc6-dev-$arch-cross" "libstdc++-12-dev-$arch-cross" \
    build-essential libcli11-dev nlohmann-json3-dev python3 pkgconf jq xxd
}

# A cross stage: installs what the cross preset $1 needs (Debian
# architecture $2, GNU triple $3), configures, builds and tests it
# (cmake/toolchain-*.cmake: the library, its tests and the vorn tool, each
# program under qemu-user), then compares the exports' log
# (tests/portability) with the one the x86-64 release build writes.
run_cross_stage() {
  local preset=$1
  ensure_cross_packages "$2" "$3"
  run_preset "$preset"

  # The x86-64 log: the release build has the program when stage 10 ran;
  # otherwise only the library and the program are built here.
  local log=tests/portability/exports.log
  [ -f build/release/CMakeCache.txt ] || cmake --preset release >/dev/null
  cmake --build --preset release --target vorn_exports_log -j "$(njobs)" >/dev/null
  build/release/tests/portability/vorn_exports_log "build/release/$log"
  local native cross
  native=$(sha256sum <"build/release/$log")
  cross=$(sha256sum <"build/$preset/$log")
  echo "== the exports' log ($(wc -c <"build/$preset/$log") bytes): x86-64 ${native%% *}, $preset ${cross%% *}"
  if [ "$native" != "$cross" ]; then
    echo "the exports' log of $preset differs from the x86-64 one:"
    cmp "build/release/$log" "build/$preset/$log" || true
    return 1
  fi
}
