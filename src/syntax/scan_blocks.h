// What the parser's searches share: where the SIMD ones (the SSE2 ones in
// scan.h, the NEON ones in scan_neon.h) start and stop, scan.h saying why
// their loads are safe, and the pair type every set of searches forms.
#ifndef VORN_SYNTAX_SCAN_BLOCKS_H_
#define VORN_SYNTAX_SCAN_BLOCKS_H_

#include <cstddef>
#include <cstdint>

namespace vorn {
namespace scan {

// Where the search scans from the start at address on: the first sixteen
// bytes when they stay in its page, else the aligned block that holds it.
inline std::uintptr_t FirstBlock(std::uintptr_t address) noexcept {
  return (address & 4095) <= 4096 - 16 ? address : address & ~static_cast<std::uintptr_t>(15);
}

// address + max without wrapping past the end of the address space.
inline std::uintptr_t Bound(std::uintptr_t address, std::size_t max) noexcept {
  return address + (max < UINTPTR_MAX - address ? max : UINTPTR_MAX - address);
}

// A pair of searches, for code written once for any pair (scan.h's
// WithChosen): Find is FindBeforePlain, Triple FindTriplePlain, or their
// SSE2 or NEON twins.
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

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_BLOCKS_H_
