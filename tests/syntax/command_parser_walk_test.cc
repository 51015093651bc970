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

#include "common/memcheck.h"
#include "support/parser_model.h"
#include "support/test_heap.h"
#include "syntax/command_parser.h"
#include "syntax/scan.h"

namespace vorn {
namespace {

using test_support::ModelFind;
using test_support::ModelStep;
using test_support::ParserModel;

// Sets the block-reads switch for as long as it lives, then puts it back.
class BlockReadsSetTo {
 public:
  explicit BlockReadsSetTo(bool allowed) : before_(scan::AllowBlockReads(allowed)) {}
  ~BlockReadsSetTo() { scan::AllowBlockReads(before_); }
  BlockReadsSetTo(const BlockReadsSetTo&) = delete;
  BlockReadsSetTo& operator=(const BlockReadsSetTo&) = delete;

 private:
  bool before_;
};

// Runs body under each setting of the block-reads switch: with block reads
// allowed (not on valgrind, whose memcheck would report them) and not.
template <typename Body>
void UnderEverySearch(const Body& body) {
  for (bool allowed : {true, false}) {
    if (allowed && OnValgrind()) continue;
    SCOPED_TRACE(allowed ? "block reads allowed" : "no block reads");
    BlockReadsSetTo setting(allowed);
    body();
  }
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

using Find = const char* (*)(const char*, std::size_t, char);
using Triple = int (*)(const char*, std::size_t, char, char, const char**);

// The searches to hold to the model: the plain pair, and where this
// process may run them, the block searches.
void SearchesHere(std::vector<Find>* finds, std::vector<Triple>* triples) {
  *finds = {scan::FindBeforePlain};
  *triples = {scan::FindTriplePlain};
#if VORN_SCAN_HAVE_LANES
  BlockReadsSetTo allowed(!OnValgrind());
  if (scan::BlocksChosen()) {
    finds->push_back(scan::FindBefore<scan::Lanes>);
    triples->push_back(scan::FindTriple<scan::Lanes>);
  }
#endif
}

// Every search against the model search on the bytes at from: the first
// "=", then the "=" and two quotation marks, each search starting after
// the last.
::testing::AssertionResult ModelAnswers(const std::vector<Find>& finds,
                                        const std::vector<Triple>& triples, const char* from,
                                        std::size_t max) {
  const char* want = ModelFind(from, max, '=');
  for (std::size_t i = 0; i < finds.size(); ++i) {
    if (finds[i](from, max, '=') != want) {
      return ::testing::AssertionFailure() << "find " << i << " differs";
    }
  }
  const char* want_at[3] = {};
  int want_found = 0;
  for (const char* p = want; p != nullptr && want_found < 3;) {
    want_at[want_found++] = p;
    const std::size_t used = static_cast<std::size_t>(p + 1 - from);
    p = want_found < 3 ? ModelFind(p + 1, max - used, '"') : nullptr;
  }
  for (std::size_t i = 0; i < triples.size(); ++i) {
    const char* at[3] = {};
    const int found = triples[i](from, max, '=', '"', at);
    if (found != want_found || !std::equal(at, at + found, want_at)) {
      return ::testing::AssertionFailure()
             << "triple " << i << " found " << found << ", the model " << want_found;
    }
  }
  return ::testing::AssertionSuccess();
}

// Three pages of which the middle one's end is where texts are placed.
class PageEnd {
 public:
  PageEnd() : pages_(3 * 4096) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pages_.data());
    end_ = pages_.data() + ((((base + 4096) & ~static_cast<std::uintptr_t>(4095)) + 4096) - base);
  }
  // Copies text to `offset` bytes from the page's end (before it when
  // negative) and returns where it starts.
  char* Place(const std::vector<char>& text, std::ptrdiff_t offset) {
    char* at = end_ + offset;
    std::copy(text.begin(), text.end(), at);
    return at;
  }

