// The shared steps (../steps.h) for the x86 kernels, under their own names
// in the kernel's namespace, and the helpers only x86 has. Include inside the kernel's target region.
#ifndef VORN_BASE64_ARCH_X86_SHARED_STEPS_H_
#define VORN_BASE64_ARCH_X86_SHARED_STEPS_H_

#include <cstdint>
#include <cstring>

#include "base64/arch/kernel_namespace.h"
#include "base64/arch/steps.h"
#include "base64/arch/x86_shared/xmm.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {

using simd::AlphabetBits;
using simd::EncodeBlock;
using simd::FirstPad;
using simd::HighNibbles;
using simd::Misfits;
using simd::PackGroups;
using simd::SixBits;
using simd::Spread;

// Writes the 12 bytes at the start of `bytes` to out, nothing beyond.
VORN_STEP void Store12(unsigned char* out, __m128i bytes) { Xmm::Store12(out, bytes); }

// The rests of the x86 kernels, 16 bytes a block.
VORN_STEP std::size_t EncodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  return simd::EncodeRest<Xmm>(in, n, out);
}
VORN_STEP std::size_t DecodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  return simd::DecodeRest<Xmm>(in, n, out);
}

// Writes the values whose bit is set in `keep`, in order, at out; returns
// how many. Writes up to 16 bytes.
VORN_STEP unsigned Compress(__m128i values, unsigned keep, unsigned char* out) {
  const unsigned lo = keep & 0xff;
  const unsigned hi = keep >> 8;
  const __m128i shuffle = _mm_add_epi8(
      _mm_set_epi64x(static_cast<long long>(kCompress.shuffle[hi]),
                     static_cast<long long>(kCompress.shuffle[lo])),
      _mm_set_epi64x(0x0808080808080808LL, 0));
  const __m128i packed = _mm_shuffle_epi8(values, shuffle);
  const unsigned n_lo = kCompress.count[lo];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n_lo), _mm_srli_si128(packed, 8));
  return n_lo + kCompress.count[hi];
}

// Compress on 32 values, a 16-byte lane at a time, so that CompactBlocks
// takes Xmm and Ymm alike.
VORN_STEP unsigned Compress(__m256i values, unsigned keep, unsigned char* out) {
  const unsigned low = Compress(_mm256_castsi256_si128(values), keep & 0xffff, out);
  return low + Compress(_mm256_extracti128_si256(values, 1), keep >> 16, out + low);
}

// Kernel::compact on blocks of W (Xmm or Ymm): a block all in the alphabet
// goes as its values; of any other, the values of its alphabet characters
// before its first "=". An "=" ends the blocks. Returns the bytes of text
// taken; *produced gets the values written.
template <class W>
VORN_STEP std::size_t CompactBlocks(const unsigned char* in, std::size_t n, unsigned char* values,
                                    std::size_t* produced) {
  using V = typename W::V;
  constexpr unsigned kWidth = sizeof(V);
  constexpr unsigned kAll = static_cast<unsigned>((uint64_t{1} << kWidth) - 1);
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= kWidth; read += kWidth) {
    const V text = W::Load(in + read);
    const V high = HighNibbles<W>(text);
    const unsigned valid = AlphabetBits<W>(text, high);
    const V v = SixBits<W>(text, high);
    if (valid == kAll) {
      W::Store(out, v);
      out += kWidth;
      continue;
    }
    const unsigned first = FirstPad<W>(text);
    // 1u << 32 is undefined: a Ymm block without "=" keeps every bit.
    const unsigned before = kWidth == 32 && first == 32 ? ~0u : (1u << first) - 1;
    out += Compress(v, valid & before, out);
    if (first < kWidth) {
      read += first;
      break;
    }
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_X86_SHARED_STEPS_H_
