/*
 * Forwards every allocation through one table of three function pointers, at first the C
 * runtime's, which Replace swaps for the whole process.
 */
#include "common/heap.h"

#include <cstdlib>

namespace vorn {
namespace heap {
namespace {

void* RuntimeCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* RuntimeRealloc(void* block, std::size_t size) { return std::realloc(block, size); }
void RuntimeFree(void* block) { std::free(block); }

constexpr Functions kRuntime = {RuntimeCalloc, RuntimeRealloc, RuntimeFree};
// Never null, so the calls below go through it unchecked. Only the address is kept: a replacement
// table must outlive its use.
const Functions* g_functions = &kRuntime;

}  // namespace

void* Calloc(std::size_t size) noexcept { return g_functions->calloc(1, size); }
void* Realloc(void* block, std::size_t size) noexcept { return g_functions->realloc(block, size); }
void Free(void* block) noexcept { g_functions->free(block); }

const Functions* Replace(const Functions* functions) noexcept {
  // Blocks already handed out are not tracked; they will be resized and freed by the new table.
  const Functions* before = g_functions;
  g_functions = functions != nullptr ? functions : &kRuntime;
  return before;
}

}  // namespace heap
}  // namespace vorn
