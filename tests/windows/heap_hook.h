// Watches the heap calls of one loaded module: rewrites the entries of
// msvcrt's calloc, malloc, realloc and free in the module's import address
// table so that they go through counting functions here, which then call
// the C runtime. The module itself is the real, unchanged DLL.
#ifndef VORN_TESTS_WINDOWS_HEAP_HOOK_H_
#define VORN_TESTS_WINDOWS_HEAP_HOOK_H_

#include <windows.h>

#include <cstddef>

namespace vorn {
namespace test_support {

class HeapHook {
 public:
  static constexpr int kMaxBlocks = 256;
  static constexpr int kMaxFrees = 256;

  // Hooks module's imports; hooked() tells whether calloc, realloc and free
  // were found (malloc is hooked when the module imports it).
  explicit HeapHook(HMODULE module);
  ~HeapHook();
  HeapHook(const HeapHook&) = delete;
  HeapHook& operator=(const HeapHook&) = delete;

  bool hooked() const {
    return slots_[0] != nullptr && slots_[2] != nullptr && slots_[3] != nullptr;
  }

  // Blocks that the module allocated through the hooks and has not freed.
  bool IsLive(const void* block) const;
  int live_count() const;
  // Every non-null block the module freed, in order.
  int free_count() const { return free_count_; }
  const void* freed(int i) const { return frees_[i]; }
  // Calls of calloc, malloc and realloc.
  int allocations() const { return allocations_; }
  void ResetCounts() {
    allocations_ = 0;
    free_count_ = 0;
  }

 private:
  static void* __cdecl Calloc(std::size_t count, std::size_t size);
  static void* __cdecl Malloc(std::size_t size);
  static void* __cdecl Realloc(void* block, std::size_t size);
  static void __cdecl Free(void* block);
  void Add(void* block);
  void Remove(void* block);

  static HeapHook* current_;
  HMODULE module_;
  void** slots_[4] = {};
  void* originals_[4] = {};
  void* live_[kMaxBlocks] = {};
  const void* frees_[kMaxFrees] = {};
  int free_count_ = 0;
  int allocations_ = 0;
};

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_WINDOWS_HEAP_HOOK_H_
