// Sizes at the edges of a signed 32-bit count, where the 32-bit build's
// arithmetic can wrap. The test heap refuses every block over a megabyte, so
// no gigabyte is ever needed: where a size fits, the heap must be asked for
// it (and its refusal reported as any failed allocation); where it cannot
// fit, the call must be refused before anything is allocated, written or
// read. The data passed is a few real bytes with a huge count: reading them
// would run past the block, where AddressSanitizer traps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "base64/base64_codec.h"
#include "support/test_heap.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

using test_support::TestHeap;

constexpr int64_t kMax = INT32_MAX;
constexpr std::size_t kRefuseAbove = 1 << 20;

// The codec's block sizes: the header's rule.
int64_t EncodeBlock(int32_t count) { return VORN_BASE64_BUFFER_SIZE(count); }
int64_t DecodeBlock(int64_t n) { return n + 1; }

// The header's largest counts are the largest whose blocks fit.
static_assert(VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX) <= kMax, "");
static_assert(VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX + 1) > kMax, "");
static_assert(VORN_BASE64_DECODE_MAX + int64_t{1} == kMax, "");
// The rule never wraps, up to the largest count of all.
static_assert(VORN_BASE64_BUFFER_SIZE(INT32_MAX) > VORN_BASE64_BUFFER_SIZE(INT32_MAX - 1), "");

// The codec asks for exactly the block its formula gives when that fits,
// with the room it places results in, and for nothing otherwise.
void ExpectCodecRequest(const TestHeap& heap, int64_t block) {
  if (block > kMax) {
    EXPECT_EQ(0, heap.request_count()) << "asked for a block that cannot fit";
    return;
  }
  ASSERT_EQ(1, heap.request_count());
  EXPECT_EQ(static_cast<std::size_t>(block) + Base64Codec::kPlacementRoom, heap.requests()[0].size);
}

const int32_t kCounts[] = {(1 << 29) - 1, 1 << 29, (1 << 30) - 1, 1 << 30, (1 << 30) + 1,
                           INT32_MAX - 1, INT32_MAX};

TEST(Base64Sizes, EncodeAsksForItsBlockOrRefusesUnasked) {
  const unsigned char data[4] = {1, 2, 3, 4};
  std::vector<int32_t> counts(std::begin(kCounts), std::end(kCounts));
  counts.push_back(VORN_BASE64_ENCODE_MAX);
  counts.push_back(VORN_BASE64_ENCODE_MAX + 1);
  for (int32_t count : counts) {
    SCOPED_TRACE(count);
    Base64Codec codec;
    TestHeap heap;
    heap.RefuseAbove(kRefuseAbove);
    EXPECT_EQ(nullptr, codec.Encode(data, count));
    EXPECT_EQ(nullptr, codec.result.data());
    ExpectCodecRequest(heap, EncodeBlock(count));
    EXPECT_EQ(0u, heap.live_blocks());
  }
}

