#include "syntax/syntax_builder.h"

#include <algorithm>
#include <cstring>

#include "VORN_Utils.h"
#include "syntax/delimiters.h"

namespace vorn {
namespace {

// Bytes added to the capacity to make room for an append of n bytes.
int64_t GrowthStep(int64_t n) noexcept {
  const int64_t step = n + SyntaxBuilder::kGrowthSlack;
  return step >= SyntaxBuilder::kSmallestGrowth ? step : SyntaxBuilder::kSmallestGrowth;
}

// Copies n bytes, w <= n <= 2w, as two moves of w bytes that may overlap.
template <std::size_t W>
inline void CopyEnds(char* out, const char* p, std::size_t n) noexcept {
  char head[W];
  char tail[W];
  std::memcpy(head, p, W);
  std::memcpy(tail, p + n - W, W);
  std::memcpy(out, head, W);
  std::memcpy(out + n - W, tail, W);
}

// Copies n <= 32 bytes with a few moves instead of a call.
inline void CopyShort(char* out, const char* p, std::size_t n) noexcept {
  if (n >= 16) {
    CopyEnds<16>(out, p, n);
  } else if (n >= 8) {
    CopyEnds<8>(out, p, n);
  } else if (n >= 4) {
    CopyEnds<4>(out, p, n);
  } else if (n > 0) {
    const char first = p[0];
    const char middle = p[n / 2];
    const char last = p[n - 1];
    out[0] = first;
    out[n / 2] = middle;
    out[n - 1] = last;
  }
}

constexpr int32_t kShort = 32;

}  // namespace

SyntaxBuilder::~SyntaxBuilder() { SyntaxFreeMem(); }

bool SyntaxBuilder::Grow(int64_t step) noexcept {
  const int64_t grown = static_cast<int64_t>(capacity) + step;
  if (grown > INT32_MAX) return false;
  if (grown > reserved_) {
    // Twice the block when the heap grants it, otherwise just what the
    // rule needs.
    int64_t size = std::min<int64_t>(2 * static_cast<int64_t>(reserved_), INT32_MAX);
    void* block = size > grown ? heap::Realloc(block_, static_cast<std::size_t>(size)) : nullptr;
    if (block == nullptr) {
      size = grown;
      block = heap::Realloc(block_, static_cast<std::size_t>(size));
      if (block == nullptr) return false;
    }
    block_ = buffer = static_cast<char*>(block);
    reserved_ = static_cast<int32_t>(size);
    dirty_ = reserved_;  // the new bytes hold anything
  }
  capacity = static_cast<int32_t>(grown);
  return true;
}

std::size_t SyntaxBuilder::OffsetOf(const char* p) const noexcept {
  if (!heap::Within(p, block_, static_cast<std::size_t>(reserved_))) return kOutside;
  return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(block_);
}

char* SyntaxBuilder::Put(char* out, const char* p, int32_t n, std::size_t at,
                         int32_t end) const noexcept {
  std::size_t live = static_cast<std::size_t>(n);
  if (at != kOutside) {
    p = block_ + at;
    const std::size_t text = static_cast<std::size_t>(end);
    live = at >= text ? 0 : std::min(live, text - at);
    std::memset(out + live, 0, static_cast<std::size_t>(n) - live);
  }
  // Bytes before end never overlap what this call writes, which starts there.
  std::memcpy(out, p, live);
  return out + n;
}

int32_t SyntaxBuilder::AddCommand(const char* name, int32_t nameLength) noexcept {
  // The text before is over, whatever follows.
  const int32_t end = length;
  dirty_ = std::max(dirty_, length);
  const int32_t needed_before = capacity;
  buffer = nullptr;
  capacity = 0;
  length = 0;
  if (name == nullptr || nameLength < 0) return VORN_ERR_MISSING;
  // The name and its "(" normally fit the first allocation; a longer name
  // gets it enlarged by the usual growth step.
  const int64_t needed = static_cast<int64_t>(nameLength) + 1;
  int64_t size = kFirstAllocation;
  if (needed > kFirstAllocation) size += GrowthStep(needed);
  if (size > INT32_MAX) return VORN_ERR_MISSING;
  const int32_t first = static_cast<int32_t>(size);

  const std::size_t at = OffsetOf(name);
  if (block_ != nullptr && reserved_ >= first &&
      !slack_.TooLarge(static_cast<std::size_t>(reserved_),
                       static_cast<std::size_t>(std::max(needed_before, first)))) {
    // The name may be the text before: move what is left of it to the front.
    std::size_t live = static_cast<std::size_t>(nameLength);
    const char* from = name;
    if (at != kOutside) {
      from = block_ + at;
      live = at >= static_cast<std::size_t>(end)
                 ? 0
                 : std::min(live, static_cast<std::size_t>(end) - at);
    }
    std::memmove(block_, from, live);
    std::memset(block_ + live, 0, static_cast<std::size_t>(nameLength) - live);
  } else {
    char* fresh = static_cast<char*>(heap::Calloc(static_cast<std::size_t>(first)));
    if (fresh != nullptr) {
      if (at != kOutside) {
        Put(fresh, name, nameLength, at, end);
      } else if (nameLength > 0) {
        std::memcpy(fresh, name, static_cast<std::size_t>(nameLength));
      }
    }
    heap::Free(block_);
    slack_.Reset();
    block_ = fresh;
    reserved_ = fresh != nullptr ? first : 0;
    dirty_ = 0;
    if (fresh == nullptr) return VORN_ERR_MISSING;
  }
  buffer = block_;
  capacity = first;
  buffer[nameLength] = delim::kOpen;
  length = nameLength + 1;
  return VORN_OK;
}

int32_t SyntaxBuilder::AddToken(const char* name, int32_t nameLength, const char* value,
                                int32_t valueLength) noexcept {
  // name, "=", quotation mark, value, quotation mark, space
  const int64_t grown_length = static_cast<int64_t>(length) + nameLength + valueLength + 4;
  const std::size_t room = static_cast<std::size_t>(reserved_);
  if (static_cast<uint32_t>(nameLength) <= kShort && static_cast<uint32_t>(valueLength) <= kShort &&
      grown_length < capacity && name != nullptr && value != nullptr &&
      !heap::Within(name, block_, room) && !heap::Within(value, block_, room)) {
    // The usual token: short pieces from the host's memory, room enough.
    char* out = buffer + length;
    CopyShort(out, name, static_cast<std::size_t>(nameLength));
    out += nameLength;
    out[0] = delim::kEquals;
    out[1] = delim::kQuote;
    out += 2;
    CopyShort(out, value, static_cast<std::size_t>(valueLength));
    out += valueLength;
    out[0] = delim::kQuote;
    out[1] = delim::kSpace;
    length = static_cast<int32_t>(grown_length);
    return VORN_OK;
  }
  return AppendToken(name, nameLength, value, valueLength);
}

int32_t SyntaxBuilder::AppendToken(const char* name, int32_t nameLength, const char* value,
                                   int32_t valueLength) noexcept {
  if (buffer == nullptr || name == nullptr || value == nullptr || nameLength < 0 ||
      valueLength < 0) {
    return VORN_ERR_MISSING;
  }
  const int64_t n = static_cast<int64_t>(nameLength) + valueLength + 4;
  const int64_t grown_length = length + n;
  if (grown_length > INT32_MAX) return VORN_ERR_MISSING;
  // Either piece may lie in the block, which growth may move.
  const std::size_t name_at = OffsetOf(name);
  const std::size_t value_at = OffsetOf(value);
  if (grown_length >= capacity && !Grow(GrowthStep(n))) return VORN_ERR_MISSING;
  char* out = Put(buffer + length, name, nameLength, name_at, length);
  *out++ = delim::kEquals;
  *out++ = delim::kQuote;
  out = Put(out, value, valueLength, value_at, length);
  *out++ = delim::kQuote;
  *out = delim::kSpace;
  length = static_cast<int32_t>(grown_length);
  return VORN_OK;
}

int32_t SyntaxBuilder::AddContent(const char* data, int32_t count) noexcept {
  if (buffer == nullptr || data == nullptr || count < 0) return VORN_ERR_MISSING;
  const int64_t grown_length = static_cast<int64_t>(length) + count;
  if (grown_length > INT32_MAX) return VORN_ERR_MISSING;
  const std::size_t at = OffsetOf(data);
  // Raw content keeps one spare byte in its room check.
  if (grown_length + 1 >= capacity && !Grow(GrowthStep(count))) return VORN_ERR_MISSING;
  Put(buffer + length, data, count, at, length);
  length = static_cast<int32_t>(grown_length);
  return VORN_OK;
}

const char* SyntaxBuilder::GetSyntaxStr() noexcept {
  if (buffer == nullptr) return nullptr;
  if (static_cast<int64_t>(length) + 1 >= capacity && !Grow(kClosingGrowth)) {
    return nullptr;
  }
  buffer[length] = delim::kClose;
  buffer[length + 1] = delim::kEnd;
  length += 2;
  // Zeros from the NUL's end up to capacity, as in a block fresh from the heap.
  dirty_ = std::max(dirty_, length);
  const int32_t clean = std::min(dirty_, capacity);
  if (clean > length) std::memset(buffer + length, 0, static_cast<std::size_t>(clean - length));
  if (dirty_ <= capacity) dirty_ = length;
  return buffer;
}

void SyntaxBuilder::SyntaxFreeMem() noexcept {
  heap::Free(block_);
  block_ = buffer = nullptr;
  capacity = 0;
  length = 0;
  reserved_ = 0;
  dirty_ = 0;
  slack_.Reset();
}

}  // namespace vorn
