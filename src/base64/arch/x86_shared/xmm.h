// The vector operations the Base64 steps use, on a 16-byte vector (SSSE3).
// The AVX2 kernel has the same ones on 32 bytes (Ymm, ymm.h), which work as two
// 16-byte lanes: every shuffle stays within its lane. Include inside a
// target region (see target.h).
#ifndef VORN_BASE64_ARCH_X86_SHARED_XMM_H_
#define VORN_BASE64_ARCH_X86_SHARED_XMM_H_

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "base64/arch/kernel_namespace.h"
#include "base64/arch/x86_shared/target.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {

struct Xmm {
  using V = __m128i;
  VORN_STEP V Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  VORN_STEP void Store(unsigned char* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // The first 12 bytes of v, nothing beyond.
  VORN_STEP void Store12(unsigned char* p, V v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &last, 4);
  }
  // The same 16 bytes in every lane.
  VORN_STEP V Lanes(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8,
                    char b9, char b10, char b11, char b12, char b13, char b14, char b15) {
    return _mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
  }
  VORN_STEP V Set8(char c) { return _mm_set1_epi8(c); }
  VORN_STEP V Set32(int x) { return _mm_set1_epi32(x); }
  VORN_STEP V Zero() { return _mm_setzero_si128(); }
  VORN_STEP V Shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
  VORN_STEP V And(V a, V b) { return _mm_and_si128(a, b); }
  VORN_STEP V Or(V a, V b) { return _mm_or_si128(a, b); }
  VORN_STEP V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  VORN_STEP V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  VORN_STEP V SubSaturated8(V a, V b) { return _mm_subs_epu8(a, b); }
  VORN_STEP V Equal8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  VORN_STEP V Greater8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  VORN_STEP V MulHigh16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  VORN_STEP V MulLow16(V a, V b) { return _mm_mullo_epi16(a, b); }
  VORN_STEP V MulAddPairs8(V a, V b) { return _mm_maddubs_epi16(a, b); }
  VORN_STEP V MulAddPairs16(V a, V b) { return _mm_madd_epi16(a, b); }
  VORN_STEP V ShiftRight32By4(V a) { return _mm_srli_epi32(a, 4); }
  // One bit per byte, the most significant bit of each.
  VORN_STEP unsigned Mask(V a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
  VORN_STEP bool AllZero(V a) { return Mask(Equal8(a, Zero())) == 0xffffu; }
};

}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_X86_SHARED_XMM_H_
