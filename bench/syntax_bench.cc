// Command texts: the parse walk, the backward walk and building, each beside
// an anchor measured in the same run. Compare the rows as ratios:
//   ParseWalk/N        vs InlineWalk/N        (same searches, inline memchr;
//                                             N = 0: one 4 MiB value;
//                                             MinimalWalk: each delimiter once;
//                                             ScalarWalk: byte loops)
//   StepBackWalk/N     vs ForwardWalk/N       (walk back from the end)
//   BuildTokens/N      vs StringTokens/N      (items_per_second: tokens)
//   BuildTokens/1000000 vs BuildTokens/1000   (cost per token must not grow)
//   BuildRaw           vs StringRaw           (one 4 MiB append)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "VORN_Utils.h"

namespace {

// A command of n expressions  kNNN="vNNNNNNN"  (16 bytes each with the
// space the builder writes), closed with ")".
std::string MakeCommand(int n) {
  std::string s = "SET(";
  char token[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(token, sizeof token, "k%03d=\"v%07d\" ", i % 1000, i);
    s += token;
  }
  s += ')';
  return s;
}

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
  if (s.empty()) s = MakeCommand(n);
  return s;
}

// The library's walk: load, take every expression, split each.
void BM_ParseWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  const int32_t length = static_cast<int32_t>(s.size());
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* name;
    int32_t name_length;
    if (VORN_GetCommand(s.c_str(), length, &name, &name_length) != VORN_OK) {
      state.SkipWithError("load failed");
      break;
    }
    const char* e;
    int32_t n;
    while (VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != nullptr) {
      const char* tn;
      const char* tv;
      int32_t tnl, tvl;
      VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl);
      benchmark::DoNotOptimize(tv);
      benchmark::DoNotOptimize(tvl);
      ++expressions;
    }
  }
  state.SetItemsProcessed(expressions);
}

// The same searches written inline: the "(" and the check for a second one,
// the ")", then per expression "=" and two quotation marks, and per token
// the same three again within the expression.
void BM_InlineWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  const std::size_t length = s.size();
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    const char* open = static_cast<const char*>(std::memchr(text, '(', length - 1));
    const char* again = static_cast<const char*>(
        std::memchr(open + 1, '(', length - static_cast<std::size_t>(open - text)));
    const char* end = std::strchr(open + 1, ')');
    if (open == nullptr || again != nullptr || end == nullptr) {
      state.SkipWithError("load failed");
      break;
    }
    const char* p = open + 1;
    for (;;) {
      const char* eq = static_cast<const char*>(std::memchr(p, '=', end - p));
      if (eq == nullptr) break;
      const char* q1 = static_cast<const char*>(std::memchr(eq + 1, '"', end - eq - 1));
      if (q1 == nullptr) break;
      const char* q2 = static_cast<const char*>(std::memchr(q1 + 1, '"', end - q1 - 1));
      if (q2 == nullptr) break;
      const char* e = p;
      const char* bound = q2 + 1;
      const char* teq = static_cast<const char*>(std::memchr(e, '=', bound - e));
      const char* tq1 = static_cast<const char*>(std::memchr(teq + 1, '"', bound - teq - 1));
      const char* tq2 = static_cast<const char*>(std::memchr(tq1 + 1, '"', bound - tq1 - 1));
      const char* tv = tq1 + 1;
      int32_t tvl = static_cast<int32_t>(tq2 - tv);
      benchmark::DoNotOptimize(tv);
      benchmark::DoNotOptimize(tvl);
      ++expressions;
      p = bound;
    }
  }
  state.SetItemsProcessed(expressions);
}

// The first c in [p, bound) before the first NUL, a byte at a time.
inline const char* ByteFind(const char* p, const char* bound, char c) {
  for (; p < bound && *p != '\0'; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

// A plain parser: the walk of ParseWalk with every search a loop over
// bytes, inline.
void BM_ScalarWalk(benchmark::State& state) {
  const std::string& s = CommandOf(static_cast<int>(state.range(0)));
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    const char* all = text + s.size() + 1;
    const char* open = ByteFind(text, text + s.size() - 1, '(');
    const char* again = ByteFind(open + 1, text + s.size() + 1, '(');
    const char* end = ByteFind(open + 1, all, ')');
    if (open == nullptr || again != nullptr || end == nullptr) {
      state.SkipWithError("load failed");
      break;
    }
    const char* p = open + 1;
    for (;;) {
      const char* eq = ByteFind(p, end, '=');
      if (eq == nullptr) break;
      const char* q1 = ByteFind(eq + 1, end, '"');
      if (q1 == nullptr) break;
      const char* q2 = ByteFind(q1 + 1, end, '"');
      if (q2 == nullptr) break;
      const char* e = p;
      const char* bound = q2 + 1;
      const char* teq = ByteFind(e, bound, '=');
      const char* tq1 = ByteFind(teq + 1, bound, '"');
      const char* tq2 = ByteFind(tq1 + 1, bound, '"');
      const char* tv = tq1 + 1;
      int32_t tvl = static_cast<int32_t>(tq2 - tv);
      benchmark::DoNotOptimize(tv);
      benchmark::DoNotOptimize(tvl);
      ++expressions;
      p = bound;
    }
  }
  state.SetItemsProcessed(expressions);
}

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

void BM_BuildTokens(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    VORN_AddCommand("SET", 3);
    for (int64_t i = 0; i < n; ++i) VORN_AddToken(kName, 4, kValue, 8);
    benchmark::DoNotOptimize(VORN_GetSyntaxStr());
    VORN_SyntaxFreeMem();
  }
  state.SetItemsProcessed(state.iterations() * n);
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

void BM_BuildRaw(benchmark::State& state) {
  const std::string& raw = RawBytes();
  for (auto _ : state) {
    VORN_AddCommand("SET", 3);
    VORN_AddContent(raw.data(), kRawBytes);
    benchmark::DoNotOptimize(VORN_GetSyntaxStr());
    VORN_SyntaxFreeMem();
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
BENCHMARK(BM_BuildRaw);
BENCHMARK(BM_StringRaw);

}  // namespace

BENCHMARK_MAIN();
