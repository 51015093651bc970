// Command texts: the parse walk, the backward walk and building, each beside
// an anchor measured in the same run. Compare the rows as ratios:
//   ParseWalk/N        vs InlineWalk/N        (same searches, inline memchr;
//                                             N = 0: one 4 MiB value;
//                                             MinimalWalk: each delimiter once;
//                                             ScalarWalk: byte loops)
//   StepBackWalk/N     vs ForwardWalk/N       (walk back from the end)
//   BuildTokens/N      vs StringTokens/N      (items_per_second: tokens)
//   BuildTokens/N      vs MemcpyTokens/N      (memcpy into a reused buffer)
//   BuildTokensReused/1000 vs MemcpyText/1000 (one memcpy of the whole text)
//   BuildTokensReused/N                       (the block kept from text to text)
//   BuildTokens/1000000 vs BuildTokens/1000   (cost per token must not grow)
//   BuildRaw           vs StringRaw           (one 4 MiB append)
//   BuildRawReused     vs MemcpyRaw           (the same into a kept block)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "VORN_Utils.h"
#include "parse_walks.h"

namespace {

// The texts measured, made once: 6 expressions are about 100 bytes; 0
// stands for one expression whose value is 4 MiB of Base64 text.
const std::string& CommandOf(int n) {
  static std::map<int, std::string> texts;
  std::string& s = texts[n];
  if (s.empty() && n == 0) {
    s = "PUT(data=\"";
    for (int i = 0; i < (4 << 20); ++i) s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    s += "\" )";
  }
  if (s.empty()) s = walks::MakeCommand(n);
  return s;
}

// Runs one of the walks of parse_walks.h over the text of state.range(0).
void RunWalk(benchmark::State& state, walks::Walk walk) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    const int64_t values = walk(text, s.size(), &expressions);
    if (values < 0) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(expressions);
}

void BM_ParseWalk(benchmark::State& state) { RunWalk(state, walks::Library); }
void BM_InlineWalk(benchmark::State& state) { RunWalk(state, walks::Memchr); }
void BM_ScalarWalk(benchmark::State& state) { RunWalk(state, walks::Bytes); }

// For reference only: a reader that finds each expression's three
// delimiters once and splits it in the same pass.
void BM_MinimalWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    const char* open = std::strchr(text, '(');
    const char* end = std::strchr(open + 1, ')');
    const char* p = open + 1;
    for (;;) {
      const char* eq = static_cast<const char*>(std::memchr(p, '=', end - p));
      if (eq == nullptr) break;
      const char* q1 = static_cast<const char*>(std::memchr(eq + 1, '"', end - eq - 1));
      if (q1 == nullptr) break;
      const char* q2 = static_cast<const char*>(std::memchr(q1 + 1, '"', end - q1 - 1));
      if (q2 == nullptr) break;
      const char* tv = q1 + 1;
      int32_t tvl = static_cast<int32_t>(q2 - tv);
      benchmark::DoNotOptimize(tv);
      benchmark::DoNotOptimize(tvl);
      ++expressions;
      p = q2 + 1;
    }
  }
  state.SetItemsProcessed(expressions);
}

// Load and take every expression: the work a backward walk is compared with.
void BM_ForwardWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  const int32_t length = static_cast<int32_t>(s.size());
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* name;
    int32_t name_length;
    VORN_GetCommand(s.c_str(), length, &name, &name_length);
    const char* e;
    int32_t n;
    while (VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != nullptr) {
      benchmark::DoNotOptimize(e);
      ++expressions;
    }
  }
  state.SetItemsProcessed(expressions);
}

// Load, move to the end untimed, then step back to the start.
void BM_StepBackWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  const int32_t length = static_cast<int32_t>(s.size());
  int64_t expressions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const char* name;
    int32_t name_length;
    const char* e;
    int32_t n;
    VORN_GetCommand(s.c_str(), length, &name, &name_length);
    while (VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != nullptr) {
    }
    state.ResumeTiming();
    while (VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && e != nullptr) {
      benchmark::DoNotOptimize(e);
      ++expressions;
    }
  }
  state.SetItemsProcessed(expressions);
}

// n tokens of 16 bytes each:  kNNN="vNNNNNNN"  and the space.
constexpr char kName[] = "k123";
constexpr char kValue[] = "v1234567";

