# The release library and all its tests on Linux. What the host-side tests
# need (the vorn tool's libraries, Python, pkg-config) is installed here, so
# that every later build finds it too.
ensure_packages build-essential cmake googletest libgtest-dev valgrind \
  libcli11-dev nlohmann-json3-dev python3 pkgconf jq xxd
run_preset release
