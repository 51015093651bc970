// The portable kernel: one group of three bytes at a time.
#include "base64/kernels.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace {

void EncodeLines(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  for (std::size_t lines = n / kLineInput; lines > 0; --lines) {
    for (int g = 0; g < kGroupsPerLine; ++g, in += 3) out = EncodeGroup(in, out);
    *out++ = '\r';
    *out++ = '\n';
  }
}

}  // namespace

const Kernel kScalarKernel = {"scalar", EncodeLines, nullptr, nullptr, nullptr};

}  // namespace base64
}  // namespace vorn
