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

#include <atomic>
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

// Encode steps (simd::EncodeLayout). A line is 19 groups: 0-7 and 8-15
// each take one 32-byte load (lane 0 finds its groups from byte 4, lane 1
// from byte 0 of its lane), 15-18 the top 12 of the line's last 16 bytes.
// A run of two lines takes 0-7 from a load that starts 4 bytes before them,
// and 15-18 of the first with 0-3 of the second in one block.
struct EncodeSteps : EncodeRestSteps {
  static constexpr std::size_t kRun = 2;
  static constexpr std::size_t kRunBefore = 4;
  static constexpr std::size_t kRunAfter = 4;
  // The spread of a block that starts 4 bytes before its groups.
  VORN_MEMBER_STEP static Ymm::V Spread4() { return Ymm::Join(Spread<Xmm>(4), Spread<Xmm>(0)); }

  // Groups 8-15 of the line at in, then 15-18 alone.
  VORN_MEMBER_STEP void LineEnd(const unsigned char* in, unsigned char* out) const {
    Ymm::Store(out + 32, EncodeBlock<Ymm>(Ymm::Load(in + 20), Spread4()));
    Xmm::Store(out + kLineChars - 16,
               EncodeBlock<Xmm>(Xmm::Load(in + kLineInput - 16), Spread<Xmm>(4)));
    simd::StoreLineBreak(out + kLineChars);
  }
  // Groups 0-7 from two 16-byte loads: nothing before them is read.
  VORN_MEMBER_STEP void Line(const unsigned char* in, unsigned char* out) const {
    Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Join(Xmm::Load(in), Xmm::Load(in + 12)),
                                     Ymm::Join(Spread<Xmm>(0), Spread<Xmm>(0))));
    LineEnd(in, out);
  }
  VORN_MEMBER_STEP void Run(const unsigned char* in, unsigned char* out) const {
    const Ymm::V spread = Spread4();
    const Ymm::V shift =
        Ymm::Join(_mm_setr_epi8(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1, -1),
                  _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const Ymm::V line_break = Ymm::Join(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(kLineBreak[0]),
                      static_cast<char>(kLineBreak[1])),
        Xmm::Zero());
    Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Load(in - 4), spread));
    Ymm::Store(out + 32, EncodeBlock<Ymm>(Ymm::Load(in + 20), Spread4()));
    // Groups 15-18 and the next line's 0-3, stored from character 62 on (60
    // and 61 are written already): the first lane moves 2 bytes down and
    // takes CR LF at its end.
    const Ymm::V across = EncodeBlock<Ymm>(Ymm::Load(in + kLineInput - 16), spread);
    Ymm::Store(out + kLineChars - 14, Ymm::Or(Ymm::Shuffle(across, shift), line_break));
    in += kLineInput;
    out += kLineOutput;
    // Groups 4-11, then 11-18 (11 is written twice, the same); the last
    // block reads 4 bytes past the run.
    Ymm::Store(out + 16, EncodeBlock<Ymm>(Ymm::Load(in + 8), spread));
    Ymm::Store(out + 44, EncodeBlock<Ymm>(Ymm::Load(in + 29), spread));
    // The line break after the characters before it, as the stores go up
    // the output: left to itself, GCC writes it before the last 32 bytes,
    // which costs 4-5 % of a long encode on Zen 3.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    simd::StoreLineBreak(out + kLineChars);
  }
};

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

// Decode steps (simd::DecodeLayout): blocks of 32 characters; a line is
// characters 0-31 and 32-63, and 60-75 (60-63 twice) alone in 16 bytes or,
// in a run of two lines, with the other line's in one block.
struct DecodeSteps : DecodeRestSteps {
  static constexpr std::size_t kBlock = 32;
  static constexpr bool kStoreIsExact = false;
  static constexpr std::size_t kRun = 2;
  static constexpr bool kRunAnyBreak = true;
  using Block = Ymm::V;  // the 12 bytes of each lane, at its start
  VORN_MEMBER_STEP bool Load(const unsigned char* at, Block* block) const {
    const Ymm::V text = Ymm::Load(at);
    const Ymm::V high = HighNibbles<Ymm>(text);
    if (!Ymm::AllZero(Misfits<Ymm>(text, high))) return false;
    *block = PackGroups<Ymm>(SixBits<Ymm>(text, high));
    return true;
  }
  VORN_MEMBER_STEP void Store(unsigned char* out, Block block) const { StoreLanes(out, block); }
  VORN_MEMBER_STEP void StoreExact(unsigned char* out, Block block) const {
    Xmm::Store(out, Ymm::Low(block));
    Store12(out + 12, Ymm::High(block));
  }
  VORN_MEMBER_STEP bool Run(const unsigned char* a, std::size_t stride,
                            unsigned char* bytes) const {
    const unsigned char* const b = a + stride;
    const Ymm::V a0 = Ymm::Load(a);
    const Ymm::V a1 = Ymm::Load(a + 32);
    const Ymm::V b0 = Ymm::Load(b);
    const Ymm::V b1 = Ymm::Load(b + 32);
    const Ymm::V ends = Ymm::Join(Xmm::Load(a + kLineChars - 16), Xmm::Load(b + kLineChars - 16));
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
    StoreLanes(bytes + kLineInput, PackGroups<Ymm>(SixBits<Ymm>(b0, b0_high)));
    StoreLanes(bytes + kLineInput + 24, PackGroups<Ymm>(SixBits<Ymm>(b1, b1_high)));
    Store12(bytes + kLineInput + 45, Ymm::High(ends_bytes));
    return true;
  }
  VORN_MEMBER_STEP bool Line(const unsigned char* at, unsigned char* bytes) const {
    const Ymm::V a = Ymm::Load(at);
    const Ymm::V b = Ymm::Load(at + 32);
    const Xmm::V c = Xmm::Load(at + kLineChars - 16);
    const Ymm::V a_high = HighNibbles<Ymm>(a);
    const Ymm::V b_high = HighNibbles<Ymm>(b);
    const Xmm::V c_high = HighNibbles<Xmm>(c);
    const Ymm::V misfits = Ymm::Or(Ymm::Or(Misfits<Ymm>(a, a_high), Misfits<Ymm>(b, b_high)),
                                   _mm256_zextsi128_si256(Misfits<Xmm>(c, c_high)));
    if (!Ymm::AllZero(misfits)) return false;
    StoreLanes(bytes, PackGroups<Ymm>(SixBits<Ymm>(a, a_high)));
    StoreLanes(bytes + 24, PackGroups<Ymm>(SixBits<Ymm>(b, b_high)));
    Store12(bytes + 45, PackGroups<Xmm>(SixBits<Xmm>(c, c_high)));
    return true;
  }
};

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

constexpr Kernel kKernel = {"avx2", cpu::TargetNeeds(VORN_KERNEL_TARGET),
                             simd::EncodeWith<EncodeSteps>, simd::kEncodeRestLoad,
                             simd::DecodeWith<DecodeSteps>, Compact, Pack};

}  // namespace
}  // namespace avx2

const Kernel* const kAvx2Kernel = &avx2::kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#endif
