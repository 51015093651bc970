// SSSE3 steps that the AVX2 kernel shares (GCC inlines them into AVX2 code,
// SSSE3 being a subset): encoding the sixteen characters of four groups, as
// the AVX2 kernel does for the last ones of a line, and compressing sixteen
// values, as it does for each half of its blocks.
#ifndef VORN_BASE64_ARCH_SSSE3_STEPS_H_
#define VORN_BASE64_ARCH_SSSE3_STEPS_H_

#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace ssse3 {

// Four groups of three bytes, found at in[skip..skip+11] of the 16 loaded,
// into 16 characters.
static inline __attribute__((always_inline, target("ssse3"))) __m128i
EncodeBlock(__m128i in, __m128i spread) {
  // Each 32-bit lane gets b1 b0 b2 b1 so that the four 6-bit fields can be
  // moved into place with two multiplies.
  in = _mm_shuffle_epi8(in, spread);
  const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
  const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
  const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
  const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
  const __m128i indices = _mm_or_si128(t1, t3);
  // 0..25 -> 'A', 26..51 -> 'a', 52..61 -> '0', 62 -> '+', 63 -> '/', as
  // offsets chosen by a 4-bit class.
  __m128i cls = _mm_subs_epu8(indices, _mm_set1_epi8(51));
  const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
  cls = _mm_or_si128(cls, _mm_and_si128(upper, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16,
                                        65, 0, 0);
  return _mm_add_epi8(indices, _mm_shuffle_epi8(offsets, cls));
}

// Writes the values whose bit is set in `valid`, in order, at out; returns
// how many. Writes up to 16 bytes.
static inline __attribute__((always_inline, target("ssse3"))) unsigned
Compress(__m128i values, unsigned valid, unsigned char* out) {
  const unsigned lo = valid & 0xff;
  const unsigned hi = valid >> 8;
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

}  // namespace ssse3
}  // namespace base64
}  // namespace vorn

#endif  // defined(__i386__) || defined(__x86_64__)
#endif  // VORN_BASE64_ARCH_SSSE3_STEPS_H_
