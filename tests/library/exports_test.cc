// The exports as a host sees them: the public header and the built library.
#include "VORN_Utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Calls the exports directly and checks what comes back, first on a fixed text and then on one
// built from a Base64 value. VORN_GetCommand comes first when reading, because the later calls for
// content and expressions take no text and go on from the one it was given. The names, expressions
// and values come back as pointers with lengths, so the tests build strings from both.
TEST(Exports, ReadTheTwoTokenCommand) {
  static const char kText[] = "SET(a=\"1\" b=\"22\" )";
  const char* name;
  int32_t name_length;
  ASSERT_EQ(VORN_OK, VORN_GetCommand(kText, 18, &name, &name_length));
  EXPECT_EQ(std::string("SET"), std::string(name, name_length));

  const char* content;
  int32_t content_length;
  ASSERT_EQ(VORN_OK, VORN_GetContent(&content, &content_length));
  // The content starts behind the four characters of "SET(", and 4 + 14 = 18 takes it to the end
  // of the text, closing parenthesis included.
  EXPECT_EQ(kText + 4, content);
  EXPECT_EQ(14, content_length);

  // The second name keeps its leading space: an expression starts right where the one before it
  // ended.
  const std::pair<std::string, std::string> want[] = {{"a", "1"}, {" b", "22"}};
  for (const auto& w : want) {
    const char* e;
    int32_t n;
    ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_TakeNext));
    ASSERT_NE(nullptr, e);
    const char *tn, *tv;
    int32_t tnl, tvl;
    ASSERT_EQ(VORN_OK, VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl));
    EXPECT_EQ(w.first, std::string(tn, tnl));
    EXPECT_EQ(w.second, std::string(tv, tvl));
  }
  const char* e;
  int32_t n;
  ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_TakeNext));
  // Running out of expressions is no error: the call succeeds and hands back a null pointer.
  EXPECT_EQ(nullptr, e);
  // One step back from past the end lands on the last expression again, not on the first.
  ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_StepBack));
  EXPECT_EQ(kText + 9, e);
  EXPECT_EQ(7, n);
  EXPECT_EQ(VORN_ERR_STEP, VORN_GetExpression(&e, &n, 3));
}

// The exchange a host makes with all three families.
TEST(Exports, TypicalExchange) {
  // Holds a zero byte and the syntax's own delimiters. Nine bytes encode to 12 characters without
  // padding, none of them a quote or parenthesis.
  const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x80, 'x', '(', ')', '"', '='};
  const char* encoded = VORN_Base64Encode(bytes, sizeof bytes);
  ASSERT_NE(nullptr, encoded);

  ASSERT_EQ(VORN_OK, VORN_AddCommand("PUT", 3));
  ASSERT_EQ(VORN_OK, VORN_AddToken("id", 2, "7", 1));
  ASSERT_EQ(VORN_OK, VORN_AddToken("data", 4, encoded, static_cast<int32_t>(strlen(encoded))));
  const char* built = VORN_GetSyntaxStr();
  ASSERT_NE(nullptr, built);
  const std::string text = built;  // the host's copy, as if sent elsewhere
  VORN_SyntaxFreeMem();
  // The encoded text had to live until VORN_AddToken had read it.
  VORN_Base64FreeMem();

  const char* name;
  int32_t name_length;
  ASSERT_EQ(VORN_OK, VORN_GetCommand(text.c_str(), static_cast<int32_t>(text.size()), &name,
                                     &name_length));
  EXPECT_EQ("PUT", std::string(name, name_length));
  const char *e, *tn, *tv;
  int32_t n, tnl, tvl;
  ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_TakeNext));
  // Overwrites the "id" expression, so that only "data" is taken apart below.
  ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_TakeNext));
  ASSERT_EQ(VORN_OK, VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl));
  EXPECT_EQ(" data", std::string(tn, tnl));

  // The value lies inside the text with a quote behind it, so its length, not a terminator, tells
  // the decoder where to stop.
  int32_t decoded_length = tvl;
  const unsigned char* decoded = VORN_Base64Decode(tv, &decoded_length);
  ASSERT_NE(nullptr, decoded);
  ASSERT_EQ(static_cast<int32_t>(sizeof bytes), decoded_length);
  EXPECT_EQ(0, std::memcmp(bytes, decoded, sizeof bytes));
  VORN_Base64FreeMem();
}

}  // namespace
