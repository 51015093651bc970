// Walks in every direction over random texts, checked step by step against a
// plain model of the stepping rules that walks from the start of the content
// for every step back and remembers nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "common/cpu.h"
#include "support/parser_model.h"
#include "support/test_heap.h"
#include "syntax/command_parser.h"
#include "syntax/scan.h"

namespace vorn {
namespace {

using test_support::ModelFind;
using test_support::ModelStep;
using test_support::ParserModel;

// Runs body with the searches chosen for this machine, then, where those
// are not the plain ones, once more with the plain searches.
template <typename Body>
void UnderEverySearch(const Body& body) {
  body();
#if VORN_SCAN_HAVE_SSE2
  if (scan::Sse2Chosen()) {
    SCOPED_TRACE("plain searches");
    const uint32_t hidden = cpu::HideFeatures(cpu::kSse2);
    body();
    cpu::HideFeatures(hidden);
  }
#endif
}

ModelStep Step(CommandParser& p, int32_t step) {
  ModelStep r;
  r.code = p.GetExpression(&r.expression, &r.length, step);
  r.cursor = p.cursor;
  return r;
}

// Mostly well-formed lists with now and then a stray delimiter, a NUL or a
// missing quotation mark. Lengths stay in the buffer.
std::string RandomList(std::mt19937& rng, int expressions) {
  static const char kStray[] = "=\" )x\0";
  std::uniform_int_distribution<int> pct(0, 99);
  std::string s;
  for (int i = 0; i < expressions; ++i) {
    if (i > 0) s += ' ';
    if (pct(rng) < 10) s += kStray[rng() % 6];
    s += std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 26));
    if (pct(rng) < 3) continue;  // no "="
    s += '=';
    if (pct(rng) < 5) s += ' ';
    s += '"';
    s += std::string(rng() % 4, pct(rng) < 10 ? '=' : 'v');
    if (pct(rng) < 2) s += kStray[rng() % 6];
    if (pct(rng) < 98) s += '"';
  }
  if (pct(rng) < 30) s += " xyz";
  return s;
}

// Loads text into buffer (exactly its size and a NUL) and p, and returns
// the model for the load; with a command, "C(" in front and ")" behind.
class Session {
 public:
  Session(CommandParser& parser, unsigned seed) : p_(parser), rng_(seed) {}

  void Load(const std::string& list, bool command) {
    buffer_.assign(list.begin(), list.end());
    if (command) {
      buffer_.insert(buffer_.begin(), {'C', '('});
      buffer_.push_back(')');
    }
    buffer_.push_back('\0');
    Reload(command);
  }

  // Loads what the buffer holds now, at the same address.
  void Reload(bool command) {
    const int32_t size = static_cast<int32_t>(buffer_.size() - 1);
    if (command) {
      const char* name;
      int32_t n;
      if (p_.GetCommand(buffer_.data(), size, &name, &n) != VORN_OK) {
        // Strays can break the command; a bare list always loads.
        command = false;
      }
    }
    if (!command) {
      ASSERT_EQ(VORN_OK, p_.SetContent(buffer_.data(), size));
    }
    model_ = {p_.text, p_.contentBegin, p_.cursor, p_.contentEnd};
  }

