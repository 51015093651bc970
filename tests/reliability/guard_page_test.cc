// Texts laid flush against a page that cannot be read, at every start
// offset within 64 bytes: a search that reads one byte too far faults here,
// whatever the sanitizers are told to let pass. Every parser export, with
// bounds short of, at and past the NUL, and every Base64 kernel, with
// input that ends at the page's edge, must give what it gives for a copy of
// the same bytes elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "VORN_Utils.h"
#include "base64/base64_codec.h"
#include "support/base64_kernels.h"

namespace vorn {
namespace {

// Readable pages followed by one that is not. Bytes are placed so that they
// end exactly where the readable part ends.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t readable) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    readable_ = (readable + page_ - 1) / page_ * page_;
    const std::size_t total = readable_ + page_;
#if defined(_WIN32)
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD before;
    ok_ = base_ != nullptr && VirtualProtect(base_ + readable_, page_, PAGE_NOACCESS, &before);
#else
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    ok_ = base_ != nullptr && mprotect(base_ + readable_, page_, PROT_NONE) == 0;
#endif
  }
  ~GuardedPages() {
    if (base_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, readable_ + page_);
#endif
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const { return ok_; }
  // Copies bytes so that their last one is the last readable byte.
  const char* Place(const std::string& bytes) {
    char* at = base_ + readable_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  std::size_t page_ = 0;
  std::size_t readable_ = 0;
  char* base_ = nullptr;
  bool ok_ = false;
};

// Everything the parser hands out for one text and one bound, as offsets
// into the text, so that two places can be compared.
std::string Walk(const char* text, int32_t length) {
  std::string log;
  const auto offset = [text](const char* p) {
    return p == nullptr ? std::string("null") : std::to_string(p - text);
  };
  const auto note = [&log](const std::string& what) { log += what + ";"; };
  const char* name;
  int32_t name_length;
  const int32_t loaded = VORN_GetCommand(text, length, &name, &name_length);
  note("cmd " + std::to_string(loaded) + " " + offset(name) + " " + std::to_string(name_length));
  if (loaded != VORN_OK) {
    // A bare list over the same bytes instead.
    const int32_t set = VORN_SetContent(text, static_cast<int32_t>(std::strlen(text)));
    note("set " + std::to_string(set));
  }
  const char* content;
  int32_t content_length;
  const int32_t got = VORN_GetContent(&content, &content_length);
  note("content " + std::to_string(got) + " " + offset(content) + " " +
       std::to_string(content_length));
  std::vector<std::pair<const char*, int32_t>> expressions;
  for (int i = 0; i < 100; ++i) {
    const char* e;
    int32_t n;
    const int32_t code = VORN_GetExpression(&e, &n, VORN_TakeNext);
    note("take " + std::to_string(code) + " " + offset(e) + " " + std::to_string(n));
    if (code != VORN_OK || e == nullptr) break;
    expressions.emplace_back(e, n);
  }
  for (int i = 0; i < 100; ++i) {
    const char* e;
    int32_t n;
    const int32_t code = VORN_GetExpression(&e, &n, VORN_StepBack);
    note("back " + std::to_string(code) + " " + offset(e) + " " + std::to_string(n));
    if (code != VORN_OK || e == nullptr) break;
  }
  const char* e;
  int32_t n;
  const int32_t peeked = VORN_GetExpression(&e, &n, VORN_PeekNext);
  note("peek " + std::to_string(peeked) + " " + offset(e));
  const int32_t to_nul = static_cast<int32_t>(std::strlen(text));
  for (const auto& x : expressions) {
    // The expression's own length, and bounds reaching to the NUL and past.
    const int32_t at = static_cast<int32_t>(x.first - text);
    for (int32_t bound : {x.second, to_nul - at, to_nul - at + 1, to_nul - at + 64}) {
      const char *tn, *tv;
      int32_t tnl, tvl;
      const int32_t code = VORN_GetToken(x.first, bound, &tn, &tnl, &tv, &tvl);
      note("token " + std::to_string(code) + " " + offset(tn) + " " + std::to_string(tnl) + " " +
           offset(tv) + " " + std::to_string(tvl));
    }
  }
  return log;
}

// Texts of several shapes, each `size` bytes before its NUL.
std::vector<std::string> Shapes(std::size_t size) {
  const auto fill = [size](std::string head, const std::string& tail) {
    if (head.size() + tail.size() > size) return std::string();
    head.append(size - head.size() - tail.size(), 'v');
    return head + tail;
  };
  std::vector<std::string> shapes = {
      fill("SET(a=\"1\" b=\"", "\" )"),  // complete
      fill("SET(a=\"1\" b=\"", ""),      // a value without its closing mark
      fill("SET(a=\"1\" b", ""),         // a name without "="
      fill("SET(a=\"1\" b=\"2\" ", ""),  // no ")"
      fill("SET", ""),                   // no "("
      fill("(", ")"),                    // nothing but bytes in the content
      fill("a=\"", "\""),                // a bare list
  };
  std::vector<std::string> out;
  for (std::string& s : shapes) {
    if (!s.empty()) out.push_back(s + '\0');
  }
  return out;
}

TEST(GuardPage, ParserReadsNothingPastTheNul) {
  GuardedPages pages(1 << 16);
  ASSERT_TRUE(pages.ok());
  for (std::size_t base : {std::size_t{16}, std::size_t{100}, std::size_t{1000}}) {
    for (std::size_t k = 0; k < 64; ++k) {
      for (const std::string& shape : Shapes(base + k)) {
        const char* text = pages.Place(shape);
        const int32_t nul = static_cast<int32_t>(shape.size()) - 1;
        for (int32_t bound : {nul - 1, nul, nul + 1, nul + 4096}) {
          SCOPED_TRACE(::testing::Message() << "size " << nul << ", bound " << bound
                                            << ", text " << shape.substr(0, 12));
          const std::string copy = shape;
          const std::string want = Walk(copy.data(), bound);
          ASSERT_EQ(want, Walk(text, bound));
        }
      }
    }
  }
}

TEST(GuardPage, EveryBase64KernelReadsNothingPastItsInput) {
  GuardedPages pages(1 << 16);
  ASSERT_TRUE(pages.ok());
  std::string bytes(3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + i / 97);
  for (const std::string& name : test_support::SupportedKernelNames()) {
    test_support::ScopedKernel kernel(name);
    Base64Codec codec;
    Base64Codec reference;
    for (std::size_t base : {std::size_t{0}, std::size_t{200}, std::size_t{2000}}) {
      for (std::size_t k = 0; k < 64; ++k) {
        SCOPED_TRACE(::testing::Message() << name << ", " << base + k << " bytes");
        const std::string input = bytes.substr(0, base + k);
        const char* text = codec.Encode(pages.Place(input), static_cast<int32_t>(input.size()));
        ASSERT_NE(nullptr, text);
        const std::string encoded = text;
        ASSERT_EQ(std::string(reference.Encode(input.data(), static_cast<int32_t>(input.size()))),
                  encoded);
        // The text, with its line breaks, a stray byte in front and "=" at
        // the very end; each as the last bytes before the page's edge.
        for (const std::string& t : {encoded, "*" + encoded, encoded.substr(0, k) + "="}) {
          int32_t n = static_cast<int32_t>(t.size());
          const unsigned char* got = codec.Decode(pages.Place(t), &n);
          ASSERT_NE(nullptr, got);
          const std::string got_bytes(reinterpret_cast<const char*>(got),
                                      static_cast<std::size_t>(n));
          int32_t m = static_cast<int32_t>(t.size());
          const unsigned char* want = reference.Decode(t.data(), &m);
          ASSERT_NE(nullptr, want);
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(want), static_cast<std::size_t>(m)),
                    got_bytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorn
