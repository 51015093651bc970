#include "common/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vorn {
namespace cpu {
namespace {

uint32_t Detect() noexcept {
  uint32_t f = kAsked;
#if defined(__aarch64__)
  f |= kNeon;
#endif
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return f;
  const unsigned max_leaf = eax;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return f;
  if ((edx & (1u << 26)) != 0) f |= kSse2;
  if ((ecx & (1u << 9)) != 0) f |= kSsse3;
  if ((ecx & (1u << 23)) != 0) f |= kPopcnt;
  // The wider registers need the instructions, and an operating system that
  // saves the registers on a task switch: OSXSAVE, then the XCR0 bits of
  // their state.
  const bool avx = (ecx & (1u << 28)) != 0;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  if (!avx || !osxsave || max_leaf < 7) return f;
  uint32_t xcr0, xcr0_high;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  // Bits 1 and 2: the xmm and the upper ymm halves.
  if ((xcr0 & 0x6) != 0x6) return f;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if ((ebx & (1u << 5)) != 0) f |= kAvx2;
  // Bits 5, 6 and 7: the opmask registers, the upper zmm halves and zmm16
  // to zmm31.
  if ((xcr0 & 0xe0) != 0xe0) return f;
  if ((ebx & (1u << 16)) != 0) f |= kAvx512F;
  if ((ebx & (1u << 30)) != 0) f |= kAvx512Bw;
  if ((ebx & (1u << 31)) != 0) f |= kAvx512Vl;
  if ((ecx & (1u << 1)) != 0) f |= kAvx512Vbmi;
  if ((ecx & (1u << 6)) != 0) f |= kAvx512Vbmi2;
#endif
  return f;
}

// No function static: its thread-safe guard takes a mutex that the 32-bit
// Windows runtime allocates and never gives back. Both words are asked for
// while the library loads (g_asked), before any call can need them, or by an
// earlier static initialiser that asks first.
uint32_t g_detected = 0;
uint32_t g_hidden = 0;

}  // namespace

namespace internal {

uint32_t g_usable = 0;

uint32_t Ask() noexcept {
  if (g_detected == 0) g_detected = Detect();
  g_usable = (g_detected & ~g_hidden) | kAsked;
  return g_usable;
}

}  // namespace internal

namespace {
[[maybe_unused]] const bool g_asked = internal::Ask() != 0;
}  // namespace

uint32_t Detected() noexcept {
  if (g_detected == 0) internal::Ask();
  return g_detected;
}

uint32_t HideFeatures(uint32_t hidden) noexcept {
  const uint32_t before = g_hidden;
  g_hidden = hidden & ~kAsked;
  internal::Ask();
  return before;
}

}  // namespace cpu
}  // namespace vorn