TEST(Base64Sizes, DecodeAsksForNPlusOneOrRefusesUnasked) {
  const char text[4] = {'Z', 'm', '9', 'v'};
  for (int32_t n : kCounts) {
    SCOPED_TRACE(n);
    Base64Codec codec;
    TestHeap heap;
    heap.RefuseAbove(kRefuseAbove);
    int32_t length = n;
    EXPECT_EQ(nullptr, codec.Decode(text, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(nullptr, codec.result.data());
    ExpectCodecRequest(heap, DecodeBlock(n));
    EXPECT_EQ(0u, heap.live_blocks());
  }
}

// The codec still works after a refused block.
TEST(Base64Sizes, CodecWorksAfterARefusedBlock) {
  Base64Codec codec;
  TestHeap heap;
  heap.RefuseAbove(kRefuseAbove);
  const unsigned char data[3] = {'f', 'o', 'o'};
  EXPECT_EQ(nullptr, codec.Encode(data, 1 << 30));
  EXPECT_STREQ("Zm9v", codec.Encode(data, 3));
  codec.FreeMem();
  EXPECT_EQ(0u, heap.live_blocks());
}

// A count whose block cannot fit is refused for its argument, as a negative
// one is: the result held before is left as it was.
TEST(Base64Sizes, ACountThatCannotFitKeepsTheResult) {
  Base64Codec codec;
  TestHeap heap;
  heap.RefuseAbove(kRefuseAbove);
  const unsigned char data[3] = {'f', 'o', 'o'};
  ASSERT_STREQ("Zm9v", codec.Encode(data, 3));
  const int requests = heap.request_count();
  EXPECT_EQ(nullptr, codec.Encode(data, VORN_BASE64_ENCODE_MAX + 1));
  EXPECT_EQ(nullptr, codec.Encode(data, INT32_MAX));
  int32_t n = INT32_MAX;
  EXPECT_EQ(nullptr, codec.Decode("Zm9v", &n));
  EXPECT_EQ(0, n);
  EXPECT_STREQ("Zm9v", reinterpret_cast<const char*>(codec.result.data()));
  EXPECT_EQ(requests, heap.request_count());
  EXPECT_EQ(1u, heap.live_blocks());
  codec.FreeMem();
}

// The builder may reserve more than it needs, so its requests are checked
// against the least block that holds the text: at least that much when it
// fits, nothing at all when the text could not fit.
// Only the requests from number `from` on are looked at.
void ExpectBuilderRequests(const TestHeap& heap, int from, int64_t needed) {
  const int made = heap.request_count() - from;
  if (needed > kMax) {
    EXPECT_EQ(0, made) << "asked for a block that cannot fit";
    return;
  }
  // Comfortably inside the range the heap must be asked; near its top the
  // builder may also refuse unasked, as its slack would not fit.
  if (needed <= (1 << 30) + (1 << 20)) {
    EXPECT_GE(made, 1);
  }
  for (int i = from; i < heap.request_count(); ++i) {
    EXPECT_GE(static_cast<int64_t>(heap.requests()[i].size), needed);
    EXPECT_FALSE(heap.requests()[i].granted);
  }
}

class BuilderSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, builder_.AddCommand("SET", 3));
    heap_.RefuseAbove(kRefuseAbove);
  }
  void TearDown() override {
    builder_.SyntaxFreeMem();
    EXPECT_EQ(0u, heap_.live_blocks());
  }
  // The started text is untouched: same block, bytes and sizes.
  void ExpectUnchanged(const char* buffer, int32_t capacity, int32_t length) {
    EXPECT_EQ(buffer, builder_.buffer);
    EXPECT_EQ(capacity, builder_.capacity);
    EXPECT_EQ(length, builder_.length);
  }

  TestHeap heap_;
  SyntaxBuilder builder_;
  const char bytes_[4] = {'a', 'b', 'c', 'd'};
};

TEST_F(BuilderSizes, CommandNameAsksForItsTextOrRefusesUnasked) {
  for (int32_t n : kCounts) {
    SCOPED_TRACE(n);
    const int from = heap_.request_count();
    EXPECT_EQ(-1, builder_.AddCommand(bytes_, n));
    EXPECT_EQ(nullptr, builder_.buffer);
    EXPECT_EQ(0, builder_.capacity);
    EXPECT_EQ(0, builder_.length);
    ExpectBuilderRequests(heap_, from, int64_t{n} + 1);  // the name and its "("
    EXPECT_EQ(0u, heap_.live_blocks());
  }
}

TEST_F(BuilderSizes, TokenAsksForItsTextOrRefusesUnasked) {
  struct Case {
    int32_t name;
    int32_t value;
  };
  const Case cases[] = {
      {1 << 29, 1 << 29},    {1 << 29, 0},           {0, 1 << 30},
      {1 << 30, 1 << 30},    {INT32_MAX - 8, 0},     {0, INT32_MAX - 8},
      {INT32_MAX - 7, 0},    {INT32_MAX, 0},         {0, INT32_MAX},
      {INT32_MAX - 3, 0},    {0, INT32_MAX - 3},
      // In 32 bits these sums would wrap to small numbers.
      {INT32_MAX, INT32_MAX}, {(1 << 30) + 2, (1 << 30) - 4}};
  char* const buffer = builder_.buffer;
  const int32_t capacity = builder_.capacity;
  const int32_t length = builder_.length;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.value);
    const int from = heap_.request_count();
    EXPECT_EQ(-1, builder_.AddToken(bytes_, c.name, bytes_, c.value));
    ExpectUnchanged(buffer, capacity, length);
    // name, "=", two quotation marks, value, space
    ExpectBuilderRequests(heap_, from, length + int64_t{c.name} + c.value + 4);
  }
  EXPECT_EQ(0, std::memcmp("SET(", builder_.buffer, 4));
}

