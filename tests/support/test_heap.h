// A heap for tests: stands in for the C runtime's while it is in scope,
// counts and sizes every request, fails the ones it is told to, and checks
// that every block it handed out is given back.
#ifndef VORN_TESTS_SUPPORT_TEST_HEAP_H_
#define VORN_TESTS_SUPPORT_TEST_HEAP_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "common/heap.h"

namespace vorn {
namespace test_support {

class TestHeap {
 public:
  enum class Kind { kCalloc, kRealloc };
  struct Request {
    Kind kind;
    std::size_t size;
    bool granted;
  };

  TestHeap() : before_(heap::Replace(&kFunctions)) { current_ = this; }
  ~TestHeap() {
    heap::Replace(before_);
    current_ = nullptr;
  }
  TestHeap(const TestHeap&) = delete;
  TestHeap& operator=(const TestHeap&) = delete;

  // Request number k (counted from 1 over callocs and reallocs) fails; with
  // for_good, every request from k on fails. 0 fails none.
  void FailAt(int k, bool for_good = false) {
    fail_at_ = k;
    fail_for_good_ = for_good;
  }
  // Every request larger than size bytes fails, without allocating; lets a
  // test ask for gigabytes that are never needed.
  void RefuseAbove(std::size_t size) { refuse_above_ = size; }

  const std::vector<Request>& requests() const { return requests_; }
  int request_count() const { return static_cast<int>(requests_.size()); }
  std::size_t live_blocks() const { return live_.size(); }
  std::size_t live_bytes() const {
    std::size_t n = 0;
    for (const auto& b : live_) n += b.second;
    return n;
  }
  // Bytes of the block that starts at p, 0 when p is not one of ours.
  std::size_t BlockSize(const void* p) const {
    auto it = live_.find(const_cast<void*>(p));
    return it == live_.end() ? 0 : it->second;
  }
  // Frees were all of blocks this heap (or the one before it) handed out.
  int foreign_frees() const { return foreign_frees_; }

 private:
  bool Grant(Kind kind, std::size_t size) {
    const int k = request_count() + 1;
    bool ok = fail_at_ == 0 || (fail_for_good_ ? k < fail_at_ : k != fail_at_);
    if (refuse_above_ != 0 && size > refuse_above_) ok = false;
    requests_.push_back({kind, size, ok});
    return ok;
  }

  static void* Calloc(std::size_t count, std::size_t size) {
    TestHeap* h = current_;
    const std::size_t bytes = count * size;
    if (!h->Grant(Kind::kCalloc, bytes)) return nullptr;
    void* p = std::calloc(count, size);
    if (p != nullptr) h->live_[p] = bytes;
    return p;
  }
  static void* Realloc(void* block, std::size_t size) {
    TestHeap* h = current_;
    if (!h->Grant(Kind::kRealloc, size)) return nullptr;
    if (block != nullptr && h->live_.erase(block) == 0) ++h->foreign_frees_;
    void* p = std::realloc(block, size);
    if (p != nullptr) h->live_[p] = size;
    return p;
  }
  static void Free(void* block) {
    TestHeap* h = current_;
    if (block != nullptr && h->live_.erase(block) == 0) ++h->foreign_frees_;
    std::free(block);
  }

  static constexpr heap::Functions kFunctions = {Calloc, Realloc, Free};
  static inline TestHeap* current_ = nullptr;

  const heap::Functions* before_;
  std::vector<Request> requests_;
  std::map<void*, std::size_t> live_;
  int fail_at_ = 0;
  bool fail_for_good_ = false;
  std::size_t refuse_above_ = 0;
  int foreign_frees_ = 0;
};

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_TEST_HEAP_H_
