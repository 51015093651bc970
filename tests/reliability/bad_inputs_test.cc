// What a host can get wrong at the boundary: null pointers, negative and
// minimal lengths. Every such call through the exports is refused (-1 or
// null) before the heap is asked for anything, and leaves what was built
// before it as it was; zero lengths are ordinary input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "library/instances.h"
#include "support/builder_snapshot.h"
#include "support/test_heap.h"

namespace vorn {
namespace {

using test_support::Snapshot;
using test_support::TestHeap;

class BadInputs : public ::testing::Test {
 protected:
  void TearDown() override {
    VORN_SyntaxFreeMem();
    VORN_Base64FreeMem();
    EXPECT_EQ(0u, heap_.live_blocks());
  }
  TestHeap heap_;
};

TEST_F(BadInputs, BuilderRefusesNullsAndNegativeLengthsUnasked) {
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddCommand(nullptr, 3));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddCommand(nullptr, 0));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddCommand("SET", -1));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddCommand("SET", INT32_MIN));
  EXPECT_EQ(0, heap_.request_count());
  EXPECT_EQ(nullptr, VORN_GetSyntaxStr());

  ASSERT_EQ(VORN_OK, VORN_AddCommand("SET", 3));
  ASSERT_EQ(VORN_OK, VORN_AddToken("a", 1, "1", 1));
  const int requests = heap_.request_count();
  const Snapshot before(g_builder);
  struct Token {
    const char* name;
    int32_t name_length;
    const char* value;
    int32_t value_length;
  };
  const Token tokens[] = {{nullptr, 1, "v", 1}, {"n", 1, nullptr, 1}, {nullptr, 0, nullptr, 0},
                          {"n", -1, "v", 1},    {"n", 1, "v", -1},    {"n", INT32_MIN, "v", 1},
                          {"n", 1, "v", INT32_MIN}, {"n", -1, "v", -1}, {"n", 0, "v", INT32_MIN},
                          // The sums are harmless; each length alone is not.
                          {"abcde", -4, "vwxyz", 4}, {"abcde", 5, "vwxyz", -5},
                          {"abcde", -5, "vwxyz", 1}, {"n", -4, "v", 3}};
  for (const Token& t : tokens) {
    SCOPED_TRACE(::testing::Message() << t.name_length << ", " << t.value_length);
    EXPECT_EQ(VORN_ERR_MISSING, VORN_AddToken(t.name, t.name_length, t.value, t.value_length));
  }
  // A null pointer is refused even with no bytes behind it.
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddToken("n", 1, nullptr, 0));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddToken(nullptr, 0, "v", 1));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddContent(nullptr, 0));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddContent(nullptr, 1));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddContent("x", -1));
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddContent("x", INT32_MIN));
  EXPECT_EQ(requests, heap_.request_count());
  EXPECT_EQ(before, Snapshot(g_builder));

  // A refused command ends the text before it all the same.
  EXPECT_EQ(VORN_ERR_MISSING, VORN_AddCommand("SET", -1));
  EXPECT_EQ(nullptr, g_builder.buffer);
  EXPECT_EQ(0, g_builder.length);
  EXPECT_EQ(nullptr, VORN_GetSyntaxStr());
  EXPECT_EQ(requests, heap_.request_count());
  ASSERT_EQ(VORN_OK, VORN_AddCommand("SET", 3));

  // Empty pieces are pieces.
  EXPECT_EQ(VORN_OK, VORN_AddToken("", 0, "", 0));
  EXPECT_EQ(VORN_OK, VORN_AddContent("", 0));
  EXPECT_STREQ("SET(=\"\" )", VORN_GetSyntaxStr());
  ASSERT_EQ(VORN_OK, VORN_AddCommand("", 0));
  EXPECT_STREQ("()", VORN_GetSyntaxStr());
}

TEST_F(BadInputs, CodecRefusesNullsAndNegativeLengthsUnasked) {
  const unsigned char data[3] = {'f', 'o', 'o'};
  ASSERT_NE(nullptr, VORN_Base64Encode(data, 3));
  EXPECT_EQ(nullptr, VORN_Base64Encode(nullptr, 3));
  EXPECT_STREQ("Zm9v", reinterpret_cast<const char*>(g_codec.result.data()));  // left as it was
  EXPECT_EQ(nullptr, VORN_Base64Encode(data, -1));
  EXPECT_EQ(nullptr, VORN_Base64Encode(data, INT32_MIN));

  int32_t n = 4;
  EXPECT_EQ(nullptr, VORN_Base64Decode(nullptr, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, VORN_Base64Decode("Zm9v", nullptr));
  for (int32_t negative : {-1, -4, INT32_MIN}) {
    n = negative;
    EXPECT_EQ(nullptr, VORN_Base64Decode("Zm9v", &n));
    EXPECT_EQ(0, n);
  }
  EXPECT_EQ(1, heap_.request_count());  // the first encode only
  EXPECT_EQ(1u, heap_.live_blocks());

  // Zero bytes and zero text are ordinary input, also behind the null
  // pointer of an empty vector.
  EXPECT_STREQ("", VORN_Base64Encode(data, 0));
  EXPECT_STREQ("", VORN_Base64Encode(std::vector<unsigned char>{}.data(), 0));
  n = 0;
  const unsigned char* empty = VORN_Base64Decode(std::vector<char>{}.data(), &n);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, n);
  n = 0;
  const unsigned char* none = VORN_Base64Decode("Zm9v", &n);
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, none[0]);
}

TEST_F(BadInputs, ParserRefusesNullTexts) {
  const char* p = "x";
  int32_t n = 5;
  EXPECT_EQ(VORN_ERR_MISSING, VORN_GetCommand(nullptr, 5, &p, &n));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(0, n);
  EXPECT_EQ(VORN_ERR_MISSING, VORN_SetContent(nullptr, 5));
  const char *name = "x", *value = "x";
  int32_t name_length = 1, value_length = 1;
  EXPECT_EQ(VORN_ERR_MISSING,
            VORN_GetToken(nullptr, 5, &name, &name_length, &value, &value_length));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(nullptr, value);
  EXPECT_EQ(0, name_length + value_length);
  // Zero and negative lengths find nothing and read nothing.
  static const char kText[] = "a=\"1\"";
  EXPECT_EQ(VORN_ERR_SHAPE, VORN_GetToken(kText, 0, &name, &name_length, &value, &value_length));
  EXPECT_EQ(VORN_ERR_SHAPE,
            VORN_GetToken(kText, INT32_MIN, &name, &name_length, &value, &value_length));
  EXPECT_EQ(VORN_ERR_SHAPE, VORN_GetCommand("S(a)", 0, &p, &n));
  EXPECT_EQ(VORN_ERR_SHAPE, VORN_GetCommand("S(a)", INT32_MIN, &p, &n));
  EXPECT_EQ(0, heap_.request_count());
}

}  // namespace
}  // namespace vorn
