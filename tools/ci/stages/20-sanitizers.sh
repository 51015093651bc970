# The unit tests, the reliability tests, the load/unload cycles and the
# corpus replay under AddressSanitizer and UndefinedBehaviorSanitizer, in the
# 64-bit build and in a 32-bit one (-m32: the Windows DLL's arithmetic); the
# three families at once on three threads under ThreadSanitizer (its build
# leaves out the vorn tool and the example hosts, which start no threads).
# Any report fails the test that caused it. About 9 minutes on 2 cores
# (3 builds).
ensure_packages build-essential cmake googletest gcc-multilib g++-multilib
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
run_preset asan
run_preset asan32
# ThreadSanitizer cannot map its shadow memory under some kernels' address
# randomisation; run without it where the machine allows that.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  echo "== tsan: configure, build, test (address randomisation off)"
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$(njobs)" >/dev/null
  setarch "$(uname -m)" -R ctest --preset tsan -j "$(njobs)"
else
  run_preset tsan
fi
unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
