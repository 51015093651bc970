// The Base64 kernels against the scalar one, timed by hand, for builds that
// have no Google Benchmark: the 32-bit Windows build, run under Wine, carries
// the same kernels as the DLL. Prints medians of 15 rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base64/base64_codec.h"
#include "base64/kernels.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double MedianSeconds(std::size_t iterations, F&& f) {
  std::vector<double> rounds;
  for (int r = 0; r < 15; ++r) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < iterations; ++i) f();
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / iterations);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  int count = 0;
  const vorn::base64::Kernel* const* kernels = vorn::base64::SupportedKernels(&count);
  std::printf("chosen kernel: %s\n\n", vorn::base64::ActiveKernel().name);
  std::printf("| op | size | kernel | GB/s | x scalar |\n|---|---|---|---|---|\n");
  const std::size_t sizes[] = {64 << 10, 4 << 20};
  for (std::size_t n : sizes) {
    std::vector<unsigned char> data(n);
    std::mt19937 rng(1);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    vorn::Base64Codec codec;
    vorn::base64::ForceKernel(&vorn::base64::kScalarKernel);
    const std::string text = codec.Encode(data.data(), static_cast<int32_t>(n));
    const std::size_t iterations = n > 100000 ? 4 : 200;
    for (int op = 0; op < 2; ++op) {
      double scalar = 0;
      for (int k = 0; k < count; ++k) {
        vorn::base64::ForceKernel(kernels[k]);
        double s;
        if (op == 0) {
          if (text != codec.Encode(data.data(), static_cast<int32_t>(n))) return 1;
          s = MedianSeconds(iterations, [&] { codec.Encode(data.data(), static_cast<int32_t>(n)); });
        } else {
          int32_t length = static_cast<int32_t>(text.size());
          const unsigned char* bytes = codec.Decode(text.data(), &length);
          if (length != static_cast<int32_t>(n) || std::memcmp(bytes, data.data(), n) != 0) return 1;
          s = MedianSeconds(iterations, [&] {
            int32_t len = static_cast<int32_t>(text.size());
            codec.Decode(text.data(), &len);
          });
        }
        if (k == 0) scalar = s;
        std::printf("| %s | %zu | %s | %.2f | %.2f |\n", op == 0 ? "encode" : "decode", n,
                    kernels[k]->name, n / s / 1e9, scalar / s);
      }
    }
    vorn::base64::ForceKernel(nullptr);
  }
  return 0;
}
