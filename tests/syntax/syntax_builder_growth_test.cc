// Growth of the builder's text and its failures: capacity and length follow
// the growth rule exactly while the block beneath grows geometrically, one
// growth at each boundary of the rule, a closed text shows zeros after it up
// to its capacity, a refused reserve falls back to what the rule needs, a
// failed request changes nothing, and the block is kept from text to text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/builder_model.h"
#include "common/kept_block_checks.h"
#include "support/builder_snapshot.h"
#include "support/test_heap.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

using Model = test_support::BuilderModel;
using test_support::Snapshot;
using test_support::TestHeap;
using test_support::Text;

class BuilderGrowth : public ::testing::Test {
 protected:
  // The builder holds exactly the model's text and fields; its block is at
  // least capacity and at most twice the largest capacity it has served; a
  // text handed out is followed by zeros up to the capacity.
  void ExpectLike(const Model& m) {
    ASSERT_NE(nullptr, b_.buffer);
    ASSERT_EQ(m.capacity, b_.capacity);
    ASSERT_EQ(static_cast<int32_t>(m.bytes.size()), b_.length);
    ASSERT_EQ(m.bytes, std::string(b_.buffer, static_cast<std::size_t>(b_.length)));
    const std::size_t block = heap_.BlockSize(b_.buffer);
    ASSERT_GE(block, static_cast<std::size_t>(b_.capacity));
    largest_ = std::max(largest_, static_cast<std::size_t>(b_.capacity));
    ASSERT_LE(block, 2 * largest_);
    if (!m.closed) return;
    const char* tail = b_.buffer + b_.length;
    const char* end = b_.buffer + b_.capacity;
    ASSERT_TRUE(std::all_of(tail, end, [](char c) { return c == '\0'; }))
        << "a byte after the text is not zero";
  }

  // One random append or close, on the builder and the model alike.
  void RandomAppend(std::mt19937& rng, Model& m) {
    const unsigned r = rng() % 100;
    if (r < 60) {
      const std::string name(rng() % 12, 'n');
      const std::string value(r < 5 ? 3000 + rng() % 9000 : rng() % 40, 'v');
      ASSERT_EQ(0, b_.AddToken(name.data(), static_cast<int32_t>(name.size()), value.data(),
                               static_cast<int32_t>(value.size())));
      m.Token(name, value);
    } else if (r < 97) {
      const std::string data(r < 65 ? 4000 + rng() % 8000 : rng() % 50, 'c');
      ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
      m.Content(data);
    } else {
      ASSERT_NE(nullptr, b_.GetSyntaxStr());
      m.Close();
    }
  }

  TestHeap heap_;
  SyntaxBuilder b_;
  std::size_t largest_ = 0;
};

TEST_F(BuilderGrowth, FieldsFollowTheRuleWhileTheBlockDoubles) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Model m;
    const std::string name(seed == 1 ? 6000 : rng() % 10, 'N');
    ASSERT_EQ(0, b_.AddCommand(name.data(), static_cast<int32_t>(name.size())));
    m.Command(name);
    ExpectLike(m);
    for (int i = 0; i < 300; ++i) {
      RandomAppend(rng, m);
      ExpectLike(m);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
}

// A long text is copied a few times in all, not once per growth step.
TEST_F(BuilderGrowth, ALongTextGrowsInFewSteps) {
  ASSERT_EQ(0, b_.AddCommand("SET", 3));
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(0, b_.AddToken("k123", 4, "v1234567", 8));
  ASSERT_NE(nullptr, b_.GetSyntaxStr());
  // 3.2 MB: the rule's 5120-byte steps would be 625 growths.
  EXPECT_EQ(3200006, b_.length);
  EXPECT_LE(heap_.request_count(), 16);
}

// Whatever request fails, the call fails and the text, its fields and the
// zeros after it are as before; the next call goes on as if it had not been.
TEST_F(BuilderGrowth, AFailedRequestChangesNothing) {
  for (int fail = 1; fail <= 8; ++fail) {
    SCOPED_TRACE(fail);
    std::mt19937 rng(static_cast<unsigned>(fail));
    Model m;
    const int first = heap_.request_count();
    ASSERT_EQ(0, b_.AddCommand("CMD", 3));
    m.Command("CMD");
    heap_.FailAt(first + 1 + fail);  // the command was request first + 1
    for (int i = 0; i < 200; ++i) {
      const int before = heap_.request_count();
      const std::string data(5000 + rng() % 20000, 'd');
      const int32_t result = b_.AddContent(data.data(), static_cast<int32_t>(data.size()));
      if (heap_.request_count() > before && !heap_.requests().back().granted) {
        EXPECT_EQ(-1, result);
      } else {
        ASSERT_EQ(0, result);
        m.Content(data);
      }
      ExpectLike(m);
      ASSERT_FALSE(HasFatalFailure());
    }
    heap_.FailAt(0);
    b_.SyntaxFreeMem();
  }
}

