#include "syntax/syntax_builder.h"

#include <algorithm>
#include <cstring>

#include "common/heap.h"
#include "syntax/delimiters.h"

namespace vorn {
namespace {

// Bytes added to the capacity to make room for an append of n bytes.
int64_t GrowthStep(int64_t n) noexcept {
  const int64_t step = n + SyntaxBuilder::kGrowthSlack;
  return step >= SyntaxBuilder::kSmallestGrowth ? step : SyntaxBuilder::kSmallestGrowth;
}

}  // namespace

SyntaxBuilder::~SyntaxBuilder() { SyntaxFreeMem(); }

bool SyntaxBuilder::Grow(int64_t step) noexcept {
  const int64_t grown = static_cast<int64_t>(capacity) + step;
  if (grown > INT32_MAX) return false;
  if (grown > reserved_) {
    // Twice the block, or what is needed when that is more.
    int64_t size = std::max<int64_t>(grown, 2 * static_cast<int64_t>(reserved_));
    size = std::min<int64_t>(size, INT32_MAX);
    void* block = heap::Realloc(buffer, static_cast<std::size_t>(size));
    if (block == nullptr) return false;
    buffer = static_cast<char*>(block);
    std::memset(buffer + reserved_, 0, static_cast<std::size_t>(size - reserved_));
    reserved_ = static_cast<int32_t>(size);
  }
  capacity = static_cast<int32_t>(grown);
  return true;
}

int32_t SyntaxBuilder::AddCommand(const char* name, int32_t nameLength) noexcept {
  SyntaxFreeMem();
  if (name == nullptr || nameLength < 0) return -1;
  // The name and its "(" normally fit the first allocation; a longer name
  // gets it enlarged by the usual growth step.
  const int64_t needed = static_cast<int64_t>(nameLength) + 1;
  int64_t size = kFirstAllocation;
  if (needed > kFirstAllocation) size += GrowthStep(needed);
  if (size > INT32_MAX) return -1;
  void* block = heap::Calloc(static_cast<std::size_t>(size));
  if (block == nullptr) return -1;
  buffer = static_cast<char*>(block);
  capacity = reserved_ = static_cast<int32_t>(size);
  if (nameLength > 0) std::memcpy(buffer, name, static_cast<std::size_t>(nameLength));
  buffer[nameLength] = delim::kOpen;
  length = nameLength + 1;
  return 0;
}

int32_t SyntaxBuilder::AddToken(const char* name, int32_t nameLength, const char* value,
                                int32_t valueLength) noexcept {
  if (buffer == nullptr || name == nullptr || value == nullptr || nameLength < 0 ||
      valueLength < 0) {
    return -1;
  }
  // name, "=", quotation mark, value, quotation mark, space
  const int64_t n = static_cast<int64_t>(nameLength) + valueLength + 4;
  const int64_t grown_length = length + n;
  if (grown_length > INT32_MAX) return -1;
  if (grown_length >= capacity && !Grow(GrowthStep(n))) return -1;
  char* out = buffer + length;
  std::memcpy(out, name, static_cast<std::size_t>(nameLength));
  out += nameLength;
  *out++ = delim::kEquals;
  *out++ = delim::kQuote;
  std::memcpy(out, value, static_cast<std::size_t>(valueLength));
  out += valueLength;
  *out++ = delim::kQuote;
  *out = delim::kSpace;
  length = static_cast<int32_t>(grown_length);
  return 0;
}

int32_t SyntaxBuilder::AddContent(const char* data, int32_t count) noexcept {
  if (buffer == nullptr || data == nullptr || count < 0) return -1;
  const int64_t grown_length = static_cast<int64_t>(length) + count;
  if (grown_length > INT32_MAX) return -1;
  // Raw content keeps one spare byte in its room check.
  if (grown_length + 1 >= capacity && !Grow(GrowthStep(count))) return -1;
  if (count > 0) std::memcpy(buffer + length, data, static_cast<std::size_t>(count));
  length = static_cast<int32_t>(grown_length);
  return 0;
}

const char* SyntaxBuilder::GetSyntaxStr() noexcept {
  if (buffer == nullptr) return nullptr;
  if (static_cast<int64_t>(length) + 1 >= capacity && !Grow(kClosingGrowth)) {
    return nullptr;
  }
  buffer[length] = delim::kClose;
  buffer[length + 1] = delim::kEnd;
  length += 2;
  return buffer;
}

void SyntaxBuilder::SyntaxFreeMem() noexcept {
  heap::Free(buffer);
  buffer = nullptr;
  capacity = 0;
  length = 0;
  reserved_ = 0;
}

}  // namespace vorn
