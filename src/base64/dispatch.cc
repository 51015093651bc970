// Chooses the Base64 kernel from what the processor and the operating system
// support (common/cpu.h): the best one whose features no test has hidden.
#include "base64/kernels.h"

#include <cstdint>
#include <cstring>

#include "common/cpu.h"

namespace vorn {
namespace base64 {
namespace {

// What each SIMD kernel needs of the processor (see common/cpu.h); each x86
// one needs what the one before it needs.
constexpr uint32_t kSsse3Needs = cpu::kSsse3;
constexpr uint32_t kAvx2Needs = kSsse3Needs | cpu::kAvx2;
constexpr uint32_t kAvx512Needs = kAvx2Needs | cpu::kPopcnt | cpu::kAvx512F | cpu::kAvx512Bw |
                                  cpu::kAvx512Vl | cpu::kAvx512Vbmi | cpu::kAvx512Vbmi2;
constexpr uint32_t kAnyNeeds = kAvx512Needs | cpu::kNeon;

// Trivial, so that g_supported below is zero before any initialiser runs.
struct KernelList {
  const Kernel* items[5];
  uint32_t needs[5];
  int count;
};

void Add(KernelList& list, const Kernel* kernel, uint32_t needs, uint32_t detected) noexcept {
  if (kernel == nullptr || (needs & ~detected) != 0) return;
  list.items[list.count] = kernel;
  list.needs[list.count] = needs;
  ++list.count;
}

KernelList BuildList() noexcept {
  KernelList list{};
  const uint32_t detected = cpu::Detected();
  Add(list, &kScalarKernel, 0, detected);
  Add(list, kSsse3Kernel, kSsse3Needs, detected);
  Add(list, kAvx2Kernel, kAvx2Needs, detected);
  Add(list, kAvx512Kernel, kAvx512Needs, detected);
  // Only aarch64 builds have it.
  Add(list, kNeonKernel, cpu::kNeon, detected);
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

}  // namespace

const Kernel& ActiveKernel() noexcept {
  const KernelList& list = Supported();
  const uint32_t usable = cpu::Features();
  int i = list.count - 1;
  while (i > 0 && (list.needs[i] & ~usable) != 0) --i;
  return *list.items[i];
}

const Kernel* const* SupportedKernels(int* count) noexcept {
  const KernelList& list = Supported();
  if (count != nullptr) *count = list.count;
  return list.items;
}

const Kernel* ForceKernel(const Kernel* kernel) noexcept {
  const KernelList& list = Supported();
  const uint32_t hidden = cpu::Detected() & ~cpu::Features();
  const Kernel* before = (hidden & kAnyNeeds) != 0 ? &ActiveKernel() : nullptr;
  uint32_t hide = 0;
  for (int i = 0; kernel != nullptr && i < list.count; ++i) {
    if (list.items[i] == kernel) hide = kAnyNeeds & ~list.needs[i];
  }
  cpu::HideFeatures((hidden & ~kAnyNeeds) | hide);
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