TEST_F(BuilderSizes, ContentAsksForItsTextOrRefusesUnasked) {
  char* const buffer = builder_.buffer;
  const int32_t capacity = builder_.capacity;
  const int32_t length = builder_.length;
  std::vector<int32_t> counts(std::begin(kCounts), std::end(kCounts));
  counts.push_back(INT32_MAX - length);
  counts.push_back(INT32_MAX - length - 1);
  for (int32_t count : counts) {
    SCOPED_TRACE(count);
    const int from = heap_.request_count();
    EXPECT_EQ(-1, builder_.AddContent(bytes_, count));
    ExpectUnchanged(buffer, capacity, length);
    ExpectBuilderRequests(heap_, from, length + int64_t{count});
  }
}

// A text that has already grown near the top of the range: the builder's own
// block stands in for one of that capacity, and every case must be refused
// before anything lands in it.
TEST_F(BuilderSizes, GrowthNearTheTopIsAskedForOrRefusedUnasked) {
  char* const buffer = builder_.buffer;
  const int32_t real_capacity = builder_.capacity;
  const int32_t real_length = builder_.length;
  const int32_t capacities[] = {1 << 29, 1 << 30, INT32_MAX - 5121, INT32_MAX - 5120,
                                INT32_MAX - 5119, INT32_MAX - 16, INT32_MAX - 15, INT32_MAX};
  for (int32_t capacity : capacities) {
    SCOPED_TRACE(capacity);
    // A token that does not fit the last byte: the smallest growth step.
    {
      const int from = heap_.request_count();
      builder_.capacity = capacity;
      builder_.length = capacity - 2;
      EXPECT_EQ(-1, builder_.AddToken("a", 1, "b", 1));
      ExpectUnchanged(buffer, capacity, capacity - 2);
      ExpectBuilderRequests(heap_, from, int64_t{capacity} - 2 + 6);
    }
    // Raw content one byte too long for the room left.
    {
      const int from = heap_.request_count();
      builder_.length = capacity - 2;
      EXPECT_EQ(-1, builder_.AddContent(bytes_, 1));
      ExpectUnchanged(buffer, capacity, capacity - 2);
      ExpectBuilderRequests(heap_, from, int64_t{capacity} - 2 + 1 + 1);
    }
    // Closing with no room for ")" and the NUL.
    {
      const int from = heap_.request_count();
      builder_.length = capacity - 1;
      EXPECT_EQ(nullptr, builder_.GetSyntaxStr());
      ExpectUnchanged(buffer, capacity, capacity - 1);
      ExpectBuilderRequests(heap_, from, int64_t{capacity} + 1);
    }
  }
  builder_.capacity = real_capacity;
  builder_.length = real_length;
  EXPECT_EQ(0, std::memcmp("SET(", builder_.buffer, 4));
  // And the builder goes on as usual.
  EXPECT_EQ(0, builder_.AddToken("a", 1, "1", 1));
  EXPECT_STREQ("SET(a=\"1\" )", builder_.GetSyntaxStr());
}

// ---------------------------------------------------------------------------
// A builder that claims a text of nearly INT32_MAX bytes over its real
// 5120-byte block. Only calls that must refuse before writing anything are
// tried on it, and the heap refuses anything large, so no gigabyte is ever
// needed.
enum class Call { kToken, kContent, kClose };

struct NearLimitCase {
  const char* label;
  int32_t capacity;
  int32_t length;
  Call call;
  int32_t size;  // token bytes in all (name of 1) or raw bytes
  bool asks_heap;  // for INT32_MAX bytes, which the heap refuses
};

class BuilderNearLimit : public ::testing::TestWithParam<NearLimitCase> {};

