#include "base64/base64_codec.h"

#include <cstddef>

#include "common/heap.h"

namespace vorn {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kPad = '=';
// Decoding table entry of every byte outside the alphabet.
constexpr unsigned char kSkip = 0x82;

// 57 input bytes make one line of 76 characters.
constexpr int kGroupsPerLine = 19;
constexpr std::size_t kLineInput = 3 * kGroupsPerLine;

struct DecodeTable {
  unsigned char value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kSkip;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] =
        static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

inline unsigned char* EncodeGroup(const unsigned char* in, unsigned char* out) noexcept {
  const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = kAlphabet[(v >> 6) & 63];
  out[3] = kAlphabet[v & 63];
  return out + 4;
}

}  // namespace

void Base64Codec::FreeMem() noexcept {
  heap::Free(result);
  result = nullptr;
}

const char* Base64Codec::Encode(const void* data, int32_t count) noexcept {
  FreeMem();
  if (data == nullptr || count < 0) return nullptr;
  // Room for the text, its line breaks and a NUL, with a margin.
  const int64_t q = 4 * static_cast<int64_t>(count) / 3;
  const int64_t size = q + 2 * (q / 76) + 10;
  if (size > INT32_MAX) return nullptr;
  result = static_cast<unsigned char*>(heap::Calloc(static_cast<std::size_t>(size)));
  if (result == nullptr) return nullptr;

  const unsigned char* in = static_cast<const unsigned char*>(data);
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t whole_lines = n / kLineInput;
  unsigned char* out = result;
  for (std::size_t line = 0; line < whole_lines; ++line) {
    for (int g = 0; g < kGroupsPerLine; ++g, in += 3) out = EncodeGroup(in, out);
    *out++ = '\r';
    *out++ = '\n';
  }
  // The last, shorter line: its complete groups, then the final one or two
  // bytes, which never take a line break.
  std::size_t rest = n - whole_lines * kLineInput;
  for (; rest >= 3; rest -= 3, in += 3) out = EncodeGroup(in, out);
  if (rest > 0) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (rest == 2 ? uint32_t{in[1]} << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
    out[3] = kPad;
  }
  return reinterpret_cast<const char*>(result);
}

const unsigned char* Base64Codec::Decode(const char* text, int32_t* length) noexcept {
  FreeMem();
  if (length == nullptr) return nullptr;
  const int32_t n = *length;
  *length = 0;
  if (text == nullptr || n < 0 || n == INT32_MAX) return nullptr;
  result = static_cast<unsigned char*>(heap::Calloc(static_cast<std::size_t>(n) + 1));
  if (result == nullptr) return nullptr;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = in + n;
  unsigned char* out = result;
  uint32_t bits = 0;
  int values = 0;
  // An "=" ends the data when it is the first byte or follows a decoded
  // byte; after a passed-over byte it is passed over like one.
  bool after_decoded = true;
  for (; in < end; ++in) {
    const unsigned char c = *in;
    if (c == kPad && after_decoded) break;
    const unsigned char v = kDecode.value[c];
    if (v == kSkip) {
      after_decoded = false;
      continue;
    }
    after_decoded = true;
    bits = (bits << 6) | v;
    if (++values == 4) {
      out[0] = static_cast<unsigned char>(bits >> 16);
      out[1] = static_cast<unsigned char>(bits >> 8);
      out[2] = static_cast<unsigned char>(bits);
      out += 3;
      bits = 0;
      values = 0;
    }
  }
  // r leftover values give r - 1 bytes.
  if (values >= 2) {
    bits <<= 6 * (4 - values);
    *out++ = static_cast<unsigned char>(bits >> 16);
    if (values == 3) *out++ = static_cast<unsigned char>(bits >> 8);
  }
  *length = static_cast<int32_t>(out - result);
  return result;
}

}  // namespace vorn
