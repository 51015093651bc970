// The shared steps (../steps.h) for the x86 kernels, under their x86 names,
// and the helpers only x86 has. Include inside the kernel's target region.
#ifndef VORN_BASE64_ARCH_X86_STEPS_H_
#define VORN_BASE64_ARCH_X86_STEPS_H_

#include <cstdint>
#include <cstring>

#include "base64/arch/steps.h"
#include "base64/arch/x86/lanes.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace x86 {

using simd::AlphabetBits;
using simd::EncodeBlock;
using simd::FirstPad;
using simd::HighNibbles;
using simd::Misfits;
using simd::PackGroups;
using simd::SixBits;
using simd::Spread;

// Writes the 12 bytes at the start of `bytes` to out, nothing beyond.
VORN_STEP void Store12(unsigned char* out, __m128i bytes) { Xmm::Store12(out, bytes); }

// The rests of the x86 kernels, 16 bytes a block.
VORN_STEP std::size_t EncodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  return simd::EncodeRest<Xmm>(in, n, out);
}
VORN_STEP std::size_t DecodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  return simd::DecodeRest<Xmm>(in, n, out);
}

// Writes the values whose bit is set in `keep`, in order, at out; returns
// how many. Writes up to 16 bytes.
VORN_STEP unsigned Compress(__m128i values, unsigned keep, unsigned char* out) {
  const unsigned lo = keep & 0xff;
  const unsigned hi = keep >> 8;
  const __m128i shuffle = _mm_add_epi8(
      _mm_set_epi64x(static_cast<long long>(kCompress.shuffle[hi]),
                     static_cast<long long>(kCompress.shuffle[lo])),
      _mm_set_epi64x(0x0808080808080808LL, 0));
  const __m128i packed = _mm_shuffle_epi8(values, shuffle);
  const unsigned n_lo = kCompress.count[lo];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n_lo), _mm_srli_si128(packed, 8));
  return n_lo + kCompress.count[hi];
}

}  // namespace x86
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_X86_STEPS_H_
