// What only the emulated AVX-512 kernel shows: that it is the kernel in
// force here (so that the codec's tests beside this file run on it), and
// where its stores fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "base64/base64_codec.h"
#include "base64/kernels.h"
#include "base64/tables.h"
#include "emulation/avx512/store_log.h"
#include "support/random_bytes.h"

namespace vorn {
namespace {

using avx512_emulation::g_stores;

// The fewest lines whose output ends on a 64-byte boundary (32), and the
// whole cache lines they fill.
constexpr std::size_t kRunLines = 64 / std::gcd(std::size_t{64}, std::size_t{base64::kLineOutput});
constexpr std::size_t kRunStores = kRunLines * base64::kLineOutput / 64;

TEST(Avx512Emulation, TheEmulatedKernelIsInForce) {
  ASSERT_NE(nullptr, base64::kAvx512Kernel);
  EXPECT_STREQ("avx512", base64::ActiveKernel().name);
  EXPECT_EQ(base64::kAvx512Kernel, base64::FindKernel("avx512"));
}

// From a 64-byte boundary, every 32 lines are 39 stores of whole cache
// lines; whatever crosses a line is in the rest, after the last 32 lines.
TEST(Avx512Emulation, LongEncodesStoreWholeAlignedCacheLines) {
  const base64::Kernel& kernel = *base64::kAvx512Kernel;
  std::mt19937 rng(3);
  struct Case {
    std::size_t runs;
    std::size_t rest;  // bytes after them
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{2, 7 * base64::kLineInput + 20}}) {
    SCOPED_TRACE(::testing::Message() << c.runs << " runs of 32 lines and " << c.rest
                                      << " bytes");
    const std::vector<unsigned char> data =
        test_support::RandomBytes(rng, c.runs * kRunLines * base64::kLineInput + c.rest);
    std::vector<unsigned char> block(2 * data.size() + 128);
    unsigned char* const out =
        block.data() + (64 - reinterpret_cast<std::uintptr_t>(block.data()) % 64) % 64;
    g_stores.Clear();
    std::size_t produced = 0;
    kernel.encode(data.data(), data.size(), out, &produced);
    ASSERT_LE(c.runs * kRunStores, g_stores.stores());
    EXPECT_LE(g_stores.crossing(), g_stores.stores() - c.runs * kRunStores);
    if (c.rest == 0) EXPECT_EQ(0u, g_stores.crossing());
  }
}

// The codec's results start on a 64-byte boundary, so a long encode
// through it stores whole lines too.
TEST(Avx512Emulation, TheCodecsLongEncodesStoreWholeAlignedCacheLines) {
  std::mt19937 rng(5);
  const std::vector<unsigned char> data = test_support::RandomBytes(rng, 65536);
  const std::size_t runs = data.size() / (kRunLines * base64::kLineInput);
  Base64Codec codec;
  g_stores.Clear();
  const char* text = codec.Encode(data.data(), static_cast<int32_t>(data.size()));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(text) % 64);
  ASSERT_LE(runs * kRunStores, g_stores.stores());
  EXPECT_LE(g_stores.crossing(), g_stores.stores() - runs * kRunStores);
}

}  // namespace
}  // namespace vorn
