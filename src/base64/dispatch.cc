// Chooses the Base64 kernel from what the processor and the operating system
// support (common/cpu.h) and what each kernel's record says it needs: the
// best one this machine runs, or the one a test forces.
#include "base64/kernels.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "common/cpu.h"

namespace vorn {
namespace base64 {

#if !VORN_BASE64_X86_KERNELS
const Kernel* const kSsse3Kernel = nullptr;
const Kernel* const kAvx2Kernel = nullptr;
const Kernel* const kAvx512Kernel = nullptr;
#endif
#if !VORN_BASE64_NEON_KERNEL
const Kernel* const kNeonKernel = nullptr;
#endif

namespace {

// Trivial, so that g_supported below is zero before any initialiser runs.
struct KernelList {
  const Kernel* items[5];
  int count;
};

KernelList BuildList() noexcept {
  // Every kernel of the build, worst first; null where the build has none.
  const Kernel* const built[] = {&kScalarKernel, kSsse3Kernel, kAvx2Kernel, kAvx512Kernel,
                                 kNeonKernel};
  static_assert(sizeof(built) == sizeof(KernelList::items), "room for every kernel");
  KernelList list{};
  const uint32_t detected = cpu::Detected();
  for (const Kernel* kernel : built) {
    if (kernel != nullptr && (kernel->needs & ~detected) == 0) list.items[list.count++] = kernel;
  }
  return list;
}

// No function static: its thread-safe guard takes a mutex that the 32-bit
// Windows runtime allocates and never gives back. The list, and the choice,
// are made while the library loads (g_chosen), before any call can need
// them, or by an earlier static initialiser that asks first; the list never
// changes afterwards, the choice only by ForceKernel.
KernelList g_supported;
const Kernel* g_forced = nullptr;
// The kernel in use, null until chosen. The records are constants, so a
// relaxed load is all a call needs.
std::atomic<const Kernel*> g_active{nullptr};

const KernelList& Supported() noexcept {
  if (g_supported.count == 0) g_supported = BuildList();
  return g_supported;
}

bool IsSupported(const Kernel* kernel) noexcept {
  const KernelList& list = Supported();
  for (int i = 0; i < list.count; ++i) {
    if (list.items[i] == kernel) return true;
  }
  return false;
}

const Kernel& Choose() noexcept {
  const KernelList& list = Supported();
  const Kernel* const kernel = g_forced != nullptr ? g_forced : list.items[list.count - 1];
  g_active.store(kernel, std::memory_order_relaxed);
  return *kernel;
}

[[maybe_unused]] const bool g_chosen = Choose().name != nullptr;

}  // namespace

const Kernel& ActiveKernel() noexcept {
  const Kernel* const kernel = g_active.load(std::memory_order_relaxed);
  return kernel != nullptr ? *kernel : Choose();
}

const Kernel* const* SupportedKernels(int* count) noexcept {
  const KernelList& list = Supported();
  if (count != nullptr) *count = list.count;
  return list.items;
}

const Kernel* ForceKernel(const Kernel* kernel) noexcept {
  const Kernel* const before = g_forced;
  g_forced = kernel != nullptr && IsSupported(kernel) ? kernel : nullptr;
  Choose();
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
