// The smallest call of each family through the exports, beside the same
// work done on an instance of the family's own type in this program: what
// the export layer costs (the call through the library's symbol table, and
// whatever an export does around its family's call). Compare the rows as
// ratios:
//   Exports/Parse6  vs Direct/Parse6   (load a 6-expression command, take
//                                       and split every expression)
//   Exports/Encode1k vs Direct/Encode1k (encode 1 KiB into the kept block)
//   Exports/Token   vs Direct/Token    (start a text, add one token, end it)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "base64/base64_codec.h"
#include "parse_walks.h"
#include "syntax/command_parser.h"
#include "syntax/syntax_builder.h"

namespace {

const std::string& SixExpressions() {
  static const std::string text = walks::MakeCommand(6);
  return text;
}

const std::vector<unsigned char>& Kilobyte() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
  }();
  return data;
}

void BM_ExportsParse6(benchmark::State& state) {
  const std::string& s = SixExpressions();
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(walks::Library(text, s.size(), &expressions));
  }
  state.SetItemsProcessed(expressions);
}

void BM_DirectParse6(benchmark::State& state) {
  const std::string& s = SixExpressions();
  vorn::CommandParser parser;
  int64_t expressions = 0;
  for (auto _ : state) {
    const char* text = s.c_str();
    benchmark::DoNotOptimize(text);
    const char* name;
    int32_t name_length;
    if (parser.GetCommand(text, static_cast<int32_t>(s.size()), &name, &name_length) != VORN_OK) {
      state.SkipWithError("load failed");
      break;
    }
    int64_t values = 0;
    const char* e;
    int32_t n;
    while (parser.GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != nullptr) {
      const char* tn;
      const char* tv;
      int32_t tnl, tvl;
      vorn::CommandParser::GetToken(e, n, &tn, &tnl, &tv, &tvl);
      values += tvl;
      ++expressions;
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(expressions);
}

void BM_ExportsEncode1k(benchmark::State& state) {
  const std::vector<unsigned char>& data = Kilobyte();
  for (auto _ : state) {
    benchmark::DoNotOptimize(VORN_Base64Encode(data.data(), static_cast<int32_t>(data.size())));
  }
  VORN_Base64FreeMem();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_DirectEncode1k(benchmark::State& state) {
  const std::vector<unsigned char>& data = Kilobyte();
  vorn::Base64Codec codec;
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec.Encode(data.data(), static_cast<int32_t>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_ExportsToken(benchmark::State& state) {
  for (auto _ : state) {
    VORN_AddCommand("SET", 3);
    VORN_AddToken("k123", 4, "v1234567", 8);
    benchmark::DoNotOptimize(VORN_GetSyntaxStr());
  }
  VORN_SyntaxFreeMem();
  state.SetItemsProcessed(state.iterations());
}

void BM_DirectToken(benchmark::State& state) {
  vorn::SyntaxBuilder builder;
  for (auto _ : state) {
    builder.AddCommand("SET", 3);
    builder.AddToken("k123", 4, "v1234567", 8);
    benchmark::DoNotOptimize(builder.GetSyntaxStr());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ExportsParse6);
BENCHMARK(BM_DirectParse6);
BENCHMARK(BM_ExportsEncode1k);
BENCHMARK(BM_DirectEncode1k);
BENCHMARK(BM_ExportsToken);
BENCHMARK(BM_DirectToken);

BENCHMARK_MAIN();
