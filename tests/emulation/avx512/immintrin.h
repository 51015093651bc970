// What the AVX-512 kernel uses of <immintrin.h>, in plain C++ a byte at a
// time, so that the kernel's own source runs on a processor without
// AVX-512: built with this directory first on the include path, the kernel
// includes this file for the compiler's header (tests/emulation/README.md).
//
// Each operation follows the instruction set reference's pseudocode. Loads
// and stores touch exactly the bytes the instruction would (a masked load
// reads only the bytes of its mask), so that AddressSanitizer holds the
// kernel to the bytes it may read and write; every store is also recorded
// in avx512_emulation::g_stores (store_log.h) for the tests of where the
// kernel stores.
//
// The kernel names its instruction sets once, before this include, for its
// target region and its record's needs; here they become SSE2, which every
// x86 processor that runs the tests has: the kernel's functions then
// compile without AVX-512 instructions and its record says it runs here.
// Clang only: GCC's mask registers need the kernel's inline asm, which
// needs AVX-512 (avx512_codec.cc, MaskAt).
#ifndef VORN_TESTS_EMULATION_AVX512_IMMINTRIN_H_
#define VORN_TESTS_EMULATION_AVX512_IMMINTRIN_H_

#if !defined(__clang__)
#error "the AVX-512 emulation is built with clang"
#endif
#ifndef VORN_KERNEL_TARGET
#error "include this file where the AVX-512 kernel includes <immintrin.h>"
#endif
#undef VORN_KERNEL_TARGET
#define VORN_KERNEL_TARGET "sse2"

#include <cstdint>
#include <cstring>

#include "store_log.h"

typedef unsigned long long __mmask64;
typedef unsigned int __mmask32;

namespace avx512_emulation {

struct Zmm {
  uint8_t b[64];
};

inline bool Bit(__mmask64 k, unsigned i) { return (k >> i & 1) != 0; }

inline int16_t Word(const Zmm& v, unsigned i) {
  return static_cast<int16_t>(v.b[2 * i] | v.b[2 * i + 1] << 8);
}
inline void SetWord(Zmm& v, unsigned i, int32_t w) {
  v.b[2 * i] = static_cast<uint8_t>(w);
  v.b[2 * i + 1] = static_cast<uint8_t>(w >> 8);
}
inline uint64_t Qword(const Zmm& v, unsigned i) {
  uint64_t q;
  std::memcpy(&q, v.b + 8 * i, 8);
  return q;
}

}  // namespace avx512_emulation

typedef avx512_emulation::Zmm __m512i;

// Loads and stores.
static inline __m512i _mm512_loadu_si512(const void* p) {
  __m512i v;
  std::memcpy(v.b, p, 64);
  return v;
}
static inline __m512i _mm512_maskz_loadu_epi8(__mmask64 k, const void* p) {
  __m512i v{};
  for (unsigned i = 0; i < 64; ++i) {
    if (avx512_emulation::Bit(k, i)) v.b[i] = static_cast<const uint8_t*>(p)[i];
  }
  return v;
}
static inline void _mm512_storeu_si512(void* p, __m512i v) {
  std::memcpy(p, v.b, 64);
  avx512_emulation::g_stores.Record(p, ~0ull);
}
static inline void _mm512_mask_storeu_epi8(void* p, __mmask64 k, __m512i v) {
  for (unsigned i = 0; i < 64; ++i) {
    if (avx512_emulation::Bit(k, i)) static_cast<uint8_t*>(p)[i] = v.b[i];
  }
  avx512_emulation::g_stores.Record(p, k);
}

// Constants.
static inline __m512i _mm512_setzero_si512() { return __m512i{}; }
static inline __m512i _mm512_set1_epi8(char c) {
  __m512i v;
  std::memset(v.b, static_cast<unsigned char>(c), 64);
  return v;
}
static inline __m512i _mm512_set1_epi16(short w) {
  __m512i v;
  for (unsigned i = 0; i < 32; ++i) avx512_emulation::SetWord(v, i, w);
  return v;
}
static inline __m512i _mm512_set1_epi32(int d) {
  __m512i v;
  for (unsigned i = 0; i < 64; ++i) {
    v.b[i] = static_cast<uint8_t>(static_cast<uint32_t>(d) >> 8 * (i % 4));
  }
  return v;
}

// Bitwise.
static inline __m512i _mm512_or_si512(__m512i a, __m512i b) {
  for (unsigned i = 0; i < 64; ++i) a.b[i] |= b.b[i];
  return a;
}
// Bit j of each result: bit (a << 2 | b << 1 | c) of imm, a, b and c
// being bit j of each operand.
static inline __m512i _mm512_ternarylogic_epi32(__m512i a, __m512i b, __m512i c, int imm) {
  __m512i r{};
  for (unsigned i = 0; i < 64; ++i) {
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned index = (a.b[i] >> j & 1) << 2 | (b.b[i] >> j & 1) << 1 | (c.b[i] >> j & 1);
      r.b[i] |= static_cast<uint8_t>((imm >> index & 1) << j);
    }
  }
  return r;
}

