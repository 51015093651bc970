// Tables, and the encoding of one group, shared by the Base64 kernels and
// the scalar rules. Everything here has internal linkage: each kernel's
// source may include it inside its target region (arch/kernel_namespace.h),
// and its copy of EncodeGroup, compiled for that instruction set, is then
// its own and never the one the scalar rules call.
#ifndef VORN_BASE64_TABLES_H_
#define VORN_BASE64_TABLES_H_

#include <cstdint>

namespace vorn {
namespace base64 {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kPad = '=';
// Decoding table entry of every byte outside the alphabet.
constexpr unsigned char kSkip = 0x82;

// 57 input bytes make one line of 76 characters and CR LF.
constexpr int kGroupsPerLine = 19;
constexpr unsigned kLineInput = 3 * kGroupsPerLine;
constexpr unsigned kLineOutput = 4 * kGroupsPerLine + 2;

// One group of three bytes into four characters; returns the end of them.
inline unsigned char* EncodeGroup(const unsigned char* in, unsigned char* out) noexcept {
  const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = kAlphabet[(v >> 6) & 63];
  out[3] = kAlphabet[v & 63];
  return out + 4;
}

// The last one or two bytes (rest) into two or three characters and
// padding: four characters; returns the end of them.
inline unsigned char* EncodeFinal(const unsigned char* in, unsigned rest,
                                  unsigned char* out) noexcept {
  const uint32_t v = (uint32_t{in[0]} << 16) | (rest == 2 ? uint32_t{in[1]} << 8 : 0);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
  out[3] = kPad;
  return out + 4;
}

struct DecodeTable {
  unsigned char value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kSkip;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] =
        static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

// For each 8-bit mask of kept bytes: the shuffle that moves the kept bytes of
// 8 to the front, in order, and how many there are.
struct CompressTable {
  uint64_t shuffle[256];
  unsigned char count[256];
  constexpr CompressTable() : shuffle(), count() {
    for (int m = 0; m < 256; ++m) {
      uint64_t s = 0;
      int k = 0;
      for (int i = 0; i < 8; ++i) {
        if ((m >> i) & 1) s |= uint64_t(i) << (8 * k++);
      }
      // Unused lanes repeat index 0; what they produce is overwritten.
      shuffle[m] = s;
      count[m] = static_cast<unsigned char>(k);
    }
  }
};
constexpr CompressTable kCompress;

}  // namespace
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_TABLES_H_