  // Random steps, checked one by one; walks back from the end now and then.
  void Walk(int steps) {
    std::uniform_int_distribution<int> pct(0, 99);
    for (int i = 0; i < steps; ++i) {
      const int r = pct(rng_);
      const int32_t step = r < 15 ? VORN_PeekNext : r < 55 ? VORN_TakeNext : VORN_StepBack;
      if (r >= 97) {
        RunToEndAndBack();
        if (::testing::Test::HasFatalFailure()) return;
        continue;
      }
      const ModelStep want = model_.Step(step);
      const ModelStep got = Step(p_, step);
      ASSERT_EQ(want, got) << "step " << i << " (" << step << ") at offset "
                           << (want.cursor - buffer_.data()) << " of "
                           << std::string(buffer_.data(), buffer_.size() - 1);
      if (got.expression != nullptr) CheckToken(got.expression, got.length);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  void RunToEndAndBack() {
    for (int32_t step : {VORN_TakeNext, VORN_StepBack}) {
      for (int guard = 0; guard < 100000; ++guard) {
        const ModelStep want = model_.Step(step);
        ASSERT_EQ(want, Step(p_, step));
        if (want.expression == nullptr) break;
      }
    }
  }

  // The expression splits as the model splits it, and so does every
  // shorter stretch of it.
  void CheckToken(const char* e, int32_t length) {
    const int32_t lengths[] = {length, static_cast<int32_t>(rng_() % (length + 1))};
    for (int32_t n : lengths) {
      const test_support::ModelToken want = test_support::ModelSplit(e, n);
      test_support::ModelToken got;
      got.code = CommandParser::GetToken(e, n, &got.name, &got.name_length, &got.value,
                                         &got.value_length);
      ASSERT_EQ(want.code, got.code) << std::string(e, length) << " with length " << n;
      ASSERT_EQ(want.name, got.name);
      ASSERT_EQ(want.name_length, got.name_length);
      ASSERT_EQ(want.value, got.value);
      ASSERT_EQ(want.value_length, got.value_length);
    }
  }

  // Puts the cursor anywhere in the content, as a host may not but a test
  // can: a step back then delivers the expression that contains it.
  void PlaceCursor() {
    if (p_.contentEnd <= p_.contentBegin) return;
    const std::size_t span = static_cast<std::size_t>(p_.contentEnd - p_.contentBegin);
    p_.cursor = model_.cursor = p_.contentBegin + rng_() % (span + 1);
  }

  std::vector<char>& buffer() { return buffer_; }
  std::mt19937& rng() { return rng_; }

 private:
  CommandParser& p_;
  std::mt19937 rng_;
  std::vector<char> buffer_;
  ParserModel model_;
};

TEST(ParserWalk, RandomStepsMatchThePlainRules) {
  UnderEverySearch([] {
    for (unsigned seed = 1; seed <= 400; ++seed) {
      SCOPED_TRACE(seed);
      CommandParser p;
      Session s(p, seed);
      const int expressions = 1 + static_cast<int>(seed % 7 == 0 ? 200 : seed % 12);
      s.Load(RandomList(s.rng(), expressions), seed % 2 == 0);
      s.Walk(60);
      s.PlaceCursor();
      s.Walk(20);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
  });
}

// Every load forgets what the one before found, also when the host loads
// new bytes at the same address with the same length.
TEST(ParserWalk, ALoadForgetsTheStartsFoundBefore) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const bool command = seed % 2 == 0;
    CommandParser p;
    Session s(p, seed);
    const std::string first = RandomList(s.rng(), 20);
    s.Load(first, command);
    s.RunToEndAndBack();
    s.Walk(30);
    // Other bytes, same size: the expressions start elsewhere now.
    std::string second = RandomList(s.rng(), 20);
    second.resize(first.size(), 'y');
    std::copy(second.begin(), second.end(), s.buffer().begin() + (command ? 2 : 0));
    s.Reload(command);
    s.RunToEndAndBack();
    s.Walk(30);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
}

// A failed load keeps the load before, and the starts found for it.
TEST(ParserWalk, AFailedLoadKeepsTheWalk) {
  CommandParser p;
  Session s(p, 7);
  s.Load("a=\"1\" b=\"22\" c=\"333\" d=\"4\"", true);
  s.RunToEndAndBack();
  s.Walk(10);
  const char* name;
  int32_t n;
  const char bad[] = "A(x(";
  ASSERT_EQ(VORN_ERR_SHAPE, p.GetCommand(bad, 4, &name, &n));
  ASSERT_EQ(VORN_ERR_MISSING, p.SetContent(nullptr, 4));
  s.Walk(40);
  s.RunToEndAndBack();
}

// A copy carries the load and walks on exactly like the original.
TEST(ParserWalk, ACopyWalksOnLikeTheOriginal) {
  CommandParser p;
  Session s(p, 11);
  s.Load(RandomList(s.rng(), 150), true);
  s.RunToEndAndBack();
  s.Walk(50);
  CommandParser copy(p);
  CommandParser assigned;
  assigned = p;
  for (int32_t step : {VORN_TakeNext, VORN_TakeNext, VORN_StepBack, VORN_StepBack, VORN_StepBack,
                       VORN_TakeNext, VORN_PeekNext}) {
    const ModelStep want = Step(p, step);
    EXPECT_EQ(want, Step(copy, step));
    EXPECT_EQ(want, Step(assigned, step));
  }
}

// When memory for the starts runs out, at any request, stepping back gives
// the same results; nothing is left behind.
TEST(ParserWalk, StepsBackAlikeWithoutMemory) {
  for (bool for_good : {false, true}) {
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(::testing::Message() << "request " << k << (for_good ? " on" : ""));
      test_support::TestHeap heap;
      heap.FailAt(k, for_good);
      {
        CommandParser p;
        Session s(p, 100 + k);
        // Enough expressions to need several growths of the starts.
        s.Load(RandomList(s.rng(), 600), false);
        s.RunToEndAndBack();
        s.Walk(200);
        s.Load(RandomList(s.rng(), 300), true);
        s.Walk(200);
        s.RunToEndAndBack();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
      }
      EXPECT_EQ(0u, heap.live_blocks());
      EXPECT_EQ(0, heap.foreign_frees());
    }
  }
}

// Random bytes rich in delimiters and NULs, exactly sized with a final NUL
// so that sanitizers see what is read; a start and a bound in or past them.
struct ScanCase {
  std::vector<char> text;
  std::size_t from;
  std::size_t max;
};

ScanCase RandomScanCase(std::mt19937& rng, int round) {
  // Every fourth case is long and sparse, so that whole clean stretches
  // are passed over.
  const bool sparse = round % 4 == 2;
  const std::size_t size = rng() % (sparse ? 400 : 80);
  ScanCase c{std::vector<char>(size + 1, '\0'), 0, 0};
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned r = sparse && rng() % 64 != 0 ? 15 : rng() % 16;
    c.text[i] = r < 2 ? '=' : r < 4 ? '"' : r == 4 ? '\0' : static_cast<char>('a' + r);
  }
  if (round % 3 == 0) {  // one NUL only, at the end
    for (std::size_t i = 0; i < size; ++i) {
      if (c.text[i] == '\0') c.text[i] = 'z';
    }
  }
  c.from = size == 0 ? 0 : rng() % (sparse ? 70 : size + 1);
  c.from = std::min(c.from, size);
  c.max = rng() % (size + 20);
  if (round % 10 == 0) c.max = SIZE_MAX - c.from;
  return c;
}

