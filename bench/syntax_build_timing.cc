// Cost per token of building 1000 and 1,000,000 16-byte tokens through the
// exports, timed by the program itself: for builds without Google Benchmark,
// such as the 32-bit DLL under Wine. Prints the median of several runs per
// size and the ratio of the two.
//
//   vorn_syntax_build_timing alternate   texts of one 4 MiB and one 1 KiB
//                                        raw append in turn, against the
//                                        4 MiB text alone
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VORN_Utils.h"

namespace {

// Nanoseconds per token of texts of n tokens, started, closed and (with
// release) released `texts` times in one timed stretch, so that reading the
// clock costs nothing that counts. Without release the next text reuses the
// block.
double Build(int32_t n, int texts, bool release = true) {
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < texts; ++t) {
    VORN_AddCommand("SET", 3);
    for (int32_t i = 0; i < n; ++i) VORN_AddToken("k123", 4, "v1234567", 8);
    const char* text = VORN_GetSyntaxStr();
    if (text == nullptr || text[0] != 'S') std::printf("build failed\n");
    if (release) VORN_SyntaxFreeMem();
  }
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count() / n / texts;
}

double Median(int32_t n, int texts, int runs, bool release = true) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(Build(n, texts, release));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double MedianOf(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

const std::string& Raw() {
  static const std::string raw(4 << 20, 'x');
  return raw;
}

void Text(int32_t count) {
  VORN_AddCommand("PUT", 3);
  VORN_AddContent(Raw().data(), count);
  const char* text = VORN_GetSyntaxStr();
  if (text == nullptr || text[0] != 'P') std::printf("build failed\n");
}

// Milliseconds for 8 rounds of one large text, or one large and one small.
double Large() {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) Text(4 << 20);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count() / 8;
}
double LargeAndSmall() {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) {
    Text(4 << 20);
    Text(1 << 10);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count() / 8;
}

int Alternate() {
  Text(4 << 20);
  // Interleaved, so that a slow stretch of the machine hits both alike.
  std::vector<double> alone_runs;
  std::vector<double> alternating_runs;
  for (int i = 0; i < 15; ++i) {
    alone_runs.push_back(Large());
    alternating_runs.push_back(LargeAndSmall());
  }
  const double alone = MedianOf(alone_runs);
  const double alternating = MedianOf(alternating_runs);
  VORN_SyntaxFreeMem();
  std::printf("4 MiB text alone:        %8.3f ms\n", alone);
  std::printf("4 MiB and 1 KiB in turn: %8.3f ms\n", alternating);
  std::printf("ratio: %.2f\n", alternating / alone);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "alternate") == 0) return Alternate();
  Build(1000, 100);  // warm up
  const double small = Median(1000, 200, 15);
  const double large = Median(1000000, 1, 9);
  std::printf("1000 tokens:      %8.2f ns/token\n", small);
  std::printf("1000000 tokens:   %8.2f ns/token\n", large);
  std::printf("ratio 1000000/1000: %.2f\n", large / small);
  // The same with the block kept from text to text.
  const double small_kept = Median(1000, 200, 15, false);
  const double large_kept = Median(1000000, 1, 9, false);
  VORN_SyntaxFreeMem();
  std::printf("block kept, 1000 tokens:    %8.2f ns/token\n", small_kept);
  std::printf("block kept, 1000000 tokens: %8.2f ns/token\n", large_kept);
  std::printf("block kept, ratio 1000000/1000: %.2f\n", large_kept / small_kept);
  return 0;
}
