#include "base64/transcode.h"

#include <cstdint>
#include <cstring>

#include "base64/kernels.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace {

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

// Whether the byte at pos, which the reading has reached, ends the data: an
// "=" does when it is the first byte or follows a decoded byte; after a
// passed-over byte it is passed over like one.
inline bool EndsData(const unsigned char* text, std::size_t pos) noexcept {
  return text[pos] == kPad && (pos == 0 || kDecode.value[text[pos - 1]] != kSkip);
}

// The reference decoder, one byte at a time, from pos on (where the text
// before holds whole groups).
std::size_t DecodeScalar(const unsigned char* in, std::size_t n, std::size_t pos,
                         unsigned char* out) noexcept {
  unsigned char* const start = out;
  unsigned char values[4];
  std::size_t count = 0;
  for (; pos < n && !EndsData(in, pos); ++pos) {
    const unsigned char v = kDecode.value[in[pos]];
    if (v == kSkip) continue;
    values[count++] = v;
    if (count == 4) {
      out = PackGroup(values, out);
      count = 0;
    }
  }
  return static_cast<std::size_t>(PackTail(values, count, out) - start);
}

// The SIMD decoders' general path, from pos on (where the text before holds
// whole groups): the kernel turns text into a run of 6-bit values a chunk at
// a time, dropping passed-over bytes; what it leaves (each "=", and the short
// tail) goes through the scalar rules byte by byte, appending to the same
// run; then the run is packed into bytes.
std::size_t DecodeWithKernel(const Kernel& kernel, const unsigned char* in, std::size_t n,
                             std::size_t pos, unsigned char* out) noexcept {
  constexpr std::size_t kChunk = 8192;
  constexpr std::size_t kStep = 32;
  // Room for the scratch bytes that the kernel writes beyond its values.
  unsigned char values[kChunk + 64];
  unsigned char* const start = out;
  std::size_t count = 0;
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
        if (EndsData(in, pos)) {
          ended = true;
          break;
        }
        const unsigned char v = kDecode.value[in[pos]];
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

}  // namespace

std::size_t EncodeText(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  unsigned char* const start = out;
  std::size_t rest = n;
  // A small call that the kernel would take nothing of spares its entry and
  // exit.
  const Kernel& kernel = ActiveKernel();
  if (n >= kernel.encode_from) {
    std::size_t produced = 0;
    const std::size_t taken = kernel.encode(in, n, out, &produced);
    in += taken;
    out += produced;
    rest -= taken;
  }
  // The rest of the last, shorter line: its complete groups, then the final
  // one or two bytes, which never take a line break.
  for (; rest >= 3; rest -= 3, in += 3) out = EncodeGroup(in, out);
  if (rest > 0) out = EncodeFinal(in, static_cast<unsigned>(rest), out);
  return static_cast<std::size_t>(out - start);
}

std::size_t DecodeText(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  const Kernel& kernel = ActiveKernel();
  if (kernel.decode_lines == nullptr) return DecodeScalar(in, n, 0, out);
  // The encoder's own layout first; from where it stops, a short rest byte
  // by byte, a longer one by the general path.
  std::size_t written = 0;
  const std::size_t taken = kernel.decode_lines(in, n, out, &written);
  if (taken == n) return written;
  constexpr std::size_t kShortRest = 64;
  return written + (n - taken < kShortRest ? DecodeScalar(in, n, taken, out + written)
                                           : DecodeWithKernel(kernel, in, n, taken, out + written));
}

}  // namespace base64
}  // namespace vorn
