// Base64 with 76-character lines ending in CR LF, and lenient decoding, into
// a block the codec owns and keeps from call to call.
#ifndef VORN_BASE64_BASE64_CODEC_H_
#define VORN_BASE64_BASE64_CODEC_H_

#include <cstddef>
#include <cstdint>

#include "common/kept_block.h"

namespace vorn {

struct Base64Codec {
  // Room in every block beyond a result, so that the result can be placed
  // where the kernel's stores do not alias its loads (see Place).
  static constexpr std::size_t kPlacementRoom = 4096;

  // The last result: where it starts and the bytes a host may read there
  // (the result and the zeros after it). Null and 0 when there is none.
  class Result {
   public:
    unsigned char* data() const noexcept { return start_; }
    std::size_t size() const noexcept { return size_; }

   private:
    friend struct Base64Codec;
    unsigned char* start_ = nullptr;
    std::size_t size_ = 0;
  };

  Base64Codec() = default;
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;

  // The codec's block; the last result lies in it. A result is valid until
  // the next call.
  KeptBlock block;
  Result result;

  // NUL-terminated text, or null.
  const char* Encode(const void* data, int32_t count) noexcept;
  // Bytes followed by a zero byte, or null; *length is in/out.
  const unsigned char* Decode(const char* text, int32_t* length) noexcept;
  void FreeMem() noexcept;

  ~Base64Codec() { FreeMem(); }

 private:
  // Where a result of size bytes goes, or null when memory ran out (the
  // codec then holds nothing). Within its block the result starts half a
  // page from the input's offset in a page, on a 64-byte boundary (see
  // OffsetFor): the kernel's stores then stay clear of the 4 KiB distances
  // at which a processor takes a load for one that depends on a recent
  // store. Input
  // that lies in the block cannot be overwritten while it is read: the
  // result then goes into a new block, and the old one is freed by Finish.
  // The call counts for the kept block's rule once its result has a place.
  unsigned char* Place(std::size_t size, const void* input, std::size_t input_size) noexcept {
    if (block.Keeps(size + kPlacementRoom) && !block.Overlaps(input, input_size)) {
      return PlaceAt(OffsetFor(input, size), size);
    }
    return PlaceAnew(size, input, input_size);
  }
  unsigned char* PlaceAt(std::size_t at, std::size_t size) noexcept {
    block.Expose(at, size);
    block.Count(size + kPlacementRoom);
    result.start_ = block.data() + at;
    result.size_ = size;
    return result.start_;
  }
  // Out of line, so that the usual call keeps few registers.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  unsigned char* PlaceAnew(std::size_t size, const void* input, std::size_t input_size) noexcept;
  // A result shorter than a quarter page that would straddle two pages
  // there ends at the first one's end instead, still a quarter page or more
  // from the input: a store that crosses a page is slow too.
  std::size_t OffsetFor(const void* input, std::size_t size) const noexcept {
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::uintptr_t kLine = 64;
    std::uintptr_t target = (reinterpret_cast<std::uintptr_t>(input) + kPage / 2) & -kLine;
    if (size <= kPage / 4 - kLine && (target & (kPage - 1)) + size > kPage) {
      target = ((target | (kPage - 1)) + 1 - size) & -kLine;
    }
    return (target - reinterpret_cast<std::uintptr_t>(block.data())) & (kPage - 1);
  }
  // After a result of `written` bytes at out, of size bytes with the zeros
  // after it: frees the block the input lay in and makes the zeros true.
  void Finish(unsigned char* out, std::size_t written, std::size_t size) noexcept {
    if (retired_ != nullptr) FreeRetired();
    const std::size_t at = static_cast<std::size_t>(out - block.data());
    block.ClearAfter(at + written, at + size);
  }
  void FreeRetired() noexcept;

  // The block the input of the call under way lay in, or null.
  unsigned char* retired_ = nullptr;
};

}  // namespace vorn

#endif  // VORN_BASE64_BASE64_CODEC_H_
