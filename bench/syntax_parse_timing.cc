// The parse walk of 1000 expressions through the exports beside the same
// walk written inline with memchr and with byte loops, timed by the program
// itself: for builds without Google Benchmark, such as the 32-bit DLL under
// Wine. Prints the median of several runs of each and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parse_walks.h"

namespace {

// Nanoseconds per expression of `rounds` walks in one timed stretch.
double Time(walks::Walk walk, const std::string& s, int rounds) {
  // Read through a volatile, so that no walk is hoisted out of the loop.
  const char* volatile text = s.c_str();
  int64_t expressions = 0;
  int64_t values = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) values += walk(text, s.size(), &expressions);
  const auto stop = std::chrono::steady_clock::now();
  if (values <= 0 || expressions == 0) std::printf("walk failed\n");
  return std::chrono::duration<double, std::nano>(stop - start).count() /
         static_cast<double>(expressions);
}

double Median(walks::Walk walk, const std::string& s) {
  std::vector<double> t;
  for (int i = 0; i < 15; ++i) t.push_back(Time(walk, s, 500));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  const std::string s = walks::MakeCommand(1000);
  Time(walks::Library, s, 500);  // warm up
  const double library = Median(walks::Library, s);
  const double memchr = Median(walks::Memchr, s);
  const double bytes = Median(walks::Bytes, s);
  std::printf("parse walk, 1000 expressions: %6.2f ns/expression\n", library);
  std::printf("inline memchr walk:           %6.2f ns/expression\n", memchr);
  std::printf("byte-loop walk:               %6.2f ns/expression\n", bytes);
  std::printf("memchr walk / ours: %.2f   byte-loop walk / ours: %.2f\n", memchr / library,
              bytes / library);
  return 0;
}
