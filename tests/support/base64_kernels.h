// Runs codec tests once per Base64 kernel that this machine supports.
//
//   class MyTest : public vorn::test_support::KernelTest {};
//   TEST_P(MyTest, Something) { ... }   // the kernel of the row is in force
//   VORN_INSTANTIATE_KERNEL_TESTS(MyTest);
//
// One kernel alone: --gtest_filter='*/avx2' (or avx512, ssse3, scalar).
//
// Every other codec test runs under one kernel when the test program is
// started with VORN_TEST_KERNEL=<name> in its environment (read by the
// tests, never by the library); see kernels_test.cc.
#ifndef VORN_TESTS_SUPPORT_BASE64_KERNELS_H_
#define VORN_TESTS_SUPPORT_BASE64_KERNELS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64/kernels.h"

namespace vorn {
namespace test_support {

inline std::vector<std::string> SupportedKernelNames() {
  int count = 0;
  const base64::Kernel* const* kernels = base64::SupportedKernels(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(kernels[i]->name);
  return names;
}

// Makes every codec call in scope use one kernel, then restores the one in
// force before.
class ScopedKernel {
 public:
  explicit ScopedKernel(const base64::Kernel* kernel) : before_(base64::ForceKernel(kernel)) {}
  explicit ScopedKernel(const std::string& name) : ScopedKernel(base64::FindKernel(name.c_str())) {}
  ~ScopedKernel() { base64::ForceKernel(before_); }
  ScopedKernel(const ScopedKernel&) = delete;
  ScopedKernel& operator=(const ScopedKernel&) = delete;

 private:
  const base64::Kernel* before_;
};

class KernelTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    kernel_ = base64::FindKernel(GetParam().c_str());
    ASSERT_NE(nullptr, kernel_);
    before_ = base64::ForceKernel(kernel_);
  }
  void TearDown() override { base64::ForceKernel(before_); }
  const base64::Kernel* kernel() const { return kernel_; }

 private:
  const base64::Kernel* kernel_ = nullptr;
  const base64::Kernel* before_ = nullptr;
};

struct KernelParamName {
  std::string operator()(const ::testing::TestParamInfo<std::string>& row) const {
    return row.param;
  }
};

#define VORN_INSTANTIATE_KERNEL_TESTS(suite)                                       \
  INSTANTIATE_TEST_SUITE_P(Kernels, suite,                                         \
                           ::testing::ValuesIn(                                    \
                               ::vorn::test_support::SupportedKernelNames()),      \
                           ::vorn::test_support::KernelParamName())

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_BASE64_KERNELS_H_
