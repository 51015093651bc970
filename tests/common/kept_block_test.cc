// The block a family keeps: when it is kept and when it gives way, what the
// heap is asked, and that a result sees only zeros after it whatever
// earlier results wrote.
#include "common/kept_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base64/base64_codec.h"
#include "common/kept_block_checks.h"
#include "support/test_heap.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

using test_support::TestHeap;

static_assert(!std::is_copy_constructible_v<KeptBlock> && !std::is_copy_assignable_v<KeptBlock>);
static_assert(!std::is_copy_constructible_v<Base64Codec> &&
              !std::is_copy_assignable_v<Base64Codec>);
static_assert(!std::is_copy_constructible_v<SyntaxBuilder> &&
              !std::is_copy_assignable_v<SyntaxBuilder>);

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kSmall = 1 << 10;
// Just under a quarter of the block: the largest call that counts as small.
constexpr std::size_t kMedium = kBlock / KeptBlock::kFactor - 1;

// How many calls in a row, each needing `needed` bytes of a block of `size`
// bytes made for a large call, keep it; 0 when it is kept for good
// (checked over `horizon` calls).
long CallsKept(std::size_t size, std::size_t needed, long horizon) {
  KeptBlock block;
  EXPECT_TRUE(block.Fresh(size));
  block.Count(size);
  for (long call = 1; call <= horizon; ++call) {
    if (!block.Keeps(needed)) return call - 1;
    block.Count(needed);
  }
  return 0;
}

// The rule by its figures: a block of 1 MiB has a budget of 16 MiB, and
// each small call counts at least 4 KiB of it; a block of 24 MiB counts
// each small call as at least 1/65536 of its budget, so that no block
// outlasts 65,536 small calls in a row.
TEST(KeptBlock, GivesWayOnceSmallCallsHaveMovedItsBudget) {
  struct Case {
    const char* why;
    std::size_t size;
    std::size_t needed;
    long kept;  // calls that keep the block before the next gives it up; 0: never
  };
  const Case cases[] = {
      {"calls of no bytes count 4 KiB each", kBlock, 0, 4096},
      {"calls of 1 KiB count 4 KiB each", kBlock, kSmall, 4096},
      {"calls of 4 KiB and a byte count what they need", kBlock, 4097, 4096},
      {"calls of 64 KiB", kBlock, 64 << 10, 256},
      {"calls of just under a quarter", kBlock, kMedium, 65},
      {"a quarter is not small", kBlock, kBlock / KeptBlock::kFactor, 0},
      {"within the margin is not small", kBlock, kBlock - KeptBlock::kMargin, 0},
      {"a block within the margin of any call", KeptBlock::kMargin, 0, 0},
      {"a large block: the call bound", 24 << 20, 0, 65536},
      {"a large block: calls of 1 MiB", 24 << 20, 1 << 20, 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.kept, CallsKept(c.size, c.needed, 70000));
  }
}

// Asking changes nothing; counting does. A large call starts the count
// afresh: a large call among small ones that move less than the budget
// between them keeps the block round after round, however many they are,
// and the first round that moves as much gives it up at the next call.
TEST(KeptBlock, KeepsIsAQueryCountCounts) {
  TestHeap heap;
  KeptBlock block;
  ASSERT_TRUE(block.Fresh(kBlock));
  for (int ask = 0; ask < 10000; ++ask) ASSERT_TRUE(block.Keeps(kSmall));
  for (int round = 0; round < 5; ++round) {
    block.Count(kBlock);
    for (int small = 0; small < 4096; ++small) {
      ASSERT_TRUE(block.Keeps(kSmall)) << round << ", " << small;
      block.Count(kSmall);
    }
  }
  block.Count(kBlock / 2);
  for (int small = 0; small < 4096; ++small) block.Count(kSmall);
  EXPECT_FALSE(block.Keeps(kSmall));
  EXPECT_FALSE(block.Keeps(0));
  EXPECT_EQ(1, heap.request_count());
  // A block given up is counted afresh; one that does not hold the size
  // needed gives way too; none held keeps nothing.
  ASSERT_TRUE(block.Fresh(kBlock));
  EXPECT_TRUE(block.Keeps(kBlock));
  EXPECT_FALSE(block.Keeps(kBlock + 1));
  block.Free();
  EXPECT_FALSE(block.Keeps(0));
  EXPECT_TRUE(test_support::AllGivenBack(heap));
}

