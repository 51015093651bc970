// The codec keeps its block from call to call and resizes it: what the heap
// is asked, what stays held, and that nothing of an earlier result shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base64/base64_codec.h"
#include "support/test_heap.h"

namespace vorn {
namespace {

using testing::TestHeap;
using Kind = TestHeap::Kind;

std::size_t EncodeSize(std::size_t count) {
  const std::size_t q = 4 * count / 3;
  return q + 2 * (q / 76) + 10;
}

bool ZerosFrom(const TestHeap& heap, const unsigned char* block, std::size_t from) {
  const std::size_t size = heap.BlockSize(block);
  for (std::size_t i = from; i < size; ++i) {
    if (block[i] != 0) return false;
  }
  return size > from;
}

TEST(Base64BufferReuse, FirstCallAllocatesThenEachCallResizesTheSameBlock) {
  TestHeap heap;
  Base64Codec codec;
  const std::vector<unsigned char> data(3000, 0xA5);
  ASSERT_NE(nullptr, codec.Encode(data.data(), 3000));
  ASSERT_NE(nullptr, codec.Encode(data.data(), 100));
  int32_t n = 8;
  ASSERT_NE(nullptr, codec.Decode("Zm9vYmFy", &n));
  ASSERT_NE(nullptr, codec.Encode(data.data(), 0));
  ASSERT_EQ(4, heap.request_count());
  EXPECT_EQ(Kind::kCalloc, heap.requests()[0].kind);
  EXPECT_EQ(EncodeSize(3000), heap.requests()[0].size);
  EXPECT_EQ(Kind::kRealloc, heap.requests()[1].kind);
  EXPECT_EQ(EncodeSize(100), heap.requests()[1].size);
  EXPECT_EQ(Kind::kRealloc, heap.requests()[2].kind);
  EXPECT_EQ(9u, heap.requests()[2].size);
  EXPECT_EQ(Kind::kRealloc, heap.requests()[3].kind);
  EXPECT_EQ(10u, heap.requests()[3].size);
  // The memory held is that of the last result, never the largest.
  EXPECT_EQ(1u, heap.live_blocks());
  EXPECT_EQ(10u, heap.live_bytes());
  codec.FreeMem();
  EXPECT_EQ(0u, heap.live_blocks());
  EXPECT_EQ(0, heap.foreign_frees());
}

TEST(Base64BufferReuse, ShorterResultsShowOnlyZerosAfterThem) {
  TestHeap heap;
  Base64Codec codec;
  const std::string text(4000, 'Q');
  int32_t n = 4000;
  ASSERT_NE(nullptr, codec.Decode(text.data(), &n));
  n = 3997;  // 999 groups and one leftover value, which gives no byte
  const unsigned char* bytes = codec.Decode(text.data(), &n);
  ASSERT_EQ(2997, n);
  EXPECT_TRUE(ZerosFrom(heap, bytes, 2997));
  const std::vector<unsigned char> data(2000, 0xFF);
  const char* encoded = codec.Encode(data.data(), 5);
  EXPECT_STREQ("//////8=", encoded);
  EXPECT_TRUE(ZerosFrom(heap, reinterpret_cast<const unsigned char*>(encoded), 8));
  n = 6;
  bytes = codec.Decode("Zm9v\r\n", &n);
  ASSERT_EQ(3, n);
  EXPECT_TRUE(ZerosFrom(heap, bytes, 3));
}

// A failed resize hands back null, writes nothing and keeps no block: the
// previous result is gone either way.
TEST(Base64BufferReuse, FailedResizeReleasesThePreviousBlock) {
  const std::vector<unsigned char> data(600, 0x11);
  struct Case {
    bool encode;
    bool first_call;
    const char* why;
  };
  const Case cases[] = {
      {true, true, "encode, nothing held"},
      {true, false, "encode, a block held"},
      {false, true, "decode, nothing held"},
      {false, false, "decode, a block held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestHeap heap;
    Base64Codec codec;
    if (!c.first_call) {
      ASSERT_NE(nullptr, codec.Encode(data.data(), 600));
    }
    heap.FailAt(heap.request_count() + 1);
    if (c.encode) {
      EXPECT_EQ(nullptr, codec.Encode(data.data(), 300));
    } else {
      int32_t n = 4;
      EXPECT_EQ(nullptr, codec.Decode("Zm9v", &n));
      EXPECT_EQ(0, n);
    }
    EXPECT_EQ(nullptr, codec.result);
    EXPECT_EQ(0u, heap.live_blocks());
    // The next call starts afresh.
    ASSERT_NE(nullptr, codec.Encode(data.data(), 3));
    EXPECT_EQ(Kind::kCalloc, heap.requests().back().kind);
    codec.FreeMem();
    EXPECT_EQ(0, heap.foreign_frees());
  }
}

TEST(Base64BufferReuse, RefusedCallsReleaseThePreviousBlock) {
  TestHeap heap;
  Base64Codec codec;
  const unsigned char data[3] = {1, 2, 3};
  ASSERT_NE(nullptr, codec.Encode(data, 3));
  EXPECT_EQ(nullptr, codec.Encode(data, -1));
  EXPECT_EQ(0u, heap.live_blocks());
  ASSERT_NE(nullptr, codec.Encode(data, 3));
  EXPECT_EQ(nullptr, codec.Decode(nullptr, nullptr));
  EXPECT_EQ(0u, heap.live_blocks());
  EXPECT_EQ(2, heap.request_count());
}

}  // namespace
}  // namespace vorn
