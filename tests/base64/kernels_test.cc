// Every SIMD kernel against the scalar one: the same pointer-or-null, the
// same length and the same whole buffer, zero bytes after the result and
// buffer size included. Inputs live in heap blocks of their exact size so
// that sanitizers see any read past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "base64/base64_codec.h"
#include "base64/kernels.h"
#include "base64/tables.h"
#include "base64/transcode.h"
#include "common/cpu.h"
#include "support/base64_kernels.h"
#include "support/random_bytes.h"
#include "support/test_heap.h"

namespace vorn {
namespace {

using test_support::KernelTest;
using test_support::RandomBytes;
using test_support::ScopedKernel;
using test_support::TestHeap;

// What a host can observe of a result.
struct Outcome {
  bool null = true;
  int32_t length = 0;
  std::string block;  // the result and the zeros after it, all a host may read
  bool operator==(const Outcome& o) const {
    return null == o.null && length == o.length && block == o.block;
  }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.null ? "null" : "block of ") << o.block.size() << " bytes, length "
            << o.length;
}

Outcome Observe(const Base64Codec& codec, const void* p, int32_t length) {
  Outcome o;
  o.null = p == nullptr;
  o.length = length;
  if (p != nullptr) {
    o.block.assign(static_cast<const char*>(p), codec.result.size());
  }
  return o;
}

// Runs one operation on a scalar codec and on the kernel's codec. The two
// codecs live as long as the pair, so reuse of their blocks is compared too.
class CodecPair {
 public:
  explicit CodecPair(const base64::Kernel* kernel) : kernel_(kernel) {}

  // Each call returns whether the kernel gave what the scalar kernel gave;
  // callers ASSERT_TRUE it, so that a broken kernel stops at its first case.
  ::testing::AssertionResult Encode(const std::vector<unsigned char>& data) {
    const unsigned char* p = data.empty() ? nullptr : data.data();
    static const unsigned char kNothing = 0;
    if (p == nullptr) p = &kNothing;
    const int32_t n = static_cast<int32_t>(data.size());
    Outcome want, got;
    {
      ScopedKernel k(&base64::kScalarKernel);
      want = Observe(scalar_, scalar_.Encode(p, n), -1);
    }
    {
      ScopedKernel k(kernel_);
      got = Observe(fast_, fast_.Encode(p, n), -1);
    }
    if (want == got) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "encode of " << n << " bytes: the scalar kernel gave "
                                         << want << ", this one " << got;
  }

  ::testing::AssertionResult Decode(const std::string& text, int32_t length) {
    // An exact-size copy, so that a read past the text is a read past a block.
    std::vector<char> copy(text.begin(), text.end());
    const char* p = copy.empty() ? "" : copy.data();
    Outcome want, got;
    {
      ScopedKernel k(&base64::kScalarKernel);
      int32_t n = length;
      const unsigned char* r = scalar_.Decode(p, &n);
      want = Observe(scalar_, r, n);
    }
    {
      ScopedKernel k(kernel_);
      int32_t n = length;
      const unsigned char* r = fast_.Decode(p, &n);
      got = Observe(fast_, r, n);
    }
    if (want == got) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "decode of " << length << " bytes of \""
                                         << Printable(text, length)
                                         << "\": the scalar kernel gave " << want
                                         << ", this one " << got;
  }

  const TestHeap& heap() const { return heap_; }

 private:
  static std::string Printable(const std::string& text, int32_t length) {
    std::string s;
    for (int32_t i = 0; i < length && i < 400; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c < 0x7f) {
        s += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789abcdef";
        s += "\\x";
        s += kHex[c >> 4];
        s += kHex[c & 15];
      }
    }
    if (length > 400) s += "...";
    return s;
  }

  TestHeap heap_;
  const base64::Kernel* kernel_;
  Base64Codec scalar_;
  Base64Codec fast_;
};

std::string Encoded(const std::vector<unsigned char>& data) {
  Base64Codec codec;
  ScopedKernel k(&base64::kScalarKernel);
  return codec.Encode(data.empty() ? reinterpret_cast<const unsigned char*>("") : data.data(),
                      static_cast<int32_t>(data.size()));
}

