#include "syntax/block_reads.h"

#include "common/cpu.h"
#include "common/memcheck.h"
#include "syntax/scan_lanes.h"

namespace vorn {
namespace scan {
namespace {

// Whether this processor has the lanes of the block searches: every one
// does, except a 32-bit x86 one without SSE2.
bool HasLanes() noexcept {
#if VORN_SCAN_HAVE_SSE2 && !defined(__SSE2__)
  return cpu::Has(cpu::kSse2);
#else
  return VORN_SCAN_HAVE_LANES;
#endif
}

}  // namespace

// Asked once, while the library loads, so that the parser's choice is one
// load and a test. Not a function static: its guard takes a mutex that the
// 32-bit Windows runtime never gives back (see common/cpu.cc).
bool internal::g_block_reads = HasLanes() && !OnValgrind();

bool AllowBlockReads(bool allowed) noexcept {
  const bool before = internal::g_block_reads;
  internal::g_block_reads = allowed && HasLanes();
  return before;
}

}  // namespace scan
}  // namespace vorn
