// Growth of the builder's text: capacity and length follow the growth rule
// exactly while the block beneath grows geometrically, the bytes after the
// text stay zero, and a failed request changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "support/test_heap.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

// The text and the two fields as the growth rule gives them.
struct Model {
  std::string text;
  int64_t capacity = 0;

  static int64_t Step(int64_t n) { return std::max<int64_t>(n + 16, 5120); }
  void Command(const std::string& name) {
    text = name + "(";
    capacity = 5120;
    if (name.size() + 1 > 5120) capacity += Step(static_cast<int64_t>(name.size()) + 1);
  }
  void Token(const std::string& name, const std::string& value) {
    const int64_t n = static_cast<int64_t>(name.size() + value.size()) + 4;
    if (static_cast<int64_t>(text.size()) + n >= capacity) capacity += Step(n);
    text += name + "=\"" + value + "\" ";
  }
  void Content(const std::string& data) {
    const int64_t n = static_cast<int64_t>(data.size());
    if (static_cast<int64_t>(text.size()) + n + 1 >= capacity) capacity += Step(n);
    text += data;
  }
  void Close() {
    if (static_cast<int64_t>(text.size()) + 1 >= capacity) capacity += 16;
    text += std::string(")\0", 2);
  }
};

class BuilderGrowth : public ::testing::Test {
 protected:
  // The builder holds exactly the model's text and fields; its block is at
  // least capacity and at most twice it, and zero after the text.
  void ExpectLike(const Model& m) {
    ASSERT_NE(nullptr, b_.buffer);
    ASSERT_EQ(m.capacity, b_.capacity);
    ASSERT_EQ(static_cast<int32_t>(m.text.size()), b_.length);
    ASSERT_EQ(m.text, std::string(b_.buffer, static_cast<std::size_t>(b_.length)));
    const std::size_t block = heap_.BlockSize(b_.buffer);
    ASSERT_GE(block, static_cast<std::size_t>(b_.capacity));
    ASSERT_LE(block, 2 * static_cast<std::size_t>(b_.capacity));
    const char* tail = b_.buffer + b_.length;
    const char* end = b_.buffer + block;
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

  testing::TestHeap heap_;
  SyntaxBuilder b_;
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

TEST_F(BuilderGrowth, ClosingFailsAloneWhenItsGrowthFails) {
  Model m;
  ASSERT_EQ(0, b_.AddCommand("C", 1));
  m.Command("C");
  // A token of 5117 bytes leaves one byte: the close must grow.
  const std::string value(5112, 'x');
  ASSERT_EQ(0, b_.AddToken("a", 1, value.data(), static_cast<int32_t>(value.size())));
  m.Token("a", value);
  ASSERT_EQ(5119, b_.length);
  heap_.FailAt(heap_.request_count() + 1);
  EXPECT_EQ(nullptr, b_.GetSyntaxStr());
  ExpectLike(m);
  heap_.FailAt(0);
  ASSERT_NE(nullptr, b_.GetSyntaxStr());
  m.Close();
  ExpectLike(m);
  EXPECT_EQ(5136, b_.capacity);
}

// Only the text of the moment is held: a new command and the release give
// the grown block back.
TEST_F(BuilderGrowth, ANewCommandAndTheReleaseGiveTheBlockBack) {
  ASSERT_EQ(0, b_.AddCommand("BIG", 3));
  const std::string data(1 << 20, 'b');
  ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
  ASSERT_EQ(0, b_.AddCommand("SMALL", 5));
  EXPECT_EQ(1u, heap_.live_blocks());
  EXPECT_EQ(5120u, heap_.live_bytes());
  ASSERT_EQ(0, b_.AddContent(data.data(), static_cast<int32_t>(data.size())));
  b_.SyntaxFreeMem();
  EXPECT_EQ(0u, heap_.live_blocks());
  EXPECT_EQ(0, heap_.foreign_frees());
}

}  // namespace
}  // namespace vorn
