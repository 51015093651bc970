// SSSE3 kernel: the shared steps on 16 bytes at a time. Built without
// -mssse3 (see target.h).
#include "base64/kernels.h"
#include "common/cpu.h"

#if VORN_BASE64_X86_KERNELS

#define VORN_KERNEL ssse3
// Its instruction sets: its target region and its needs (see target.h).
#define VORN_KERNEL_TARGET "ssse3"

#include <immintrin.h>

#include <cstdint>

#include "base64/arch/x86_shared/target.h"
#include "base64/tables.h"

VORN_TARGET_BEGIN(VORN_KERNEL_TARGET)
#include "base64/arch/x86_shared/steps.h"

namespace vorn {
namespace base64 {
namespace ssse3 {
namespace {

// Encode steps (simd::EncodeLayout): four groups a step from 16-byte
// loads; the last four groups of a line are the top 12 of the line's last 16
// bytes, so no load reaches past the line (group 15 is written twice, the
// same both times).
struct EncodeSteps : EncodeRestSteps {
  static constexpr std::size_t kRun = 1;
  VORN_MEMBER_STEP void Line(const unsigned char* in, unsigned char* out) const {
    const Xmm::V spread = Spread<Xmm>(0);
    Xmm::Store(out, EncodeBlock<Xmm>(Xmm::Load(in), spread));
    Xmm::Store(out + 16, EncodeBlock<Xmm>(Xmm::Load(in + 12), spread));
    Xmm::Store(out + 32, EncodeBlock<Xmm>(Xmm::Load(in + 24), spread));
    Xmm::Store(out + 48, EncodeBlock<Xmm>(Xmm::Load(in + 36), spread));
    Xmm::Store(out + kLineChars - 16,
               EncodeBlock<Xmm>(Xmm::Load(in + kLineInput - 16), Spread<Xmm>(4)));
    simd::StoreLineBreak(out + kLineChars);
  }
};

// Decode steps (simd::DecodeLayout): blocks of 16 characters.
struct DecodeSteps : DecodeRestSteps {
  static constexpr std::size_t kBlock = 16;
  static constexpr bool kStoreIsExact = false;
  static constexpr std::size_t kRun = 1;
  using Block = Xmm::V;  // the block's 12 bytes, at the start
  VORN_MEMBER_STEP bool Load(const unsigned char* at, Block* block) const {
    const Xmm::V text = Xmm::Load(at);
    const Xmm::V high = HighNibbles<Xmm>(text);
    if (!Xmm::AllZero(Misfits<Xmm>(text, high))) return false;
    *block = PackGroups<Xmm>(SixBits<Xmm>(text, high));
    return true;
  }
  VORN_MEMBER_STEP void Store(unsigned char* out, Block block) const { Xmm::Store(out, block); }
  VORN_MEMBER_STEP void StoreExact(unsigned char* out, Block block) const {
    Store12(out, block);
  }
  // Characters 0-15, 16-31, 32-47, 48-63 and 60-75 of a line (60-63
  // twice); each block's 12 bytes are stored as 16, the next block's
  // overwriting the spare 4, and the last as 12.
  VORN_MEMBER_STEP bool Line(const unsigned char* at, unsigned char* bytes) const {
    static constexpr unsigned kAt[5] = {0, 16, 32, 48, kLineChars - 16};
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
    Store12(bytes + kAt[4] / 4 * 3, PackGroups<Xmm>(SixBits<Xmm>(text[4], high[4])));
    return true;
  }
};

std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  return CompactBlocks<Xmm>(in, n, values, produced);
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  return simd::PackRest<Xmm>(values, count, out);
}

constexpr Kernel kKernel = {"ssse3", cpu::TargetNeeds(VORN_KERNEL_TARGET),
                             simd::EncodeWith<EncodeSteps>, simd::kEncodeRestLoad,
                             simd::DecodeWith<DecodeSteps>, Compact, Pack};

}  // namespace
}  // namespace ssse3

const Kernel* const kSsse3Kernel = &ssse3::kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#endif
