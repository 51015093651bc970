// Base64 with 76-character lines ending in CR LF, and lenient decoding, into
// a block the codec owns and keeps from call to call.
#ifndef VORN_BASE64_BASE64_CODEC_H_
#define VORN_BASE64_BASE64_CODEC_H_

#include <cstddef>
#include <cstdint>

#include "common/kept_block.h"

namespace vorn {

struct Base64Codec {
  Base64Codec() = default;
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;

  // The codec's block, the last result at its start; it holds none when
  // the block is null. A result is valid until the next call.
  KeptBlock result;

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
};

}  // namespace vorn

#endif  // VORN_BASE64_BASE64_CODEC_H_
