// NEON kernel for aarch64 (little-endian), where every processor has NEON.
// Whole lines and blocks of 64 go by NEON's own deinterleaving loads and
// stores: 48 bytes into three registers of byte 0, 1 and 2 of each group,
// 64 characters into four of character 0..3 of each; a 64-byte alphabet
// and a 128-byte decoding table are looked up in four registers at a time.
// The rests go by the shared steps (../steps.h) on 16 bytes.
#include "base64/kernels.h"
#include "common/cpu.h"

#if VORN_BASE64_NEON_KERNEL

#define VORN_KERNEL neon

#include <arm_neon.h>

#include <cstdint>

#include "base64/arch/neon/lanes.h"
#include "base64/arch/steps.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace neon {
namespace {

// Sixteen groups, the 48 bytes at in, into the 64 characters at out.
VORN_STEP void Encode48(const unsigned char* in, unsigned char* out,
                        const uint8x16x4_t& alphabet) {
  const uint8x16x3_t b = vld3q_u8(in);
  const uint8x16_t low6 = vdupq_n_u8(63);
  uint8x16x4_t c;
  c.val[0] = vshrq_n_u8(b.val[0], 2);
  c.val[1] = vandq_u8(vsliq_n_u8(vshrq_n_u8(b.val[1], 4), b.val[0], 4), low6);
  c.val[2] = vandq_u8(vsliq_n_u8(vshrq_n_u8(b.val[2], 6), b.val[1], 2), low6);
  c.val[3] = vandq_u8(b.val[2], low6);
  for (int i = 0; i < 4; ++i) c.val[i] = vqtbl4q_u8(alphabet, c.val[i]);
  vst4q_u8(out, c);
}

// Encode steps (simd::EncodeLayout). A line is 19 groups: 0-15, then 3-18
// (3-15 are written twice, the same), so that no load reaches past the line.
struct EncodeSteps {
  static constexpr std::size_t kRun = 1;
  uint8x16x4_t alphabet;
  VORN_MEMBER_STEP EncodeSteps()
      : alphabet(vld1q_u8_x4(reinterpret_cast<const uint8_t*>(kAlphabet))) {}
  VORN_MEMBER_STEP void Line(const unsigned char* in, unsigned char* out) const {
    Encode48(in, out, alphabet);
    Encode48(in + kLineInput - 48, out + kLineChars - 64, alphabet);
    simd::StoreLineBreak(out + kLineChars);
  }
  // The last line: one more block of 16 groups where it has them, then
  // blocks of four.
  VORN_MEMBER_STEP std::size_t Rest(const unsigned char* in, std::size_t n,
                                    unsigned char* out) const {
    std::size_t done = 0;
    if (n >= 48) {
      Encode48(in, out, alphabet);
      done = 48;
    }
    return done + simd::EncodeRest<Q>(in + done, n - done, out + done / 3 * 4);
  }
};

// The decoding table's entries for the bytes below 128, in two halves of
// four registers. The entry of every byte outside the alphabet (kSkip) has
// bit 7 set, as has every byte from 128 on.
struct AsciiTable {
  uint8x16x4_t low;
  uint8x16x4_t high;
};

VORN_STEP AsciiTable LoadAsciiTable() {
  return {vld1q_u8_x4(kDecode.value), vld1q_u8_x4(kDecode.value + 64)};
}

// The value of every byte of text; bit 7 of *bad is set where a byte is
// outside the alphabet (bytes from 128 on look up nothing and stay 0).
VORN_STEP uint8x16_t Values(uint8x16_t text, const AsciiTable& table, uint8x16_t* bad) {
  const uint8x16_t v = vqtbx4q_u8(vqtbl4q_u8(table.low, text), table.high,
                                  vsubq_u8(text, vdupq_n_u8(64)));
  *bad = vorrq_u8(*bad, vorrq_u8(v, text));
  return v;
}

VORN_STEP bool AnyBad(uint8x16_t bad) { return vmaxvq_u8(bad) >= 0x80; }

// The 64 characters at in, as the values of character 0..3 of each group.
VORN_STEP uint8x16x4_t Values64(const unsigned char* in, const AsciiTable& table,
                                uint8x16_t* bad) {
  uint8x16x4_t c = vld4q_u8(in);
  for (int i = 0; i < 4; ++i) c.val[i] = Values(c.val[i], table, bad);
  return c;
}

// Sixteen groups of values (each below 64), as Values64 gives them, into
// the 48 bytes at out.
VORN_STEP void Pack64(unsigned char* out, const uint8x16x4_t& v) {
  uint8x16x3_t b;
  b.val[0] = vsliq_n_u8(vshrq_n_u8(v.val[1], 4), v.val[0], 2);
  b.val[1] = vsliq_n_u8(vshrq_n_u8(v.val[2], 2), v.val[1], 4);
  b.val[2] = vsliq_n_u8(v.val[3], v.val[2], 6);
  vst3q_u8(out, b);
}

// Decode steps (simd::DecodeLayout): blocks of 64 characters, by the
// deinterleaving load and the interleaving store, which write no spare
// bytes; a line is characters 0-63 and 12-75 (12-63 twice), into bytes 0-47
// and 9-56.
struct DecodeSteps {
  static constexpr std::size_t kBlock = 64;
  static constexpr bool kStoreIsExact = true;
  static constexpr std::size_t kRun = 1;
  using Block = uint8x16x4_t;
  AsciiTable table;
  VORN_MEMBER_STEP DecodeSteps() : table(LoadAsciiTable()) {}
  VORN_MEMBER_STEP bool Load(const unsigned char* at, Block* block) const {
    uint8x16_t bad = vdupq_n_u8(0);
    *block = Values64(at, table, &bad);
    return !AnyBad(bad);
  }
  VORN_MEMBER_STEP void Store(unsigned char* out, const Block& block) const {
    Pack64(out, block);
  }
  VORN_MEMBER_STEP void StoreExact(unsigned char* out, const Block& block) const {
    Pack64(out, block);
  }
  VORN_MEMBER_STEP bool Line(const unsigned char* at, unsigned char* bytes) const {
    uint8x16_t bad = vdupq_n_u8(0);
    const uint8x16x4_t a = Values64(at, table, &bad);
    const uint8x16x4_t b = Values64(at + kLineChars - 64, table, &bad);
    if (AnyBad(bad)) return false;
    Pack64(bytes, a);
    Pack64(bytes + (kLineChars - 64) / 4 * 3, b);
    return true;
  }
  VORN_MEMBER_STEP std::size_t Rest(const unsigned char* in, std::size_t n,
                                    unsigned char* out) const {
    return simd::DecodeRest<Q>(in, n, out);
  }
};

// Writes the values whose bit is set in `keep`, in order, at out; returns
// how many. Writes up to 16 bytes.
VORN_STEP unsigned Compress(uint8x16_t values, unsigned keep, unsigned char* out) {
  const unsigned lo = keep & 0xff;
  const unsigned hi = keep >> 8;
  vst1_u8(out, vtbl1_u8(vget_low_u8(values), vcreate_u8(kCompress.shuffle[lo])));
  vst1_u8(out + kCompress.count[lo],
          vtbl1_u8(vget_high_u8(values), vcreate_u8(kCompress.shuffle[hi])));
  return kCompress.count[lo] + kCompress.count[hi];
}

std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  const AsciiTable table = LoadAsciiTable();
  std::size_t read = 0;
  unsigned char* out = values;
  for (; n - read >= 16; read += 16) {
    const uint8x16_t text = Q::Load(in + read);
    uint8x16_t bad = vdupq_n_u8(0);
    const uint8x16_t v = Values(text, table, &bad);
    if (!AnyBad(bad)) {
      Q::Store(out, v);
      out += 16;
      continue;
    }
    const unsigned valid = Q::Mask(vmvnq_u8(bad));
    const unsigned first = simd::FirstPad<Q>(text);
    out += Compress(v, valid & ((1u << first) - 1), out);
    if (first < 16) {
      read += first;
      break;
    }
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  std::size_t done = 0;
  for (; count - done >= 64; done += 64, out += 48) Pack64(out, vld4q_u8(values + done));
  return done + simd::PackRest<Q>(values + done, count - done, out);
}

constexpr Kernel kKernel = {"neon", cpu::kNeon, simd::EncodeWith<EncodeSteps>,
                             simd::kEncodeRestLoad, simd::DecodeWith<DecodeSteps>, Compact, Pack};

}  // namespace
}  // namespace neon

const Kernel* const kNeonKernel = &neon::kKernel;

}  // namespace base64
}  // namespace vorn

#endif
