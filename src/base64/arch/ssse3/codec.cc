// SSSE3 kernel: 16 characters a step. Built without -m flags: every function
// carries its own target, and only runs once cpuid has said yes.
#include "base64/kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <cstdint>

#include "base64/arch/ssse3/steps.h"
#include "base64/tables.h"

#define VORN_SSSE3 __attribute__((target("ssse3")))
#define VORN_SSSE3_INLINE static inline __attribute__((always_inline, target("ssse3")))

namespace vorn {
namespace base64 {
namespace {

using ssse3::Compress;
using ssse3::EncodeBlock;

VORN_SSSE3 void EncodeLines(const unsigned char* in, std::size_t lines,
                            unsigned char* out) noexcept {
  const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // The last four groups of a line are the top 12 of the line's last 16
  // bytes, so no load reaches past the line.
  const __m128i spread_top = _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13,
                                           15, 14);
  for (std::size_t line = 0; line < lines; ++line, in += kLineInput, out += kLineOutput) {
    const __m128i* src = reinterpret_cast<const __m128i*>(in);
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, EncodeBlock(_mm_loadu_si128(src), spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     EncodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     EncodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24)), spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48),
                     EncodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 36)), spread));
    // Groups 15 to 18; group 15 is written twice, the same both times.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60),
                     EncodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 41)),
                                 spread_top));
    out[76] = '\r';
    out[77] = '\n';
  }
}

// 16 bytes of text into 16 values; *valid gets one bit per alphabet byte.
VORN_SSSE3_INLINE __m128i Translate(__m128i text, unsigned* valid, unsigned* pads) {
  // Each high nibble names a class bit (0x10 for the classes without any
  // alphabet byte); each low nibble lists the classes in which it is not in
  // the alphabet. A byte is in the alphabet when the two share no bit.
  const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                       0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0,
                                         0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i hi = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
  const __m128i lo = _mm_and_si128(text, nibble);
  const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(lut_lo, lo), _mm_shuffle_epi8(lut_hi, hi));
  *valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())));
  *pads = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(static_cast<char>(kPad)))));
  // "/" shares its high nibble with "+" but needs its own offset.
  const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
  return _mm_add_epi8(text, _mm_shuffle_epi8(lut_roll, _mm_add_epi8(slash, hi)));
}

VORN_SSSE3 std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                               std::size_t* produced) noexcept {
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= 16; read += 16) {
    unsigned valid, pads;
    const __m128i v =
        Translate(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read)), &valid, &pads);
    if (valid == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      out += 16;
      continue;
    }
    // "=" is outside the alphabet, so only a block with gaps can hold one.
    // The values before the first "=" are kept; the scalar rules take over
    // at the "=".
    const unsigned first = pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads)) : 16;
    out += Compress(v, valid & ((1u << first) - 1), out);
    if (pads != 0) {
      read += first;
      break;
    }
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

// 16 values into 12 bytes, in the low 12 of the result.
VORN_SSSE3_INLINE __m128i PackBlock(__m128i values) {
  // Pairs into 12 bits, pairs of those into 24, then the bytes of each
  // 24-bit number most significant first.
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(quads, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1,
                                               -1, -1));
}

VORN_SSSE3 std::size_t Pack(const unsigned char* values, std::size_t count,
                            unsigned char* out) noexcept {
  std::size_t done = 0;
  for (; count - done >= 16; done += 16, out += 12) {
    const __m128i bytes = PackBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + done)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    out[8] = static_cast<unsigned char>(last);
    out[9] = static_cast<unsigned char>(last >> 8);
    out[10] = static_cast<unsigned char>(last >> 16);
    out[11] = static_cast<unsigned char>(last >> 24);
  }
  return done;
}

constexpr Kernel kKernel = {"ssse3", EncodeLines, Compact, Pack};

}  // namespace

const Kernel* const kSsse3Kernel = &kKernel;

}  // namespace base64
}  // namespace vorn

#else

namespace vorn {
namespace base64 {
const Kernel* const kSsse3Kernel = nullptr;
}  // namespace base64
}  // namespace vorn

#endif
