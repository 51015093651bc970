// The block a family keeps from call to call for its results: where it is,
// its size, how far earlier results wrote into it, and when it has long
// been too large to keep. The builder and the codec each own one.
#ifndef VORN_COMMON_KEPT_BLOCK_H_
#define VORN_COMMON_KEPT_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "common/heap.h"

namespace vorn {

class KeptBlock {
 public:
  // A call is small for the block when it needs less than a quarter of it,
  // and 64 KiB less. The block goes back to the heap after kSmallCalls
  // small calls in a row, or sooner once they have together needed
  // kSmallWork times its size. Giving a block back and mapping it afresh
  // later costs a page fault per 4 KiB, several times the work of filling
  // the block once, so a host with one large call among hundreds of small
  // ones keeps it; one that has stopped making large calls gets it back
  // within a thousand calls, or once the small work has outweighed the
  // block's mapping by far.
  static constexpr std::size_t kFactor = 4;
  static constexpr std::size_t kMargin = 64 << 10;
  static constexpr int kSmallCalls = 1024;
  static constexpr std::uint64_t kSmallWork = 128;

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

  // Whether the block is held, has room for `needed` bytes and is kept for
  // them. Counts the call for the rule above; false when the block should
  // give way to a new one.
  bool Keeps(std::size_t needed) noexcept;
  // A zero-filled block of size bytes in place of the one held, which is
  // freed first. False when memory ran out: no block is held then.
  bool Fresh(std::size_t size) noexcept;
  // Resizes the block to size bytes, keeping its contents; on failure
  // nothing changes. The bytes past the old contents hold anything.
  bool Resize(std::size_t size) noexcept;
  // Gives the block up without freeing it, for the caller to free with
  // heap::Free once it has read what it needs from there.
  unsigned char* Release() noexcept;
  void Free() noexcept;

  // Notes that the first n bytes may have been written.
  void Wrote(std::size_t n) noexcept {
    if (n > dirty_) dirty_ = n;
    if (n > zero_from_) zero_from_ = n;
  }
  // Makes zero the bytes from `written` up to `end` after a result of
  // `written` bytes that a host may read up to `end`, clearing only what an
  // earlier result wrote: the rest of the block is zero already. After a
  // long result, a run of short ones clears the bytes behind them once.
  void ClearAfter(std::size_t written, std::size_t end) noexcept;

 private:
  void Reset() noexcept;

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  // Every byte from dirty_ on is zero, and so is every byte in
  // [zero_from_, zero_to_), apart from what the owner has written since it
  // last called Wrote or ClearAfter.
  std::size_t dirty_ = 0;
  std::size_t zero_from_ = 0;
  std::size_t zero_to_ = 0;
  // Small calls in a row, and the bytes they needed.
  int small_calls_ = 0;
  std::uint64_t small_bytes_ = 0;
};

}  // namespace vorn

#endif  // VORN_COMMON_KEPT_BLOCK_H_