// Text made of alphabet characters, CR LF, other bytes and "=", in
// proportions that differ from text to text: from clean lines to junk.
std::string RandomText(std::mt19937& rng, std::size_t n) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const int kAlphaPermille[] = {1000, 995, 970, 900, 600, 200};
  static const int kPadPermille[] = {0, 0, 1, 10, 100, 400};
  const int alpha = kAlphaPermille[rng() % 6];
  const int pad = kPadPermille[rng() % 6];
  std::string s;
  while (s.size() < n) {
    const int r = static_cast<int>(rng() % 1000);
    if (r < pad) {
      s += '=';
    } else if (r < pad + alpha) {
      s += kAlphabet[rng() % 64];
    } else if (r % 3 == 0) {
      s += "\r\n";
    } else {
      s += static_cast<char>(rng());
    }
  }
  s.resize(n);
  return s;
}

// The characters of encoded text without its line breaks.
std::string Unbroken(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c != '\r' && c != '\n') s += c;
  }
  return s;
}

// How other encoders lay out their text: lines of `width` characters (0:
// one unbroken line), each but the last followed by `breaks`.
struct Layout {
  std::size_t width;
  const char* breaks;
};

// The characters of `clean` laid out so.
std::string Relaid(const std::string& clean, std::size_t width, const std::string& breaks) {
  if (width == 0) return clean;
  std::string s;
  for (std::size_t at = 0; at < clean.size(); at += width) {
    if (at > 0) s += breaks;
    s.append(clean, at, width);
  }
  return s;
}

// With VORN_TEST_KERNEL=<name> in its environment, this program runs every
// test with that kernel in force, so that the codec's other tests cover each
// kernel too (tests/CMakeLists.txt adds one such run per SIMD kernel). A
// kernel this machine lacks skips the run; a name of none fails it.
class KernelFromEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("VORN_TEST_KERNEL");
    if (name == nullptr || *name == '\0') return;
    const base64::Kernel* kernel = base64::FindKernel(name);
    if (kernel == nullptr) {
      const bool known = std::strcmp(name, "ssse3") == 0 || std::strcmp(name, "avx2") == 0 ||
                         std::strcmp(name, "avx512") == 0 || std::strcmp(name, "neon") == 0;
      ASSERT_TRUE(known) << "VORN_TEST_KERNEL names no kernel: " << name;
      GTEST_SKIP() << "this machine has no " << name << " kernel";
    }
    base64::ForceKernel(kernel);
  }
  void TearDown() override { base64::ForceKernel(nullptr); }
};
::testing::Environment* const g_kernel_environment =
    ::testing::AddGlobalTestEnvironment(new KernelFromEnvironment);

class Base64Kernel : public KernelTest {};

TEST_P(Base64Kernel, EncodeMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(7);
  // Every length around the first lines, then random ones.
  for (std::size_t n = 0; n <= 300; ++n) ASSERT_TRUE(pair.Encode(RandomBytes(rng, n)));
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(pair.Encode(RandomBytes(rng, rng() % 5001)));
  // Every byte value in every position of a line.
  for (int b = 0; b < 256; ++b) {
    std::vector<unsigned char> data(114, static_cast<unsigned char>(b));
    for (std::size_t i = 0; i < data.size(); i += 5) data[i] = static_cast<unsigned char>(255 - b);
    ASSERT_TRUE(pair.Encode(data));
  }
}

// The codec does not call a kernel's encode for fewer than encode_from
// bytes: below it the kernel must take nothing, and at it something, or
// small calls would lose the kernel for no gain.
TEST_P(Base64Kernel, EncodeTakesBytesFromItsLeastOn) {
  const base64::Kernel& k = *kernel();
  ASSERT_GE(k.encode_from, 3u);
  // EncodeText writes what the kernel was not given without line breaks:
  // no kernel may leave a whole line to it.
  ASSERT_LE(k.encode_from, std::size_t{base64::kLineInput});
  const std::vector<unsigned char> data(k.encode_from, 0x5a);
  std::vector<unsigned char> out(2 * data.size() + 64);
  std::size_t produced = 1;
  EXPECT_EQ(0u, k.encode(data.data(), data.size() - 1, out.data(), &produced));
  EXPECT_EQ(0u, produced);
  EXPECT_LT(0u, k.encode(data.data(), data.size(), out.data(), &produced));
  EXPECT_LT(0u, produced);
}

TEST_P(Base64Kernel, DecodeOfEncodedTextMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const std::string text = Encoded(RandomBytes(rng, rng() % 3800));
    const int32_t n = static_cast<int32_t>(text.size());
    ASSERT_TRUE(pair.Decode(text, n));
    // Cut anywhere, also inside a group or between CR and LF.
    ASSERT_TRUE(pair.Decode(text, n == 0 ? 0 : static_cast<int32_t>(rng() % n)));
  }
}

