// The calls a host writes first, each handing a family its own last result,
// through the exports and on the C runtime's own heap (msvcrt's under Wine):
// every result must be that of the same call on a copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VORN_Utils.h"

namespace vorn {
namespace {

// Deterministic filler: the same n gives the same bytes on every run, so a failing size can be
// replayed. The unsigned multiply wraps by definition.
std::vector<unsigned char> Bytes(std::size_t n) {
  std::vector<unsigned char> v(n);
  uint32_t x = 7;
  for (auto& c : v) {
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 16);
  }
  return v;
}

// Copies the result out at once, since the next call may replace it. A null result becomes
// "(null)", whose parentheses no Base64 text can contain.
std::string Encoded(const void* data, std::size_t n) {
  const char* text = VORN_Base64Encode(data, static_cast<int32_t>(n));
  return text == nullptr ? std::string("(null)") : std::string(text);
}

// length goes in as the count of characters and comes back as the count of bytes, so decoded NULs
// survive the copy.
std::string Decoded(const char* text, std::size_t n) {
  int32_t length = static_cast<int32_t>(n);
  const unsigned char* bytes = VORN_Base64Decode(text, &length);
  return bytes == nullptr ? std::string("(null)")
                          : std::string(reinterpret_cast<const char*>(bytes),
                                        static_cast<std::size_t>(length));
}

class OwnResults : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Runs even when an ASSERT ends the test early, so no row inherits the text or result of the one
  // before.
  void TearDown() override {
    VORN_Base64FreeMem();
    VORN_SyntaxFreeMem();
  }
};

TEST_P(OwnResults, EncodeTheTextAgain) {
  const std::vector<unsigned char> data = Bytes(GetParam());
  const std::string text = Encoded(data.data(), data.size());
  const std::string want = Encoded(text.data(), text.size());
  // Taken after want is computed: a further encode in between could replace the block own points
  // to.
  const char* own = VORN_Base64Encode(data.data(), static_cast<int32_t>(data.size()));
  ASSERT_NE(nullptr, own);
  EXPECT_TRUE(want == Encoded(own, text.size()));
}

TEST_P(OwnResults, DecodeTheText) {
  const std::vector<unsigned char> data = Bytes(GetParam());
  const char* own = VORN_Base64Encode(data.data(), static_cast<int32_t>(data.size()));
  ASSERT_NE(nullptr, own);
  EXPECT_TRUE(std::string(data.begin(), data.end()) == Decoded(own, std::strlen(own)));
}

TEST_P(OwnResults, EncodeTheDecodedBytes) {
  const std::vector<unsigned char> data = Bytes(GetParam());
  const std::string text = Encoded(data.data(), data.size());
  int32_t n = static_cast<int32_t>(text.size());
  const unsigned char* own = VORN_Base64Decode(text.data(), &n);
  ASSERT_NE(nullptr, own);
  ASSERT_EQ(static_cast<int32_t>(data.size()), n);
  EXPECT_TRUE(text == Encoded(own, data.size()));
}

TEST_P(OwnResults, TheBuiltTextAsATokenAndAsContent) {
  // The 3000000 row gives an empty value here, as 3000000 % 20000 is 0; the other rows keep their
  // size.
  const std::string value(GetParam() % 20000, 'v');
  ASSERT_EQ(VORN_OK, VORN_AddCommand("PUT", 3));
  ASSERT_EQ(VORN_OK, VORN_AddToken("a", 1, value.data(), static_cast<int32_t>(value.size())));
  const char* s = VORN_GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  const std::string copy = s;
  // With 6000 the first text is 6010 characters, so text and token together pass 11 KB and the
  // buffer may have to grow while the value is still being read from it.
  ASSERT_EQ(VORN_OK, VORN_AddToken("copy", 4, s, static_cast<int32_t>(std::strlen(s))));
  s = VORN_GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  // The token lands behind the first close's NUL.
  const std::string second = copy + std::string(1, '\0') + "copy=\"" + copy + "\" )";
  EXPECT_TRUE(second == std::string(s, second.size()));
  // A piece of the buffer, appended as raw content.
  const std::string piece(s + 4, copy.size() / 2);
  ASSERT_EQ(VORN_OK, VORN_AddContent(s + 4, static_cast<int32_t>(piece.size())));
  s = VORN_GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_TRUE(second + std::string(1, '\0') + piece + ")" ==
              std::string(s, second.size() + 1 + piece.size() + 1));
  // And the text as the next command's name.
  const std::string name = s;
  ASSERT_EQ(VORN_OK, VORN_AddCommand(s, static_cast<int32_t>(name.size())));
  EXPECT_TRUE(name + "()" == std::string(VORN_GetSyntaxStr()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OwnResults,
                         ::testing::Values(std::size_t{4}, std::size_t{300}, std::size_t{6000},
                                           std::size_t{3000000}));

}  // namespace
}  // namespace vorn
