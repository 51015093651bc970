// SSSE3 kernel: the shared steps on 16 bytes at a time. Built without
// -mssse3 (see target.h).
#include "base64/kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "base64/arch/x86/target.h"
#include "base64/tables.h"

VORN_TARGET_BEGIN("ssse3")
#include "base64/arch/x86/steps.h"

namespace vorn {
namespace base64 {
namespace {

using x86::EncodeBlock;
using x86::HighNibbles;
using x86::Misfits;
using x86::PackGroups;
using x86::SixBits;
using x86::Spread;
using x86::Xmm;

// Four groups a step from 16-byte loads; the last four groups of a line are
// the top 12 of the line's last 16 bytes, so no load reaches past the line
// (group 15 is written twice, the same both times).
std::size_t Encode(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  const Xmm::V spread = Spread<Xmm>(0);
  const Xmm::V spread_top = Spread<Xmm>(4);
  const std::size_t lines = n / kLineInput;
  for (std::size_t line = 0; line < lines; ++line, in += kLineInput, out += kLineOutput) {
    Xmm::Store(out, EncodeBlock<Xmm>(Xmm::Load(in), spread));
    Xmm::Store(out + 16, EncodeBlock<Xmm>(Xmm::Load(in + 12), spread));
    Xmm::Store(out + 32, EncodeBlock<Xmm>(Xmm::Load(in + 24), spread));
    Xmm::Store(out + 48, EncodeBlock<Xmm>(Xmm::Load(in + 36), spread));
    Xmm::Store(out + 60, EncodeBlock<Xmm>(Xmm::Load(in + 41), spread_top));
    out[76] = '\r';
    out[77] = '\n';
  }
  return lines * kLineInput + x86::EncodeRest(in, n - lines * kLineInput, out);
}

// Characters 0-15, 16-31, 32-47, 48-63 and 60-75 of a line (60-63 twice);
// each block's 12 bytes are stored as 16, the next block's overwriting the
// spare 4, and the last as 12.
std::size_t DecodeLines(const unsigned char* in, std::size_t n, unsigned char* out,
                        std::size_t* written) noexcept {
  const auto line = [](const unsigned char* at, unsigned char* bytes) VORN_LAMBDA_STEP {
    static constexpr unsigned kAt[5] = {0, 16, 32, 48, 60};
    Xmm::V text[5], high[5];
    Xmm::V misfits = Xmm::Zero();
    for (int i = 0; i < 5; ++i) {
      text[i] = Xmm::Load(at + kAt[i]);
      high[i] = HighNibbles<Xmm>(text[i]);
      misfits = Xmm::Or(misfits, Misfits<Xmm>(text[i], high[i]));
    }
    if (!Xmm::AllZero(misfits)) return false;
    for (int i = 0; i < 4; ++i) {
      Xmm::Store(bytes + kAt[i] / 4 * 3, PackGroups<Xmm>(SixBits<Xmm>(text[i], high[i])));
    }
    x86::Store12(bytes + 45, PackGroups<Xmm>(SixBits<Xmm>(text[4], high[4])));
    return true;
  };
  return simd::DecodeLayout<Xmm>(in, n, out, written, line);
}

std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= 16; read += 16) {
    const Xmm::V text = Xmm::Load(in + read);
    const Xmm::V high = HighNibbles<Xmm>(text);
    const unsigned valid = x86::AlphabetBits<Xmm>(text, high);
    const Xmm::V v = SixBits<Xmm>(text, high);
    if (valid == 0xffff) {
      Xmm::Store(out, v);
      out += 16;
      continue;
    }
    const unsigned first = x86::FirstPad<Xmm>(text);
    out += x86::Compress(v, valid & ((1u << first) - 1), out);
    if (first < 16) {
      read += first;
      break;
    }
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  return simd::PackRest<Xmm>(values, count, out);
}

constexpr Kernel kKernel = {"ssse3", Encode, DecodeLines, Compact, Pack};

}  // namespace

const Kernel* const kSsse3Kernel = &kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#else

namespace vorn {
namespace base64 {
const Kernel* const kSsse3Kernel = nullptr;
}  // namespace base64
}  // namespace vorn

#endif
