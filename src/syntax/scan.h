// Delimiter search for the parser: the first c before the first NUL and
// before a bound, found in one pass that stops at whichever comes first.
// Two pairs of searches, Plain and Sse2, and the choice between them; on
// aarch64 Neon (scan_neon.h) instead of Sse2, always chosen.
#ifndef VORN_SYNTAX_SCAN_H_
#define VORN_SYNTAX_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "syntax/scan_blocks.h"
#include "syntax/scan_neon.h"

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

// The 32-bit library is built for CPUs without SSE2; there the SSE2 searches
// are compiled for that instruction set alone, and so is the code that runs
// them (WithSse2 below), chosen once at run time.
#if defined(__SSE2__)
#define VORN_SCAN_SSE2_TARGET
#else
#define VORN_SCAN_SSE2_TARGET __attribute__((target("sse2")))
#endif

// The searches below look at sixteen bytes at a time. The first load takes
// the sixteen bytes from the start on when they lie in the start's page;
// after that only aligned blocks are loaded, and aligned groups of four
// blocks. An aligned block or group that holds a byte of the text lies
// within that byte's page, so loading it whole cannot fault even when the
// NUL lies inside it. The bytes before the start and after the NUL are
// loaded but never taken for an answer. AddressSanitizer and
// ThreadSanitizer check loads by their width and cannot tell, so they are
// told to leave these alone.
#define VORN_SCAN_SSE2 \
  VORN_SCAN_SSE2_TARGET __attribute__((no_sanitize("address", "thread"))) inline

// Bit i: byte i of the sixteen at p is the wanted one or NUL.
VORN_SCAN_SSE2 unsigned Hits(std::uintptr_t p, __m128i wanted) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
}

// Whether the aligned 64 bytes at p hold the wanted byte or a NUL.
VORN_SCAN_SSE2 bool GroupHits(std::uintptr_t p, __m128i wanted) noexcept {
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

// The block after the one at block, and in *live the bits of its bytes not
// yet looked at; whole groups without a hit are passed over on the way.
// Returns 0 when bound is reached first.
VORN_SCAN_SSE2 std::uintptr_t NextBlock(std::uintptr_t block, std::uintptr_t bound,
                                        __m128i wanted, unsigned* live) noexcept {
  if (bound - block <= 16) return 0;
  const std::uintptr_t next = block + 16;
  block = next & ~static_cast<std::uintptr_t>(15);
  *live = 0xFFFFu << (next - block);
  while ((block & 63) == 0 && !GroupHits(block, wanted)) {
    if (bound - block <= 64) return 0;
    block += 64;
    *live = 0xFFFFu;
  }
  return block;
}

VORN_SCAN_SSE2 const char* FindBeforeSse2(const char* from, std::size_t max, char c) noexcept {
  if (max == 0) return nullptr;
  const __m128i wanted = _mm_set1_epi8(c);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock(address);
  unsigned live = 0xFFFFu << (address - block);  // bytes at or after from
  for (;;) {
    const unsigned hits = Hits(block, wanted) & live;
    if (hits != 0) {
      const std::uintptr_t at = block + static_cast<unsigned>(__builtin_ctz(hits));
      const char* p = from + (at - address);
      return at < bound && *p == c ? p : nullptr;
    }
    block = NextBlock(block, bound, wanted, &live);
    if (block == 0) return nullptr;
  }
}

// The bits of the bytes that are 0xFF in v.
VORN_SCAN_SSE2 unsigned Mask(__m128i v) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}

// A step of the search below: unless a stop comes first, the first of hits
// is the delimiter wanted, stored in *at; live is left with the bytes after
// it. The block starts at from + skip (modulo the address space: a first
// block may start before from, and a live byte never does).
VORN_SCAN_SSE2 bool Take(unsigned hits, unsigned stop, const char* from, std::uintptr_t skip,
                         const char** at, unsigned* live) noexcept {
  const unsigned i = static_cast<unsigned>(__builtin_ctz(hits));
  if (((stop >> i) & 1) != 0) return false;
  *at = from + (skip + i);
  *live = ~1u << i;
  return true;
}