// Permutations: vpermb takes the low 6 bits of each index, vpermi2b the low
// 7 (bit 6 picks b).
static inline __m512i _mm512_mask_permutexvar_epi8(__m512i src, __mmask64 k, __m512i index,
                                                   __m512i a) {
  for (unsigned i = 0; i < 64; ++i) {
    if (avx512_emulation::Bit(k, i)) src.b[i] = a.b[index.b[i] & 63];
  }
  return src;
}
static inline __m512i _mm512_maskz_permutexvar_epi8(__mmask64 k, __m512i index, __m512i a) {
  return _mm512_mask_permutexvar_epi8(__m512i{}, k, index, a);
}
static inline __m512i _mm512_permutex2var_epi8(__m512i a, __m512i index, __m512i b) {
  __m512i r;
  for (unsigned i = 0; i < 64; ++i) {
    r.b[i] = (index.b[i] & 64) != 0 ? b.b[index.b[i] & 63] : a.b[index.b[i] & 63];
  }
  return r;
}
// vpmultishiftqb: byte j of each qword of the result is the 8 bits of the
// same qword of b from bit (byte j of a's qword & 63) on, wrapping round.
static inline __m512i _mm512_maskz_multishift_epi64_epi8(__mmask64 k, __m512i a, __m512i b) {
  __m512i r{};
  for (unsigned q = 0; q < 8; ++q) {
    const uint64_t data = avx512_emulation::Qword(b, q);
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned i = 8 * q + j;
      const unsigned shift = a.b[i] & 63;
      const uint64_t rotated = shift == 0 ? data : data >> shift | data << (64 - shift);
      if (avx512_emulation::Bit(k, i)) r.b[i] = static_cast<uint8_t>(rotated);
    }
  }
  return r;
}
static inline __m512i _mm512_maskz_compress_epi8(__mmask64 k, __m512i a) {
  __m512i r{};
  unsigned at = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if (avx512_emulation::Bit(k, i)) r.b[at++] = a.b[i];
  }
  return r;
}

// Multiply-adds: vpmaddubsw, unsigned bytes of a by signed bytes of b, each
// pair summed with signed saturation; vpmaddwd, signed words, each pair
// summed into a 32-bit element.
static inline __m512i _mm512_maddubs_epi16(__m512i a, __m512i b) {
  __m512i r;
  for (unsigned i = 0; i < 32; ++i) {
    int32_t sum = a.b[2 * i] * static_cast<int8_t>(b.b[2 * i]) +
                  a.b[2 * i + 1] * static_cast<int8_t>(b.b[2 * i + 1]);
    sum = sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum;
    avx512_emulation::SetWord(r, i, sum);
  }
  return r;
}
static inline __m512i _mm512_madd_epi16(__m512i a, __m512i b) {
  __m512i r;
  for (unsigned i = 0; i < 16; ++i) {
    const uint32_t sum =
        static_cast<uint32_t>(avx512_emulation::Word(a, 2 * i) * avx512_emulation::Word(b, 2 * i)) +
        static_cast<uint32_t>(avx512_emulation::Word(a, 2 * i + 1) *
                              avx512_emulation::Word(b, 2 * i + 1));
    std::memcpy(r.b + 4 * i, &sum, 4);
  }
  return r;
}

// Byte comparisons into masks.
static inline __mmask64 _mm512_movepi8_mask(__m512i a) {
  __mmask64 k = 0;
  for (unsigned i = 0; i < 64; ++i) k |= static_cast<__mmask64>(a.b[i] >> 7) << i;
  return k;
}
static inline __mmask64 _mm512_mask_test_epi8_mask(__mmask64 k, __m512i a, __m512i b) {
  __mmask64 r = 0;
  for (unsigned i = 0; i < 64; ++i) r |= static_cast<__mmask64>((a.b[i] & b.b[i]) != 0) << i;
  return r & k;
}
static inline __mmask64 _mm512_mask_testn_epi8_mask(__mmask64 k, __m512i a, __m512i b) {
  __mmask64 r = 0;
  for (unsigned i = 0; i < 64; ++i) r |= static_cast<__mmask64>((a.b[i] & b.b[i]) == 0) << i;
  return r & k;
}
static inline __mmask64 _mm512_mask_cmpeq_epi8_mask(__mmask64 k, __m512i a, __m512i b) {
  __mmask64 r = 0;
  for (unsigned i = 0; i < 64; ++i) r |= static_cast<__mmask64>(a.b[i] == b.b[i]) << i;
  return r & k;
}

// Mask register operations.
static inline __mmask64 _kand_mask64(__mmask64 a, __mmask64 b) { return a & b; }
static inline __mmask64 _kandn_mask64(__mmask64 a, __mmask64 b) { return ~a & b; }
static inline __mmask64 _kadd_mask64(__mmask64 a, __mmask64 b) { return a + b; }
static inline __mmask64 _kshiftri_mask64(__mmask64 a, unsigned count) {
  return count > 63 ? 0 : a >> count;
}
static inline unsigned char _kortestc_mask64_u8(__mmask64 a, __mmask64 b) {
  return (a | b) == ~0ull;
}
static inline unsigned _cvtmask32_u32(__mmask32 a) { return a; }

#endif  // VORN_TESTS_EMULATION_AVX512_IMMINTRIN_H_
