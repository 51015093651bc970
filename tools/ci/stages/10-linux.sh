# The release library and all its tests on Linux.
ensure_packages build-essential cmake googletest libgtest-dev valgrind
run_preset release
