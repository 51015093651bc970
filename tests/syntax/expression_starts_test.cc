#include "syntax/expression_starts.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/test_heap.h"

namespace vorn {
namespace {

// A content of 300 expressions of 4 bytes each: starts at 0, 4, 8, ... 1200.
constexpr int kExpressions = 300;
char g_content[4 * kExpressions + 1];

const char* At(int offset) { return g_content + offset; }

// Knows every start of g_content.
void Fill(ExpressionStarts* s) {
  ASSERT_TRUE(s->Open(At(0), At(4 * kExpressions)));
  for (int i = 1; i <= kExpressions; ++i) ASSERT_TRUE(s->Add(At(4 * i)));
}

TEST(ExpressionStarts, FindsTheExpressionThatEndsAtOrContainsAPosition) {
  ExpressionStarts s;
  Fill(&s);
  ASSERT_EQ(kExpressions + 1u, s.size());
  EXPECT_EQ(At(4 * kExpressions), s.last());
  struct Case {
    int at;
    int start;  // of the expression [start, start + 4)
    const char* why;
  };
  const Case cases[] = {
      {1, 0, "inside the first"},
      {4, 0, "at the end of the first"},
      {5, 4, "inside the second"},
      {4 * kExpressions, 4 * kExpressions - 4, "at the last start"},
      {4 * kExpressions - 1, 4 * kExpressions - 4, "inside the last"},
      {600, 596, "in the middle"},
      {601, 600, "just past a start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const char* start = nullptr;
    const char* end = nullptr;
    s.Around(At(c.at), &start, &end);
    EXPECT_EQ(At(c.start), start);
    EXPECT_EQ(At(c.start + 4), end);
  }
}

// A walk back meets the expressions in turn; a step forwards between two
// steps back lands on the start after the one found last.
TEST(ExpressionStarts, WalksBackAndForthFromTheOneFoundLast) {
  ExpressionStarts s;
  Fill(&s);
  const char* start;
  const char* end;
  const char* p = At(4 * kExpressions);
  for (int i = kExpressions - 1; i >= 0; --i) {
    s.Around(p, &start, &end);
    ASSERT_EQ(At(4 * i), start);
    ASSERT_EQ(At(4 * i + 4), end);
    if (i % 3 == 0 && i > 0) {
      // Forwards over the one found, then back onto it again.
      s.Around(end, &start, &end);
      ASSERT_EQ(At(4 * i), start);
    }
    p = start;
  }
  // The walk forwards of the last expression known, then a step back from
  // its end finds it.
  s.DeliveredLast();
  s.Around(s.last(), &start, &end);
  EXPECT_EQ(At(4 * kExpressions - 4), start);
}

TEST(ExpressionStarts, KeepsTheStartsOfOneContentOnly) {
  ExpressionStarts s;
  Fill(&s);
  EXPECT_TRUE(s.Open(At(0), At(4 * kExpressions)));
  EXPECT_EQ(kExpressions + 1u, s.size());
  // Another end, or another beginning: only the first start is known.
  EXPECT_TRUE(s.Open(At(0), At(8)));
  EXPECT_EQ(1u, s.size());
  EXPECT_EQ(At(0), s.last());
  Fill(&s);
  EXPECT_TRUE(s.Open(At(4), At(4 * kExpressions)));
  EXPECT_EQ(1u, s.size());
  EXPECT_EQ(At(4), s.last());
}

TEST(ExpressionStarts, CopiesKnowNothingAndEveryBlockGoesBack) {
  test_support::TestHeap heap;
  {
    ExpressionStarts s;
    Fill(&s);
    EXPECT_EQ(1u, heap.live_blocks());
    ExpressionStarts copy(s);
    EXPECT_EQ(0u, copy.size());
    ExpressionStarts assigned;
    Fill(&assigned);
    assigned = s;
    EXPECT_EQ(0u, assigned.size());
    EXPECT_EQ(1u, heap.live_blocks());
    EXPECT_EQ(kExpressions + 1u, s.size());
    s.Forget();
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ(0u, heap.live_blocks());
    Fill(&s);
  }
  EXPECT_EQ(0u, heap.live_blocks());
  EXPECT_EQ(0, heap.foreign_frees());
}

TEST(ExpressionStarts, AStartWithoutMemoryIsNotRemembered) {
  test_support::TestHeap heap;
  ExpressionStarts s;
  heap.FailAt(1);
  EXPECT_FALSE(s.Open(At(0), At(8)));
  EXPECT_EQ(0u, s.size());
  // Room for 64 starts, then the growth fails: the 65th is refused and the
  // ones before stay.
  ASSERT_TRUE(s.Open(At(0), At(4 * kExpressions)));
  heap.FailAt(3);
  for (int i = 1; i < 64; ++i) ASSERT_TRUE(s.Add(At(4 * i)));
  EXPECT_FALSE(s.Add(At(4 * 64)));
  EXPECT_EQ(64u, s.size());
  EXPECT_EQ(At(4 * 63), s.last());
  EXPECT_TRUE(s.Add(At(4 * 64)));
  EXPECT_EQ(At(4 * 64), s.last());
}

}  // namespace
}  // namespace vorn
