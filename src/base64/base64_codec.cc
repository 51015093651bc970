#include "base64/base64_codec.h"

#include <cstddef>
#include <cstring>

#include "base64/kernels.h"
#include "base64/tables.h"
#include "common/heap.h"

namespace vorn {
namespace {

using base64::kAlphabet;
using base64::EncodeGroup;
using base64::kDecode;
using base64::kPad;
using base64::kSkip;

inline unsigned char* PackGroup(const unsigned char* values, unsigned char* out) noexcept {
  const uint32_t bits = (uint32_t{values[0]} << 18) | (uint32_t{values[1]} << 12) |
                        (uint32_t{values[2]} << 6) | values[3];
  out[0] = static_cast<unsigned char>(bits >> 16);
  out[1] = static_cast<unsigned char>(bits >> 8);
  out[2] = static_cast<unsigned char>(bits);
  return out + 3;
}

// r leftover values give r - 1 bytes.
inline unsigned char* PackTail(const unsigned char* values, std::size_t r,
                               unsigned char* out) noexcept {
  if (r < 2) return out;
  const unsigned char group[4] = {values[0], values[1],
                                  r == 3 ? values[2] : static_cast<unsigned char>(0), 0};
  unsigned char bytes[3];
  PackGroup(group, bytes);
  *out++ = bytes[0];
  if (r == 3) *out++ = bytes[1];
  return out;
}

// The reference decoder, one byte at a time. An "=" ends the data when it is
// the first byte or follows a decoded byte; after a passed-over byte it is
// passed over like one.
std::size_t DecodeScalar(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  const unsigned char* const end = in + n;
  unsigned char* const start = out;
  unsigned char values[4];
  std::size_t count = 0;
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
    values[count++] = v;
    if (count == 4) {
      out = PackGroup(values, out);
      count = 0;
    }
  }
  return static_cast<std::size_t>(PackTail(values, count, out) - start);
}

// The SIMD decoders: the kernel turns text into a run of 6-bit values a
// chunk at a time, dropping passed-over bytes; what it leaves (each "=",
// and the short tail) goes through the scalar rules byte by byte, appending
// to the same run; then the run is packed into bytes.
std::size_t DecodeWithKernel(const base64::Kernel& kernel, const unsigned char* in,
                             std::size_t n, unsigned char* out) noexcept {
  constexpr std::size_t kChunk = 8192;
  constexpr std::size_t kStep = 32;
  // Room for the scratch bytes that the kernel writes beyond its values.
  unsigned char values[kChunk + 64];
  unsigned char* const start = out;
  std::size_t count = 0;
  std::size_t pos = 0;
  bool ended = false;
  for (;;) {
    while (!ended && pos < n && count + kStep <= kChunk) {
      const std::size_t room = kChunk - count;
      const std::size_t take = n - pos < room ? n - pos : room;
      std::size_t produced = 0;
      pos += kernel.compact(in + pos, take, values + count, &produced);
      count += produced;
      if (pos == n || count + kStep > kChunk) break;
      // The kernel stopped at an "=" or before a tail shorter than its block.
      const std::size_t stop = in[pos] == kPad ? pos + 1 : n - pos < kStep ? n : pos + kStep;
      for (; pos < stop; ++pos) {
        const unsigned char c = in[pos];
        if (c == kPad && (pos == 0 || kDecode.value[in[pos - 1]] != kSkip)) {
          ended = true;
          break;
        }
        const unsigned char v = kDecode.value[c];
        if (v != kSkip) values[count++] = v;
      }
    }
    std::size_t done = kernel.pack(values, count, out);
    out += done / 4 * 3;
    for (; count - done >= 4; done += 4) out = PackGroup(values + done, out);
    count -= done;
    std::memmove(values, values + done, count);
    if (ended || pos == n) break;
  }
  return static_cast<std::size_t>(PackTail(values, count, out) - start);
}

// Makes *block a block of size bytes: a fresh zeroed one when there is none,
// otherwise the previous one resized, which saves the heap from mapping and
// the process from faulting in a new block on every call. *zeroed tells
// whether the whole block is known to be zero. On failure the previous block
// is released too and *block is null.
bool Acquire(unsigned char** block, std::size_t size, bool* zeroed) noexcept {
  if (*block == nullptr) {
    *block = static_cast<unsigned char*>(heap::Calloc(size));
    *zeroed = true;
    return *block != nullptr;
  }
  void* resized = heap::Realloc(*block, size);
  if (resized == nullptr) {
    heap::Free(*block);
    *block = nullptr;
    return false;
  }
  *block = static_cast<unsigned char*>(resized);
  *zeroed = false;
  return true;
}

}  // namespace

void Base64Codec::FreeMem() noexcept {
  heap::Free(result);
  result = nullptr;
}

const char* Base64Codec::Encode(const void* data, int32_t count) noexcept {
  if (data == nullptr || count < 0) {
    FreeMem();
    return nullptr;
  }
  // Room for the text, its line breaks and a NUL, with a margin.
  const int64_t q = 4 * static_cast<int64_t>(count) / 3;
  const int64_t size = q + 2 * (q / 76) + 10;
  if (size > INT32_MAX) {
    FreeMem();
    return nullptr;
  }
  bool zeroed = false;
  if (!Acquire(&result, static_cast<std::size_t>(size), &zeroed)) return nullptr;

  const unsigned char* in = static_cast<const unsigned char*>(data);
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t whole_lines = n / base64::kLineInput;
  unsigned char* out = result;
  base64::ActiveKernel().encode_lines(in, whole_lines, out);
  in += whole_lines * base64::kLineInput;
  out += whole_lines * base64::kLineOutput;
  // The last, shorter line: its complete groups, then the final one or two
  // bytes, which never take a line break.
  std::size_t rest = n - whole_lines * base64::kLineInput;
  for (; rest >= 3; rest -= 3, in += 3) out = EncodeGroup(in, out);
  if (rest > 0) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (rest == 2 ? uint32_t{in[1]} << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
    out[3] = kPad;
    out += 4;
  }
  if (!zeroed) {
    std::memset(out, 0, static_cast<std::size_t>(size) - static_cast<std::size_t>(out - result));
  }
  return reinterpret_cast<const char*>(result);
}

const unsigned char* Base64Codec::Decode(const char* text, int32_t* length) noexcept {
  if (length == nullptr) {
    FreeMem();
    return nullptr;
  }
  const int32_t n = *length;
  *length = 0;
  if (text == nullptr || n < 0 || n == INT32_MAX) {
    FreeMem();
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  bool zeroed = false;
  if (!Acquire(&result, size, &zeroed)) return nullptr;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const base64::Kernel& kernel = base64::ActiveKernel();
  const std::size_t written =
      kernel.compact == nullptr
          ? DecodeScalar(in, static_cast<std::size_t>(n), result)
          : DecodeWithKernel(kernel, in, static_cast<std::size_t>(n), result);
  if (!zeroed) std::memset(result + written, 0, size - written);
  *length = static_cast<int32_t>(written);
  return result;
}

}  // namespace vorn
