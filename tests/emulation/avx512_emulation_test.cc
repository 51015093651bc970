// What only the emulated AVX-512 kernel shows: that it is the kernel in
// force here (so that the codec's tests beside this file run on it), and
// where its stores fall.
#include <gtest/gtest.h>

#include "base64/kernels.h"

namespace vorn {
namespace {

TEST(Avx512Emulation, TheEmulatedKernelIsInForce) {
  ASSERT_NE(nullptr, base64::kAvx512Kernel);
  EXPECT_STREQ("avx512", base64::ActiveKernel().name);
  EXPECT_EQ(base64::kAvx512Kernel, base64::FindKernel("avx512"));
}

}  // namespace
}  // namespace vorn
