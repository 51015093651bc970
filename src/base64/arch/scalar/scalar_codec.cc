// The portable kernel: one group of three bytes at a time.
#include "base64/kernels.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace scalar {
namespace {

std::size_t Encode(const unsigned char* in, std::size_t n, unsigned char* out,
                   std::size_t* produced) noexcept {
  const std::size_t lines = n / kLineInput;
  for (std::size_t line = 0; line < lines; ++line) {
    for (int g = 0; g < kGroupsPerLine; ++g, in += 3) out = EncodeGroup(in, out);
    for (unsigned char c : kLineBreak) *out++ = c;
  }
  *produced = lines * kLineOutput;
  return lines * kLineInput;
}

}  // namespace
}  // namespace scalar

const Kernel kScalarKernel = {"scalar", 0, scalar::Encode, kLineInput, nullptr, nullptr, nullptr};

}  // namespace base64
}  // namespace vorn
