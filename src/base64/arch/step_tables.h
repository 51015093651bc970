// The constants of the SIMD Base64 steps (steps.h and the AVX-512 kernel),
// each checked at compile time against the scalar definition of the format
// (base64/tables.h): the alphabet and its decoding table. Plain C++, in the
// kernel's namespace (kernel_namespace.h).
//
// The techniques are published ones: the multiply-shift that spreads a
// group's four 6-bit fields into bytes, the encoding by a class and a
// pshufb of offsets, the check of the alphabet by two pshufb lookups on
// the nibbles, and the packing with pmaddubsw and pmaddwd are from Wojciech
// Muła and Daniel Lemire, "Faster Base64 Encoding and Decoding Using AVX2
// Instructions" (ACM Transactions on the Web 12(3), 2018), after Muła's
// earlier articles on SIMD Base64; the AVX-512 kernel's vpermb,
// vpmultishiftqb and vpermi2b steps are from the same authors' "Base64
// encoding and decoding at almost the speed of a memory copy" (Software:
// Practice and Experience 50(2), 2020).
#ifndef VORN_BASE64_ARCH_STEP_TABLES_H_
#define VORN_BASE64_ARCH_STEP_TABLES_H_

#include <cstdint>

#include "base64/arch/kernel_namespace.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {

// A 16-byte table, the same in every 16-byte lane.
using LaneTable = signed char[16];

// The byte a pshufb (or tbl) takes from `table` for `index` below 16.
constexpr unsigned char Looked(const LaneTable& table, unsigned index) {
  return static_cast<unsigned char>(table[index]);
}

// --- Encoding: the four fields of a group into bytes (EncodeBlock in
// steps.h draws the bits) ---
constexpr int32_t kEncodeHighMask = 0x0fc0fc00;
constexpr int32_t kEncodeHighShift = 0x04000040;
constexpr int32_t kEncodeLowMask = 0x003f03f0;
constexpr int32_t kEncodeLowShift = 0x01000010;

// The 16-bit halves of each 32-bit element, multiplied as the steps do.
constexpr uint32_t MulHigh16(uint32_t x, uint32_t y) {
  return (((x & 0xffff) * (y & 0xffff)) >> 16) | (((x >> 16) * (y >> 16)) >> 16 << 16);
}
constexpr uint32_t MulLow16(uint32_t x, uint32_t y) {
  return (((x & 0xffff) * (y & 0xffff)) & 0xffff) | ((((x >> 16) * (y >> 16)) & 0xffff) << 16);
}

// The four fields, a byte each, from the element b1 b0 b2 b1.
constexpr uint32_t Fields(unsigned b0, unsigned b1, unsigned b2) {
  const uint32_t in = b1 | b0 << 8 | b2 << 16 | b1 << 24;
  return MulHigh16(in & kEncodeHighMask, kEncodeHighShift) |
         MulLow16(in & kEncodeLowMask, kEncodeLowShift);
}

// Every value of each byte of a group, the others zero; the fields of
// different bytes never share a bit, so this covers every group.
constexpr bool FieldsAreTheGroups() {
  for (unsigned v = 0; v < 256; ++v) {
    const uint32_t want[3] = {(v >> 2) | (v & 3) << 12, (v >> 4) << 8 | (v & 15) << 18,
                              (v >> 6) << 16 | (v & 63) << 24};
    if (Fields(v, 0, 0) != want[0] || Fields(0, v, 0) != want[1] || Fields(0, 0, v) != want[2]) {
      return false;
    }
  }
  return true;
}
static_assert(FieldsAreTheGroups(), "the multiplies give each field its byte");

// --- Encoding: each 6-bit value into its character (EncodeBlock) ---
constexpr LaneTable kEncodeOffsets = {65, 71, -4, -4, -4, -4, -4, -4,
                                      -4, -4, -4, -4, -19, -16, 0, 0};
constexpr unsigned kLastLetter = 25;
constexpr unsigned kLastLowerCase = 51;

