// Base64 with 76-character lines ending in CR LF, and lenient decoding, into
// a buffer the codec owns until its next call.
#ifndef VORN_BASE64_BASE64_CODEC_H_
#define VORN_BASE64_BASE64_CODEC_H_

#include <cstdint>

namespace vorn {

struct Base64Codec {
  // Buffer of the last encode or decode; null when there is none.
  unsigned char* result = nullptr;

  // NUL-terminated text, or null.
  const char* Encode(const void* data, int32_t count) noexcept;
  // Bytes followed by a zero byte, or null; *length is in/out.
  const unsigned char* Decode(const char* text, int32_t* length) noexcept;
  void FreeMem() noexcept;

  ~Base64Codec() { FreeMem(); }
};

}  // namespace vorn

#endif  // VORN_BASE64_BASE64_CODEC_H_