TEST_P(BuilderNearLimit, RefusesAndChangesNothing) {
  const NearLimitCase& c = GetParam();
  TestHeap heap;
  heap.RefuseAbove(1 << 20);
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  char* const block = b.buffer;
  const std::string bytes(block, 5120);
  b.capacity = c.capacity;
  b.length = c.length;

  // Nothing is copied from these: the pointers need only be valid.
  const char value[] = "v";
  switch (c.call) {
    case Call::kToken:
      EXPECT_EQ(-1, b.AddToken("n", 1, value, c.size - 5));
      break;
    case Call::kContent:
      EXPECT_EQ(-1, b.AddContent(value, c.size));
      break;
    case Call::kClose:
      EXPECT_EQ(nullptr, b.GetSyntaxStr());
      break;
  }
  EXPECT_EQ(block, b.buffer);
  EXPECT_EQ(c.capacity, b.capacity);
  EXPECT_EQ(c.length, b.length);
  EXPECT_EQ(bytes, std::string(block, 5120));
  if (c.asks_heap) {
    ASSERT_EQ(2, heap.request_count());
    EXPECT_EQ(static_cast<std::size_t>(INT32_MAX), heap.requests()[1].size);
  } else {
    EXPECT_EQ(1, heap.request_count());
  }
  b.capacity = 5120;
  b.length = 11;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BuilderNearLimit,
    ::testing::Values(
        // The new length would pass INT32_MAX.
        NearLimitCase{"ContentPastMaxLength", INT32_MAX, INT32_MAX - 10, Call::kContent, 11, false},
        NearLimitCase{"TokenPastMaxLength", INT32_MAX, INT32_MAX - 10, Call::kToken, 11, false},
        NearLimitCase{"HugeContent", 5120, 11, Call::kContent, INT32_MAX, false},
        NearLimitCase{"HugeToken", 5120, 11, Call::kToken, INT32_MAX, false},
        // The length fits, the grown capacity would not.
        NearLimitCase{"ContentPastMaxCapacity", INT32_MAX, INT32_MAX - 10, Call::kContent, 9, false},
        NearLimitCase{"TokenPastMaxCapacity", INT32_MAX, INT32_MAX - 10, Call::kToken, 10, false},
        NearLimitCase{"CloseAtMaxCapacity", INT32_MAX, INT32_MAX - 1, Call::kClose, 0, false},
        NearLimitCase{"ContentStepOnePastMax", INT32_MAX - 5120, INT32_MAX - 5130, Call::kContent, 5105,
                      false},
        NearLimitCase{"TokenStepOnePastMax", INT32_MAX - 5120, INT32_MAX - 5130, Call::kToken, 5105,
                      false},
        // Growing to exactly INT32_MAX is tried; the heap says no.
        NearLimitCase{"ContentGrowsToMax", INT32_MAX - 5120, INT32_MAX - 5130, Call::kContent, 5104,
                      true},
        NearLimitCase{"TokenGrowsToMax", INT32_MAX - 5120, INT32_MAX - 5130, Call::kToken, 5104, true},
        NearLimitCase{"CloseGrowsToMax", INT32_MAX - 16, INT32_MAX - 17, Call::kClose, 0, true}),
    [](const ::testing::TestParamInfo<NearLimitCase>& param_info) { return param_info.param.label; });

TEST(BuilderNearLimit, NameTooLongForAnyBuffer) {
  TestHeap heap;
  heap.RefuseAbove(1 << 20);
  SyntaxBuilder b;
  // Only the name's length is looked at before the allocation.
  const char name[] = "N";
  // 5120 + (n + 1 + 16) == INT32_MAX: asked for, and refused by the heap.
  EXPECT_EQ(-1, b.AddCommand(name, INT32_MAX - 5137));
  ASSERT_EQ(1, heap.request_count());
  EXPECT_EQ(static_cast<std::size_t>(INT32_MAX), heap.requests()[0].size);
  // One byte more does not fit an int32_t: not even asked for.
  EXPECT_EQ(-1, b.AddCommand(name, INT32_MAX - 5136));
  EXPECT_EQ(-1, b.AddCommand(name, INT32_MAX));
  EXPECT_EQ(1, heap.request_count());
  EXPECT_EQ(nullptr, b.buffer);
  EXPECT_EQ(0, b.capacity);
  EXPECT_EQ(0, b.length);
}

}  // namespace
}  // namespace vorn
