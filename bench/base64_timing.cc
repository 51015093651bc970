// The Base64 kernels against the scalar one, timed by hand, for builds that
// have no Google Benchmark: the 32-bit Windows build, run under Wine, carries
// the same kernels as the DLL. Prints medians of 15 rounds.
//
//   base64_timing alternate [k]   a 4 MiB call and k 1 KiB calls a round (k = 1
//                                 by default) against the same calls alone,
//                                 with the page faults a round
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "base64/base64_codec.h"
#include "base64/kernels.h"
#include "support/random_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times f in 15 rounds of `iterations` calls and returns the seconds of one call: each round's
// time is divided by `iterations`, which therefore must not be 0. Results of f are dropped, so f
// has to do work that the compiler can't remove.
template <typename F>
double MedianSeconds(std::size_t iterations, F&& f) {
  std::vector<double> rounds;
  for (int r = 0; r < 15; ++r) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < iterations; ++i) f();
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / iterations);
  }
  std::sort(rounds.begin(), rounds.end());
  // With 15 sorted rounds this is index 7, the middle one, so a few rounds disturbed by other
  // processes don't move the result.
  return rounds[rounds.size() / 2];
}

// A running total for the whole process, so only the difference of two readings means anything. On
// Windows a failed query gives -1; elsewhere only minor faults are counted, those served without
// disk reads.
long PageFaults() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.PageFaultCount);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
#endif
}

// Encode and decode: rounds of one 4 MiB call and `smalls` 1 KiB calls, with
// the kernel the library chooses, against the 4 MiB call alone plus the
// small calls alone (on a codec of their own).
int Alternate(int smalls) {
  const std::size_t big = 4 << 20;
  const std::size_t small = 1 << 10;
  std::mt19937 rng(1);
  const std::vector<unsigned char> data = vorn::test_support::RandomBytes(rng, big);
  vorn::Base64Codec codec;
  vorn::Base64Codec small_codec;
  // Both texts are kept as strings of their own, because the same codec is called again before
  // they are decoded.
  const std::string big_text = codec.Encode(data.data(), static_cast<int32_t>(big));
  const std::string small_text = codec.Encode(data.data(), static_cast<int32_t>(small));
  std::printf("chosen kernel: %s; %d small call(s) a round\n\n", vorn::base64::ActiveKernel().name,
              smalls);
  std::printf("| op | big alone, ms | small alone, ms | round, ms | ratio | faults a round |\n"
              "|---|---|---|---|---|---|\n");
  for (int op = 0; op < 2; ++op) {
    const auto call = [&](vorn::Base64Codec& c, bool large) {
      if (op == 0) {
        c.Encode(data.data(), static_cast<int32_t>(large ? big : small));
      } else {
        const std::string& t = large ? big_text : small_text;
        // The length goes in as characters and comes back changed by the call, so it is set afresh
        // each time.
        int32_t n = static_cast<int32_t>(t.size());
        c.Decode(t.data(), &n);
      }
    };
    const auto round = [&] {
      call(codec, true);
      for (int i = 0; i < smalls; ++i) call(codec, false);
    };
    const double alone = MedianSeconds(8, [&] { call(codec, true); });
    // A separate codec, so that the small calls timed here never follow a large one on the same
    // instance.
    const double small_alone = MedianSeconds(8, [&] {
      for (int i = 0; i < smalls; ++i) call(small_codec, false);
    });
    // Two uncounted rounds come first, so that the faults of setting up memory for this mix stay
    // out of the count.
    for (int warm = 0; warm < 2; ++warm) round();
    const long before = PageFaults();
    // Must match the 8 iterations passed below times the 15 rounds inside MedianSeconds: 120 calls
    // share the faults.
    const int rounds = 8 * 15;
    const double mixed = MedianSeconds(8, round);
    const long faults = PageFaults() - before;
    // A ratio of 1.00 means that mixing costs nothing: 0.9 ms and 0.1 ms alone against a 1.1 ms
    // round gives 1.10.
    std::printf("| %s | %.3f | %.4f | %.3f | %.2f | %.1f |\n", op == 0 ? "encode" : "decode",
                alone * 1e3, small_alone * 1e3, mixed * 1e3, mixed / (alone + small_alone),
                before < 0 ? -1.0 : static_cast<double>(faults) / rounds);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "alternate") == 0) {
    // Text that is no number becomes 0 in atoi and is raised to 1.
    return Alternate(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
  }
  int count = 0;
  const vorn::base64::Kernel* const* kernels = vorn::base64::SupportedKernels(&count);
  std::printf("chosen kernel: %s\n\n", vorn::base64::ActiveKernel().name);
  std::printf("| op | size | kernel | GB/s | x scalar |\n|---|---|---|---|---|\n");
  const std::size_t sizes[] = {64 << 10, 4 << 20};
  for (std::size_t n : sizes) {
    std::mt19937 rng(1);
    const std::vector<unsigned char> data = vorn::test_support::RandomBytes(rng, n);
    vorn::Base64Codec codec;
    // The scalar kernel writes the reference text that every kernel's output is compared with
    // below.
    vorn::base64::ForceKernel(&vorn::base64::kScalarKernel);
    const std::string text = codec.Encode(data.data(), static_cast<int32_t>(n));
    // Keeps rounds of similar length: 200 calls of 64 KiB are 12.5 MiB, 4 calls of 4 MiB are 16
    // MiB.
    const std::size_t iterations = n > 100000 ? 4 : 200;
    for (int op = 0; op < 2; ++op) {
      double scalar = 0;
      for (int k = 0; k < count; ++k) {
        vorn::base64::ForceKernel(kernels[k]);
        double s;
        if (op == 0) {
          // Checked before timing, so a kernel with wrong output ends the run with 1 instead of
          // getting a row. The call also warms up the codec.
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
        // The first kernel listed is the baseline of the last column, so its own row shows 1.00.
        if (k == 0) scalar = s;
        // The rate counts data bytes for both operations, not text: 4194304 bytes in 1 ms print as
        // 4.19.
        std::printf("| %s | %zu | %s | %.2f | %.2f |\n", op == 0 ? "encode" : "decode", n,
                    kernels[k]->name, n / s / 1e9, scalar / s);
      }
    }
    vorn::base64::ForceKernel(nullptr);
  }
  return 0;
}
