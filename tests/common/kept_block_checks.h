// What the families' tests check of the block each keeps, written once: how
// many small calls the kept block's rule lets a block serve, and that every
// block a test's heap handed out came back to it.
#ifndef VORN_TESTS_COMMON_KEPT_BLOCK_CHECKS_H_
#define VORN_TESTS_COMMON_KEPT_BLOCK_CHECKS_H_

#include <gtest/gtest.h>

#include <cstddef>

#include "common/kept_block.h"
#include "support/test_heap.h"

namespace vorn {
namespace test_support {

// How many small calls in a row, each needing `needed` bytes, a block of
// `size` bytes serves after a large call, by the rule itself; the call after
// them gets a block of its own. 0 when it serves them for good.
// Its block comes from the C runtime's heap, out of sight of a test's heap.
inline long SmallCallsKept(std::size_t size, std::size_t needed) {
  const heap::Functions* const before = heap::Replace(nullptr);
  long kept = -1;
  {
    KeptBlock block;
    if (block.Fresh(size)) {
      block.Count(size);
      kept = 0;
      for (long call = 0; call <= static_cast<long>(KeptBlock::kSmallCalls); ++call) {
        if (!block.Keeps(needed)) {
          kept = call;
          break;
        }
        block.Count(needed);
      }
    }
  }
  heap::Replace(before);
  return kept;
}

// Every block the heap handed out has come back to it, and nothing else.
inline ::testing::AssertionResult AllGivenBack(const TestHeap& heap) {
  if (heap.live_blocks() == 0 && heap.foreign_frees() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << heap.live_blocks() << " blocks still held ("
                                       << heap.live_bytes() << " bytes), "
                                       << heap.foreign_frees() << " frees of other blocks";
}

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_COMMON_KEPT_BLOCK_CHECKS_H_
