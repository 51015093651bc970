// Delimiter search for the parser: the first c before the first NUL and
// before a bound, found in one pass that stops at whichever comes first.
// Two pairs of searches: Plain, byte by byte, and Blocks, sixteen bytes at
// a time over the lane type of this processor (scan_lanes.h: SSE2 or
// NEON); and the choice between them.
#ifndef VORN_SYNTAX_SCAN_H_
#define VORN_SYNTAX_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "syntax/block_reads.h"
#include "syntax/scan_lanes.h"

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

// A pair of searches, for code written once for any pair (WithChosen
// below): Find is FindBeforePlain or FindBefore<L>, Triple FindTriplePlain
// or FindTriple<L>.
template <const char* (*kFind)(const char*, std::size_t, char) noexcept,
          int (*kTriple)(const char*, std::size_t, char, char, const char**) noexcept>
struct Searches {
  static const char* Find(const char* from, std::size_t max, char c) noexcept {
    return kFind(from, max, c);
  }
  static int Triple(const char* from, std::size_t max, char c1, char c2,
                    const char** at) noexcept {
    return kTriple(from, max, c1, c2, at);
  }
};

using Plain = Searches<FindBeforePlain, FindTriplePlain>;

#if VORN_SCAN_HAVE_LANES

// The block searches look at a block of L::kWidth bytes at a time (sixteen
// for SSE2 and NEON). The first load takes the block from the start on
// when it lies in the start's page; after that only aligned blocks are
// loaded, and aligned groups of four blocks. An aligned block or group
// that holds a byte of the text lies within that byte's page, so loading
// it whole cannot fault even when the NUL lies inside it. The bytes before
// the start and after the NUL are loaded but never taken for an answer;
// valgrind cannot tell, so they run only where BlockReads() allows them.

// Where a search scans from the start at address on: the block from there
// when it stays in the page, else the aligned block that holds it.
template <typename L>
VORN_SCAN_LANES std::uintptr_t FirstBlock(std::uintptr_t address) noexcept {
  return (address & 4095) <= 4096 - L::kWidth ? address : address & ~(L::kWidth - 1);
}

// address + max without wrapping past the end of the address space.
inline std::uintptr_t Bound(std::uintptr_t address, std::size_t max) noexcept {
  return address + (max < UINTPTR_MAX - address ? max : UINTPTR_MAX - address);
}

// The mask of the bytes of a block from byte `skip` on (skip < kWidth).
template <typename L>
VORN_SCAN_LANES typename L::Mask From(std::uintptr_t skip) noexcept {
  return ~typename L::Mask{0} << (L::kStride * skip);
}

// The lowest bit set in a mask that is not 0.
VORN_SCAN_LANES unsigned LowestBit(uint32_t mask) noexcept {
  return static_cast<unsigned>(__builtin_ctz(mask));
}
VORN_SCAN_LANES unsigned LowestBit(uint64_t mask) noexcept {
  return static_cast<unsigned>(__builtin_ctzll(mask));
}

// The block after the one at block, and in *live the mask of its bytes not
// yet looked at; whole groups without a hit are passed over on the way.
// Returns 0 when bound is reached first.
template <typename L>
VORN_SCAN_LANES std::uintptr_t NextBlock(std::uintptr_t block, std::uintptr_t bound,
                                         typename L::Bytes wanted,
                                         typename L::Mask* live) noexcept {
  constexpr std::uintptr_t kGroup = 4 * L::kWidth;
  if (bound - block <= L::kWidth) return 0;
  const std::uintptr_t next = block + L::kWidth;
  block = next & ~(L::kWidth - 1);
  *live = From<L>(next - block);
  while ((block & (kGroup - 1)) == 0 && !L::GroupHits(block, wanted)) {
    if (bound - block <= kGroup) return 0;
    block += kGroup;
    *live = ~typename L::Mask{0};
  }
  return block;
}

// FindBeforePlain in blocks.
template <typename L>
VORN_SCAN_LANES const char* FindBefore(const char* from, std::size_t max, char c) noexcept {
  if (max == 0) return nullptr;
  const typename L::Bytes wanted = L::Splat(c);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock<L>(address);
  typename L::Mask live = From<L>(address - block);  // bytes at or after from
  for (;;) {
    const typename L::Mask hits = L::Hits(L::Load(block), wanted) & live;
    if (hits != 0) {
      const std::uintptr_t at = block + LowestBit(hits) / L::kStride;
      const char* p = from + (at - address);
      return at < bound && *p == c ? p : nullptr;
    }
    block = NextBlock<L>(block, bound, wanted, &live);
    if (block == 0) return nullptr;
  }
}