TEST_P(Base64Kernel, DecodeOfMixedTextMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(13);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = RandomText(rng, rng() % 5001);
    const int32_t n = static_cast<int32_t>(text.size());
    ASSERT_TRUE(pair.Decode(text, n));
    ASSERT_TRUE(pair.Decode(text, n == 0 ? 0 : static_cast<int32_t>(rng() % n)));
  }
}

// One odd byte, alone or followed by "=", at every position of two blocks of
// alphabet characters, with the text also starting and ending at each offset.
TEST_P(Base64Kernel, DecodeOfEveryByteInEveryPositionMatchesScalar) {
  CodecPair pair(kernel());
  const std::string clean =
      "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2";
  for (int b = 0; b < 256; ++b) {
    for (std::size_t pos = 0; pos < clean.size(); ++pos) {
      std::string text = clean;
      text[pos] = static_cast<char>(b);
      ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
      if (pos + 1 < text.size()) {
        text[pos + 1] = '=';
        ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
      }
    }
  }
  for (std::size_t from = 0; from < clean.size(); ++from) {
    const int32_t n = static_cast<int32_t>(clean.size() - from);
    ASSERT_TRUE(pair.Decode(clean.substr(from), n));
    ASSERT_TRUE(pair.Decode("=" + clean.substr(from), n + 1));
    ASSERT_TRUE(pair.Decode("\r\n=" + clean.substr(from), n + 3));
  }
}

// The encoder's own lines, which the kernels decode by a path of their own,
// with one byte changed at every position (and cut there): a line break, an "=", a
// passed-over byte or another character where each check of that path
// looks (CR LF after 76 characters, the blocks' edges, the last line).
TEST_P(Base64Kernel, DecodeOfLinesWithOneByteChangedMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(19);
  for (std::size_t n : {114u, 150u, 171u}) {
    const std::string clean = Encoded(RandomBytes(rng, n));
    for (std::size_t pos = 0; pos < clean.size(); ++pos) {
      for (char c : {'=', '\r', '\n', ' ', 'A', '\x80'}) {
        std::string text = clean;
        text[pos] = c;
        ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
      }
      ASSERT_TRUE(pair.Decode(clean, static_cast<int32_t>(pos)));
    }
    // A line without its CR LF, which runs on into the next.
    for (std::size_t at = 76; at < clean.size(); at += 78) {
      std::string joined = clean;
      joined.erase(at, 2);
      ASSERT_TRUE(pair.Decode(joined, static_cast<int32_t>(joined.size())));
    }
  }
}

// Text as other encoders lay it out, which the kernels decode by the layout
// they measure on its first line: one unbroken line, and lines of many
// widths (below, at and above a block, and not a multiple of 4) ending in
// LF or CR LF; whole, with a break after the last line, and cut anywhere.
TEST_P(Base64Kernel, DecodeOfOtherLayoutsMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(29);
  static const Layout kLayouts[] = {{0, ""},     {76, "\n"},   {64, "\n"},   {64, "\r\n"},
                                    {60, "\n"},  {72, "\r\n"}, {32, "\n"},   {16, "\r\n"},
                                    {4, "\n"},   {128, "\n"},  {132, "\r\n"}, {75, "\n"},
                                    {77, "\r\n"}, {78, "\n"},   {1, "\n"}};
  for (const Layout& layout : kLayouts) {
    for (int i = 0; i < 40; ++i) {
      const std::string clean = Unbroken(Encoded(RandomBytes(rng, rng() % 1200)));
      std::string text = Relaid(clean, layout.width, layout.breaks);
      if (i % 4 == 1) text += layout.breaks;
      const int32_t n = static_cast<int32_t>(text.size());
      ASSERT_TRUE(pair.Decode(text, n)) << "lines of " << layout.width;
      ASSERT_TRUE(pair.Decode(text, n == 0 ? 0 : static_cast<int32_t>(rng() % n)));
    }
  }
  // Random widths and breaks, changing from line to line now and then.
  for (int i = 0; i < 300; ++i) {
    const std::string clean = Unbroken(Encoded(RandomBytes(rng, rng() % 3000)));
    std::string text;
    std::size_t width = 4 * (1 + rng() % 40) + (rng() % 4 == 0 ? rng() % 4 : 0);
    const char* breaks = rng() % 2 == 0 ? "\n" : "\r\n";
    for (std::size_t at = 0; at < clean.size(); at += width) {
      if (at > 0) text += breaks;
      if (rng() % 16 == 0) width = 4 * (1 + rng() % 40);
      if (rng() % 16 == 0) breaks = rng() % 2 == 0 ? "\n" : "\r\n";
      text.append(clean, at, width);
    }
    ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
  }
}