 private:
  std::vector<char> pages_;
  char* end_;
};

// Each search, against the model search: every start alignment, every
// bound, the wanted bytes and NULs anywhere; every other case starts in the
// last 15 bytes of a page, where a block search must not load sixteen bytes
// from the start on.
TEST(ParserScan, SearchesFindWhatTheModelFinds) {
  std::vector<Find> finds;
  std::vector<Triple> triples;
  SearchesHere(&finds, &triples);
  std::mt19937 rng(3);
  PageEnd page;
  for (int round = 0; round < 8000; ++round) {
    const ScanCase c = RandomScanCase(rng, round);
    const char* from = c.text.data() + c.from;
    if (round % 2 == 1) {
      const std::ptrdiff_t left = 1 + static_cast<std::ptrdiff_t>(rng() % 15);
      from = page.Place(c.text, -left - static_cast<std::ptrdiff_t>(c.from)) + c.from;
    }
    ASSERT_TRUE(ModelAnswers(finds, triples, from, c.max))
        << "round " << round << ", from " << c.from << ", max " << c.max;
  }
}

// Short stretches of delimiters behind 64 bytes of filler, their NUL at
// the page's last byte or up to 16 bytes before it (every alignment of the
// NUL in a block); every start from the filler's first byte to the NUL, so
// every offset within the last 80 bytes of a page; bounds short of the
// delimiters, at them and past the NUL.
TEST(ParserScan, EveryOffsetBeforeAPageEnd) {
  std::vector<Find> finds;
  std::vector<Triple> triples;
  SearchesHere(&finds, &triples);
  PageEnd page;
  const std::string stretches[] = {"",
                                   "k=\"v\"",
                                   "=\"\"",
                                   "name=\"value\" b=\"2\"",
                                   "k=\"v",
                                   std::string("k=\"\0\"", 5),
                                   "\"=\"=\"",
                                   "abcdefghijklmnopq=r\"s\"t"};
  for (const std::string& stretch : stretches) {
    std::vector<char> text(64 + stretch.size() + 1, 'x');
    std::copy(stretch.begin(), stretch.end(), text.begin() + 64);
    text.back() = '\0';
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(text.size());
    for (std::ptrdiff_t after = 0; after <= 16; ++after) {
      const char* start = page.Place(text, -after - size);
      for (std::size_t from = 0; from < text.size(); ++from) {
        const std::size_t left = text.size() - from;  // to the NUL, included
        for (std::size_t max : {std::size_t{0}, std::size_t{1}, left - 4, left - 1, left,
                                left + 40, SIZE_MAX - 4096}) {
          ASSERT_TRUE(ModelAnswers(finds, triples, start + from, max))
              << "stretch \"" << stretch << "\", from " << from << ", max " << max
              << ", NUL " << after << " bytes before the page's end";
        }
      }
    }
  }
}

#if VORN_SCAN_HAVE_LANES
struct ChoosesBlocks {
  template <typename Scan>
  static bool Run() {
    return std::is_same<Scan, scan::Blocks>::value;
  }
};

// Every x86-64 and aarch64 processor has the lanes, so the switch alone
// decides: off, every processor searches byte by byte.
TEST(ParserScan, TheSwitchChoosesTheSearches) {
  {
    BlockReadsSetTo off(false);
    EXPECT_FALSE(scan::WithChosen<ChoosesBlocks>());
  }
#if defined(__x86_64__) || defined(__aarch64__)
  if (!OnValgrind()) {
    BlockReadsSetTo on(true);
    EXPECT_TRUE(scan::WithChosen<ChoosesBlocks>());
  }
#endif
}
#endif

// Block reads are allowed exactly where the process is not on valgrind.
TEST(ParserScan, BlockReadsUnlessOnValgrind) {
  EXPECT_EQ(!OnValgrind(), scan::BlockReads());
}

}  // namespace
}  // namespace vorn