// FindTriplePlain in the same blocks: the three delimiters of a short
// expression usually lie in one or two of them, and are taken one after
// the other from the masks of a block, without a loop.
VORN_SCAN_SSE2 int FindTripleSse2(const char* from, std::size_t max, char c1, char c2,
                                  const char** at) noexcept {
  if (max == 0) return 0;
  const __m128i first = _mm_set1_epi8(c1);
  const __m128i then = _mm_set1_epi8(c2);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock(address);
  unsigned live = 0xFFFFu << (address - block);  // bytes at or after from
  int found = 0;
  for (;;) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    // A NUL, or a byte at or past the bound, ends the search.
    unsigned stop = Mask(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (bound - block < 16) stop |= ~0u << (bound - block);
    const unsigned twos = Mask(_mm_cmpeq_epi8(bytes, then)) | stop;
    const std::uintptr_t skip = block - address;
    if (found == 0) {
      const unsigned hits = (Mask(_mm_cmpeq_epi8(bytes, first)) | stop) & live;
      if (hits != 0) {
        if (!Take(hits, stop, from, skip, &at[0], &live)) return 0;
        found = 1;
      }
    }
    if (found == 1 && (twos & live) != 0) {
      if (!Take(twos & live, stop, from, skip, &at[1], &live)) return 1;
      found = 2;
    }
    if (found == 2 && (twos & live) != 0) {
      return Take(twos & live, stop, from, skip, &at[2], &live) ? 3 : 2;
    }
    block = NextBlock(block, bound, found == 0 ? first : then, &live);
    if (block == 0) return found;
  }
}

#undef VORN_SCAN_SSE2

#endif  // VORN_SCAN_HAVE_SSE2

using Plain = Searches<FindBeforePlain, FindTriplePlain>;

#if VORN_SCAN_HAVE_SSE2

// Run only by functions marked VORN_SCAN_WITH_SSE2 (below), into which the
// searches are inlined also where the build does not assume SSE2.
using Sse2 = Searches<FindBeforeSse2, FindTripleSse2>;

// Whether the parser runs the Sse2 pair: where the processor has SSE2, the
// process may read whole aligned blocks around the text (not on valgrind,
// whose memcheck reports the bytes beside the text that the blocks hold),
// and no test has hidden either (cpu::HideFeatures).
inline bool Sse2Chosen() noexcept { return cpu::Has(cpu::kSse2 | cpu::kBlockReads); }

// Marks a function that runs the Sse2 pair. Where the build does not
// assume SSE2, it is compiled for SSE2, with every search it makes inlined.
#if defined(__SSE2__)
#define VORN_SCAN_WITH_SSE2
#else
#define VORN_SCAN_WITH_SSE2 __attribute__((target("sse2"), flatten))
#endif

// Op::Run<Sse2>(args...).
template <typename Op, typename... Args>
__attribute__((noinline)) VORN_SCAN_WITH_SSE2 auto WithSse2(Args... args) noexcept {
  return Op::template Run<Sse2>(args...);
}

template <typename Op, typename... Args>
__attribute__((noinline)) auto WithPlain(Args... args) noexcept {
  return Op::template Run<Plain>(args...);
}

#endif  // VORN_SCAN_HAVE_SSE2

// Op::Run<Pair>(args...) with the pair chosen for this processor: an
// operation written once, for either pair. Each pair's code stays out of
// line, so that the choice itself is a test and a jump.
template <typename Op, typename... Args>
inline auto WithChosen(Args... args) noexcept {
#if VORN_SCAN_HAVE_SSE2
  if (Sse2Chosen()) return WithSse2<Op>(args...);
  return WithPlain<Op>(args...);
#elif VORN_SCAN_HAVE_NEON
  return Op::template Run<Neon>(args...);
#else
  return Op::template Run<Plain>(args...);
#endif
}

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_H_
