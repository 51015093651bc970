// The lane types the parser's block searches (scan.h) are written over: a
// block of bytes in a register, with what each instruction set needs to
// load it, compare it and turn a comparison into a mask of bits.
//
// A lane type L gives:
//   L::kWidth                the bytes of a block, a power of two
//   L::Bytes                 a block in a register
//   L::Mask, L::kStride      a mask with kStride bits for each byte: the
//                            bits of byte i are bits kStride*i and up;
//                            a comparison sets all of them, or none
//   L::Splat(c)              c in every byte
//   L::Load(p)               the sixteen bytes at p, aligned or not
//   L::Equal(bytes, wanted)  the mask of the bytes equal to wanted's
//   L::Zeros(bytes)          the mask of the NUL bytes
//   L::Hits(bytes, wanted)   the mask of the bytes that are wanted or NUL
//   L::GroupHits(p, wanted)  whether the aligned four blocks at p hold a
//                            byte that is wanted or NUL
// Every function of a lane type is marked VORN_SCAN_LANES, and so is every
// search written over one.
#ifndef VORN_SYNTAX_SCAN_LANES_H_
#define VORN_SYNTAX_SCAN_LANES_H_

#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define VORN_SCAN_HAVE_SSE2 1
#else
#define VORN_SCAN_HAVE_SSE2 0
#endif

#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define VORN_SCAN_HAVE_NEON 1
#else
#define VORN_SCAN_HAVE_NEON 0
#endif

#define VORN_SCAN_HAVE_LANES (VORN_SCAN_HAVE_SSE2 || VORN_SCAN_HAVE_NEON)

// The 32-bit x86 library is built for processors without SSE2; there the
// lanes and the searches over them are compiled for SSE2 alone, and so is
// the code that runs them, chosen once at run time (scan.h).
#if VORN_SCAN_HAVE_SSE2 && !defined(__SSE2__)
#define VORN_SCAN_LANES_TARGET __attribute__((target("sse2")))
#else
#define VORN_SCAN_LANES_TARGET
#endif

// The searches load whole blocks around the text (scan.h says why that
// cannot fault). AddressSanitizer and ThreadSanitizer check loads by their
// width and cannot tell, so they are told to leave these functions alone.
#define VORN_SCAN_LANES \
  VORN_SCAN_LANES_TARGET __attribute__((no_sanitize("address", "thread"))) inline

namespace vorn {
namespace scan {

#if VORN_SCAN_HAVE_SSE2

struct Sse2Lanes {
  static constexpr std::uintptr_t kWidth = 16;
  using Bytes = __m128i;
  using Mask = uint32_t;
  static constexpr unsigned kStride = 1;

  VORN_SCAN_LANES static Bytes Splat(char c) noexcept { return _mm_set1_epi8(c); }
  VORN_SCAN_LANES static Bytes Load(std::uintptr_t p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  VORN_SCAN_LANES static Mask Equal(Bytes bytes, Bytes wanted) noexcept {
    return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  }
  VORN_SCAN_LANES static Mask Zeros(Bytes bytes) noexcept {
    return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  }
  VORN_SCAN_LANES static Mask Hits(Bytes bytes, Bytes wanted) noexcept {
    return static_cast<Mask>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, wanted), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
  }
  // The smallest byte of the four blocks is 0 only where one holds a NUL.
  VORN_SCAN_LANES static bool GroupHits(std::uintptr_t p, Bytes wanted) noexcept {
    const __m128i* g = reinterpret_cast<const __m128i*>(p);
    const __m128i a = _mm_load_si128(g);
    const __m128i b = _mm_load_si128(g + 1);
    const __m128i c = _mm_load_si128(g + 2);
    const __m128i d = _mm_load_si128(g + 3);
    const __m128i low = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(a, wanted), _mm_cmpeq_epi8(b, wanted)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, wanted), _mm_cmpeq_epi8(d, wanted)),
                     _mm_cmpeq_epi8(low, _mm_setzero_si128())));
    return _mm_movemask_epi8(any) != 0;
  }
};

#endif  // VORN_SCAN_HAVE_SSE2

#if VORN_SCAN_HAVE_NEON

// NEON has no byte mask. Shifting each pair of bytes of a comparison right
// by 4 and keeping the low byte of each gives four bits a byte instead:
// nibble i of the mask is 0xF where byte i was 0xFF.
struct NeonLanes {
  static constexpr std::uintptr_t kWidth = 16;
  using Bytes = uint8x16_t;
  using Mask = uint64_t;
  static constexpr unsigned kStride = 4;

  VORN_SCAN_LANES static Mask Nibbles(uint8x16_t v) noexcept {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0);
  }
  // Zero in each byte that is the wanted one or NUL.
  VORN_SCAN_LANES static uint8x16_t Misses(uint8x16_t bytes, uint8x16_t wanted) noexcept {
    return vminq_u8(veorq_u8(bytes, wanted), bytes);
  }

  VORN_SCAN_LANES static Bytes Splat(char c) noexcept {
    return vdupq_n_u8(static_cast<uint8_t>(c));
  }
  VORN_SCAN_LANES static Bytes Load(std::uintptr_t p) noexcept {
    return vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  }
  VORN_SCAN_LANES static Mask Equal(Bytes bytes, Bytes wanted) noexcept {
    return Nibbles(vceqq_u8(bytes, wanted));
  }
  VORN_SCAN_LANES static Mask Zeros(Bytes bytes) noexcept { return Nibbles(vceqzq_u8(bytes)); }
  VORN_SCAN_LANES static Mask Hits(Bytes bytes, Bytes wanted) noexcept {
    return Nibbles(vceqzq_u8(Misses(bytes, wanted)));
  }
  VORN_SCAN_LANES static bool GroupHits(std::uintptr_t p, Bytes wanted) noexcept {
    const uint8x16x4_t g = vld1q_u8_x4(reinterpret_cast<const uint8_t*>(p));
    const uint8x16_t low = vminq_u8(vminq_u8(Misses(g.val[0], wanted), Misses(g.val[1], wanted)),
                                    vminq_u8(Misses(g.val[2], wanted), Misses(g.val[3], wanted)));
    return vminvq_u8(low) == 0;
  }
};

#endif  // VORN_SCAN_HAVE_NEON

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_LANES_H_
