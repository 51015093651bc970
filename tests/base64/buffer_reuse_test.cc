// The codec keeps its block from call to call: what the heap is asked, when
// the block goes back, that nothing of an earlier result shows, what a
// refused or failed call leaves, and that a result handed back to the codec
// is read as if it were a copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "base64/base64_codec.h"
#include "common/kept_block_checks.h"
#include "support/test_heap.h"

namespace vorn {
namespace {

using test_support::AllGivenBack;
using test_support::TestHeap;
using Kind = TestHeap::Kind;

std::size_t EncodeSize(std::size_t count) { return VORN_BASE64_BUFFER_SIZE(count); }
// The block a result of that many bytes is made in.
std::size_t BlockFor(std::size_t size) { return size + Base64Codec::kPlacementRoom; }

bool ZerosBetween(const unsigned char* block, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (block[i] != 0) return false;
  }
  return true;
}

std::vector<unsigned char> Pattern(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + i / 251);
  return v;
}

TEST(Base64Reuse, KeepsItsBlockWhileResultsFit) {
  TestHeap heap;
  Base64Codec codec;
  const std::vector<unsigned char> data(4000, 0xA5);
  ASSERT_NE(nullptr, codec.Encode(data.data(), 3000));
  ASSERT_NE(nullptr, codec.Encode(data.data(), 100));
  int32_t n = 8;
  ASSERT_NE(nullptr, codec.Decode("Zm9vYmFy", &n));
  ASSERT_NE(nullptr, codec.Encode(data.data(), 0));
  ASSERT_EQ(1, heap.request_count());
  EXPECT_EQ(Kind::kCalloc, heap.requests()[0].kind);
  EXPECT_EQ(BlockFor(EncodeSize(3000)), heap.requests()[0].size);
  EXPECT_EQ(BlockFor(EncodeSize(3000)), heap.live_bytes());
  // A larger result gets a new block of its size; nothing is copied.
  ASSERT_NE(nullptr, codec.Encode(data.data(), 3999));
  ASSERT_EQ(2, heap.request_count());
  EXPECT_EQ(Kind::kCalloc, heap.requests()[1].kind);
  EXPECT_EQ(BlockFor(EncodeSize(3999)), heap.requests()[1].size);
  EXPECT_EQ(1u, heap.live_blocks());
  codec.FreeMem();
  EXPECT_TRUE(AllGivenBack(heap));
}

// Wherever the input lies, the result starts on a 64-byte boundary at
// least a quarter page from it modulo 4 KiB, so that the kernel's stores do
// not alias its loads, and a result shorter than a quarter page less a line
// does not straddle two pages; the
// result reports what a host may read there.
TEST(Base64Reuse, PlacesTheResultApartFromTheInput) {
  Base64Codec codec;
  std::vector<unsigned char> data(3 * 4096, 0x3C);
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(data.data());
  const unsigned char* const page = data.data() + (4096 - (base & 4095));
  const auto check = [](const void* in, const void* out, std::size_t visible) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(in) & 4095;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(out);
    const std::uintptr_t apart = ((at & 4095) - from) & 4095;
    EXPECT_EQ(0u, at % 64);
    EXPECT_GE(apart, 1024u);
    EXPECT_LE(apart, 3072u);
    if (visible <= 1024 - 64) {
      EXPECT_LE((at & 4095) + visible, 4096u) << "straddles two pages";
    }
  };
  for (std::size_t offset = 0; offset < 4096; offset += 16) {
    SCOPED_TRACE(offset);
    const unsigned char* in = page + offset;
    const char* text = codec.Encode(in, 300);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(text), codec.result.data());
    EXPECT_EQ(EncodeSize(300), codec.result.size());
    check(in, text, EncodeSize(300));
    int32_t n = 1000;
    const unsigned char* bytes = codec.Decode(reinterpret_cast<const char*>(in), &n);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(1001u, codec.result.size());
    check(in, bytes, 1001);
    if (HasFailure()) break;
  }
}

TEST(Base64Reuse, ShorterResultsShowOnlyZerosAfterThem) {
  TestHeap heap;
  Base64Codec codec;
  const std::string text(4000, 'Q');
  int32_t n = 4000;
  ASSERT_NE(nullptr, codec.Decode(text.data(), &n));
  n = 3997;  // 999 groups and one leftover value, which gives no byte
  const unsigned char* bytes = codec.Decode(text.data(), &n);
  ASSERT_EQ(2997, n);
  EXPECT_TRUE(ZerosBetween(bytes, 2997, 3998));
  const std::vector<unsigned char> data(2000, 0xFF);
  const char* encoded = codec.Encode(data.data(), 5);
  EXPECT_STREQ("//////8=", encoded);
  EXPECT_TRUE(ZerosBetween(reinterpret_cast<const unsigned char*>(encoded), 8, EncodeSize(5)));
  n = 6;
  bytes = codec.Decode("Zm9v\r\n", &n);
  ASSERT_EQ(3, n);
  EXPECT_TRUE(ZerosBetween(bytes, 3, 7));
}