// Each search, in every kernel this machine runs, against the model search:
// every start alignment, every bound, the wanted bytes and NULs anywhere.
TEST(ParserScan, KernelsFindWhatTheModelFinds) {
  using Find = const char* (*)(const char*, std::size_t, char);
  using Triple = int (*)(const char*, std::size_t, char, char, const char**);
  std::vector<Find> finds = {scan::FindBeforePlain};
  std::vector<Triple> triples = {scan::FindTriplePlain};
#if VORN_SCAN_HAVE_SSE2
  if (scan::Sse2Chosen()) {
    finds.push_back(scan::FindBeforeSse2);
    triples.push_back(scan::FindTripleSse2);
  }
#elif VORN_SCAN_HAVE_NEON
  finds.push_back(scan::FindBeforeNeon);
  triples.push_back(scan::FindTripleNeon);
#endif
  std::mt19937 rng(3);
  // Every other case starts in the last 15 bytes of a page, where a kernel
  // must not load sixteen bytes from the start on.
  std::vector<char> pages(3 * 4096);
  for (int round = 0; round < 8000; ++round) {
    const ScanCase c = RandomScanCase(rng, round);
    const char* from = c.text.data() + c.from;
    if (round % 2 == 1) {
      const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pages.data());
      const std::uintptr_t page_end = ((base + 4096) & ~static_cast<std::uintptr_t>(4095)) + 4096;
      char* start = pages.data() + (page_end - base) - 1 - rng() % 15 - c.from;
      std::copy(c.text.begin(), c.text.end(), start);
      from = start + c.from;
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ", from " << c.from << ", max "
                                      << c.max);
    const char* want = ModelFind(from, c.max, '=');
    for (Find f : finds) ASSERT_EQ(want, f(from, c.max, '='));

    // "=", then two quotation marks, each search starting after the last.
    const char* want_at[3] = {};
    int want_found = 0;
    for (const char* p = want; p != nullptr && want_found < 3;) {
      want_at[want_found++] = p;
      const std::size_t used = static_cast<std::size_t>(p + 1 - from);
      p = want_found < 3 ? ModelFind(p + 1, c.max - used, '"') : nullptr;
    }
    for (Triple t : triples) {
      const char* at[3] = {};
      ASSERT_EQ(want_found, t(from, c.max, '=', '"', at));
      for (int i = 0; i < want_found; ++i) ASSERT_EQ(want_at[i], at[i]) << "delimiter " << i;
    }
  }
}

#if VORN_SCAN_HAVE_NEON
struct IsNeon {
  template <typename Scan>
  static bool Run() {
    return std::is_same<Scan, scan::Neon>::value;
  }
};

// Every aarch64 processor has NEON, so the parser always runs those searches.
TEST(ParserScan, NeonSearchesAreChosen) { EXPECT_TRUE(scan::WithChosen<IsNeon>()); }
#endif

}  // namespace
}  // namespace vorn
