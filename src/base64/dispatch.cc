// Chooses the Base64 kernel once, from what the processor and the operating
// system support.
#include "base64/kernels.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vorn {
namespace base64 {
namespace {

struct Support {
  bool ssse3 = false;
  bool avx2 = false;
};

Support DetectCpu() noexcept {
  Support s;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return s;
  const unsigned max_leaf = eax;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return s;
  s.ssse3 = (ecx & bit_SSSE3) != 0;
  // AVX2 needs three yeses: the instructions, AVX itself, and an operating
  // system that saves the ymm registers on a task switch (OSXSAVE, then
  // XCR0 bits 1 and 2).
  const bool avx = (ecx & bit_AVX) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  if (!avx || !osxsave || max_leaf < 7) return s;
  uint32_t xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 0x6) != 0x6) return s;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  s.avx2 = (ebx & bit_AVX2) != 0;
#endif
  return s;
}

// Trivial, so that g_supported below is zero before any initialiser runs.
struct KernelList {
  const Kernel* items[3];
  int count;
};

KernelList BuildList() noexcept {
  KernelList list{};
  list.items[list.count++] = &kScalarKernel;
  const Support s = DetectCpu();
  if (kSsse3Kernel != nullptr && s.ssse3) list.items[list.count++] = kSsse3Kernel;
  if (kAvx2Kernel != nullptr && s.avx2) list.items[list.count++] = kAvx2Kernel;
  // Only aarch64 has it, and every aarch64 processor.
  if (kNeonKernel != nullptr) list.items[list.count++] = kNeonKernel;
  return list;
}

// No function static: its thread-safe guard takes a mutex that the 32-bit
// Windows runtime allocates and never gives back. The list is filled while
// the library loads (g_filled), before any call can need it, or by an
// earlier static initialiser that asks first; it never changes afterwards.
KernelList g_supported;

const KernelList& Supported() noexcept {
  if (g_supported.count == 0) g_supported = BuildList();
  return g_supported;
}

[[maybe_unused]] const bool g_filled = Supported().count > 0;

const Kernel* g_forced = nullptr;

}  // namespace

const Kernel& ActiveKernel() noexcept {
  if (g_forced != nullptr) return *g_forced;
  const KernelList& list = Supported();
  return *list.items[list.count - 1];
}

const Kernel* const* SupportedKernels(int* count) noexcept {
  const KernelList& list = Supported();
  if (count != nullptr) *count = list.count;
  return list.items;
}

const Kernel* ForceKernel(const Kernel* kernel) noexcept {
  const Kernel* before = g_forced;
  g_forced = kernel;
  return before;
}

const Kernel* FindKernel(const char* name) noexcept {
  const KernelList& list = Supported();
  for (int i = 0; name != nullptr && i < list.count; ++i) {
    if (std::strcmp(list.items[i]->name, name) == 0) return list.items[i];
  }
  return nullptr;
}

}  // namespace base64
}  // namespace vorn