// The heap refuses the twofold reserve but grants what the rule needs: the
// append succeeds in a block of exactly that size. Only when that is
// refused too does the call fail.
TEST_F(BuilderGrowth, ARefusedReserveFallsBackToTheRulesSize) {
  Model m;
  ASSERT_EQ(0, b_.AddCommand("SET", 3));
  m.Command("SET");
  const std::string first(5200, 'a');
  ASSERT_EQ(0, b_.AddContent(first.data(), 5200));  // capacity 10336, block 10336
  m.Content(first);
  const std::string more(5100, 'b');
  ASSERT_EQ(0, b_.AddContent(more.data(), 5100));  // capacity 15456, block 20672
  m.Content(more);
  ExpectLike(m);
  const std::string next(5150, 'c');
  ASSERT_EQ(0, b_.AddContent(next.data(), 5150));  // fits the reserve
  m.Content(next);
  const int before = heap_.request_count();
  // Capacity 20622 + 5216: the reserve would be 41344 bytes.
  heap_.RefuseAbove(30000);
  const std::string last(5200, 'd');
  ASSERT_EQ(0, b_.AddContent(last.data(), 5200));
  m.Content(last);
  ExpectLike(m);
  ASSERT_EQ(before + 2, heap_.request_count());
  EXPECT_EQ(41344u, heap_.requests()[before].size);
  EXPECT_FALSE(heap_.requests()[before].granted);
  EXPECT_EQ(static_cast<std::size_t>(m.capacity), heap_.requests()[before + 1].size);
  EXPECT_TRUE(heap_.requests()[before + 1].granted);
  EXPECT_EQ(heap_.BlockSize(b_.buffer), static_cast<std::size_t>(b_.capacity));
  // The next growth needs more than the heap gives: refused, nothing changed.
  heap_.RefuseAbove(b_.capacity);
  EXPECT_EQ(-1, b_.AddContent(last.data(), 5200));
  ExpectLike(m);
  ASSERT_NE(nullptr, b_.GetSyntaxStr());
  m.Close();
  ExpectLike(m);
}

// A new text reuses the block, also a large one, with only zeros after the
// new text where the old one was; after as many small texts in a row as the
// kept block's rule allows the next one gets a block of its own size, and
// SyntaxFreeMem gives the block back at once. A text counts as a call that
// needed its capacity.
TEST_F(BuilderGrowth, TheBlockIsKeptFromTextToText) {
  const std::string data(1 << 20, 'b');
  Model m;
  ASSERT_EQ(0, b_.AddCommand("BIG", 3));
  ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
  const std::size_t big = heap_.BlockSize(b_.buffer);
  largest_ = static_cast<std::size_t>(b_.capacity);
  const long kept = test_support::SmallCallsKept(big, SyntaxBuilder::kFirstAllocation);
  ASSERT_GT(kept, 1024);
  const int requests = heap_.request_count();
  for (long text = 1; text <= kept + 1; ++text) {
    SCOPED_TRACE(text);
    ASSERT_EQ(0, b_.AddCommand("SMALL", 5));
    m.Command("SMALL");
    ExpectLike(m);
    ASSERT_EQ(0, b_.AddToken("a", 1, "1", 1));
    m.Token("a", "1");
    ASSERT_NE(nullptr, b_.GetSyntaxStr());
    m.Close();
    ExpectLike(m);
    ASSERT_EQ(1u, heap_.live_blocks());
    ASSERT_EQ(text <= kept ? big : 5120u, heap_.live_bytes());
  }
  EXPECT_EQ(requests + 1, heap_.request_count());
  // A large text after each run of one small text fewer keeps the large
  // block, round after round, closed or not.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(0, b_.AddCommand("T", 1));
    ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
    for (long text = 1; text < kept; ++text) {
      ASSERT_EQ(0, b_.AddCommand("T", 1));
      ASSERT_EQ(0, b_.AddContent(data.data(), 10));
      if (text % 2 == 0) {
        ASSERT_NE(nullptr, b_.GetSyntaxStr());
      }
    }
  }
  EXPECT_EQ(requests + 2, heap_.request_count());
  b_.SyntaxFreeMem();
  EXPECT_TRUE(test_support::AllGivenBack(heap_));
}

// ---------------------------------------------------------------------------
// One growth at each boundary. After a 3-byte name the text holds 4 bytes of 5120.

struct GrowthCase {
  const char* label;
  int32_t raw_before;  // raw bytes appended first, without growth
  bool token;          // then a token of `size` bytes in all, or raw content
  int32_t size;
  int32_t step;  // expected growth, 0 for none
};

