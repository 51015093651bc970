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

// Bytes of a token: the name, "=", a quotation mark, the value, a quotation
// mark and a space.
inline int64_t TokenSize(int32_t nameLength, int32_t valueLength) noexcept {
  return static_cast<int64_t>(nameLength) + valueLength + 4;
}

// Writes a token at out, the name and the value by name(out) and value(out),
// each returning the end of what it wrote.
template <typename PutName, typename PutValue>
inline void WriteToken(char* out, PutName name, PutValue value) noexcept {
  out = name(out);
  out[0] = delim::kEquals;
  out[1] = delim::kQuote;
  out = value(out + 2);
  out[0] = delim::kQuote;
  out[1] = delim::kSpace;
}

// How many of the n bytes at offset `at` lie before end, the end of the text
// a host saw; those after it read as the zeros that followed the text.
inline std::size_t LiveBytes(std::size_t at, std::size_t n, std::size_t end) noexcept {
  return at >= end ? 0 : std::min(n, end - at);
}

}  // namespace

SyntaxBuilder::~SyntaxBuilder() { SyntaxFreeMem(); }

bool SyntaxBuilder::Grow(int64_t step) noexcept {
  const int64_t grown = static_cast<int64_t>(capacity) + step;
  if (grown > INT32_MAX) return false;
  const int64_t reserved = static_cast<int64_t>(block_.size());
  if (grown > reserved) {
    // Twice the block when the heap grants it, otherwise just what the
    // rule needs.
    const int64_t twice = std::min<int64_t>(2 * reserved, INT32_MAX);
    if (!(twice > grown && block_.Resize(static_cast<std::size_t>(twice))) &&
        !block_.Resize(static_cast<std::size_t>(grown))) {
      return false;
    }
    buffer = block_.chars();
  }
  capacity = static_cast<int32_t>(grown);
  return true;
}

std::size_t SyntaxBuilder::OffsetOf(const char* p) const noexcept {
  if (!block_.Holds(p)) return kOutside;
  return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(block_.data());
}

char* SyntaxBuilder::Put(char* out, const char* p, int32_t n, const char* block, std::size_t at,
                         int32_t end) noexcept {
  const std::size_t size = static_cast<std::size_t>(n);
  std::size_t live = size;
  if (at != kOutside) {
    p = block + at;
    live = LiveBytes(at, size, static_cast<std::size_t>(end));
  }
  std::memmove(out, p, live);
  std::memset(out + live, 0, size - live);
  return out + n;
}

int32_t SyntaxBuilder::AddCommand(const char* name, int32_t nameLength) noexcept {
  // The text before is over, whatever follows.
  const int32_t end = length;
  block_.Wrote(static_cast<std::size_t>(length));
  // It counts for the kept block's rule as one call that needed its
  // capacity, as a Base64 result counts once it is made.
  if (buffer != nullptr) block_.Count(static_cast<std::size_t>(capacity));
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

  // The name may be the text before, or a part of it.
  const std::size_t at = OffsetOf(name);
  if (block_.Keeps(static_cast<std::size_t>(first))) {
    Put(block_.chars(), name, nameLength, block_.chars(), at, end);
  } else {
    char* old = reinterpret_cast<char*>(block_.Release());
    const bool fresh = block_.Fresh(static_cast<std::size_t>(first));
    if (fresh) Put(block_.chars(), name, nameLength, old, at, end);
    heap::Free(old);
    if (!fresh) return VORN_ERR_MISSING;
  }
  buffer = block_.chars();
  capacity = first;
  buffer[nameLength] = delim::kOpen;
  length = nameLength + 1;
  return VORN_OK;
}

int32_t SyntaxBuilder::AddToken(const char* name, int32_t nameLength, const char* value,
                                int32_t valueLength) noexcept {
  // Both lengths below kShort, so neither negative; then the size of the
  // token fits an int32_t.
  const bool short_pieces = static_cast<uint32_t>(nameLength | valueLength) < kShort;
  const int32_t n = static_cast<int32_t>(TokenSize(nameLength, valueLength));
  if (short_pieces && HasRoom(n, kFreeAfterToken) && name != nullptr &&
      value != nullptr && !block_.Holds(name) && !block_.Holds(value)) {
    // The usual token: short pieces from the host's memory, room enough.
    WriteToken(
        buffer + length,
        [&](char* out) {
          CopyShort(out, name, static_cast<std::size_t>(nameLength));
          return out + nameLength;
        },
        [&](char* out) {
          CopyShort(out, value, static_cast<std::size_t>(valueLength));
          return out + valueLength;
        });
    length += n;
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
  const int64_t size = TokenSize(nameLength, valueLength);
  if (length + size > INT32_MAX) return VORN_ERR_MISSING;
  const int32_t n = static_cast<int32_t>(size);
  // Either piece may lie in the block, which growth may move.
  const std::size_t name_at = OffsetOf(name);
  const std::size_t value_at = OffsetOf(value);
  if (!HasRoom(n, kFreeAfterToken) && !Grow(GrowthStep(n))) return VORN_ERR_MISSING;
  const char* block = block_.chars();
  WriteToken(
      buffer + length,
      [&](char* out) { return Put(out, name, nameLength, block, name_at, length); },
      [&](char* out) { return Put(out, value, valueLength, block, value_at, length); });
  length += n;
  return VORN_OK;
}

int32_t SyntaxBuilder::AddContent(const char* data, int32_t count) noexcept {
  if (buffer == nullptr || data == nullptr || count < 0) return VORN_ERR_MISSING;
  if (static_cast<int64_t>(length) + count > INT32_MAX) return VORN_ERR_MISSING;
  const std::size_t at = OffsetOf(data);
  if (!HasRoom(count, kFreeAfterContent) && !Grow(GrowthStep(count))) return VORN_ERR_MISSING;
  Put(buffer + length, data, count, block_.chars(), at, length);
  length += count;
  return VORN_OK;
}

const char* SyntaxBuilder::GetSyntaxStr() noexcept {
  if (buffer == nullptr) return nullptr;
  if (!HasRoom(2, kFreeAfterClose) && !Grow(kClosingGrowth)) return nullptr;
  buffer[length] = delim::kClose;
  buffer[length + 1] = delim::kEnd;
  length += 2;
  // Zeros from the NUL's end up to capacity, as in a block fresh from the heap.
  block_.ClearAfter(static_cast<std::size_t>(length), static_cast<std::size_t>(capacity));
  return buffer;
}

void SyntaxBuilder::SyntaxFreeMem() noexcept {
  block_.Free();
  buffer = nullptr;
  capacity = 0;
  length = 0;
}

}  // namespace vorn
