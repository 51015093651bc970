#include "syntax/block_reads.h"

#include "common/memcheck.h"

namespace vorn {
namespace scan {

// Asked once, while the library loads. Not a function static: its guard
// takes a mutex that the 32-bit Windows runtime never gives back (see
// common/cpu.cc).
bool internal::g_block_reads = !OnValgrind();

bool AllowBlockReads(bool allowed) noexcept {
  const bool before = internal::g_block_reads;
  internal::g_block_reads = allowed;
  return before;
}

}  // namespace scan
}  // namespace vorn
