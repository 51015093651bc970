#include "syntax/expression_starts.h"

#include <algorithm>
#include <cstdint>

#include "common/heap.h"

namespace vorn {

void ExpressionStarts::Forget() noexcept {
  // Every load forgets; most never stepped back and hold no block.
  if (starts_ != nullptr) heap::Free(starts_);
  starts_ = nullptr;
  count_ = 0;
  room_ = 0;
  end_ = nullptr;
  near_ = 0;
}

bool ExpressionStarts::Open(const char* begin, const char* end) noexcept {
  if (count_ != 0 && starts_[0] == begin && end_ == end) return true;
  count_ = 0;
  end_ = end;
  near_ = 0;
  return Add(begin);
}

bool ExpressionStarts::Add(const char* start) noexcept {
  if (count_ == room_) {
    const std::size_t room = room_ == 0 ? 64 : 2 * room_;
    if (room > SIZE_MAX / sizeof(const char*)) return false;
    void* block = heap::Realloc(starts_, room * sizeof(const char*));
    if (block == nullptr) return false;
    starts_ = static_cast<const char**>(block);
    room_ = room;
  }
  starts_[count_++] = start;
  return true;
}

void ExpressionStarts::Around(const char* p, const char** start, const char** end) noexcept {
  // The first start at or after p, at index 1 or above. A step forwards
  // after a step back leaves p on the start after the one noted.
  std::size_t at = near_;
  if (!(at >= 1 && at < count_ && starts_[at] == p)) {
    if (at + 1 < count_ && starts_[at + 1] == p) {
      ++at;
    } else {
      at = static_cast<std::size_t>(std::lower_bound(starts_ + 1, starts_ + count_, p) - starts_);
    }
  }
  *start = starts_[at - 1];
  *end = starts_[at];
  near_ = at - 1;
}

}  // namespace vorn
