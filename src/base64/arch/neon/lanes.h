// The operations of Xmm (../x86_shared/xmm.h) on a 16-byte NEON register,
// with the same results, so that the shared steps (../steps.h) run on
// aarch64 as they are. Every aarch64 processor has NEON.
#ifndef VORN_BASE64_ARCH_NEON_LANES_H_
#define VORN_BASE64_ARCH_NEON_LANES_H_

#include <arm_neon.h>

#include <cstdint>

#include "base64/arch/always_inline.h"
#include "base64/arch/kernel_namespace.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {

struct Q {
  using V = uint8x16_t;
  VORN_STEP V Load(const unsigned char* p) { return vld1q_u8(p); }
  VORN_STEP void Store(unsigned char* p, V v) { vst1q_u8(p, v); }
  // The first 12 bytes of v, nothing beyond.
  VORN_STEP void Store12(unsigned char* p, V v) {
    vst1_u8(p, vget_low_u8(v));
    vst1q_lane_u32(reinterpret_cast<uint32_t*>(p + 8), vreinterpretq_u32_u8(v), 2);
  }
  VORN_STEP V Lanes(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8,
                    char b9, char b10, char b11, char b12, char b13, char b14, char b15) {
    const uint8_t bytes[16] = {
        static_cast<uint8_t>(b0),  static_cast<uint8_t>(b1),  static_cast<uint8_t>(b2),
        static_cast<uint8_t>(b3),  static_cast<uint8_t>(b4),  static_cast<uint8_t>(b5),
        static_cast<uint8_t>(b6),  static_cast<uint8_t>(b7),  static_cast<uint8_t>(b8),
        static_cast<uint8_t>(b9),  static_cast<uint8_t>(b10), static_cast<uint8_t>(b11),
        static_cast<uint8_t>(b12), static_cast<uint8_t>(b13), static_cast<uint8_t>(b14),
        static_cast<uint8_t>(b15)};
    return vld1q_u8(bytes);
  }
  VORN_STEP V Set8(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
  VORN_STEP V Set32(int x) { return vreinterpretq_u8_s32(vdupq_n_s32(x)); }
  VORN_STEP V Zero() { return vdupq_n_u8(0); }
  // pshufb gives 0 for an index with bit 7 set and otherwise uses its low
  // four bits; tbl gives 0 for every index from 16 on. The two agree on
  // every index the steps use: below 16, or with bit 7 set.
  VORN_STEP V Shuffle(V table, V index) { return vqtbl1q_u8(table, index); }
  VORN_STEP V And(V a, V b) { return vandq_u8(a, b); }
  VORN_STEP V Or(V a, V b) { return vorrq_u8(a, b); }
  VORN_STEP V Add8(V a, V b) { return vaddq_u8(a, b); }
  VORN_STEP V Sub8(V a, V b) { return vsubq_u8(a, b); }
  VORN_STEP V SubSaturated8(V a, V b) { return vqsubq_u8(a, b); }
  VORN_STEP V Equal8(V a, V b) { return vceqq_u8(a, b); }
  VORN_STEP V Greater8(V a, V b) {
    return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b));
  }
  VORN_STEP V MulHigh16(V a, V b) {
    const uint16x8_t x = vreinterpretq_u16_u8(a);
    const uint16x8_t y = vreinterpretq_u16_u8(b);
    const uint32x4_t low = vmull_u16(vget_low_u16(x), vget_low_u16(y));
    const uint32x4_t high = vmull_high_u16(x, y);
    return vreinterpretq_u8_u16(
        vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)));
  }
  VORN_STEP V MulLow16(V a, V b) {
    return vreinterpretq_u8_u16(vmulq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
  }
  // Unsigned bytes of a times signed bytes of b, each pair summed into a
  // signed 16-bit number, saturated.
  VORN_STEP V MulAddPairs8(V a, V b) {
    const int8x16_t s = vreinterpretq_s8_u8(b);
    const int16x8_t low =
        vmulq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(a))), vmovl_s8(vget_low_s8(s)));
    const int16x8_t high =
        vmulq_s16(vreinterpretq_s16_u16(vmovl_high_u8(a)), vmovl_high_s8(s));
    return vreinterpretq_u8_s16(vqaddq_s16(vuzp1q_s16(low, high), vuzp2q_s16(low, high)));
  }
  // Signed 16-bit numbers multiplied, each pair summed into 32 bits.
  VORN_STEP V MulAddPairs16(V a, V b) {
    const int16x8_t x = vreinterpretq_s16_u8(a);
    const int16x8_t y = vreinterpretq_s16_u8(b);
    const int32x4_t low = vmull_s16(vget_low_s16(x), vget_low_s16(y));
    const int32x4_t high = vmull_high_s16(x, y);
    return vreinterpretq_u8_s32(vpaddq_s32(low, high));
  }
  VORN_STEP V ShiftRight32By4(V a) {
    return vreinterpretq_u8_u32(vshrq_n_u32(vreinterpretq_u32_u8(a), 4));
  }
  // One bit per byte, the most significant bit of each.
  VORN_STEP unsigned Mask(V a) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits =
        vandq_u8(vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(a), 7)), weights);
    return vaddv_u8(vget_low_u8(bits)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
  }
  VORN_STEP bool AllZero(V a) { return vmaxvq_u32(vreinterpretq_u32_u8(a)) == 0; }
};

}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_NEON_LANES_H_
