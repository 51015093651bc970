#include "syntax/syntax_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_heap.h"

namespace vorn {
namespace {

TEST(SyntaxBuilder, BuildsTheTwoTokenExample) {
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  ASSERT_EQ(0, b.AddToken("b", 1, "22", 2));
  const char* s = b.GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(std::string("SET(a=\"1\" b=\"22\" )", 19), std::string(s, 19));
  EXPECT_EQ(19, b.length);
  EXPECT_EQ(5120, b.capacity);
}

TEST(SyntaxBuilder, AFailedFirstAllocationLeavesTheBuilderEmpty) {
  SyntaxBuilder b;
  testing::TestHeap heap;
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

}  // namespace
}  // namespace vorn
