# The library, its tests and the vorn tool cross-built for aarch64 Linux
# with clang (cmake/toolchain-aarch64-linux-gnu.cmake), and the whole suite
# run under qemu-aarch64: every kernel the processor model has, the export
# tests, the reliability tests, the load/unload cycles, the tool and an
# installed tree's consumers. Tests that need a runtime of the build machine
# (Python, Mono, Free Pascal, valgrind) are listed as skipped. Then the
# exports' log must be byte for byte the x86-64 one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
source tools/ci/lib.sh
source tools/ci/cross.sh
run_cross_stage aarch64 arm64 aarch64-linux-gnu
