# The host side on the release build: vorn, the example hosts, the Python
# module, and an installed tree used by a consumer project (ctest label
# host), then the README's first command, tools/run-demo.sh.
ensure_packages build-essential cmake googletest libgtest-dev \
  libcli11-dev nlohmann-json3-dev python3 pkgconf jq xxd
echo "== release: host tools"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(njobs)" >/dev/null
ctest --preset release -L host --no-tests=error -j "$(njobs)"
echo "== tools/run-demo.sh"
tools/run-demo.sh
