// The one way the library allocates: the C runtime's heap, so that every
// buffer handed to a host goes back to the heap it came from. Tests replace
// the three functions to make allocations fail or to watch their sizes.
#ifndef VORN_COMMON_HEAP_H_
#define VORN_COMMON_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace vorn {
namespace heap {

struct Functions {
  void* (*calloc)(std::size_t count, std::size_t size);
  void* (*realloc)(void* block, std::size_t size);
  void (*free)(void* block);
};

// Zero-filled block of size bytes, or null.
void* Calloc(std::size_t size) noexcept;
// Resized block keeping its contents, or null (the old block then stays).
void* Realloc(void* block, std::size_t size) noexcept;
void Free(void* block) noexcept;

// Test seam: replaces the allocator; null restores the C runtime's.
// Returns the functions in use before.
const Functions* Replace(const Functions* functions) noexcept;

// Whether p points into the size bytes of block. Compared as addresses, so
// that any pointer a host passes in may be asked about.
inline bool Within(const void* p, const void* block, std::size_t size) noexcept {
  return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(block) < size;
}

}  // namespace heap
}  // namespace vorn

#endif  // VORN_COMMON_HEAP_H_