// A large result keeps its block for as many small calls in a row as the
// kept block's rule allows; a large call after one small call fewer finds
// it, round after round. The call after that many gets a block of its own
// size, and FreeMem gives the block back at once.
TEST(Base64Reuse, GivesTheBlockBackOnlyWhenLongTooLarge) {
  TestHeap heap;
  Base64Codec codec;
  const std::vector<unsigned char> data = Pattern(1 << 20);
  const std::size_t big = BlockFor(EncodeSize(data.size()));
  const std::size_t small = BlockFor(EncodeSize(1024));
  const long kept = test_support::SmallCallsKept(big, small);
  ASSERT_GT(kept, 1024);
  ASSERT_NE(nullptr, codec.Encode(data.data(), static_cast<int32_t>(data.size())));
  for (int round = 0; round < 3; ++round) {
    for (long call = 1; call < kept; ++call) ASSERT_NE(nullptr, codec.Encode(data.data(), 1024));
    ASSERT_NE(nullptr, codec.Encode(data.data(), static_cast<int32_t>(data.size())));
  }
  EXPECT_EQ(1, heap.request_count());
  EXPECT_EQ(big, heap.live_bytes());
  // Decodes count alike: small encodes and decodes of the same need, in
  // turn, give the block back at the same call.
  const std::string text(EncodeSize(1024) - 1, 'A');
  for (long call = 1; call <= kept + 1; ++call) {
    if (call % 2 == 0) {
      ASSERT_NE(nullptr, codec.Encode(data.data(), 1024));
    } else {
      int32_t n = static_cast<int32_t>(text.size());
      ASSERT_NE(nullptr, codec.Decode(text.data(), &n));
    }
    ASSERT_EQ(call <= kept ? big : small, heap.live_bytes()) << call;
  }
  EXPECT_EQ(2, heap.request_count());
  // A block larger than needed by less than the margin is kept for good.
  const std::size_t near = EncodeSize(1024) + KeptBlock::kMargin / 2;
  ASSERT_NE(nullptr, codec.Encode(data.data(), 3 * static_cast<int32_t>(near) / 4));
  for (long i = 0; i < 2 * static_cast<long>(KeptBlock::kSmallCalls); ++i) {
    ASSERT_NE(nullptr, codec.Encode(data.data(), 0));
  }
  EXPECT_EQ(3, heap.request_count());
  codec.FreeMem();
  EXPECT_TRUE(AllGivenBack(heap));
}

