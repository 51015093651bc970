# The host side of the release build, but for the bindings (stage 55): vorn,
# the example hosts, an installed tree used by a consumer project, this
# tree used through add_subdirectory (ctest label host); then what the
# README's first command, tools/run-demo.sh, shows, on the same build.
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake googletest libgtest-dev valgrind \
  libcli11-dev nlohmann-json3-dev python3 pkgconf jq xxd time
build_preset release
echo "== release: test -L host -LE bindings"
ctest --preset release -j "$(njobs)" -L host -LE bindings --no-tests=error
echo "== tools/run-demo.sh"
tools/run-demo.sh build/release
