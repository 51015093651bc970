# The unit tests, the reliability tests, the load/unload cycles, the corpus
# replay, the vorn tool and the example hosts under AddressSanitizer and
# UndefinedBehaviorSanitizer, in the 64-bit build and in a 32-bit one (-m32:
# the Windows DLL's arithmetic); then the tests labelled threads (the three
# families at once on three threads) under ThreadSanitizer, which builds
# only the program that holds them. Any report fails the test that caused
# it.
source "$(dirname "$0")/../lib.sh"
ensure_packages build-essential cmake googletest gcc-multilib g++-multilib \
  libcli11-dev nlohmann-json3-dev
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_preset asan
run_preset asan32

export TSAN_OPTIONS=halt_on_error=1
build_preset tsan --target vorn_threads_tests
# ThreadSanitizer cannot map its shadow memory under some kernels' address
# randomisation; run without it where the machine allows that.
norandom=
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom="setarch $(uname -m) -R"
fi
echo "== tsan: test -L threads${norandom:+ (address randomisation off)}"
$norandom ctest --preset tsan -j "$(njobs)" -L threads --no-tests=error