// A call refused for its arguments changes nothing; one whose memory ran
// out leaves the codec holding nothing, and the next call starts afresh.
TEST(Base64Reuse, RefusalsKeepTheResultFailuresReleaseIt) {
  const std::vector<unsigned char> data(600, 0x11);
  struct Case {
    bool encode;
    bool refused;  // for its arguments, or else for memory
    const char* why;
  };
  const Case cases[] = {
      {true, true, "encode, negative count"},
      {false, true, "decode, null text"},
      {true, false, "encode, no memory"},
      {false, false, "decode, no memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestHeap heap;
    Base64Codec codec;
    const char* before = codec.Encode(data.data(), 3);
    ASSERT_STREQ("ERER", before);
    heap.FailAt(heap.request_count() + 1);
    const std::string long_text(800, 'A');
    int32_t n = 800;
    if (c.encode) {
      EXPECT_EQ(nullptr, codec.Encode(data.data(), c.refused ? -1 : 600));
    } else {
      EXPECT_EQ(nullptr, codec.Decode(c.refused ? nullptr : long_text.data(), &n));
      EXPECT_EQ(0, n);
    }
    if (c.refused) {
      EXPECT_EQ(reinterpret_cast<const unsigned char*>(before), codec.result.data());
      EXPECT_STREQ("ERER", before);
      EXPECT_EQ(1u, heap.live_blocks());
    } else {
      EXPECT_EQ(nullptr, codec.result.data());
      EXPECT_EQ(0u, heap.live_blocks());
    }
    heap.FailAt(0);
    ASSERT_NE(nullptr, codec.Encode(data.data(), 3));
    codec.FreeMem();
    EXPECT_TRUE(AllGivenBack(heap));
  }
}

// A refused first block gives null and leaves nothing held. With a heap that
// gives nothing more, a result that fits the kept block needs no request and
// one that does not fails, releasing the block.
TEST(Base64Reuse, AnEmptyHeapLeavesOnlyTheKeptBlock) {
  TestHeap heap;
  Base64Codec codec;
  heap.FailAt(1);
  EXPECT_EQ(nullptr, codec.Encode("foobar", 6));
  EXPECT_EQ(nullptr, codec.result.data());
  EXPECT_EQ(1, heap.request_count());
  EXPECT_EQ(0u, heap.live_blocks());

  const char* const long_text = "Zm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFy";
  int32_t n = 20;
  ASSERT_NE(nullptr, codec.Decode(long_text, &n));
  EXPECT_EQ(15, n);
  heap.FailAt(heap.request_count() + 1, /*for_good=*/true);
  const int requests = heap.request_count();
  EXPECT_STREQ("", codec.Encode("", 0));
  EXPECT_EQ(requests, heap.request_count());
  n = 40;
  EXPECT_EQ(nullptr, codec.Decode(long_text, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, codec.result.data());
  EXPECT_TRUE(AllGivenBack(heap));
}

// Input that lies in the codec's own block: all of the last result, part of
// it, or a stretch running past its end into the zeros after it. The result
// is that of a second codec given a copy of what the host could see, and
// the block the input lay in is given back only after it was read.
TEST(Base64Reuse, OwnResultsReadAsCopies) {
  struct Case {
    const char* label;
    bool first_encode;    // the result handed back: a text, or bytes
    std::size_t size;     // bytes encoded first (decoded back when !first_encode)
    bool then_encode;     // what is done with it
    std::size_t from;     // where in the result the input starts
    std::ptrdiff_t past;  // its length, counted from the result's end (< 0: short of it)
  };
  const Case cases[] = {
      {"EncodeTheTextAgain", true, 300, true, 0, 0},
      {"DecodeTheText", true, 300, false, 0, 0},
      {"EncodeTheDecodedBytes", false, 300, true, 0, 0},
      {"DecodeTheDecodedBytes", false, 300, false, 0, 0},
      {"EncodeAPartOfTheText", true, 1000, true, 77, -200},
      {"DecodeAPartOfTheText", true, 1000, false, 5, -300},
      {"EncodeOverTheTextsEnd", true, 1000, true, 1200, 6},
      {"DecodeOverTheBytesEnd", false, 1000, false, 990, 1},
      {"EncodeALargeTextAgain", true, 3000000, true, 0, 0},
      {"DecodeALargeText", true, 3000000, false, 0, 0},
      {"EncodeLargeDecodedBytes", false, 3000000, true, 0, 0},
      {"EncodeTheEmptyText", true, 0, true, 0, 0},
      {"DecodeTheEmptyText", true, 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestHeap heap;
    Base64Codec codec;
    const std::vector<unsigned char> data = Pattern(c.size);
    const unsigned char* result;
    std::size_t length;   // of the result
    std::size_t visible;  // bytes a host may read: the result and zeros after it
    const void* bytes = data.empty() ? static_cast<const void*>("") : data.data();
    const char* text = codec.Encode(bytes, static_cast<int32_t>(c.size));
    ASSERT_NE(nullptr, text);
    length = std::strlen(text);
    visible = EncodeSize(c.size);
    result = reinterpret_cast<const unsigned char*>(text);
    if (!c.first_encode) {
      // The bytes come from decoding a copy, as a host would hold them.
      const std::string copy(text);
      int32_t n = static_cast<int32_t>(copy.size());
      result = codec.Decode(copy.data(), &n);
      ASSERT_EQ(static_cast<int32_t>(c.size), n);
      length = c.size;
      visible = copy.size() + 1;
    }
    const std::size_t count = length + c.past - c.from;
    ASSERT_LT(c.from + count, visible);
    // One byte more than the count, so that the copy is never null.
    const std::vector<unsigned char> copy(result + c.from, result + c.from + count + 1);

    Base64Codec fresh;
    std::string want;
    std::string got;
    if (c.then_encode) {
      want = fresh.Encode(copy.data(), static_cast<int32_t>(count));
      const char* again = codec.Encode(result + c.from, static_cast<int32_t>(count));
      ASSERT_NE(nullptr, again);
      got = again;
    } else {
      int32_t n = static_cast<int32_t>(count);
      const unsigned char* w = fresh.Decode(reinterpret_cast<const char*>(copy.data()), &n);
      want.assign(reinterpret_cast<const char*>(w), static_cast<std::size_t>(n) + 1);
      n = static_cast<int32_t>(count);
      const unsigned char* g = codec.Decode(reinterpret_cast<const char*>(result + c.from), &n);
      ASSERT_NE(nullptr, g);
      got.assign(reinterpret_cast<const char*>(g), static_cast<std::size_t>(n) + 1);
    }
    EXPECT_TRUE(want == got) << "results differ from those of a copy";
    EXPECT_EQ(2u, heap.live_blocks());  // one each
    codec.FreeMem();
    fresh.FreeMem();
    EXPECT_TRUE(AllGivenBack(heap));
  }
}

}  // namespace
}  // namespace vorn
