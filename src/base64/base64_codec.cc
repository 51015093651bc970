#include "base64/base64_codec.h"

#include <cstddef>
#include <cstring>

#include "base64/transcode.h"
#include "common/heap.h"

namespace vorn {
namespace {

// Makes *block a block of size bytes: a fresh zeroed one when there is none,
// otherwise the previous one resized, which saves the heap from mapping and
// the process from faulting in a new block on every call. *zeroed tells
// whether the whole block is known to be zero. On failure the previous block
// is released too and *block is null.
bool Acquire(unsigned char** block, std::size_t size, bool* zeroed) noexcept {
  if (*block == nullptr) {
    *block = static_cast<unsigned char*>(heap::Calloc(size));
    *zeroed = true;
    return *block != nullptr;
  }
  void* resized = heap::Realloc(*block, size);
  if (resized == nullptr) {
    heap::Free(*block);
    *block = nullptr;
    return false;
  }
  *block = static_cast<unsigned char*>(resized);
  *zeroed = false;
  return true;
}

}  // namespace

void Base64Codec::FreeMem() noexcept {
  heap::Free(result);
  result = nullptr;
}

const char* Base64Codec::Encode(const void* data, int32_t count) noexcept {
  if (data == nullptr || count < 0) {
    FreeMem();
    return nullptr;
  }
  // Room for the text, its line breaks and a NUL, with a margin.
  const int64_t q = 4 * static_cast<int64_t>(count) / 3;
  const int64_t size = q + 2 * (q / 76) + 10;
  if (size > INT32_MAX) {
    FreeMem();
    return nullptr;
  }
  bool zeroed = false;
  if (!Acquire(&result, static_cast<std::size_t>(size), &zeroed)) return nullptr;

  unsigned char* const end =
      result + base64::EncodeText(static_cast<const unsigned char*>(data),
                                  static_cast<std::size_t>(count), result);
  if (!zeroed) {
    std::memset(end, 0, static_cast<std::size_t>(size) - static_cast<std::size_t>(end - result));
  }
  return reinterpret_cast<const char*>(result);
}

const unsigned char* Base64Codec::Decode(const char* text, int32_t* length) noexcept {
  if (length == nullptr) {
    FreeMem();
    return nullptr;
  }
  const int32_t n = *length;
  *length = 0;
  if (text == nullptr || n < 0 || n == INT32_MAX) {
    FreeMem();
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  bool zeroed = false;
  if (!Acquire(&result, size, &zeroed)) return nullptr;

  const std::size_t written = base64::DecodeText(reinterpret_cast<const unsigned char*>(text),
                                                 static_cast<std::size_t>(n), result);
  if (!zeroed) std::memset(result + written, 0, size - written);
  *length = static_cast<int32_t>(written);
  return result;
}

}  // namespace vorn