constexpr bool OffsetsGiveTheAlphabet() {
  for (unsigned v = 0; v < 64; ++v) {
    const unsigned cls = (v > kLastLowerCase ? v - kLastLowerCase : 0) + (v > kLastLetter ? 1 : 0);
    if (static_cast<unsigned char>(v + Looked(kEncodeOffsets, cls)) !=
        static_cast<unsigned char>(kAlphabet[v])) {
      return false;
    }
  }
  return true;
}
static_assert(OffsetsGiveTheAlphabet(), "each class's offset gives the alphabet");

// --- Decoding: which bytes are in the alphabet (Misfits) ---
constexpr LaneTable kMisfitsByLow = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                     0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
constexpr LaneTable kMisfitsByHigh = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                      0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};

constexpr bool MisfitsAreTheOthers() {
  for (unsigned b = 0; b < 256; ++b) {
    const bool misfit = (Looked(kMisfitsByLow, b & 15) & Looked(kMisfitsByHigh, b >> 4)) != 0;
    if (misfit != (kDecode.value[b] == kSkip)) return false;
  }
  return true;
}
static_assert(MisfitsAreTheOthers(), "the nibble tables find exactly the alphabet");

// --- Decoding: each character into its 6-bit value (SixBits) ---
constexpr LaneTable kSixBitsOffsets = {0, 16, 19, 4, -65, -65, -71, -71,
                                       0, 0,  0,  0, 0,   0,   0,   0};

constexpr bool OffsetsGiveTheValues() {
  for (unsigned b = 0; b < 128; ++b) {
    if (kDecode.value[b] == kSkip) continue;
    const unsigned index = ((b == '/' ? 0xff : 0) + (b >> 4)) & 0xff;
    if (static_cast<unsigned char>(b + Looked(kSixBitsOffsets, index)) != kDecode.value[b]) {
      return false;
    }
  }
  return true;
}
static_assert(OffsetsGiveTheValues(), "each character's offset gives its value");

// --- Decoding: four values into three bytes (PackGroups in steps.h,
// PackValues in the AVX-512 kernel) ---
//
// pmaddubsw by the bytes 0x40 0x01 (kPackPairs) makes each pair of values
// one 16-bit number, first * 64 + second; pmaddwd by the words 0x1000
// 0x0001 (kPackQuads) each pair of those one 32-bit number, first * 4096 +
// second; the group's bytes are then bytes 2, 1 and 0 of it (kPackOrder).
constexpr int32_t kPackPairs = 0x01400140;
constexpr int32_t kPackQuads = 0x00011000;
constexpr LaneTable kPackOrder = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

// One group's element after both multiplies.
constexpr uint32_t Quad(unsigned a, unsigned b, unsigned c, unsigned d) {
  const unsigned first = kPackPairs & 0xff, second = (kPackPairs >> 8) & 0xff;
  const unsigned low = a * first + b * second, high = c * first + d * second;
  return low * (kPackQuads & 0xffff) + high * ((kPackQuads >> 16) & 0xffff);
}

constexpr bool PackingGivesTheBytes() {
  for (unsigned v = 0; v < 64; ++v) {
    const unsigned values[4][4] = {{v, 0, 0, 0}, {0, v, 0, 0}, {0, 0, v, 0}, {0, 0, 0, v}};
    for (const auto& g : values) {
      const uint32_t want = g[0] << 18 | g[1] << 12 | g[2] << 6 | g[3];
      const uint32_t quad = Quad(g[0], g[1], g[2], g[3]);
      for (unsigned i = 0; i < 3; ++i) {
        const unsigned at = Looked(kPackOrder, i);
        if (((quad >> (8 * at)) & 0xff) != ((want >> (16 - 8 * i)) & 0xff)) return false;
      }
    }
  }
  for (unsigned i = 0; i < 12; ++i) {
    if (Looked(kPackOrder, i) != Looked(kPackOrder, i % 3) + 4 * (i / 3)) return false;
  }
  return true;
}
static_assert(PackingGivesTheBytes(), "the multiplies and the order give each group's bytes");

}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_STEP_TABLES_H_
