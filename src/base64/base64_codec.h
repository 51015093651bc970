// Base64 with 76-character lines ending in CR LF, and lenient decoding, into
// a block the codec owns and keeps from call to call.
#ifndef VORN_BASE64_BASE64_CODEC_H_
#define VORN_BASE64_BASE64_CODEC_H_

#include <cstddef>
#include <cstdint>

#include "common/heap.h"

namespace vorn {

struct Base64Codec {
  // The codec's block, the last result at its start; null when it holds
  // none. A result is valid until the next call.
  unsigned char* result = nullptr;
  // Bytes of that block: at least what the last result needed. The block
  // is reused by the next call that fits, and given back by FreeMem or
  // when slack says it has long been too large.
  std::size_t held = 0;
  // Bytes from the block's start that may be other than zero: the rest of
  // the block is zero, so a result need only clear what an earlier, longer
  // one left behind.
  std::size_t dirty = 0;
  heap::Slack slack;

  // NUL-terminated text, or null.
  const char* Encode(const void* data, int32_t count) noexcept;
  // Bytes followed by a zero byte, or null; *length is in/out.
  const unsigned char* Decode(const char* text, int32_t* length) noexcept;
  void FreeMem() noexcept;

  ~Base64Codec() { FreeMem(); }

 private:
  // Where a result of size bytes goes, or null when memory ran out (the
  // codec then holds nothing). Input that lies in the block cannot be
  // overwritten while it is read: the result then goes into a new block
  // and the old one comes back through *retired, to be freed after.
  unsigned char* Reserve(std::size_t size, const void* input, std::size_t input_size,
                         unsigned char** retired) noexcept;
  // Makes the size bytes of a result of `written` bytes zero after it.
  void ClearAfter(std::size_t written, std::size_t size) noexcept;
};

}  // namespace vorn

#endif  // VORN_BASE64_BASE64_CODEC_H_