// A few lines of each layout with one byte changed at every position (and
// cut there): where each line's break is looked for, at the blocks' edges,
// in the measured first line and in the last.
TEST_P(Base64Kernel, DecodeOfOtherLayoutsWithOneByteChangedMatchesScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(31);
  static const Layout kLayouts[] = {{0, ""}, {76, "\n"}, {64, "\n"}, {64, "\r\n"}, {68, "\n"}};
  for (const Layout& layout : kLayouts) {
    const std::string clean = Unbroken(Encoded(RandomBytes(rng, 200)));
    const std::string base = Relaid(clean, layout.width, layout.breaks);
    for (std::size_t pos = 0; pos < base.size(); ++pos) {
      for (char c : {'=', '\r', '\n', ' ', 'A', '\x80'}) {
        std::string text = base;
        text[pos] = c;
        ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
      }
      ASSERT_TRUE(pair.Decode(base, static_cast<int32_t>(pos)));
      // A line break put in or taken out here.
      std::string inserted = base;
      inserted.insert(pos, layout.breaks[0] == '\0' ? "\n" : layout.breaks);
      ASSERT_TRUE(pair.Decode(inserted, static_cast<int32_t>(inserted.size())));
      std::string erased = base;
      erased.erase(pos, 1);
      ASSERT_TRUE(pair.Decode(erased, static_cast<int32_t>(erased.size())));
    }
  }
}

// Big and small results in turn: a reused block must never show what an
// earlier, longer result left in it.
TEST_P(Base64Kernel, ResultsAfterLongerOnesMatchScalar) {
  CodecPair pair(kernel());
  std::mt19937 rng(17);
  for (int i = 0; i < 200; ++i) {
    const std::size_t n = i % 2 == 0 ? 3000 + rng() % 2000 : rng() % 100;
    if (rng() % 2 == 0) {
      ASSERT_TRUE(pair.Encode(RandomBytes(rng, n)));
    } else {
      const std::string text = i % 3 == 0 ? RandomText(rng, n) : Encoded(RandomBytes(rng, n));
      ASSERT_TRUE(pair.Decode(text, static_cast<int32_t>(text.size())));
    }
  }
  EXPECT_EQ(2u, pair.heap().live_blocks());
}

// The codec clears after a result only what earlier results wrote, so a
// kernel must write nothing past the bytes it reports.
TEST_P(Base64Kernel, WritesNothingPastItsResult) {
  std::mt19937 rng(23);
  constexpr unsigned char kUntouched = 0xEE;
  constexpr std::size_t kBeyond = 96;
  for (std::size_t n = 0; n <= 700; ++n) {
    const std::vector<unsigned char> data = RandomBytes(rng, n);
    std::vector<unsigned char> text(VORN_BASE64_ENCODED_LENGTH(n) + kBeyond, kUntouched);
    const std::size_t chars = base64::EncodeText(data.data(), n, text.data());
    ASSERT_EQ(std::vector<unsigned char>(text.size() - chars, kUntouched),
              std::vector<unsigned char>(text.begin() + chars, text.end()))
        << "encode of " << n << " bytes";
    const std::string mixed = RandomText(rng, n);
    // Other encoders' lines, of a width from 4 to 280, the last one whole.
    const std::size_t width = 4 * (1 + n % 70);
    std::string clean = Unbroken(std::string(text.begin(), text.begin() + chars));
    clean.resize(clean.size() / width * width);
    const std::string laid = Relaid(clean, width, n % 2 == 0 ? "\n" : "\r\n");
    for (const std::string& in : {std::string(text.begin(), text.begin() + chars), mixed, laid}) {
      std::vector<unsigned char> bytes(in.size() + kBeyond, kUntouched);
      const std::size_t count = base64::DecodeText(
          reinterpret_cast<const unsigned char*>(in.data()), in.size(), bytes.data());
      ASSERT_EQ(std::vector<unsigned char>(bytes.size() - count, kUntouched),
                std::vector<unsigned char>(bytes.begin() + count, bytes.end()))
          << "decode of " << in.size() << " characters";
    }
  }
}

VORN_INSTANTIATE_KERNEL_TESTS(Base64Kernel);

