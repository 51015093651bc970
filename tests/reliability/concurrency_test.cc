// The families share nothing but the heap: each driven from a thread of its
// own, all three at once, they must give the same answers as alone. Run
// under ThreadSanitizer this shows that no family touches another's state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VORN_Utils.h"

namespace {

constexpr int kRounds = 2000;

// Each thread counts the rounds that gave a wrong answer.
void DriveParser(std::atomic<int>* wrong) {
  static const char kText[] = "SET(a=\"1\" b=\"22\" )";
  for (int i = 0; i < kRounds; ++i) {
    const char* name;
    int32_t name_length;
    bool ok = VORN_GetCommand(kText, 18, &name, &name_length) == VORN_OK && name_length == 3;
    const char* e;
    int32_t n;
    ok = ok && VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && n == 5;
    ok = ok && VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && n == 7;
    const char *tn, *tv;
    int32_t tnl, tvl;
    ok = ok && VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl) == VORN_OK && tvl == 2;
    ok = ok && VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && n == 7;
    const char* content;
    int32_t content_length;
    ok = ok && VORN_GetContent(&content, &content_length) == VORN_OK && content_length == 9;
    ok = ok && VORN_SetContent(kText + 4, 13) == VORN_OK;
    if (!ok) ++*wrong;
  }
}

void DriveBuilder(std::atomic<int>* wrong) {
  const std::string big(6000, 'v');
  for (int i = 0; i < kRounds; ++i) {
    bool ok = VORN_AddCommand("SET", 3) == VORN_OK;
    ok = ok && VORN_AddToken("a", 1, "1", 1) == VORN_OK;
    // Every tenth round grows the buffer.
    if (i % 10 == 0) ok = ok && VORN_AddToken("b", 1, big.data(), 6000) == VORN_OK;
    ok = ok && VORN_AddContent("xyz", 3) == VORN_OK;
    const char* s = VORN_GetSyntaxStr();
    // SET( a="1" space xyz ), and b="..." space when it grew
    const std::size_t want = 14 + (i % 10 == 0 ? 6005 : 0);
    ok = ok && s != nullptr && std::strlen(s) == want;
    if (i % 2 == 0) VORN_SyntaxFreeMem();
    if (!ok) ++*wrong;
  }
  VORN_SyntaxFreeMem();
}

void DriveCodec(std::atomic<int>* wrong) {
  std::vector<unsigned char> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13);
  for (int i = 0; i < kRounds; ++i) {
    const int32_t count = 1 + i % 200;
    const char* text = VORN_Base64Encode(bytes.data(), count);
    bool ok = text != nullptr;
    const std::string copy = ok ? text : "";
    int32_t n = static_cast<int32_t>(copy.size());
    const unsigned char* back = VORN_Base64Decode(copy.data(), &n);
    ok = ok && back != nullptr && n == count && std::memcmp(back, bytes.data(), n) == 0;
    if (i % 3 == 0) VORN_Base64FreeMem();
    if (!ok) ++*wrong;
  }
  VORN_Base64FreeMem();
}

TEST(Concurrency, ThreeFamiliesFromThreeThreadsAtOnce) {
  std::atomic<int> wrong_parser{0}, wrong_builder{0}, wrong_codec{0};
  std::thread parser(DriveParser, &wrong_parser);
  std::thread builder(DriveBuilder, &wrong_builder);
  std::thread codec(DriveCodec, &wrong_codec);
  parser.join();
  builder.join();
  codec.join();
  EXPECT_EQ(0, wrong_parser.load());
  EXPECT_EQ(0, wrong_builder.load());
  EXPECT_EQ(0, wrong_codec.load());
}

}  // namespace
