// The parser's searches on aarch64 (little-endian), where every processor
// has NEON: FindBeforeNeon and FindTripleNeon give what FindBeforePlain and
// FindTriplePlain give (scan.h), sixteen bytes at a time, and the Neon pair
// that runs them. They load exactly the blocks the SSE2 searches load, for
// the reason given there: the first sixteen bytes when they stay in the
// start's page, then aligned blocks and aligned groups of four blocks only.
#ifndef VORN_SYNTAX_SCAN_NEON_H_
#define VORN_SYNTAX_SCAN_NEON_H_

#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define VORN_SCAN_HAVE_NEON 1
#else
#define VORN_SCAN_HAVE_NEON 0
#endif

#if VORN_SCAN_HAVE_NEON

#include <cstddef>
#include <cstdint>

#include "syntax/scan_blocks.h"

namespace vorn {
namespace scan {
namespace neon {

// Loads the sanitizers cannot tell from faults (see scan.h).
#define VORN_SCAN_NEON __attribute__((no_sanitize("address", "thread"))) inline

// NEON has no byte mask. Shifting each pair of bytes of the comparison
// right by 4 and keeping the low byte of each gives four bits a byte
// instead: nibble i of the mask is 0xF where byte i of v is 0xFF. The byte
// masks below are such masks.
VORN_SCAN_NEON uint64_t Nibbles(uint8x16_t v) noexcept {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0);
}

// Zero in each byte that is the wanted one or NUL.
VORN_SCAN_NEON uint8x16_t Misses(uint8x16_t bytes, uint8x16_t wanted) noexcept {
  return vminq_u8(veorq_u8(bytes, wanted), bytes);
}

VORN_SCAN_NEON uint8x16_t Load(std::uintptr_t p) noexcept {
  return vld1q_u8(reinterpret_cast<const uint8_t*>(p));
}

// The byte mask of the bytes from byte `skip` of a block on.
inline uint64_t From(std::uintptr_t skip) noexcept { return ~uint64_t{0} << (4 * skip); }

// Whether the aligned 64 bytes at p hold the wanted byte or a NUL.
VORN_SCAN_NEON bool GroupHits(std::uintptr_t p, uint8x16_t wanted) noexcept {
  const uint8x16x4_t g = vld1q_u8_x4(reinterpret_cast<const uint8_t*>(p));
  const uint8x16_t low = vminq_u8(vminq_u8(Misses(g.val[0], wanted), Misses(g.val[1], wanted)),
                                  vminq_u8(Misses(g.val[2], wanted), Misses(g.val[3], wanted)));
  return vminvq_u8(low) == 0;
}

// The block after the one at block, and in *live the byte mask of its
// bytes not yet looked at; whole groups without a hit are passed over on
// the way. Returns 0 when bound is reached first.
VORN_SCAN_NEON std::uintptr_t NextBlock(std::uintptr_t block, std::uintptr_t bound,
                                        uint8x16_t wanted, uint64_t* live) noexcept {
  if (bound - block <= 16) return 0;
  const std::uintptr_t next = block + 16;
  block = next & ~static_cast<std::uintptr_t>(15);
  *live = From(next - block);
  for (; (block & 63) == 0 && !GroupHits(block, wanted); block += 64) {
    if (bound - block <= 64) return 0;
    *live = ~uint64_t{0};
  }
  return block;
}

// The byte found first in a mask.
inline unsigned First(uint64_t mask) noexcept {
  return static_cast<unsigned>(__builtin_ctzll(mask)) / 4;
}

// The byte found first in the mask of the block `skip` bytes from `from`
// (modulo the address space: a first block may start before from, and a
// byte found never does).
inline const char* FirstAt(const char* from, std::uintptr_t skip, uint64_t mask) noexcept {
  return from + (skip + First(mask));
}

}  // namespace neon

VORN_SCAN_NEON const char* FindBeforeNeon(const char* from, std::size_t max, char c) noexcept {
  if (max == 0) return nullptr;
  const uint8x16_t wanted = vdupq_n_u8(static_cast<uint8_t>(c));
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock(address);
  uint64_t live = neon::From(address - block);  // bytes at or after from
  for (;;) {
    const uint64_t hits = neon::Nibbles(vceqzq_u8(neon::Misses(neon::Load(block), wanted))) & live;
    if (hits != 0) {
      const std::uintptr_t at = block + neon::First(hits);
      const char* p = from + (at - address);
      return at < bound && *p == c ? p : nullptr;
    }
    block = neon::NextBlock(block, bound, wanted, &live);
    if (block == 0) return nullptr;
  }
}

// FindTriplePlain on the same blocks: the three delimiters of a short
// expression usually lie in one block, and are taken one after the other
// from its masks, lowest bit first, without a loop.
VORN_SCAN_NEON int FindTripleNeon(const char* from, std::size_t max, char c1, char c2,
                                  const char** at) noexcept {
  if (max == 0) return 0;
  const uint8x16_t first = vdupq_n_u8(static_cast<uint8_t>(c1));
  const uint8x16_t then = vdupq_n_u8(static_cast<uint8_t>(c2));
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t bound = Bound(address, max);
  std::uintptr_t block = FirstBlock(address);
  uint64_t live = neon::From(address - block);  // bytes at or after from
  int found = 0;
  for (;;) {
    const uint8x16_t bytes = neon::Load(block);
    // A NUL, or a byte at or past the bound, ends the search; only the
    // bytes before the first such stop count, one bit each.
    uint64_t stop = neon::Nibbles(vceqzq_u8(bytes));
    if (bound - block < 16) stop |= neon::From(bound - block);
    stop &= live;
    const uint64_t open = live & ((stop & (0 - stop)) - 1) & 0x1111111111111111u;
    uint64_t twos = neon::Nibbles(vceqq_u8(bytes, then)) & open;
    const std::uintptr_t skip = block - address;
    if (found == 0) {
      const uint64_t ones = neon::Nibbles(vceqq_u8(bytes, first)) & open;
      if (ones != 0) {
        const uint64_t one = ones & (0 - ones);
        at[0] = neon::FirstAt(from, skip, one);
        twos &= 0 - (one << 1);
        found = 1;
      }
    }
    if (found == 1 && twos != 0) {
      at[1] = neon::FirstAt(from, skip, twos);
      twos &= twos - 1;
      found = 2;
    }
    if (found == 2 && twos != 0) {
      at[2] = neon::FirstAt(from, skip, twos);
      return 3;
    }
    if (stop != 0) return found;
    block = neon::NextBlock(block, bound, found == 0 ? first : then, &live);
    if (block == 0) return found;
  }
}

#undef VORN_SCAN_NEON

using Neon = Searches<FindBeforeNeon, FindTripleNeon>;

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SCAN_HAVE_NEON

#endif  // VORN_SYNTAX_SCAN_NEON_H_
