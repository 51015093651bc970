// Delimiter search for the parser: the first c before the first NUL and
// before a bound, found in one pass that stops at whichever comes first.
#ifndef VORN_SYNTAX_SCAN_H_
#define VORN_SYNTAX_SCAN_H_

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define VORN_SCAN_HAVE_SSE2 1
#else
#define VORN_SCAN_HAVE_SSE2 0
#endif

namespace vorn {
namespace scan {

// First c in [from, from + max) that lies before the first NUL, or null.
// c is never NUL. Byte by byte: the fallback, and the reference.
inline const char* FindBeforePlain(const char* from, std::size_t max, char c) noexcept {
  for (std::size_t i = 0; i < max; ++i) {
    if (from[i] == c) return from + i;
    if (from[i] == '\0') return nullptr;
  }
  return nullptr;
}


// The first c1 from `from` on, then the first c2 after it, then the first c2
// after that: three searches in turn, each before the first NUL and within
// max bytes of from. Stores the positions found in at[0..2] and returns how
// many were found, 0 to 3.
inline int FindTriplePlain(const char* from, std::size_t max, char c1, char c2,
                           const char** at) noexcept {
  const char* p = FindBeforePlain(from, max, c1);
  for (int found = 0;; ++found) {
    if (p == nullptr) return found;
    at[found] = p;
    if (found == 2) return 3;
    const std::size_t used = static_cast<std::size_t>(p + 1 - from);
    p = FindBeforePlain(p + 1, max - used, c2);
  }
}

#if VORN_SCAN_HAVE_SSE2

// The 32-bit library is built for CPUs without SSE2; there the SSE2 search
// is compiled for that instruction set alone and chosen at run time.
#if defined(__SSE2__)
#define VORN_SCAN_SSE2_TARGET
#else
#define VORN_SCAN_SSE2_TARGET __attribute__((target("sse2")))
#endif

// The same search sixteen bytes at a time. Only aligned 16-byte blocks are
// loaded: a block that holds a byte of the text lies within that byte's
// page, so loading it whole cannot fault even when the NUL lies inside it.
// The bytes before from and after the NUL are loaded but never looked at.
// AddressSanitizer checks loads by their width and cannot tell, so it is
// told to leave this function alone.
VORN_SCAN_SSE2_TARGET __attribute__((no_sanitize_address)) inline const char* FindBeforeSse2(
    const char* from, std::size_t max, char c) noexcept {
  if (max == 0) return nullptr;
  const __m128i wanted = _mm_set1_epi8(c);
  const __m128i zero = _mm_setzero_si128();
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::size_t skip = address & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(address - skip);
  __m128i bytes = _mm_load_si128(block);
  // Bit i: byte i of the block is c or NUL.
  unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                      _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted), _mm_cmpeq_epi8(bytes, zero)))) >>
                  skip;
  std::size_t first = 0;             // offset from from of bit 0 of hits
  std::size_t covered = 16 - skip;   // bytes from from on looked at so far
  while (hits == 0) {
    if (covered >= max) return nullptr;
    bytes = _mm_load_si128(++block);
    hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted), _mm_cmpeq_epi8(bytes, zero))));
    first = covered;
    covered += 16;
  }
  const std::size_t at = first + static_cast<std::size_t>(__builtin_ctz(hits));
  if (at >= max || from[at] != c) return nullptr;
  return from + at;
}


// FindTriplePlain sixteen bytes at a time, on the same aligned blocks: the
// three delimiters of a short expression usually lie in one or two of them.
VORN_SCAN_SSE2_TARGET __attribute__((no_sanitize_address)) inline int FindTripleSse2(
    const char* from, std::size_t max, char c1, char c2, const char** at) noexcept {
  if (max == 0) return 0;
  const __m128i first = _mm_set1_epi8(c1);
  const __m128i then = _mm_set1_epi8(c2);
  const __m128i zero = _mm_setzero_si128();
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = address + (max < UINTPTR_MAX - address ? max : UINTPTR_MAX - address);
  // The first sixteen bytes from from on, when they lie in from's page;
  // else the aligned block that holds from.
  std::uintptr_t block = address;
  if ((address & 4095) > 4096 - 16) block = address & ~static_cast<std::uintptr_t>(15);
  unsigned live = 0xFFFFu << (address - block);  // bytes at or after from
  int found = 0;
  for (;;) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    const unsigned ones = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, first)));
    const unsigned twos = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, then)));
    for (;;) {
      const unsigned hits = ((found == 0 ? ones : twos) | nul) & live;
      if (hits == 0) break;
      const unsigned i = static_cast<unsigned>(__builtin_ctz(hits));
      if (block + i >= bound || ((nul >> i) & 1) != 0) return found;
      at[found] = from + (block + i - address);
      if (++found == 3) return 3;
      live = (0xFFFFu << (i + 1)) & 0xFFFFu;
    }
    if (bound - block <= 16) return found;
    // On with aligned blocks, from the first byte not yet looked at.
    const std::uintptr_t next = block + 16;
    block = next & ~static_cast<std::uintptr_t>(15);
    live = 0xFFFFu << (next - block);
  }
}

#endif  // VORN_SCAN_HAVE_SSE2

inline const char* FindBefore(const char* from, std::size_t max, char c) noexcept {
#if VORN_SCAN_HAVE_SSE2 && defined(__SSE2__)
  return FindBeforeSse2(from, max, c);
#elif VORN_SCAN_HAVE_SSE2
  // The CPU's features are known once the runtime has started, and every
  // call into the library comes after that.
  if (__builtin_cpu_supports("sse2")) return FindBeforeSse2(from, max, c);
  return FindBeforePlain(from, max, c);
#else
  return FindBeforePlain(from, max, c);
#endif
}

inline int FindTriple(const char* from, std::size_t max, char c1, char c2,
                      const char** at) noexcept {
#if VORN_SCAN_HAVE_SSE2 && defined(__SSE2__)
  return FindTripleSse2(from, max, c1, c2, at);
#elif VORN_SCAN_HAVE_SSE2
  if (__builtin_cpu_supports("sse2")) return FindTripleSse2(from, max, c1, c2, at);
  return FindTriplePlain(from, max, c1, c2, at);
#else
  return FindTriplePlain(from, max, c1, c2, at);
#endif
}

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_H_
