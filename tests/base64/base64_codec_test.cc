#include "base64/base64_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(Base64Codec, EncodesAndDecodesFoobar) {
  Base64Codec codec;
  EXPECT_STREQ("Zm9vYmFy", codec.Encode("foobar", 6));
  int32_t n = 8;
  const unsigned char* bytes = codec.Decode("Zm9vYmFy", &n);
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(6, n);
  EXPECT_EQ("foobar", std::string(reinterpret_cast<const char*>(bytes), n));
}

}  // namespace
}  // namespace vorn