class BuilderGrowthStep : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(BuilderGrowthStep, GrowsOnceByTheStep) {
  const GrowthCase& c = GetParam();
  TestHeap heap;
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  std::string expected = "SET(";
  if (c.raw_before > 0) {
    const std::string raw(c.raw_before, 'r');
    ASSERT_EQ(0, b.AddContent(raw.data(), c.raw_before));
    expected += raw;
  }
  ASSERT_EQ(1, heap.request_count());
  if (c.token) {
    const std::string value(c.size - 5, 'v');
    ASSERT_EQ(0, b.AddToken("n", 1, value.data(), c.size - 5));
    expected += "n=\"" + value + "\" ";
  } else {
    const std::string raw(c.size, 'c');
    ASSERT_EQ(0, b.AddContent(raw.data(), c.size));
    expected += raw;
  }
  EXPECT_EQ(expected, Text(b));
  EXPECT_EQ(5120 + c.step, b.capacity);
  EXPECT_GE(heap.BlockSize(b.buffer), static_cast<std::size_t>(b.capacity));
  if (c.step == 0) {
    EXPECT_EQ(1, heap.request_count());
  } else {
    ASSERT_EQ(2, heap.request_count());
    EXPECT_EQ(TestHeap::Kind::kRealloc, heap.requests()[1].kind);
  }
  const char* s = b.GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(expected + ")", std::string(s));
  // What the host sees after the NUL is zeros up to the capacity, as in a
  // block fresh from the heap.
  const std::string tail(b.buffer + b.length, b.capacity - b.length);
  EXPECT_EQ(std::string(tail.size(), '\0'), tail);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, BuilderGrowthStep,
    ::testing::Values(
        // Raw content keeps one spare byte: 4 + 5114 + 1 < 5120.
        GrowthCase{"Raw5114Fits", 0, false, 5114, 0},
        GrowthCase{"Raw5115GrowsBy5131", 0, false, 5115, 5131},
        GrowthCase{"Raw5200GrowsBy5216", 0, false, 5200, 5216},
        // A token has none: 4 + 5115 < 5120.
        GrowthCase{"Token5115Fits", 0, true, 5115, 0},
        GrowthCase{"Token5116GrowsBy5132", 0, true, 5116, 5132},
        // Small appends into a full buffer grow by the smallest step.
        GrowthCase{"SmallRawGrowsBy5120", 5114, false, 1, 5120},
        GrowthCase{"SmallTokenGrowsBy5120", 5114, true, 5, 5120},
        // A short token, which takes AddToken's own path, keeps that byte
        // too: 4 + 5110 + 5 < 5120, and one byte more grows.
        GrowthCase{"ShortToken5FitsAfter5110", 5110, true, 5, 0},
        GrowthCase{"ShortToken5After5111GrowsBy5120", 5111, true, 5, 5120},
        // n + 16 == 5120 takes n + 16, the same size.
        GrowthCase{"Raw5104GrowsBy5120", 5114, false, 5104, 5120},
        GrowthCase{"Raw5105GrowsBy5121", 5114, false, 5105, 5121}),
    [](const ::testing::TestParamInfo<GrowthCase>& param_info) { return param_info.param.label; });

TEST(BuilderGrowthStep, ClosingGrowsBy16WhenTheNulWouldNotFit) {
  TestHeap heap;
  SyntaxBuilder b;
  // Length 5118: ")" and NUL fill the buffer exactly.
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddContent(std::string(5114, 'x').data(), 5114));
  ASSERT_NE(nullptr, b.GetSyntaxStr());
  EXPECT_EQ(5120, b.capacity);
  EXPECT_EQ(5120, b.length);
  EXPECT_EQ(1, heap.request_count());

  // Length 5119 after a token: length + 1 reaches the capacity. The new
  // text reuses the block.
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  EXPECT_EQ(1, heap.request_count());
  ASSERT_EQ(0, b.AddToken("n", 1, std::string(5110, 'v').data(), 5110));
  const char* s = b.GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(5136, b.capacity);
  EXPECT_EQ(5121, b.length);
  EXPECT_EQ(5120u, std::strlen(s));
  ASSERT_EQ(2, heap.request_count());
  EXPECT_GE(heap.requests()[1].size, 5136u);
  EXPECT_GE(heap.BlockSize(b.buffer), 5136u);

  // Length 5119 after a first close (5117 bytes, then ")" and NUL): the
  // second close grows the same way, and the string stays as it was.
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddContent(std::string(5113, 'x').data(), 5113));
  const char* first = b.GetSyntaxStr();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(5119, b.length);
  EXPECT_EQ(5120, b.capacity);
  const std::string closed(first);
  const char* second = b.GetSyntaxStr();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(closed, std::string(second));
  EXPECT_EQ(5121, b.length);
  EXPECT_EQ(5136, b.capacity);
  EXPECT_EQ(std::string(")\0)\0", 4), std::string(b.buffer + 5117, 4));
  EXPECT_GE(heap.BlockSize(b.buffer), 5136u);
}