// A step of the search below: unless a stop comes first, the first of hits
// is the delimiter wanted, stored in *at; live is left with the bytes after
// it. The block starts at from + skip (modulo the address space: a first
// block may start before from, and a live byte never does).
template <typename L>
VORN_SCAN_LANES bool Take(typename L::Mask hits, typename L::Mask stop, const char* from,
                          std::uintptr_t skip, const char** at,
                          typename L::Mask* live) noexcept {
  using Mask = typename L::Mask;
  const unsigned bit = LowestBit(hits);
  if (((stop >> bit) & 1) != 0) return false;
  *at = from + (skip + bit / L::kStride);
  // The bits of the bytes after it: bit is the first of its byte's.
  *live = (~Mask{1} << bit) << (L::kStride - 1);
  return true;
}

// FindTriplePlain in the same blocks: the three delimiters of a short
// expression usually lie in one or two of them, and are taken one after
// the other from the masks of a block, without a loop.
template <typename L>
VORN_SCAN_LANES int FindTriple(const char* from, std::size_t max, char c1, char c2,
                               const char** at) noexcept {
  using Mask = typename L::Mask;
  if (max == 0) return 0;
  const typename L::Bytes first = L::Splat(c1);
  const typename L::Bytes then = L::Splat(c2);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock<L>(address);
  Mask live = From<L>(address - block);  // bytes at or after from
  int found = 0;
  for (;;) {
    const typename L::Bytes bytes = L::Load(block);
    // A NUL, or a byte at or past the bound, ends the search.
    Mask stop = L::Zeros(bytes);
    if (bound - block < L::kWidth) stop |= From<L>(bound - block);
    const Mask twos = L::Equal(bytes, then) | stop;
    const std::uintptr_t skip = block - address;
    if (found == 0) {
      const Mask hits = (L::Equal(bytes, first) | stop) & live;
      if (hits != 0) {
        if (!Take<L>(hits, stop, from, skip, &at[0], &live)) return 0;
        found = 1;
      }
    }
    if (found == 1 && (twos & live) != 0) {
      if (!Take<L>(twos & live, stop, from, skip, &at[1], &live)) return 1;
      found = 2;
    }
    if (found == 2 && (twos & live) != 0) {
      return Take<L>(twos & live, stop, from, skip, &at[2], &live) ? 3 : 2;
    }
    block = NextBlock<L>(block, bound, found == 0 ? first : then, &live);
    if (block == 0) return found;
  }
}

#if VORN_SCAN_HAVE_SSE2
using Lanes = Sse2Lanes;
#else
using Lanes = NeonLanes;
#endif

// Run where BlocksChosen() (below), and only by functions marked
// VORN_SCAN_WITH_BLOCKS, into which the searches are inlined also where
// the build does not assume SSE2.
using Blocks = Searches<FindBefore<Lanes>, FindTriple<Lanes>>;

// Whether the parser runs the Blocks pair: where block reads are allowed
// (block_reads.h) and the processor has the lanes. Every x86-64 and every
// aarch64 processor has them; a 32-bit x86 one may not, or a test may
// have hidden SSE2 (cpu::HideFeatures).
inline bool BlocksChosen() noexcept {
#if VORN_SCAN_HAVE_SSE2 && !defined(__SSE2__)
  return BlockReads() && cpu::Has(cpu::kSse2);
#else
  return BlockReads();
#endif
}

// Marks a function that runs the Blocks pair. Where the build does not
// assume the lanes' instruction set, it is compiled for it, with every
// search it makes inlined.
#if VORN_SCAN_HAVE_SSE2 && !defined(__SSE2__)
#define VORN_SCAN_WITH_BLOCKS __attribute__((target("sse2"), flatten))
#else
#define VORN_SCAN_WITH_BLOCKS
#endif

// Op::Run<Blocks>(args...).
template <typename Op, typename... Args>
__attribute__((noinline)) VORN_SCAN_WITH_BLOCKS auto WithBlocks(Args... args) noexcept {
  return Op::template Run<Blocks>(args...);
}

template <typename Op, typename... Args>
__attribute__((noinline)) auto WithPlain(Args... args) noexcept {
  return Op::template Run<Plain>(args...);
}

#endif  // VORN_SCAN_HAVE_LANES

// Op::Run<Pair>(args...) with the pair chosen for this process: an
// operation written once, for either pair. Each pair's code stays out of
// line, so that the choice itself is a test and a jump.
template <typename Op, typename... Args>
inline auto WithChosen(Args... args) noexcept {
#if VORN_SCAN_HAVE_LANES
  if (BlocksChosen()) return WithBlocks<Op>(args...);
  return WithPlain<Op>(args...);
#else
  return Op::template Run<Plain>(args...);
#endif
}

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_H_
