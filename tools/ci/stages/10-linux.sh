# The release library on Linux with its unit and reliability tests: the
# families, the exports, the symbol table, load/unload cycles, the fuzz
# corpora. The host tests of the same build run in stages 50 and 55.
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake googletest libgtest-dev valgrind \
  libcli11-dev nlohmann-json3-dev g++-multilib
run_preset release -LE host

# The Base64 kernels' objects, 64- and 32-bit: nothing compiled for one
# kernel's instruction set that another kernel, or the code around them,
# could be linked to; no mask of the AVX-512 kernel reloaded from two
# stores to the stack. Each check first shows that it catches what it is
# for, planted.
logged kernel-linkage.self-test tools/check_kernel_linkage.sh --self-test
tools/check_kernel_linkage.sh
logged mask-loads.self-test tools/check_mask_loads.sh --self-test
tools/check_mask_loads.sh
