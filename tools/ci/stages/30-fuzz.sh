# Each fuzz target for a bounded time: a minute each in CI, 10 s elsewhere.
# Longer runs: tools/fuzz.sh --seconds 3600. About 4 minutes on 2 cores in CI.
ensure_packages build-essential cmake googletest clang libclang-rt-14-dev
if [ "${CI:-}" = true ]; then
  ./tools/fuzz.sh --seconds 60
else
  ./tools/fuzz.sh --seconds 10
fi
