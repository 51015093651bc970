# The release library on Linux with its unit and reliability tests: the
# families, the exports, the symbol table, load/unload cycles, the fuzz
# corpora. The host tests of the same build run in stages 50 and 55.
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake googletest libgtest-dev valgrind \
  libcli11-dev nlohmann-json3-dev
run_preset release -LE host
