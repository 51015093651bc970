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

struct KernelList {
  const Kernel* items[3];
  int count = 0;
};

KernelList BuildList() noexcept {
  KernelList list{};
  list.items[list.count++] = &kScalarKernel;
  const Support s = DetectCpu();
  if (kSsse3Kernel != nullptr && s.ssse3) list.items[list.count++] = kSsse3Kernel;
  if (kAvx2Kernel != nullptr && s.avx2) list.items[list.count++] = kAvx2Kernel;
  return list;
}

const KernelList& Supported() noexcept {
  static const KernelList list = BuildList();
  return list;
}

const Kernel* g_forced = nullptr;

}  // namespace

const Kernel& ActiveKernel() noexcept {
  if (g_forced != nullptr) return *g_forced;
  static const Kernel& best = *Supported().items[Supported().count - 1];
  return best;
}

const Kernel* const* SupportedKernels(int* count) noexcept {
  const KernelList& list = Supported();
  if (count != nullptr) *count = list.count;
  return list.items;
}

void ForceKernel(const Kernel* kernel) noexcept { g_forced = kernel; }

const Kernel* FindKernel(const char* name) noexcept {
  const KernelList& list = Supported();
  for (int i = 0; name != nullptr && i < list.count; ++i) {
    if (std::strcmp(list.items[i]->name, name) == 0) return list.items[i];
  }
  return nullptr;
}

}  // namespace base64
}  // namespace vorn
