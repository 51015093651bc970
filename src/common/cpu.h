// What the processor and the operating system support: asked once, while
// the library loads, and the one place that runs cpuid. The Base64 kernels
// and the parser's searches are chosen from it.
#ifndef VORN_COMMON_CPU_H_
#define VORN_COMMON_CPU_H_

#include <cstdint>

namespace vorn {
namespace cpu {

// One bit per feature. A feature with registers of its own (AVX2, AVX-512)
// counts only where the operating system also saves those registers.
enum Feature : uint32_t {
  kSse2 = 1u << 0,
  kSsse3 = 1u << 1,
  kPopcnt = 1u << 2,
  kAvx2 = 1u << 3,
  kAvx512F = 1u << 4,
  kAvx512Bw = 1u << 5,
  kAvx512Vl = 1u << 6,
  kAvx512Vbmi = 1u << 7,
  kAvx512Vbmi2 = 1u << 8,
  kNeon = 1u << 9,  // every aarch64 processor
  // Set in every answer, so that an answer is never zero.
  kAsked = 1u << 31,
};

namespace internal {
// The features in use, zero until asked.
extern uint32_t g_usable;
uint32_t Ask() noexcept;
}  // namespace internal

// The features this machine supports, less those a test has hidden.
inline uint32_t Features() noexcept {
  const uint32_t f = internal::g_usable;
  return f != 0 ? f : internal::Ask();
}

// Whether every feature of `wanted` is in Features().
inline bool Has(uint32_t wanted) noexcept { return (Features() & wanted) == wanted; }

// The features this machine supports, hidden or not.
uint32_t Detected() noexcept;

// The test seam for everything chosen from the features: from now on
// Features() leaves out `hidden` (0 for none). Returns what was hidden
// before. Not for use while another thread runs the library.
uint32_t HideFeatures(uint32_t hidden) noexcept;

}  // namespace cpu
}  // namespace vorn

#endif  // VORN_COMMON_CPU_H_
