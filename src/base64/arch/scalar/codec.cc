// The portable kernel: one group of three bytes at a time.
#include "base64/kernels.h"
#include "base64/tables.h"

#include <cstdint>

namespace vorn {
namespace base64 {
namespace {

void EncodeLines(const unsigned char* in, std::size_t lines, unsigned char* out) noexcept {
  for (std::size_t line = 0; line < lines; ++line) {
    for (int g = 0; g < kGroupsPerLine; ++g, in += 3, out += 4) {
      const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
      out[0] = kAlphabet[v >> 18];
      out[1] = kAlphabet[(v >> 12) & 63];
      out[2] = kAlphabet[(v >> 6) & 63];
      out[3] = kAlphabet[v & 63];
    }
    *out++ = '\r';
    *out++ = '\n';
  }
}

}  // namespace

const Kernel kScalarKernel = {"scalar", EncodeLines, nullptr, nullptr};

}  // namespace base64
}  // namespace vorn