TEST(Base64KernelChoice, ScalarComesFirstAndTheBestIsChosen) {
  ScopedKernel automatic(nullptr);
  int count = 0;
  const base64::Kernel* const* kernels = base64::SupportedKernels(&count);
  ASSERT_GE(count, 1);
  EXPECT_EQ(&base64::kScalarKernel, kernels[0]);
  EXPECT_EQ(kernels[count - 1], &base64::ActiveKernel());
  {
    ScopedKernel k(&base64::kScalarKernel);
    EXPECT_EQ(&base64::kScalarKernel, &base64::ActiveKernel());
    {
      ScopedKernel inner(kernels[count - 1]);
      EXPECT_EQ(kernels[count - 1], &base64::ActiveKernel());
    }
    EXPECT_EQ(&base64::kScalarKernel, &base64::ActiveKernel()) << "the outer choice is back";
  }
  EXPECT_EQ(kernels[count - 1], &base64::ActiveKernel());
  EXPECT_EQ(nullptr, base64::FindKernel("no such kernel"));
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  EXPECT_STREQ("neon", base64::ActiveKernel().name) << "every aarch64 processor has NEON";
#endif
}

// A kernel is chosen, or forced, only where the processor has everything its
// record needs; a record that this machine cannot run is never used.
TEST(Base64KernelChoice, OnlyKernelsThisMachineRuns) {
  ScopedKernel automatic(nullptr);
  int count = 0;
  const base64::Kernel* const* kernels = base64::SupportedKernels(&count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(0u, kernels[i]->needs & ~cpu::Detected()) << kernels[i]->name;
  }
  const base64::Kernel* const best = &base64::ActiveKernel();
  // A record that is not one of SupportedKernels.
  const base64::Kernel stranger = {"avx2", 0, best->encode, best->encode_from,
                                   best->decode_lines, best->compact, best->pack};
  EXPECT_EQ(nullptr, base64::ForceKernel(&stranger));
  EXPECT_EQ(best, &base64::ActiveKernel()) << "the automatic choice stays";
  for (const base64::Kernel* k :
       {base64::kSsse3Kernel, base64::kAvx2Kernel, base64::kAvx512Kernel, base64::kNeonKernel}) {
    if (k == nullptr || (k->needs & ~cpu::Detected()) == 0) continue;
    base64::ForceKernel(k);
    EXPECT_EQ(best, &base64::ActiveKernel()) << k->name << " is not forced on this machine";
  }
}

// What a target string of the kernels needs, with what each of its names
// implies: a missing implication would let a kernel run where an
// instruction it was compiled with is absent.
static_assert(cpu::TargetNeeds("ssse3") == (cpu::kSse2 | cpu::kSsse3), "");
static_assert(cpu::TargetNeeds("avx2") == (cpu::kSse2 | cpu::kSsse3 | cpu::kAvx2), "");
static_assert(cpu::TargetNeeds("avx512vbmi,popcnt") ==
                  (cpu::TargetNeeds("avx2") | cpu::kAvx512F | cpu::kAvx512Bw |
                   cpu::kAvx512Vbmi | cpu::kPopcnt),
              "");
static_assert(cpu::TargetNeeds("avx512vl,avx512vbmi2") ==
                  (cpu::TargetNeeds("avx512bw") | cpu::kAvx512Vl | cpu::kAvx512Vbmi2),
              "");
static_assert(cpu::TargetNeeds("") == 0, "");

// Says which kernels this run holds to the scalar one, and is skipped,
// naming them, when the build has a kernel that this machine cannot run.
TEST(Base64KernelChoice, EveryBuiltKernelRunsHere) {
  std::string exercised = "kernels exercised:";
  for (const std::string& name : test_support::SupportedKernelNames()) exercised += " " + name;
  std::string untested;
  for (const base64::Kernel* k :
       {base64::kSsse3Kernel, base64::kAvx2Kernel, base64::kAvx512Kernel, base64::kNeonKernel}) {
    if (k != nullptr && base64::FindKernel(k->name) == nullptr) {
      untested += std::string(" ") + k->name;
    }
  }
  // On x86 the clang builds also run the AVX-512 kernel emulated.
  const bool emulated = base64::kAvx512Kernel != nullptr &&
                        base64::FindKernel(base64::kAvx512Kernel->name) == nullptr;
  std::printf("%s; not tested here:%s%s\n", exercised.c_str(),
              untested.empty() ? " none" : untested.c_str(),
              emulated ? " (avx512 emulated: ctest -L emulation in a clang build)" : "");
  if (!untested.empty()) GTEST_SKIP() << exercised << "; not tested here:" << untested;
}

}  // namespace
}  // namespace vorn
