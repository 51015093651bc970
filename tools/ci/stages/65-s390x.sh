# As stage 60 for a big-endian machine, s390x Linux
# (cmake/toolchain-s390x-linux-gnu.cmake), whose programs take the plain
# paths: every test under qemu-s390x, and the exports' log the same bytes as
# on x86-64 and aarch64. The vorn tool's test runs in stage 60 alone: it is
# the slowest under an emulator and has nothing that depends on the byte
# order that the exports' log does not cover (the s390x test preset leaves
# it out).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
source tools/ci/lib.sh
source tools/ci/cross.sh
run_cross_stage s390x s390x s390x-linux-gnu
