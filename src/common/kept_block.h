// The block a family keeps from call to call for its results: where it is,
// its size, how far earlier results wrote into it, and when it has long
// been too large to keep. The builder and the codec each own one.
#ifndef VORN_COMMON_KEPT_BLOCK_H_
#define VORN_COMMON_KEPT_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "common/heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_KEPT_BLOCK_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_KEPT_BLOCK_POISONS 1
#endif
#endif

namespace vorn {

class KeptBlock {
 public:
  // The rule of when the block goes back. A call (for the builder: a text)
  // is small for the block when it needs less than a quarter of it, and
  // 64 KiB less; any other call is large. Each small call is counted as the
  // bytes it needed, but as at least kLeastCount bytes and at least
  // 1/kSmallCalls of the block's budget, kSmallWork times its size. The
  // block goes back at the first call after the small calls since the last
  // large one have been counted that budget: after kSmallCalls small calls
  // in a row at most (size / 256 for blocks under 16 MiB), sooner when they
  // moved many bytes. Mapping a block afresh costs a page fault per 4 KiB,
  // several times the work of filling it once, so a host whose large calls
  // come among small ones that move less than 16 times the block in all
  // keeps it for good; one that has stopped making large calls gets it back
  // once its small calls have done many times the work of mapping it again.
  static constexpr std::size_t kFactor = 4;
  static constexpr std::size_t kMargin = 64 << 10;
  static constexpr std::size_t kSmallWork = 16;
  static constexpr std::size_t kLeastCount = 4096;
  static constexpr std::size_t kSmallCalls = 65536;

  KeptBlock() = default;
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  ~KeptBlock() { Free(); }

  // The block, null when none is held.
  unsigned char* data() const noexcept { return data_; }
  char* chars() const noexcept { return reinterpret_cast<char*>(data_); }
  std::size_t size() const noexcept { return size_; }

  // Whether p points into the block.
  bool Holds(const void* p) const noexcept { return heap::Within(p, data_, size_); }
  // Whether the n bytes at p share a byte with the block.
  bool Overlaps(const void* p, std::size_t n) const noexcept {
    return n > 0 && size_ > 0 && (Holds(p) || heap::Within(data_, p, n));
  }

  // Whether a block is held that has room for `needed` bytes and that the
  // rule above keeps for the next call. Changes nothing.
  bool Keeps(std::size_t needed) const noexcept { return needed <= size_ && counted_ < size_; }
  // Counts a call that needed `needed` bytes of the block, for the rule
  // above. The owner calls it once for each call it serves.
  void Count(std::size_t needed) noexcept {
    if (needed >= small_below_) {
      counted_ = 0;
    } else {
      const std::size_t steps = needed / kSmallWork;
      counted_ += steps > least_ ? steps : least_;
    }
  }

  // A zero-filled block of size bytes in place of the one held, which is
  // freed first; each of its pages is written once, so that no later store,
  // masked or not, is the first to reach one. False when memory ran out: no
  // block is held then.
  bool Fresh(std::size_t size) noexcept;
  // Resizes the block to size bytes, keeping its contents; on failure
  // nothing changes. The bytes past the old contents hold anything.
  bool Resize(std::size_t size) noexcept;
  // Gives the block up without freeing it, for the caller to free with
  // heap::Free once it has read what it needs from there.
  unsigned char* Release() noexcept;
  void Free() noexcept;

  // Where a host may read: the n bytes at offset `at`. Builds with
  // AddressSanitizer poison the rest of the block, so that a write past a
  // result is caught where the block is larger; elsewhere it does nothing.
#if defined(VORN_KEPT_BLOCK_POISONS)
  void Expose(std::size_t at, std::size_t n) noexcept;
#else
  void Expose(std::size_t, std::size_t) noexcept {}
#endif

  // Notes that the first n bytes may have been written.
  void Wrote(std::size_t n) noexcept {
    if (n > dirty_) dirty_ = n;
    if (n > zero_from_) zero_from_ = n;
  }
  // Makes zero the bytes from `written` up to `end` after a result that
  // ends at `written` and that a host may read up to `end`, clearing only
  // what an earlier result wrote: the rest of the block is zero already.
  // After a long result, a run of short ones clears the bytes behind them
  // once; a result that reaches as far as every one before it, or that
  // lies where the last ones left zeros, clears nothing.
  void ClearAfter(std::size_t written, std::size_t end) noexcept {
    if (dirty_ <= written) {
      dirty_ = written;
      zero_from_ = zero_to_ = 0;
    } else if (zero_from_ <= written && end <= zero_to_) {
      zero_from_ = written;
    } else {
      ClearBehind(written, end);
    }
  }

 private:
  void Reset() noexcept;
  // The rule's figures for a block of size bytes.
  void Measure(std::size_t size) noexcept;
  void ClearBehind(std::size_t written, std::size_t end) noexcept;

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  // Every byte from dirty_ on is zero, and so is every byte in
  // [zero_from_, zero_to_), apart from what the owner has written since it
  // last called Wrote or ClearAfter.
  std::size_t dirty_ = 0;
  std::size_t zero_from_ = 0;
  std::size_t zero_to_ = 0;
  // The rule, counted in steps of kSmallWork bytes, so that the budget is
  // the block's size and every figure fits a size_t: calls needing less
  // than small_below_ bytes are small; each is counted as least_ steps or
  // more (its bytes rounded down to a step); the block is kept while what
  // was counted since the last large call stays under size_.
  std::size_t small_below_ = 0;
  std::size_t least_ = 0;
  std::size_t counted_ = 0;
};

}  // namespace vorn

#endif  // VORN_COMMON_KEPT_BLOCK_H_
