// Cost per token of building 1000 and 1,000,000 16-byte tokens through the
// exports, timed by the program itself: for builds without Google Benchmark,
// such as the 32-bit DLL under Wine. Prints the median of several runs per
// size and the ratio of the two.
//
//   vorn_syntax_build_timing alternate [k]   rounds of a text of one 4 MiB
//                                            raw append and k texts of 1 KiB
//                                            (k = 1 by default), against the
//                                            same texts alone
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Milliseconds a round, over 8 rounds: of one large text (after one
// untimed, so that the block is large), of k small texts alone, or of one
// large text and k small ones.
double Rounds(int large, int k) {
  if (large != 0) Text(4 << 20);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) {
    if (large != 0) Text(4 << 20);
    for (int j = 0; j < k; ++j) Text(1 << 10);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count() / 8;
}

int Alternate(int k) {
  Text(4 << 20);
  // Interleaved, so that a slow stretch of the machine hits all alike.
  std::vector<double> alone_runs;
  std::vector<double> small_runs;
  std::vector<double> mixed_runs;
  for (int i = 0; i < 15; ++i) {
    alone_runs.push_back(Rounds(1, 0));
    mixed_runs.push_back(Rounds(1, k));
    VORN_SyntaxFreeMem();
    small_runs.push_back(Rounds(0, k));
  }
  const double alone = MedianOf(alone_runs);
  const double small = MedianOf(small_runs);
  const double mixed = MedianOf(mixed_runs);
  VORN_SyntaxFreeMem();
  std::printf("4 MiB text alone:              %8.3f ms\n", alone);
  std::printf("%4d texts of 1 KiB alone:      %8.4f ms\n", k, small);
  std::printf("4 MiB text, then %4d of 1 KiB: %8.3f ms\n", k, mixed);
  std::printf("ratio: %.2f\n", mixed / (alone + small));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "alternate") == 0) {
    return Alternate(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
  }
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