TEST(KeptBlock, FreshResizeReleaseAndFailures) {
  TestHeap heap;
  KeptBlock block;
  ASSERT_TRUE(block.Fresh(100));
  EXPECT_EQ(100u, block.size());
  EXPECT_EQ(100u, heap.BlockSize(block.data()));
  EXPECT_TRUE(block.Holds(block.data() + 99));
  EXPECT_FALSE(block.Holds(block.data() + 100));
  EXPECT_TRUE(block.Overlaps(block.data() - 10, 11));
  EXPECT_FALSE(block.Overlaps(block.data() - 10, 10));
  EXPECT_FALSE(block.Overlaps(block.data(), 0));
  std::memset(block.data(), 'x', 100);
  ASSERT_TRUE(block.Resize(300));
  EXPECT_EQ(300u, block.size());
  EXPECT_EQ('x', block.data()[99]);
  // A refused resize changes nothing.
  heap.FailAt(heap.request_count() + 1);
  unsigned char* before = block.data();
  EXPECT_FALSE(block.Resize(600));
  EXPECT_EQ(before, block.data());
  EXPECT_EQ(300u, block.size());
  // A block given up is the caller's to free; the next one is fresh.
  unsigned char* old = block.Release();
  EXPECT_EQ(before, old);
  EXPECT_EQ(nullptr, block.data());
  EXPECT_EQ(0u, block.size());
  ASSERT_TRUE(block.Fresh(50));
  EXPECT_EQ(2u, heap.live_blocks());
  heap::Free(old);
  // A refused block leaves none held.
  heap.FailAt(heap.request_count() + 1);
  EXPECT_FALSE(block.Fresh(80));
  EXPECT_EQ(nullptr, block.data());
  EXPECT_EQ(0u, block.size());
  EXPECT_TRUE(test_support::AllGivenBack(heap));
}

#if defined(__linux__)
// A fresh block has each of its pages written once: a large one comes
// straight from the system, where no page is mapped until it is touched,
// and a masked store that reaches an unmapped page is slow at every call.
TEST(KeptBlock, AFreshBlockHasEveryPageWritten) {
  const long page = sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 0);
  KeptBlock block;
  for (const std::size_t size : {std::size_t{40} << 20, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(block.Fresh(size));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block.data()) &
                                 ~static_cast<std::uintptr_t>(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block.data()) + size;
    const std::size_t pages = (end - first + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(0, mincore(reinterpret_cast<void*>(first), end - first, resident.data()));
    std::size_t missing = 0;
    for (unsigned char r : resident) missing += (r & 1) == 0;
    EXPECT_EQ(0u, missing) << "of " << pages << " pages";
  }
}
#endif

// Results of changing lengths, each written full of nonzero bytes: after
// ClearAfter a host sees zeros from each result's end up to its end, also
// after a resize whose new bytes the heap did not clear.
TEST(KeptBlock, ResultsSeeOnlyZerosAfterThem) {
  KeptBlock block;
  ASSERT_TRUE(block.Fresh(4096));
  uint32_t x = 7;
  for (int call = 0; call < 400; ++call) {
    x = x * 1664525u + 1013904223u;
    if (call == 200) {
      ASSERT_TRUE(block.Resize(8192));
      std::memset(block.data() + 4096, 0xEE, 4096);  // what a heap may leave
    }
    const std::size_t end = 1 + (x >> 8) % block.size();
    const std::size_t written = (x >> 20) % (end + 1);
    std::memset(block.data(), 0xA5, written);
    block.ClearAfter(written, end);
    for (std::size_t i = written; i < end; ++i) {
      ASSERT_EQ(0, block.data()[i]) << "call " << call << ", byte " << i;
    }
  }
  // Bytes past a result's end stay as an earlier result left them, and are
  // cleared once a result reaches them.
  std::memset(block.data(), 0x5A, 1000);
  block.ClearAfter(1000, 1000);
  block.ClearAfter(10, 100);
  EXPECT_EQ(0, block.data()[99]);
  EXPECT_EQ(0x5A, block.data()[100]);
  block.ClearAfter(10, 2000);
  for (std::size_t i = 10; i < 2000; ++i) ASSERT_EQ(0, block.data()[i]) << i;
}

// After a long result, a run of short ones clears the bytes behind them
// once: a byte set there behind the block's back after the first is left
// alone by the next ones, which clear only what lies past the zeros known.
TEST(KeptBlock, ShortResultsAfterALongOneClearOnce) {
  KeptBlock block;
  ASSERT_TRUE(block.Fresh(4096));
  std::memset(block.data(), 1, 4000);
  block.ClearAfter(4000, 4000);
  block.ClearAfter(10, 100);
  for (std::size_t i = 10; i < 100; ++i) ASSERT_EQ(0, block.data()[i]) << i;
  block.data()[50] = 9;
  std::memset(block.data(), 1, 10);
  block.ClearAfter(10, 100);
  EXPECT_EQ(9, block.data()[50]);
  std::memset(block.data(), 1, 20);
  block.ClearAfter(20, 200);
  EXPECT_EQ(9, block.data()[50]);
  for (std::size_t i = 100; i < 200; ++i) ASSERT_EQ(0, block.data()[i]) << i;
  EXPECT_EQ(1, block.data()[200]);
  // A result that reaches past all that was written clears the rest.
  block.ClearAfter(20, 4096);
  EXPECT_EQ(9, block.data()[50]);
  for (std::size_t i = 200; i < 4096; ++i) ASSERT_EQ(0, block.data()[i]) << i;
}

}  // namespace
}  // namespace vorn
