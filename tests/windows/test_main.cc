// main() of every GoogleTest program in the Windows build.
//
// On Windows GoogleTest keeps its per-thread state (the SCOPED_TRACE stack,
// the result reporter) in a registry that starts one watcher thread for each
// thread that touches it, the first time it does. A test that takes a few
// milliseconds returns, and the process ends, while that watcher may still
// be starting. 32-bit Wine 8 does not survive this: the signal that ends
// the process reaches the new thread before Wine has set up its thread
// data, the handler faults, and the process dies of SIGSEGV after its
// results were printed (about once in 200 runs of a short test that uses
// SCOPED_TRACE, on a loaded machine; never seen under 64-bit Wine).
//
// So the main thread's watcher is started here, before any test, and the
// tests begin once it has run its thread-attach notifications, which Wine
// does only after the thread's own setup is complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

HANDLE g_thread_attached = nullptr;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && g_thread_attached != nullptr) SetEvent(g_thread_attached);
}

}  // namespace

// The C runtime's TLS directory calls every callback placed between its
// .CRT$XLA and .CRT$XLZ markers, for each thread that starts or ends.
extern "C" __attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK vorn_test_thread_callback = OnThreadEvent;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_thread_attached = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  {
    SCOPED_TRACE("starts the watcher of the main thread");
  }
  if (WaitForSingleObject(g_thread_attached, 30000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "GoogleTest's watcher thread did not start\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
