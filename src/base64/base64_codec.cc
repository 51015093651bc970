#include "base64/base64_codec.h"

#include "VORN_Utils.h"
#include "base64/transcode.h"

namespace vorn {

void Base64Codec::FreeMem() noexcept { result.Free(); }

unsigned char* Base64Codec::Reserve(std::size_t size, const void* input, std::size_t input_size,
                                    unsigned char** retired) noexcept {
  *retired = nullptr;
  if (result.Overlaps(input, input_size)) {
    *retired = result.Release();
  } else if (result.Keeps(size)) {
    return result.data();
  }
  // Too small, or long too large: nothing in it is needed any more, so a
  // new block serves better than a resize that would copy it.
  if (!result.Fresh(size)) {
    heap::Free(*retired);
    *retired = nullptr;
    return nullptr;
  }
  return result.data();
}

const char* Base64Codec::Encode(const void* data, int32_t count) noexcept {
  // No bytes need no pointer: a host's empty buffer is often null.
  if ((data == nullptr && count != 0) || count < 0 || count > VORN_BASE64_ENCODE_MAX) {
    return nullptr;
  }
  // Room for the text, its line breaks and a NUL, with a margin.
  const int64_t size = VORN_BASE64_BUFFER_SIZE(count);
  const std::size_t n = static_cast<std::size_t>(count);
  unsigned char* retired;
  unsigned char* out = Reserve(static_cast<std::size_t>(size), data, n, &retired);
  if (out == nullptr) return nullptr;
  const std::size_t written =
      base64::EncodeText(static_cast<const unsigned char*>(data), n, out);
  heap::Free(retired);
  result.ClearAfter(written, static_cast<std::size_t>(size));
  return reinterpret_cast<const char*>(out);
}

const unsigned char* Base64Codec::Decode(const char* text, int32_t* length) noexcept {
  if (length == nullptr) return nullptr;
  const int32_t n = *length;
  *length = 0;
  if ((text == nullptr && n != 0) || n < 0 || n > VORN_BASE64_DECODE_MAX) return nullptr;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  unsigned char* retired;
  unsigned char* out = Reserve(size, text, static_cast<std::size_t>(n), &retired);
  if (out == nullptr) return nullptr;
  const std::size_t written = base64::DecodeText(reinterpret_cast<const unsigned char*>(text),
                                                 static_cast<std::size_t>(n), out);
  heap::Free(retired);
  result.ClearAfter(written, size);
  *length = static_cast<int32_t>(written);
  return out;
}

}  // namespace vorn
