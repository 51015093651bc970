#include "common/kept_block.h"

#include <cstring>

#if defined(VORN_KEPT_BLOCK_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace vorn {
namespace {

constexpr std::size_t kPage = 4096;

}  // namespace

void KeptBlock::Measure(std::size_t size) noexcept {
  size_ = size;
  const std::size_t quarter = size / kFactor;
  const std::size_t below_margin = size > kMargin ? size - kMargin : 0;
  small_below_ = quarter < below_margin ? quarter : below_margin;
  // In steps: the budget, kSmallWork times the size in bytes, is the size;
  // no call counts less than kLeastCount bytes or a kSmallCalls-th of it.
  const std::size_t share = size / kSmallCalls + (size % kSmallCalls != 0);
  constexpr std::size_t kLeastSteps = kLeastCount / kSmallWork;
  least_ = share > kLeastSteps ? share : kLeastSteps;
}

bool KeptBlock::Fresh(std::size_t size) noexcept {
  Free();
  data_ = static_cast<unsigned char*>(heap::Calloc(size));
  if (data_ == nullptr) return false;
  // A fresh block's pages may not be mapped yet. A masked store that
  // reaches such a page with lanes it does not write is slowed down at
  // every call, as long as nothing else has written the page.
  volatile unsigned char* const bytes = data_;
  for (std::size_t i = 0; i < size; i += kPage) bytes[i] = 0;
  if (size > 0) bytes[size - 1] = 0;
  Measure(size);
  return true;
}

bool KeptBlock::Resize(std::size_t size) noexcept {
  void* block = heap::Realloc(data_, size);
  if (block == nullptr) return false;
  data_ = static_cast<unsigned char*>(block);
  Measure(size);
  dirty_ = size;  // the zeros known stay where they were
  return true;
}

unsigned char* KeptBlock::Release() noexcept {
  unsigned char* block = data_;
#if defined(VORN_KEPT_BLOCK_POISONS)
  if (block != nullptr) ASAN_UNPOISON_MEMORY_REGION(block, size_);
#endif
  Reset();
  return block;
}

void KeptBlock::Free() noexcept { heap::Free(Release()); }

#if defined(VORN_KEPT_BLOCK_POISONS)
void KeptBlock::Expose(std::size_t at, std::size_t n) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(data_, size_);
  ASAN_POISON_MEMORY_REGION(data_, at);
  ASAN_POISON_MEMORY_REGION(data_ + at + n, size_ - at - n);
}
#endif

void KeptBlock::ClearBehind(std::size_t written, std::size_t end) noexcept {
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
  small_below_ = 0;
  least_ = 0;
  counted_ = 0;
}

}  // namespace vorn
