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

// What code compiled for `target`, a list in the form of the compilers'
// target attribute ("ssse3", "avx512f,avx512bw"), needs of the processor:
// the features of each name and of the names it implies (each AVX-512 set
// implies AVX512F, which implies AVX2, which implies SSSE3). A kernel's
// record takes its requirements from the string of its target region
// (base64/arch/x86_shared/target.h); a name not listed below stops the
// compilation of the record (TargetNameNotListed).
constexpr uint32_t TargetNeeds(const char* target);

namespace internal {

struct TargetName {
  const char* name;
  uint32_t needs;
};
constexpr uint32_t kSsse3Needs = kSse2 | kSsse3;
constexpr uint32_t kAvx2Needs = kSsse3Needs | kAvx2;
constexpr uint32_t kAvx512Needs = kAvx2Needs | kAvx512F;
constexpr uint32_t kAvx512BwNeeds = kAvx512Needs | kAvx512Bw;
constexpr TargetName kTargetNames[] = {
    {"sse2", kSse2},
    {"ssse3", kSsse3Needs},
    {"popcnt", kPopcnt},
    {"avx2", kAvx2Needs},
    {"avx512f", kAvx512Needs},
    {"avx512bw", kAvx512BwNeeds},
    {"avx512vl", kAvx512Needs | kAvx512Vl},
    {"avx512vbmi", kAvx512BwNeeds | kAvx512Vbmi},
    {"avx512vbmi2", kAvx512BwNeeds | kAvx512Vbmi2},
};

// Never defined: a constant expression that reaches it does not compile.
uint32_t TargetNameNotListed() noexcept;

// The `length` characters at `text` are `name`.
constexpr bool NameIs(const char* text, unsigned length, const char* name) {
  unsigned i = 0;
  while (i < length && name[i] == text[i]) ++i;
  return i == length && name[i] == '\0';
}

constexpr uint32_t NeedsOfName(const char* text, unsigned length) {
  for (const TargetName& t : kTargetNames) {
    if (NameIs(text, length, t.name)) return t.needs;
  }
  return TargetNameNotListed();
}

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

constexpr uint32_t TargetNeeds(const char* target) {
  uint32_t needs = 0;
  while (*target != '\0') {
    unsigned length = 0;
    while (target[length] != '\0' && target[length] != ',') ++length;
    needs |= internal::NeedsOfName(target, length);
    target += length;
    if (*target == ',') ++target;
  }
  return needs;
}

// The test seam for what is chosen from Features() (the parser's
// searches; the Base64 kernel is chosen once from Detected() and forced by
// base64::ForceKernel): from now on Features() leaves out `hidden` (0 for
// none). Returns what was hidden before. Not for use while another thread
// runs the library.
uint32_t HideFeatures(uint32_t hidden) noexcept;

}  // namespace cpu
}  // namespace vorn

#endif  // VORN_COMMON_CPU_H_
