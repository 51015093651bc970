// Growth of the builder's text: capacity and length follow the growth rule
// exactly while the block beneath grows geometrically, a closed text shows
// zeros after it up to its capacity, a refused reserve falls back to what
// the rule needs, a failed request changes nothing, and the block is kept
// from text to text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "support/builder_model.h"
#include "support/test_heap.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

using Model = test_support::BuilderModel;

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

  test_support::TestHeap heap_;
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
// kept block allows the next one gets a block of its own size, and
// SyntaxFreeMem gives the block back at once.
TEST_F(BuilderGrowth, TheBlockIsKeptFromTextToText) {
  const std::string data(1 << 20, 'b');
  Model m;
  ASSERT_EQ(0, b_.AddCommand("BIG", 3));
  ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
  const std::size_t big = heap_.BlockSize(b_.buffer);
  largest_ = static_cast<std::size_t>(b_.capacity);
  const int requests = heap_.request_count();
  for (int text = 1; text <= KeptBlock::kSmallCalls + 1; ++text) {
    SCOPED_TRACE(text);
    ASSERT_EQ(0, b_.AddCommand("SMALL", 5));
    m.Command("SMALL");
    ExpectLike(m);
    ASSERT_EQ(0, b_.AddToken("a", 1, "1", 1));
    m.Token("a", "1");
    ASSERT_NE(nullptr, b_.GetSyntaxStr());
    m.Close();
    ExpectLike(m);
    EXPECT_EQ(1u, heap_.live_blocks());
    EXPECT_EQ(text <= KeptBlock::kSmallCalls ? big : 5120u, heap_.live_bytes());
  }
  EXPECT_EQ(requests + 1, heap_.request_count());
  // A large text among as many small ones as the bound allows keeps the
  // large block, round after round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(0, b_.AddCommand("T", 1));
    ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
    for (int text = 1; text < KeptBlock::kSmallCalls; ++text) {
      ASSERT_EQ(0, b_.AddCommand("T", 1));
      ASSERT_EQ(0, b_.AddContent(data.data(), 10));
    }
  }
  EXPECT_EQ(requests + 2, heap_.request_count());
  b_.SyntaxFreeMem();
  EXPECT_EQ(0u, heap_.live_blocks());
  EXPECT_EQ(0, heap_.foreign_frees());
}

}  // namespace
}  // namespace vorn
