#include "common/kept_block.h"

#include <cstring>

namespace vorn {

bool KeptBlock::Keeps(std::size_t needed) noexcept {
  if (data_ == nullptr || size_ < needed) return false;
  if (size_ / kFactor <= needed || size_ - needed <= kMargin) {
    small_calls_ = 0;
    small_bytes_ = 0;
    return true;
  }
  ++small_calls_;
  small_bytes_ += needed;
  return small_calls_ < kSmallCalls && small_bytes_ <= kSmallWork * size_;
}

bool KeptBlock::Fresh(std::size_t size) noexcept {
  Free();
  data_ = static_cast<unsigned char*>(heap::Calloc(size));
  if (data_ != nullptr) size_ = size;
  return data_ != nullptr;
}

bool KeptBlock::Resize(std::size_t size) noexcept {
  void* block = heap::Realloc(data_, size);
  if (block == nullptr) return false;
  data_ = static_cast<unsigned char*>(block);
  size_ = size;
  dirty_ = size;  // the zeros known stay where they were
  return true;
}

unsigned char* KeptBlock::Release() noexcept {
  unsigned char* block = data_;
  Reset();
  return block;
}

void KeptBlock::Free() noexcept { heap::Free(Release()); }

void KeptBlock::ClearAfter(std::size_t written, std::size_t end) noexcept {
  Wrote(written);
  const std::size_t clean = dirty_ < end ? dirty_ : end;
  if (clean > written) {
    // Bytes in [zero_from_, zero_to_) are zero already.
    const bool hole = zero_from_ < zero_to_ && zero_from_ < clean;
    const std::size_t first_end = hole ? zero_from_ : clean;
    std::memset(data_ + written, 0, first_end - written);
    if (hole && zero_to_ < clean) std::memset(data_ + zero_to_, 0, clean - zero_to_);
  }
  if (dirty_ <= end) {
    dirty_ = written;
    zero_from_ = zero_to_ = 0;
  } else {
    // What lies past end stays as it was: no host reads there. What lies
    // before it is zero now, joined to the zeros found there.
    if (zero_from_ >= zero_to_ || zero_from_ > end || zero_to_ < end) zero_to_ = end;
    zero_from_ = written;
  }
}

void KeptBlock::Reset() noexcept {
  data_ = nullptr;
  size_ = 0;
  dirty_ = 0;
  zero_from_ = zero_to_ = 0;
  small_calls_ = 0;
  small_bytes_ = 0;
}

}  // namespace vorn
