// Loading and unloading the real DLL: what it allocates, what it gives back
// at FreeLibrary without being asked, and what threads do to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "heap_hook.h"
#include "library.h"

namespace vorn {
namespace test_support {
namespace {

constexpr char kCommand[] = "SET(a=\"1\" b=\"22\" )";

TEST(Lifecycle, LoadAndUnloadWithoutACall) {
  for (int i = 0; i < 3; ++i) {
    Library library;
    ASSERT_TRUE(library.loaded()) << "error " << GetLastError();
    HeapHook hook(library.module());
    ASSERT_TRUE(hook.hooked());
    EXPECT_TRUE(library.Unload());
    EXPECT_EQ(nullptr, GetModuleHandleA(kModuleName)) << "still mapped after FreeLibrary";
    // Only the C runtime's table of exit handlers goes back to the heap.
    EXPECT_EQ(0, hook.allocations());
    EXPECT_LE(hook.free_count(), 1);
  }
}

// Builds a text of text_bytes and encodes data_bytes, and releases neither.
struct Leftovers {
  const char* text;
  const char* encoded;
};
Leftovers BuildAndEncode(const Library& library, int32_t text_bytes, int32_t data_bytes) {
  const std::string value(text_bytes, 'v');
  const std::vector<unsigned char> data(data_bytes, 0xA5);
  Leftovers out{};
  if (VORN_PROC(library, VORN_AddCommand)("SET", 3) != VORN_OK) return out;
  if (VORN_PROC(library, VORN_AddToken)("a", 1, value.data(), text_bytes) != VORN_OK) return out;
  out.text = VORN_PROC(library, VORN_GetSyntaxStr)();
  out.encoded = VORN_PROC(library, VORN_Base64Encode)(data.data(), data_bytes);
  return out;
}

// The block a Base64 result lies in: the codec places its result within the
// first 4 KiB of its block (Base64Codec::kPlacementRoom).
const void* BlockOf(const HeapHook& hook, const char* result) {
  for (std::size_t back = 0; result != nullptr && back < 4096; ++back) {
    if (hook.IsLive(result - back)) return result - back;
  }
  return nullptr;
}

// FreeLibrary releases the builder's text and then the codec's result. Two
// witnesses: the hooked heap calls name the very blocks handed out, and the
// process's committed private memory (the blocks are a few megabytes, so
// the heap takes them from fresh pages) goes back to where it was.
TEST(Lifecycle, UnloadReleasesTheTextAndTheEncoding) {
  constexpr int32_t kTextBytes = 3 << 20;
  constexpr int32_t kDataBytes = 3 << 20;  // encodes to about 4 MB
  const std::uintptr_t before = CommittedPrivateBytes();

  Library library;
  ASSERT_TRUE(library.loaded()) << "error " << GetLastError();
  HeapHook hook(library.module());
  ASSERT_TRUE(hook.hooked());
  const Leftovers left = BuildAndEncode(library, kTextBytes, kDataBytes);
  ASSERT_NE(nullptr, left.text);
  ASSERT_NE(nullptr, left.encoded);
  ASSERT_TRUE(hook.IsLive(left.text));
  const void* const encoded_block = BlockOf(hook, left.encoded);
  ASSERT_NE(nullptr, encoded_block);
  const std::uintptr_t loaded = CommittedPrivateBytes();
  EXPECT_GT(loaded, before + kTextBytes + kDataBytes) << "the witness cannot see the buffers";

  hook.ResetCounts();
  ASSERT_TRUE(library.Unload());
  EXPECT_FALSE(hook.IsLive(left.text));
  EXPECT_FALSE(hook.IsLive(encoded_block));
  EXPECT_EQ(0, hook.live_count());
  // The two buffers, then at most the C runtime's table of exit handlers.
  ASSERT_GE(hook.free_count(), 2);
  EXPECT_LE(hook.free_count(), 3);
  EXPECT_EQ(left.text, hook.freed(0)) << "the builder goes first";
  EXPECT_EQ(encoded_block, hook.freed(1));
  EXPECT_EQ(0, hook.allocations());

  const std::uintptr_t after = CommittedPrivateBytes();
  EXPECT_LT(after, before + (256 << 10))
      << "before " << before << ", loaded " << loaded << ", after " << after;
}

DWORD WINAPI DoNothing(void*) { return 0; }

// Thread attach and detach run none of the library's code: state and heap
// stay as they were.
TEST(Lifecycle, ThreadsComingAndGoingChangeNothing) {
  Library library;
  ASSERT_TRUE(library.loaded()) << "error " << GetLastError();
  const char* name;
  int32_t name_length;
  ASSERT_EQ(VORN_OK, VORN_PROC(library, VORN_GetCommand)(kCommand, 18, &name, &name_length));
  const char* e;
  int32_t n;
  ASSERT_EQ(VORN_OK, VORN_PROC(library, VORN_GetExpression)(&e, &n, VORN_TakeNext));
  ASSERT_EQ(VORN_OK, VORN_PROC(library, VORN_AddCommand)("PUT", 3));
  ASSERT_EQ(VORN_OK, VORN_PROC(library, VORN_AddToken)("id", 2, "7", 1));
  const char* encoded = VORN_PROC(library, VORN_Base64Encode)("abcd", 4);
  ASSERT_NE(nullptr, encoded);
  const std::string encoded_copy = encoded;

  HeapHook hook(library.module());
  ASSERT_TRUE(hook.hooked());
  for (int i = 0; i < 4; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
  }
  EXPECT_EQ(0, hook.allocations());
  EXPECT_EQ(0, hook.free_count());

  const char* content;
  int32_t content_length;
  ASSERT_EQ(VORN_OK, VORN_PROC(library, VORN_GetContent)(&content, &content_length));
  EXPECT_EQ(kCommand + 9, content) << "the parser's cursor moved";
  EXPECT_EQ(9, content_length);
  EXPECT_EQ(encoded_copy, std::string(encoded));
  EXPECT_STREQ("PUT(id=\"7\" )", VORN_PROC(library, VORN_GetSyntaxStr)());
}

// Least-squares slope of samples[first..] over their index.
double Slope(const std::vector<double>& samples, std::size_t first) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double count = static_cast<double>(samples.size() - first);
  for (std::size_t i = first; i < samples.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x;
    sy += samples[i];
    sxx += x * x;
    sxy += x * samples[i];
  }
  return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

// Committed private bytes after each of cycles loads, uses of all three
// families without releasing, and unloads; plus host_leak bytes that the
// host itself allocates and keeps per cycle.
std::vector<double> Cycle(int cycles, std::size_t host_leak, std::vector<void*>* kept) {
  std::vector<double> samples;
  samples.reserve(cycles);
  for (int i = 0; i < cycles; ++i) {
    {
      Library library;
      if (!library.loaded()) break;
      const char* name;
      int32_t name_length;
      if (VORN_PROC(library, VORN_GetCommand)(kCommand, 18, &name, &name_length) != VORN_OK) {
        break;
      }
      const char* e;
      int32_t n;
      VORN_PROC(library, VORN_GetExpression)(&e, &n, VORN_TakeNext);
      const Leftovers left = BuildAndEncode(library, 96 << 10, 72 << 10);
      if (left.text == nullptr || left.encoded == nullptr) break;
    }
    if (host_leak != 0) kept->push_back(std::calloc(1, host_leak));
    samples.push_back(static_cast<double>(CommittedPrivateBytes()));
  }
  return samples;
}

// This DLL leaves nothing behind per cycle under Wine 8, but a statically
// linked C++ runtime that brings its exception support along leaves about
// 19 KB per load and unload whatever the library does; the bound allows
// for that. The buffers of one cycle are about 200 KB, so keeping them
// would show as a slope three times the bound.
constexpr double kSlopeBound = 64 << 10;

TEST(Lifecycle, AThousandCyclesReleaseEverything) {
  constexpr int kCycles = 1000;
  const std::vector<double> samples = Cycle(kCycles, 0, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(kCycles), samples.size());
  const double slope = Slope(samples, 50);
  std::printf("committed private memory: %.0f KB after the first cycle, %.0f KB after the last,"
              " %.1f KB per cycle\n",
              samples.front() / 1024, samples.back() / 1024, slope / 1024);
  RecordProperty("bytes_per_cycle", std::to_string(static_cast<long>(slope)));
  EXPECT_LT(slope, kSlopeBound);
}

// The same measure sees a leak of the buffers' size: the host keeps 200 KB
// per cycle.
TEST(Lifecycle, TheCycleMeasureSeesALeak) {
  std::vector<void*> kept;
  const std::vector<double> samples = Cycle(60, 200 << 10, &kept);
  ASSERT_EQ(60u, samples.size());
  const double slope = Slope(samples, 10);
  for (void* p : kept) std::free(p);
  std::printf("with a 200 KB leak per cycle: %.1f KB per cycle\n", slope / 1024);
  EXPECT_GT(slope, kSlopeBound);
}

}  // namespace
}  // namespace test_support
}  // namespace vorn
