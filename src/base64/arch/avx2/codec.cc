// AVX2 kernel: 32 characters a step. Built without -m flags: every function
// carries its own target, and only runs once cpuid and xgetbv have said yes.
//
// 32-bit Windows compilers do not realign the stack for 32-byte values, so
// no __m256i is ever passed, returned by a function that is not inlined, or
// kept in memory: helpers are always inlined and work on registers only.
#include "base64/kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "base64/arch/ssse3/steps.h"
#include "base64/tables.h"

#define VORN_AVX2 __attribute__((target("avx2")))
#define VORN_AVX2_INLINE static inline __attribute__((always_inline, target("avx2")))

namespace vorn {
namespace base64 {
namespace {

// Four groups of three bytes in each lane into 16 characters, the groups
// spread by `spread` (the steps of ssse3::EncodeBlock, twice as wide).
VORN_AVX2_INLINE __m256i Encode32(__m256i in, __m256i spread) {
  in = _mm256_shuffle_epi8(in, spread);
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  const __m256i indices = _mm256_or_si256(t1, t3);
  __m256i cls = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
  cls = _mm256_or_si256(cls, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, 71, -4, -4,
                       -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
  return _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, cls));
}

VORN_AVX2_INLINE __m128i Load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight groups, 24 bytes at p, each lane taking twelve of them.
VORN_AVX2_INLINE void EncodeEight(const unsigned char* p, unsigned char* out) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 12), 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Encode32(in, spread));
}

VORN_AVX2 void EncodeLines(const unsigned char* in, std::size_t lines,
                           unsigned char* out) noexcept {
  for (std::size_t line = 0; line < lines; ++line, in += kLineInput, out += kLineOutput) {
    EncodeEight(in, out);
    EncodeEight(in + 24, out + 32);
    // Groups 15 to 18 from the top 12 of the line's last 16 bytes, so no
    // load reaches past the line; group 15 is written twice, the same.
    const __m128i spread_top = _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13,
                                             15, 14);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60),
                     ssse3::EncodeBlock(Load16(in + 41), spread_top));
    out[76] = '\r';
    out[77] = '\n';
  }
}

VORN_AVX2 std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                              std::size_t* produced) noexcept {
  // See the SSSE3 kernel for how the three tables classify and translate.
  const __m256i lut_lo = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B,
      0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B,
      0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10);
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0,
                                            0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i pad = _mm256_set1_epi8(static_cast<char>(kPad));
  const __m256i slash = _mm256_set1_epi8('/');
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= 32; read += 32) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + read));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
    const __m256i lo = _mm256_and_si256(text, nibble);
    const __m256i bad =
        _mm256_and_si256(_mm256_shuffle_epi8(lut_lo, lo), _mm256_shuffle_epi8(lut_hi, hi));
    const unsigned valid = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
    const __m256i v = _mm256_add_epi8(
        text, _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), hi)));
    if (valid == 0xffffffffu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
      out += 32;
      continue;
    }
    // "=" is outside the alphabet, so only a block with gaps can hold one.
    // The values before the first "=" are kept; the scalar rules take over
    // at the "=".
    const unsigned pads = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(text, pad)));
    const unsigned first = pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads)) : 32;
    const unsigned keep = first == 32 ? valid : valid & ((1u << first) - 1);
    out += ssse3::Compress(_mm256_castsi256_si128(v), keep & 0xffff, out);
    out += ssse3::Compress(_mm256_extracti128_si256(v, 1), keep >> 16, out);
    if (pads != 0) {
      *produced = static_cast<std::size_t>(out - values);
      return read + first;
    }
  }
  // One more half block, so that less is left to the scalar rules.
  if (n - read >= 16) {
    const __m128i text = Load16(in + read);
    const __m128i nib = _mm_set1_epi8(0x0f);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(text, 4), nib);
    const __m128i lo = _mm_and_si128(text, nib);
    const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(_mm256_castsi256_si128(lut_lo), lo),
                                      _mm_shuffle_epi8(_mm256_castsi256_si128(lut_hi), hi));
    const unsigned valid =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())));
    const __m128i v = _mm_add_epi8(
        text, _mm_shuffle_epi8(_mm256_castsi256_si128(lut_roll),
                               _mm_add_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('/')), hi)));
    const unsigned pads = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(static_cast<char>(kPad)))));
    const unsigned first = pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads)) : 16;
    out += ssse3::Compress(v, valid & ((1u << first) - 1), out);
    read += first;
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

VORN_AVX2 std::size_t Pack(const unsigned char* values, std::size_t count,
                           unsigned char* out) noexcept {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t done = 0;
  for (; count - done >= 32; done += 32, out += 24) {
    // Pairs into 12 bits, pairs of those into 24, the bytes of each 24-bit
    // number most significant first, then the two lanes' 12 bytes joined.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + done));
    const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, order), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

constexpr Kernel kKernel = {"avx2", EncodeLines, Compact, Pack};

}  // namespace

const Kernel* const kAvx2Kernel = &kKernel;

}  // namespace base64
}  // namespace vorn

#else

namespace vorn {
namespace base64 {
const Kernel* const kAvx2Kernel = nullptr;
}  // namespace base64
}  // namespace vorn

#endif
