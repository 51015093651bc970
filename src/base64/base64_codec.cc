#include "base64/base64_codec.h"

#include "VORN_Utils.h"
#include "base64/transcode.h"

namespace vorn {

void Base64Codec::FreeMem() noexcept {
  block.Free();
  result = Result();
}

unsigned char* Base64Codec::PlaceAnew(std::size_t size, const void* input,
                                      std::size_t input_size) noexcept {
  // Too small, or long too large: nothing in it is needed any more, so a
  // new block serves better than a resize that would copy it. Input that
  // lies in it is read from there, and the block freed after.
  if (block.Overlaps(input, input_size)) retired_ = block.Release();
  if (!block.Fresh(size + kPlacementRoom)) {
    FreeRetired();
    result = Result();
    return nullptr;
  }
  return PlaceAt(OffsetFor(input, size), size);
}

void Base64Codec::FreeRetired() noexcept {
  heap::Free(retired_);
  retired_ = nullptr;
}

const char* Base64Codec::Encode(const void* data, int32_t count) noexcept {
  // No bytes need no pointer: a host's empty buffer is often null.
  if (count < 0 || count > VORN_BASE64_ENCODE_MAX || (data == nullptr && count != 0)) {
    return nullptr;
  }
  // Room for the text, its line breaks and a NUL, with a margin.
  const std::size_t size = VORN_BASE64_BUFFER_SIZE(count);
  const std::size_t n = static_cast<std::size_t>(count);
  unsigned char* out = Place(size, data, n);
  if (out == nullptr) return nullptr;
  const std::size_t written =
      base64::EncodeText(static_cast<const unsigned char*>(data), n, out);
  Finish(out, written, size);
  return reinterpret_cast<const char*>(out);
}

const unsigned char* Base64Codec::Decode(const char* text, int32_t* length) noexcept {
  if (length == nullptr) return nullptr;
  const int32_t n = *length;
  *length = 0;
  if (n < 0 || n > VORN_BASE64_DECODE_MAX || (text == nullptr && n != 0)) return nullptr;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  unsigned char* out = Place(size, text, static_cast<std::size_t>(n));
  if (out == nullptr) return nullptr;
  const std::size_t written = base64::DecodeText(reinterpret_cast<const unsigned char*>(text),
                                                 static_cast<std::size_t>(n), out);
  Finish(out, written, size);
  *length = static_cast<int32_t>(written);
  return out;
}

}  // namespace vorn
