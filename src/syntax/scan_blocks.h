// Where the SIMD searches of the parser (the SSE2 ones in scan.h, the NEON
// ones in scan_neon.h) start and stop; scan.h says why their loads are safe.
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

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_SCAN_BLOCKS_H_
