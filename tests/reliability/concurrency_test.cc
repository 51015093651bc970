// The families share nothing but the heap: each driven from a thread of its
// own, all three at once, they must give the same answers as alone. Run
// under ThreadSanitizer this shows that no family touches another's state.
// Two threads inside one family at once break the header's rule; the
// library must then refuse the call that overlaps, never crash.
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

// Two threads calling into one family at once: every call gives its right
// result or the family's error (refused because the other thread was
// inside), never a crash, and under the sanitizers no report. The threads
// never read a result block after the call that gave it: the other
// thread's next call may already have replaced it, which no host may rely
// on. What the library writes into the caller's own variables is checked.
constexpr int kOverlapRounds = 20000;

template <typename Drive>
void FromTwoThreads(Drive drive) {
  std::atomic<int> wrong{0};
  std::thread first(drive, 0, &wrong);
  std::thread second(drive, 1, &wrong);
  first.join();
  second.join();
  EXPECT_EQ(0, wrong.load());
}

TEST(Concurrency, OneCodecFromTwoThreads) {
  static const std::string kBytes(3000, '\x5a');
  static const std::string kTexts[2] = {"Zm9vYmFy", std::string(4000, 'A')};
  FromTwoThreads([](int self, std::atomic<int>* wrong) {
    for (int i = 0; i < kOverlapRounds; ++i) {
      // Sizes that make the codec reserve, reuse and give back its block.
      const int32_t count = 1 + (i * 37 + self * 1000) % 3000;
      VORN_Base64Encode(kBytes.data(), count);  // a text, or null when refused
      int32_t n = static_cast<int32_t>(kTexts[self].size());
      const unsigned char* bytes = VORN_Base64Decode(kTexts[self].data(), &n);
      const int32_t want = self == 0 ? 6 : 3000;
      if (bytes != nullptr ? n != want : n != 0) ++*wrong;
      if (i % 7 == 0) VORN_Base64FreeMem();
    }
  });
  VORN_Base64FreeMem();
  EXPECT_STREQ("Zm9v", VORN_Base64Encode("foo", 3));  // the mark was given back
  VORN_Base64FreeMem();
}

TEST(Concurrency, OneBuilderFromTwoThreads) {
  static const std::string kBig(9000, 'v');
  FromTwoThreads([](int self, std::atomic<int>* wrong) {
    for (int i = 0; i < kOverlapRounds; ++i) {
      const auto right = [](int32_t rc) { return rc == VORN_OK || rc == VORN_ERR_MISSING; };
      bool ok = right(VORN_AddCommand("SET", 3));
      // Values that make the builder grow its block.
      const int32_t size = (i * 131 + self * 17) % 9000;
      ok = ok && right(VORN_AddToken("a", 1, kBig.data(), size));
      ok = ok && right(VORN_AddContent("xyz", 3));
      VORN_GetSyntaxStr();  // the text, or null when refused
      if (i % 5 == 0) VORN_SyntaxFreeMem();
      if (!ok) ++*wrong;
    }
  });
  VORN_SyntaxFreeMem();
  ASSERT_EQ(VORN_OK, VORN_AddCommand("S", 1));
  EXPECT_STREQ("S()", VORN_GetSyntaxStr());
  VORN_SyntaxFreeMem();
}

TEST(Concurrency, OneParserFromTwoThreads) {
  // Each thread loads a text of its own; the other thread's load may come
  // between two of its steps, so an expression may come from either text,
  // but always lies whole inside one of them.
  static const std::string kTexts[2] = {"SET(a=\"1\" b=\"22\" c=\"333\" )",
                                        "PUT(name=\"value\" data=\"QUJD\" )"};
  FromTwoThreads([](int self, std::atomic<int>* wrong) {
    const auto inside = [](const char* p, int32_t n) {
      for (const std::string& t : kTexts) {
        if (p >= t.data() && n >= 0 && p + n <= t.data() + t.size()) return true;
      }
      return false;
    };
    const std::string& text = kTexts[self];
    for (int i = 0; i < kOverlapRounds; ++i) {
      const char* name;
      int32_t name_length;
      const int32_t rc =
          VORN_GetCommand(text.c_str(), static_cast<int32_t>(text.size()), &name, &name_length);
      bool ok = rc == VORN_OK ? name == text.c_str() && name_length == 3
                              : rc == VORN_ERR_MISSING && name == nullptr;
      for (int step = 0; step < 4 && ok; ++step) {
        const char* e;
        int32_t n;
        const int32_t how = step == 2 ? VORN_StepBack : VORN_TakeNext;
        const int32_t got = VORN_GetExpression(&e, &n, how);
        ok = got == VORN_ERR_MISSING ? e == nullptr && n == 0
                                     : got == VORN_OK && (e == nullptr || inside(e, n));
      }
      const char* content;
      int32_t length;
      const int32_t got = VORN_GetContent(&content, &length);
      ok = ok && (got == VORN_ERR_MISSING ? content == nullptr
                                          : got == VORN_OK && inside(content, length));
      if (!ok) ++*wrong;
    }
  });
  const char* name;
  int32_t name_length;
  EXPECT_EQ(VORN_OK, VORN_GetCommand(kTexts[0].c_str(), 10, &name, &name_length));
}

}  // namespace