// ---------------------------------------------------------------------------
// Failed allocations.

struct Step {
  const char* label;
  std::function<bool(SyntaxBuilder&)> run;  // true on success
};

bool Close(SyntaxBuilder& b) {
  const char* s = b.GetSyntaxStr();
  return s != nullptr && s == b.buffer;
}

// Four allocations: the first, growth for raw content, growth for a token,
// and the closing growth.
std::vector<Step> GrowingScript() {
  static const std::string raw(6000, 'x');
  static const std::string value(6000, 'v');
  static const std::string filler(5136, 'f');
  return {
      {"AddCommand", [](SyntaxBuilder& b) { return b.AddCommand("SET", 3) == 0; }},
      {"AddToken", [](SyntaxBuilder& b) { return b.AddToken("a", 1, "1", 1) == 0; }},
      {"AddContent", [](SyntaxBuilder& b) { return b.AddContent(raw.data(), 6000) == 0; }},
      {"AddToken", [](SyntaxBuilder& b) { return b.AddToken("n", 1, value.data(), 6000) == 0; }},
      // Leaves length = capacity - 1, so the close must grow.
      {"AddToken", [](SyntaxBuilder& b) { return b.AddToken("p", 1, filler.data(), 5136) == 0; }},
      {"GetSyntaxStr", Close},
      {"GetSyntaxStr", Close},
  };
}

TEST(BuilderFailure, AFailedFirstAllocationLeavesTheBuilderEmpty) {
  SyntaxBuilder b;
  TestHeap heap;
  heap.FailAt(1);
  EXPECT_EQ(-1, b.AddCommand("SET", 3));
  EXPECT_EQ(nullptr, b.buffer);
  EXPECT_EQ(nullptr, b.GetSyntaxStr());
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(1u, heap.live_blocks());
  EXPECT_EQ(5120u, heap.requests().back().size);
  b.SyntaxFreeMem();
  EXPECT_EQ(0u, heap.live_blocks());
}

TEST(BuilderFailure, EachFailureLeavesTheTextAsItWas) {
  std::string expected;
  std::vector<TestHeap::Kind> kinds;
  {
    TestHeap heap;
    SyntaxBuilder b;
    for (const Step& step : GrowingScript()) ASSERT_TRUE(step.run(b)) << step.label;
    expected = Text(b);
    for (const auto& r : heap.requests()) kinds.push_back(r.kind);
  }
  // One calloc to start, then reallocs only; the script grows the text more
  // than once. A refused reserve is followed by a request for what the rule
  // needs, so a single refusal fails at most one call.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(TestHeap::Kind::kCalloc, kinds[0]);
  for (std::size_t i = 1; i < kinds.size(); ++i) EXPECT_EQ(TestHeap::Kind::kRealloc, kinds[i]);

  for (int k = 1; k <= static_cast<int>(kinds.size()); ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    TestHeap heap;
    heap.FailAt(k);
    SyntaxBuilder b;
    int failures = 0;
    for (const Step& step : GrowingScript()) {
      const Snapshot before(b);
      if (step.run(b)) continue;
      ++failures;
      EXPECT_EQ(before, Snapshot(b)) << step.label;
      // The builder is still usable: the same call now succeeds.
      EXPECT_TRUE(step.run(b)) << step.label;
    }
    const bool reserve_refused = heap.request_count() > k &&
                                 heap.requests()[k].size < heap.requests()[k - 1].size;
    EXPECT_EQ(reserve_refused ? 0 : 1, failures);
    EXPECT_EQ(expected, Text(b));
    EXPECT_EQ(1u, heap.live_blocks());
    EXPECT_GE(heap.BlockSize(b.buffer), static_cast<std::size_t>(b.capacity));
    b.SyntaxFreeMem();
    EXPECT_EQ(0u, heap.live_blocks());
    EXPECT_EQ(0, heap.foreign_frees());
  }
}

TEST(BuilderFailure, AHeapThatStaysEmptyRefusesEveryGrowth) {
  TestHeap heap;
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  heap.FailAt(2, true);
  const Snapshot before(b);
  const std::string big(6000, 'x');
  EXPECT_EQ(-1, b.AddContent(big.data(), 6000));
  EXPECT_EQ(-1, b.AddToken("n", 1, big.data(), 6000));
  EXPECT_EQ(before, Snapshot(b));
  // What fits still goes in.
  EXPECT_EQ(0, b.AddContent("xyz", 3));
  EXPECT_STREQ("SET(a=\"1\" xyz)", b.GetSyntaxStr());
}

}  // namespace
}  // namespace vorn
