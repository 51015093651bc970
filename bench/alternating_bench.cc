// A host that mixes large and small calls of a family, beside the same
// calls alone in the same run. Compare the rows as ratios of time a round:
//   Alternate/<family>        vs BigAlone/<family>                 (<= 1.1x)
//   BigThenSmall/<family>/<k> vs BigAlone/<family> + SmallAlone/<family>/<k>
//                                                                   (<= 1.1x)
// Alternate is one large and one small call a round; BigThenSmall one large
// call and then k small ones (a file among messages; k = 2000 is more small
// calls between two large ones than a count of calls alone would keep a
// block for); SmallAlone the k small calls on an instance of their own. The `faults` counter is the page faults
// per round once the first two rounds have set the family's block up: 0
// when the block is kept.
//   <family>: encode (4 MiB of bytes, 1 KiB), decode (the text of each),
//   build (a text of one 4 MiB raw append, one of 1 KiB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base64/base64_codec.h"
#include "syntax/syntax_builder.h"

namespace {

constexpr int32_t kBig = 4 << 20;
constexpr int32_t kSmall = 1 << 10;

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

const std::vector<unsigned char>& Bytes() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(kBig);
    uint32_t x = 1;
    for (auto& c : b) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<unsigned char>(x >> 24);
    }
    return b;
  }();
  return bytes;
}

const std::string& TextOf(int32_t count) {
  static std::string big;
  static std::string small;
  std::string& s = count == kBig ? big : small;
  if (s.empty()) {
    vorn::Base64Codec codec;
    s = codec.Encode(Bytes().data(), count);
  }
  return s;
}

// One call of a family for `count` bytes, on the same instance each time.
struct Family {
  vorn::Base64Codec codec;
  vorn::SyntaxBuilder builder;

  void Encode(int32_t count) {
    benchmark::DoNotOptimize(codec.Encode(Bytes().data(), count));
  }
  void Decode(int32_t count) {
    const std::string& text = TextOf(count);
    int32_t n = static_cast<int32_t>(text.size());
    benchmark::DoNotOptimize(codec.Decode(text.data(), &n));
  }
  void Build(int32_t count) {
    builder.AddCommand("PUT", 3);
    builder.AddContent(reinterpret_cast<const char*>(Bytes().data()), count);
    benchmark::DoNotOptimize(builder.GetSyntaxStr());
  }
  void Call(int family, int32_t count) {
    if (family == 0) Encode(count);
    if (family == 1) Decode(count);
    if (family == 2) Build(count);
  }
};

// Rounds of `big` (0 or 1) large calls followed by `small` small ones.
void Run(benchmark::State& state, int big, int small) {
  const int family = static_cast<int>(state.range(0));
  Family f;
  TextOf(kBig);
  TextOf(kSmall);
  const auto round = [&] {
    if (big != 0) f.Call(family, kBig);
    for (int i = 0; i < small; ++i) f.Call(family, kSmall);
  };
  // Two rounds to set the block up, then count.
  round();
  round();
  const long faults = MinorFaults();
  for (auto _ : state) round();
  state.counters["faults"] = benchmark::Counter(
      static_cast<double>(MinorFaults() - faults) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(state.iterations() *
                          (static_cast<int64_t>(big) * kBig + static_cast<int64_t>(small) * kSmall));
  static const char* const kNames[] = {"encode", "decode", "build"};
  state.SetLabel(kNames[family]);
}

void BM_Alternate(benchmark::State& state) { Run(state, 1, 1); }
void BM_BigAlone(benchmark::State& state) { Run(state, 1, 0); }
void BM_BigThenSmall(benchmark::State& state) {
  Run(state, 1, static_cast<int>(state.range(1)));
}
void BM_SmallAlone(benchmark::State& state) { Run(state, 0, static_cast<int>(state.range(1))); }

BENCHMARK(BM_Alternate)->DenseRange(0, 2);
BENCHMARK(BM_BigAlone)->DenseRange(0, 2);
BENCHMARK(BM_BigThenSmall)->ArgsProduct({{0, 1, 2}, {30, 100, 2000}});
BENCHMARK(BM_SmallAlone)->ArgsProduct({{0, 1, 2}, {30, 100, 2000}});

}  // namespace

BENCHMARK_MAIN();
