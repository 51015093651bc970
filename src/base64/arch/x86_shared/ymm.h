// The operations of Xmm (xmm.h) on 32 bytes, two 16-byte
// lanes, for the AVX2 kernel. Include inside an AVX2 target region.
#ifndef VORN_BASE64_ARCH_X86_SHARED_YMM_H_
#define VORN_BASE64_ARCH_X86_SHARED_YMM_H_

#include <immintrin.h>

#include "base64/arch/kernel_namespace.h"
#include "base64/arch/x86_shared/target.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {

// Lets the lane-generic steps and CompactBlocks run on 32 bytes at once, with no state of its own.
// Byte shuffles cannot cross the middle of the vector, so a step treats each half as a separate
// 16-byte block. Join, Join24, Low and High are the operations that move data between the halves
// or split them.
struct Ymm {
  using V = __m256i;
  VORN_STEP V Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  VORN_STEP void Store(unsigned char* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  VORN_STEP V Lanes(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8,
                    char b9, char b10, char b11, char b12, char b13, char b14, char b15) {
    return _mm256_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15,
                            b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
  }
  // Two 16-byte lanes, low then high.
  VORN_STEP V Join(__m128i low, __m128i high) {
    // The cast leaves the upper half undefined; the insert then fills it.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  // The first 12 bytes of each lane, joined: 24 bytes at the start.
  VORN_STEP V Join24(V a) {
    // Dword 3, the low lane's last four bytes, is skipped, so bytes 16-27 land at 12-23. The top
    // eight bytes just repeat dword 7.
    return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  }
  VORN_STEP __m128i Low(V a) { return _mm256_castsi256_si128(a); }
  VORN_STEP __m128i High(V a) { return _mm256_extracti128_si256(a, 1); }
  VORN_STEP V Set8(char c) { return _mm256_set1_epi8(c); }
  VORN_STEP V Set32(int x) { return _mm256_set1_epi32(x); }
  VORN_STEP V Zero() { return _mm256_setzero_si256(); }
  // An index byte with its top bit set gives zero.
  VORN_STEP V Shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  VORN_STEP V And(V a, V b) { return _mm256_and_si256(a, b); }
  VORN_STEP V Or(V a, V b) { return _mm256_or_si256(a, b); }
  VORN_STEP V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  VORN_STEP V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  VORN_STEP V SubSaturated8(V a, V b) { return _mm256_subs_epu8(a, b); }
  VORN_STEP V Equal8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  // The compare is signed: bytes from 0x80 up count as negative.
  VORN_STEP V Greater8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  VORN_STEP V MulHigh16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  VORN_STEP V MulLow16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  // Operand order matters: a is read as unsigned bytes, b as signed. Six-bit values reach at most
  // 63 * 64 + 63 = 4095, far from saturating.
  VORN_STEP V MulAddPairs8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
  VORN_STEP V MulAddPairs16(V a, V b) { return _mm256_madd_epi16(a, b); }
  // Bits cross byte borders within each element, hence the 0x0f mask in HighNibbles.
  VORN_STEP V ShiftRight32By4(V a) { return _mm256_srli_epi32(a, 4); }
  VORN_STEP unsigned Mask(V a) { return static_cast<unsigned>(_mm256_movemask_epi8(a)); }
  VORN_STEP bool AllZero(V a) { return _mm256_testz_si256(a, a) != 0; }
};

}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_X86_SHARED_YMM_H_
