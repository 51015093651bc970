// AVX2 kernel: the shared steps on 32 bytes, two 16-byte lanes, at a time.
//
// Built without -mavx2 (see target.h). The 32-bit Windows DLL does keep ymm
// values on the stack where it runs short of registers; that is safe because
// GCC realigns the stack of every function that does so, and because every
// move between a ymm register and memory is an unaligned one.
// tests/windows/check_no_aligned_ymm.cmake checks the built DLL for aligned
// ones, in the release and the -O0 build.
#include "base64/kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "base64/arch/x86/target.h"
#include "base64/tables.h"

VORN_TARGET_BEGIN("avx2")
#include "base64/arch/x86/steps.h"

namespace vorn {
namespace base64 {
namespace {

// The operations of x86::Xmm (lanes.h) on two lanes.
struct Ymm {
  using V = __m256i;
  VORN_STEP V Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  VORN_STEP void Store(unsigned char* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  VORN_STEP V Lanes(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8,
                    char b9, char b10, char b11, char b12, char b13, char b14, char b15) {
    return _mm256_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15,
                            b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
  }
  // Two 16-byte lanes, low then high.
  VORN_STEP V Join(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  VORN_STEP __m128i Low(V a) { return _mm256_castsi256_si128(a); }
  VORN_STEP __m128i High(V a) { return _mm256_extracti128_si256(a, 1); }
  VORN_STEP V Set8(char c) { return _mm256_set1_epi8(c); }
  VORN_STEP V Set32(int x) { return _mm256_set1_epi32(x); }
  VORN_STEP V Zero() { return _mm256_setzero_si256(); }
  VORN_STEP V Shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  VORN_STEP V And(V a, V b) { return _mm256_and_si256(a, b); }
  VORN_STEP V Or(V a, V b) { return _mm256_or_si256(a, b); }
  VORN_STEP V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  VORN_STEP V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  VORN_STEP V SubSaturated8(V a, V b) { return _mm256_subs_epu8(a, b); }
  VORN_STEP V Equal8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  VORN_STEP V Greater8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  VORN_STEP V MulHigh16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  VORN_STEP V MulLow16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  VORN_STEP V MulAddPairs8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
  VORN_STEP V MulAddPairs16(V a, V b) { return _mm256_madd_epi16(a, b); }
  VORN_STEP V ShiftRight32By4(V a) { return _mm256_srli_epi32(a, 4); }
  VORN_STEP unsigned Mask(V a) { return static_cast<unsigned>(_mm256_movemask_epi8(a)); }
  VORN_STEP bool AllZero(V a) { return _mm256_testz_si256(a, a) != 0; }
};

using x86::EncodeBlock;
using x86::HighNibbles;
using x86::Misfits;
using x86::PackGroups;
using x86::SixBits;
using x86::Spread;
using x86::Xmm;

VORN_STEP void StoreLineBreak(unsigned char* out) {
  out[0] = '\r';
  out[1] = '\n';
}

// A line is 19 groups: 0-7 and 8-15 each take one 32-byte load that starts
// 4 bytes before them (lane 0 finds its groups from byte 4, lane 1 from byte
// 0 of its lane); 15-18 go with the next line's 0-3 in one more block, or
// alone in 16 bytes for a line without a next one.
void EncodeLines(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  std::size_t lines = n / kLineInput;
  if (lines == 0) return;
  const unsigned char* const end = in + n;
  const Ymm::V spread = Ymm::Join(Spread<Xmm>(4), Spread<Xmm>(0));
  // The first groups of all: nothing before them may be read.
  Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Join(Xmm::Load(in), Xmm::Load(in + 12)),
                                   Ymm::Join(Spread<Xmm>(0), Spread<Xmm>(0))));
  for (;;) {
    Ymm::Store(out + 32, EncodeBlock<Ymm>(Ymm::Load(in + 20), spread));
    // The pair's last block reads 4 bytes past it.
    if (lines >= 2 && static_cast<std::size_t>(end - in) >= 2 * kLineInput + 4) {
      // Groups 15-18 and the next line's 0-3: all 32 characters go 2 bytes
      // further on, the first 16 again at their place, then CR LF.
      const Ymm::V across = EncodeBlock<Ymm>(Ymm::Load(in + 41), spread);
      Ymm::Store(out + 62, across);
      Xmm::Store(out + 60, Ymm::Low(across));
      StoreLineBreak(out + 76);
      in += kLineInput;
      out += kLineOutput;
      // Groups 4-11, then 11-18 (11 is written twice, the same).
      Ymm::Store(out + 16, EncodeBlock<Ymm>(Ymm::Load(in + 8), spread));
      Ymm::Store(out + 44, EncodeBlock<Ymm>(Ymm::Load(in + 29), spread));
      lines -= 2;
    } else {
      // Groups 15-18 from the top 12 of the line's last 16 bytes.
      Xmm::Store(out + 60, EncodeBlock<Xmm>(Xmm::Load(in + 41), Spread<Xmm>(4)));
      lines -= 1;
    }
    StoreLineBreak(out + 76);
    in += kLineInput;
    out += kLineOutput;
    if (lines == 0) return;
    Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Load(in - 4), spread));
  }
}

// The 24 bytes of a packed block, its lanes' twelve each, joined at the
// start.
VORN_STEP Ymm::V Join24(Ymm::V packed) {
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

std::size_t DecodeLines(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  std::size_t pos = 0;
  while (n - pos >= kLineOutput - 2) {
    const unsigned char* const line = in + pos;
    const bool last = n - pos < kLineOutput;
    if (last ? n - pos != kLineOutput - 2 : line[76] != '\r' || line[77] != '\n') break;
    // Characters 0-31, 32-63 and 60-75 (60-63 twice).
    const Ymm::V a = Ymm::Load(line);
    const Ymm::V b = Ymm::Load(line + 32);
    const Xmm::V c = Xmm::Load(line + 60);
    const Ymm::V a_high = HighNibbles<Ymm>(a);
    const Ymm::V b_high = HighNibbles<Ymm>(b);
    const Xmm::V c_high = HighNibbles<Xmm>(c);
    const Ymm::V misfits = Ymm::Or(Ymm::Or(Misfits<Ymm>(a, a_high), Misfits<Ymm>(b, b_high)),
                                   _mm256_zextsi128_si256(Misfits<Xmm>(c, c_high)));
    if (!Ymm::AllZero(misfits)) break;
    Ymm::Store(out, Join24(PackGroups<Ymm>(SixBits<Ymm>(a, a_high))));
    Ymm::Store(out + 24, Join24(PackGroups<Ymm>(SixBits<Ymm>(b, b_high))));
    x86::Store12(out + 45, PackGroups<Xmm>(SixBits<Xmm>(c, c_high)));
    out += kLineInput;
    pos += last ? kLineOutput - 2 : kLineOutput;
  }
  return pos;
}

std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= 32; read += 32) {
    const Ymm::V text = Ymm::Load(in + read);
    const Ymm::V high = HighNibbles<Ymm>(text);
    const unsigned valid = Ymm::Mask(Ymm::Equal8(Misfits<Ymm>(text, high), Ymm::Zero()));
    const Ymm::V v = SixBits<Ymm>(text, high);
    if (valid == 0xffffffffu) {
      Ymm::Store(out, v);
      out += 32;
      continue;
    }
    // "=" is outside the alphabet, so only a block with gaps can hold one.
    // The values before the first "=" are kept; the scalar rules take over
    // at the "=".
    const unsigned pads = Ymm::Mask(Ymm::Equal8(text, Ymm::Set8(static_cast<char>(kPad))));
    const unsigned first = pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads)) : 32;
    const unsigned keep = first == 32 ? valid : valid & ((1u << first) - 1);
    out += x86::Compress(Ymm::Low(v), keep & 0xffff, out);
    out += x86::Compress(Ymm::High(v), keep >> 16, out);
    if (pads != 0) {
      *produced = static_cast<std::size_t>(out - values);
      return read + first;
    }
  }
  // One more half block, so that less is left to the scalar rules.
  if (n - read >= 16) {
    const Xmm::V text = Xmm::Load(in + read);
    const Xmm::V high = HighNibbles<Xmm>(text);
    const unsigned valid = Xmm::Mask(Xmm::Equal8(Misfits<Xmm>(text, high), Xmm::Zero()));
    const unsigned pads = Xmm::Mask(Xmm::Equal8(text, Xmm::Set8(static_cast<char>(kPad))));
    const unsigned first = pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads)) : 16;
    out += x86::Compress(SixBits<Xmm>(text, high), valid & ((1u << first) - 1), out);
    read += first;
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  std::size_t done = 0;
  for (; count - done >= 32; done += 32, out += 24) {
    const Ymm::V bytes = Join24(PackGroups<Ymm>(Ymm::Load(values + done)));
    Xmm::Store(out, Ymm::Low(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), Ymm::High(bytes));
  }
  return done;
}

constexpr Kernel kKernel = {"avx2", EncodeLines, DecodeLines, Compact, Pack};

}  // namespace

const Kernel* const kAvx2Kernel = &kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#else

namespace vorn {
namespace base64 {
const Kernel* const kAvx2Kernel = nullptr;
}  // namespace base64
}  // namespace vorn

#endif
