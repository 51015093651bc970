// AVX2 kernel: the shared steps on 32 bytes, two 16-byte lanes, at a time.
//
// Built without -mavx2 (see target.h). The 32-bit Windows DLL does keep ymm
// values on the stack where it runs short of registers; that is safe because
// GCC realigns the stack of every function that does so, and because every
// move between a ymm register and memory is an unaligned one.
// tests/windows/check_no_aligned_ymm.cmake checks the built DLL for aligned
// ones, in the release and the -O0 build.
#include "base64/kernels.h"
#include "common/cpu.h"

#if VORN_BASE64_X86_KERNELS

#define VORN_KERNEL avx2
// Its instruction sets: its target region and its needs (see target.h).
#define VORN_KERNEL_TARGET "avx2"

#include <immintrin.h>

#include <cstdint>

#include "base64/arch/x86_shared/target.h"
#include "base64/tables.h"

VORN_TARGET_BEGIN(VORN_KERNEL_TARGET)
#include "base64/arch/x86_shared/ymm.h"
#include "base64/arch/x86_shared/steps.h"

namespace vorn {
namespace base64 {
namespace avx2 {
namespace {

VORN_STEP void StoreLineBreak(unsigned char* out) {
  out[0] = '\r';
  out[1] = '\n';
}

// A line is 19 groups: 0-7 and 8-15 each take one 32-byte load that starts
// 4 bytes before them (lane 0 finds its groups from byte 4, lane 1 from byte
// 0 of its lane); 15-18 go with the next line's 0-3 in one more block, or
// alone in 16 bytes for a line without a next one.
std::size_t Encode(const unsigned char* const start, std::size_t n, unsigned char* out) noexcept {
  const unsigned char* in = start;
  const unsigned char* const end = in + n;
  std::size_t lines = n / kLineInput;
  if (lines == 0) return EncodeRest(in, n, out);
  const Ymm::V spread = Ymm::Join(Spread<Xmm>(4), Spread<Xmm>(0));
  const Ymm::V shift =
      Ymm::Join(_mm_setr_epi8(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1, -1),
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const Ymm::V line_break =
      Ymm::Join(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\r', '\n'), Xmm::Zero());
  // The first groups of all: nothing before them may be read.
  Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Join(Xmm::Load(in), Xmm::Load(in + 12)),
                                   Ymm::Join(Spread<Xmm>(0), Spread<Xmm>(0))));
  for (;;) {
    Ymm::Store(out + 32, EncodeBlock<Ymm>(Ymm::Load(in + 20), spread));
    // The pair's last block reads 4 bytes past it.
    if (lines >= 2 && static_cast<std::size_t>(end - in) >= 2 * kLineInput + 4) {
      // Groups 15-18 and the next line's 0-3, stored from character 62 on
      // (60 and 61 are written already): the first lane moves 2 bytes down
      // and takes CR LF at its end.
      const Ymm::V across = EncodeBlock<Ymm>(Ymm::Load(in + 41), spread);
      Ymm::Store(out + 62, Ymm::Or(Ymm::Shuffle(across, shift), line_break));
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
    if (lines == 0) break;
    Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Load(in - 4), spread));
  }
  return static_cast<std::size_t>(in - start) +
         EncodeRest(in, static_cast<std::size_t>(end - in), out);
}

// The 12 bytes at the start of each lane (PackGroups) at out and out + 12,
// with up to 8 spare bytes after them. The 64-bit build stores each lane
// as it is, which spares the shuffle that joins them; the 32-bit one, whose
// spilled values already keep the stores busy, joins them and stores once.
VORN_STEP void StoreLanes(unsigned char* out, Ymm::V bytes) {
#if defined(__x86_64__)
  Xmm::Store(out, Ymm::Low(bytes));
  Xmm::Store(out + 12, Ymm::High(bytes));
#else
  Ymm::Store(out, Ymm::Join24(bytes));
#endif
}

// Characters 0-31 and 32-63 of each line; 60-75 (60-63 twice) of two lines
// together in one block, or alone in 16 bytes.
std::size_t DecodeLines(const unsigned char* in, std::size_t n, unsigned char* out,
                        std::size_t* written) noexcept {
  const auto pair = [&](const unsigned char* a, unsigned char* bytes) VORN_LAMBDA_STEP {
    const unsigned char* const b = a + kLineOutput;
    const Ymm::V a0 = Ymm::Load(a);
    const Ymm::V a1 = Ymm::Load(a + 32);
    const Ymm::V b0 = Ymm::Load(b);
    const Ymm::V b1 = Ymm::Load(b + 32);
    const Ymm::V ends = Ymm::Join(Xmm::Load(a + 60), Xmm::Load(b + 60));
    const Ymm::V a0_high = HighNibbles<Ymm>(a0);
    const Ymm::V a1_high = HighNibbles<Ymm>(a1);
    const Ymm::V b0_high = HighNibbles<Ymm>(b0);
    const Ymm::V b1_high = HighNibbles<Ymm>(b1);
    const Ymm::V ends_high = HighNibbles<Ymm>(ends);
    const Ymm::V misfits =
        Ymm::Or(Ymm::Or(Ymm::Or(Misfits<Ymm>(a0, a0_high), Misfits<Ymm>(a1, a1_high)),
                        Ymm::Or(Misfits<Ymm>(b0, b0_high), Misfits<Ymm>(b1, b1_high))),
                Misfits<Ymm>(ends, ends_high));
    if (!Ymm::AllZero(misfits)) return false;
    // Each store's spare bytes are overwritten by the next one.
    const Ymm::V ends_bytes = PackGroups<Ymm>(SixBits<Ymm>(ends, ends_high));
    StoreLanes(bytes, PackGroups<Ymm>(SixBits<Ymm>(a0, a0_high)));
    StoreLanes(bytes + 24, PackGroups<Ymm>(SixBits<Ymm>(a1, a1_high)));
    Xmm::Store(bytes + 45, Ymm::Low(ends_bytes));
    StoreLanes(bytes + 57, PackGroups<Ymm>(SixBits<Ymm>(b0, b0_high)));
    StoreLanes(bytes + 81, PackGroups<Ymm>(SixBits<Ymm>(b1, b1_high)));
    Store12(bytes + 102, Ymm::High(ends_bytes));
    return true;
  };
  const auto line = [&](const unsigned char* at, unsigned char* bytes) VORN_LAMBDA_STEP {
    const Ymm::V a = Ymm::Load(at);
    const Ymm::V b = Ymm::Load(at + 32);
    const Xmm::V c = Xmm::Load(at + 60);
    const Ymm::V a_high = HighNibbles<Ymm>(a);
    const Ymm::V b_high = HighNibbles<Ymm>(b);
    const Xmm::V c_high = HighNibbles<Xmm>(c);
    const Ymm::V misfits = Ymm::Or(Ymm::Or(Misfits<Ymm>(a, a_high), Misfits<Ymm>(b, b_high)),
                                   _mm256_zextsi128_si256(Misfits<Xmm>(c, c_high)));
    if (!Ymm::AllZero(misfits)) return false;
    Ymm::Store(bytes, Ymm::Join24(PackGroups<Ymm>(SixBits<Ymm>(a, a_high))));
    Ymm::Store(bytes + 24, Ymm::Join24(PackGroups<Ymm>(SixBits<Ymm>(b, b_high))));
    Store12(bytes + 45, PackGroups<Xmm>(SixBits<Xmm>(c, c_high)));
    return true;
  };
  return simd::DecodeLayout<Xmm, 2>(in, n, out, written, pair, line);
}

// Blocks of 32, then one more of 16, so that less is left to the scalar
// rules. After an "=" that one starts at it and takes nothing.
std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  const std::size_t read = CompactBlocks<Ymm>(in, n, values, produced);
  std::size_t more;
  const std::size_t half = n - read < 16 ? n - read : 16;
  const std::size_t taken = CompactBlocks<Xmm>(in + read, half, values + *produced, &more);
  *produced += more;
  return read + taken;
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  std::size_t done = 0;
  for (; count - done >= 32; done += 32, out += 24) {
    const Ymm::V bytes = Ymm::Join24(PackGroups<Ymm>(Ymm::Load(values + done)));
    Xmm::Store(out, Ymm::Low(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), Ymm::High(bytes));
  }
  return done;
}

constexpr Kernel kKernel = {"avx2", cpu::TargetNeeds(VORN_KERNEL_TARGET), Encode, DecodeLines,
                             Compact, Pack};

}  // namespace
}  // namespace avx2

const Kernel* const kAvx2Kernel = &avx2::kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#endif