// Texts of n tokens; `release` gives the block back after each text, as
// a host that calls VORN_SyntaxFreeMem does, otherwise the next text reuses it.
void BuildTexts(benchmark::State& state, bool release) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    VORN_AddCommand("SET", 3);
    for (int64_t i = 0; i < n; ++i) VORN_AddToken(kName, 4, kValue, 8);
    benchmark::DoNotOptimize(VORN_GetSyntaxStr());
    if (release) VORN_SyntaxFreeMem();
  }
  VORN_SyntaxFreeMem();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_BuildTokens(benchmark::State& state) { BuildTexts(state, true); }
void BM_BuildTokensReused(benchmark::State& state) { BuildTexts(state, false); }

// The bytes of n tokens, 16 at a time, memcpy'd into a buffer kept from
// round to round; the size is opaque to the compiler, as it is to ours.
void BM_MemcpyTokens(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string buffer(static_cast<std::size_t>(n) * 16 + 8, '\0');
  static const char kToken[] = "k123=\"v1234567\" ";
  std::size_t size = 16;
  for (auto _ : state) {
    benchmark::DoNotOptimize(size);
    char* out = &buffer[0];
    for (int64_t i = 0; i < n; ++i) {
      std::memcpy(out, kToken, size);
      out += size;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The text of n tokens, made once, memcpy'd whole into a buffer kept from
// round to round: the floor for building it.
void BM_MemcpyText(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * 16 + 5;
  const std::string text = "SET(" + std::string(size - 5, 'x') + ")";
  std::string buffer(size + 8, '\0');
  for (auto _ : state) {
    const char* from = text.data();
    benchmark::DoNotOptimize(from);
    std::memcpy(&buffer[0], from, size);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringTokens(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::string s = "SET(";
    for (int64_t i = 0; i < n; ++i) {
      s.append(kName, 4);
      s += '=';
      s += '"';
      s.append(kValue, 8);
      s += '"';
      s += ' ';
    }
    s += ')';
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

constexpr int32_t kRawBytes = 4 << 20;

const std::string& RawBytes() {
  static const std::string raw(kRawBytes, 'x');
  return raw;
}

// One 4 MiB raw append; `release` as for BuildTexts.
void BuildRaw(benchmark::State& state, bool release) {
  const std::string& raw = RawBytes();
  for (auto _ : state) {
    VORN_AddCommand("SET", 3);
    VORN_AddContent(raw.data(), kRawBytes);
    benchmark::DoNotOptimize(VORN_GetSyntaxStr());
    if (release) VORN_SyntaxFreeMem();
  }
  VORN_SyntaxFreeMem();
  state.SetBytesProcessed(state.iterations() * kRawBytes);
}

void BM_BuildRaw(benchmark::State& state) { BuildRaw(state, true); }
void BM_BuildRawReused(benchmark::State& state) { BuildRaw(state, false); }

void BM_MemcpyRaw(benchmark::State& state) {
  const std::string& raw = RawBytes();
  std::string buffer(raw.size() + 8, '\0');
  for (auto _ : state) {
    std::memcpy(&buffer[4], raw.data(), raw.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRawBytes);
}

void BM_StringRaw(benchmark::State& state) {
  const std::string& raw = RawBytes();
  for (auto _ : state) {
    std::string s = "SET(";
    s.append(raw);
    s += ')';
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetBytesProcessed(state.iterations() * kRawBytes);
}

BENCHMARK(BM_ParseWalk)->Arg(6)->Arg(1000)->Arg(0);
BENCHMARK(BM_InlineWalk)->Arg(6)->Arg(1000)->Arg(0);
BENCHMARK(BM_MinimalWalk)->Arg(6)->Arg(1000);
BENCHMARK(BM_ScalarWalk)->Arg(6)->Arg(1000)->Arg(0);
BENCHMARK(BM_ForwardWalk)->Arg(10000);
BENCHMARK(BM_StepBackWalk)->Arg(10000);
BENCHMARK(BM_BuildTokens)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_StringTokens)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_BuildTokensReused)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_MemcpyTokens)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_MemcpyText)->Arg(1000);
BENCHMARK(BM_BuildRaw);
BENCHMARK(BM_BuildRawReused);
BENCHMARK(BM_MemcpyRaw);
BENCHMARK(BM_StringRaw);

}  // namespace

BENCHMARK_MAIN();
