// The steps of the SIMD Base64 kernels, written once over a lane type W:
// Xmm and Ymm (x86_shared/xmm.h, x86_shared/ymm.h), Q (neon/lanes.h).
// Every step works lane by lane, 16 bytes at a time, and uses nothing but
// W's operations; DecodeLayout drives a kernel's line steps over the text.
// Include after the lane type, inside the kernel's target region where it
// has one.
#ifndef VORN_BASE64_ARCH_STEPS_H_
#define VORN_BASE64_ARCH_STEPS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base64/arch/always_inline.h"
#include "base64/arch/kernel_namespace.h"
#include "base64/arch/step_tables.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace VORN_KERNEL {
namespace {
namespace simd {

// A table of step_tables.h in every 16-byte lane, as constants.
template <class W, const LaneTable& kTable>
VORN_STEP typename W::V LanesOf() {
  return W::Lanes(kTable[0], kTable[1], kTable[2], kTable[3], kTable[4], kTable[5], kTable[6],
                  kTable[7], kTable[8], kTable[9], kTable[10], kTable[11], kTable[12], kTable[13],
                  kTable[14], kTable[15]);
}

// The shuffle that gives each 32-bit element of a lane the bytes b1 b0 b2 b1
// of one group of three, for four groups found from byte `at` of the lane:
//
//   lane        at at+1 at+2 | at+3 at+4 at+5 | ... | at+9 at+10 at+11
//               b0 b1   b2   | b0   b1   b2   | ... | b0   b1    b2
//   element 0   at+1 at at+2 at+1        (b1 b0 b2 b1 of the first group)
//   element 1   at+4 at+3 at+5 at+4
//   ...
//   element 3   at+10 at+9 at+11 at+10
template <class W>
VORN_STEP typename W::V Spread(char at) {
  return W::Lanes(at + 1, at, at + 2, at + 1, at + 4, at + 3, at + 5, at + 4, at + 7, at + 6,
                  at + 8, at + 7, at + 10, at + 9, at + 11, at + 10);
}

// Four groups of three bytes a lane, placed by `spread`, into 16 characters.
// With the group's bits named aaaaaabb bbbbcccc ccdddddd, each 32-bit
// element, most significant bit on the left (step_tables.h checks every
// constant below):
//
//   in (b1 b0 b2 b1)  [bbbbcccc ccdddddd aaaaaabb bbbbcccc]
//   & kEncodeHighMask [0000cccc cc000000 aaaaaa00 00000000]
//   mulhi16 by kEncodeHighShift, 0x0400 and 0x0040: each 16-bit half times
//   2^10 or 2^6, the high half of the product kept (shifted right by 6, 10)
//   t0                [00000000 00cccccc 00000000 00aaaaaa]
//   & kEncodeLowMask  [00000000 00dddddd 000000bb bbbb0000]
//   mullo16 by kEncodeLowShift, 0x0100 and 0x0010 (shifted left by 8, 4)
//   t1                [00dddddd 00000000 00bbbbbb 00000000]
//   indices = t0 | t1 [00dddddd 00cccccc 00bbbbbb 00aaaaaa]
//
// so that byte k holds field k at its bottom. Then each value's class,
// (value -sat 51) + (value > 25), picks the offset that makes it its
// character (kEncodeOffsets):
//
//   class    0 (A-Z)   1 (a-z)   2-11 (0-9)   12 (+)   13 (/)
//   offset   65        71        -4           -19      -16
template <class W>
VORN_STEP typename W::V EncodeBlock(typename W::V in, typename W::V spread) {
  using V = typename W::V;
  in = W::Shuffle(in, spread);
  const V t0 = W::MulHigh16(W::And(in, W::Set32(kEncodeHighMask)), W::Set32(kEncodeHighShift));
  const V t1 = W::MulLow16(W::And(in, W::Set32(kEncodeLowMask)), W::Set32(kEncodeLowShift));
  const V indices = W::Or(t0, t1);
  const V cls = W::Sub8(W::SubSaturated8(indices, W::Set8(kLastLowerCase)),
                        W::Greater8(indices, W::Set8(kLastLetter)));
  return W::Add8(indices, W::Shuffle(LanesOf<W, kEncodeOffsets>(), cls));
}

// The high nibble of every byte.
template <class W>
VORN_STEP typename W::V HighNibbles(typename W::V text) {
  return W::And(W::ShiftRight32By4(text), W::Set8(0x0f));
}

// Zero in exactly the bytes of text that are alphabet characters. Each high
// nibble names a class bit (0x10 for the classes without any alphabet
// character); each low nibble lists the classes in which it is not in the
// alphabet; a byte is in the alphabet when the two share no bit:
//
//   high nibble   2      3      4, 6   5, 7   others
//   class bit     0x01   0x02   0x04   0x08   0x10
//   alphabet      + /    0-9    A-O    P-Z    none
//                               a-o    p-z
//
//   low nibble    0      1-9    A      B      C-E    F
//   by_low        0x15   0x11   0x13   0x1A   0x1B   0x1A
//
// For "+", 0x2B: by_low[B] & by_high[2] = 0x1A & 0x01 = 0; for ":", 0x3A:
// 0x13 & 0x02 = 0x02, a misfit (kMisfitsByLow, kMisfitsByHigh).
template <class W>
VORN_STEP typename W::V Misfits(typename W::V text, typename W::V high) {
  return W::And(W::Shuffle(LanesOf<W, kMisfitsByLow>(), W::And(text, W::Set8(0x0f))),
                W::Shuffle(LanesOf<W, kMisfitsByHigh>(), high));
}

// The 6-bit value of every alphabet character (the other bytes give
// values of no use): an offset chosen by the high nibble, "/" apart, whose
// index is its high nibble 2 plus the compare's 0xFF, so 1:
//
//   index     1 (/)   2 (+)   3 (0-9)   4, 5 (A-Z)   6, 7 (a-z)
//   offset    16      19      4         -65          -71
//
// (kSixBitsOffsets).
template <class W>
VORN_STEP typename W::V SixBits(typename W::V text, typename W::V high) {
  const typename W::V slash = W::Equal8(text, W::Set8('/'));
  return W::Add8(text, W::Shuffle(LanesOf<W, kSixBitsOffsets>(), W::Add8(slash, high)));
}

// One bit for each byte of text that is an alphabet character.
template <class W>
VORN_STEP unsigned AlphabetBits(typename W::V text, typename W::V high) {
  return W::Mask(W::Equal8(Misfits<W>(text, high), W::Zero()));
}

// Where the first "=" of the text is, or its width when there is none.
// "=" is outside the alphabet, so only a block with gaps can hold one; the
// kernels keep the values before it and leave the "=" to the scalar rules.
template <class W>
VORN_STEP unsigned FirstPad(typename W::V text) {
  const unsigned pads = W::Mask(W::Equal8(text, W::Set8(static_cast<char>(kPad))));
  return pads != 0 ? static_cast<unsigned>(__builtin_ctz(pads))
                   : static_cast<unsigned>(sizeof(typename W::V));
}

// Sixteen values a lane into twelve bytes, at the start of the lane (the
// last four bytes are zero): pairs into 12 bits, pairs of those into 24,
// then the bytes of each 24-bit number most significant first. Each 32-bit
// element, most significant bit on the left:
//
//   values  [00dddddd 00cccccc 00bbbbbb 00aaaaaa]
//   pmaddubsw by the bytes 0x40 0x01 (kPackPairs): a * 64 + b, c * 64 + d
//   pairs   [0000cccc ccdddddd 0000aaaa aabbbbbb]
//   pmaddwd by the words 0x1000 0x0001 (kPackQuads): ab * 4096 + cd
//   quads   [00000000 aaaaaabb bbbbcccc ccdddddd]
//
// and the shuffle takes bytes 2, 1, 0 of each (kPackOrder).
template <class W>
VORN_STEP typename W::V PackGroups(typename W::V values) {
  const typename W::V pairs = W::MulAddPairs8(values, W::Set32(kPackPairs));
  const typename W::V quads = W::MulAddPairs16(pairs, W::Set32(kPackQuads));
  return W::Shuffle(quads, LanesOf<W, kPackOrder>());
}

// The groups after the last whole line, four at a time from 16-byte loads
// of which 12 bytes are used (W of 16 bytes). Returns the bytes taken.
template <class W>
VORN_STEP std::size_t EncodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t done = 0;
  for (; n - done >= 16; done += 12, out += 16) {
    W::Store(out, EncodeBlock<W>(W::Load(in + done), Spread<W>(0)));
  }
  return done;
}

// Blocks of 16 alphabet characters after the last whole line, into 12 bytes
// each (W of 16 bytes). Returns the bytes of text taken.
template <class W>
VORN_STEP std::size_t DecodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t done = 0;
  for (; n - done >= 16; done += 16, out += 12) {
    const typename W::V text = W::Load(in + done);
    const typename W::V high = HighNibbles<W>(text);
    if (!W::AllZero(Misfits<W>(text, high))) break;
    W::Store12(out, PackGroups<W>(SixBits<W>(text, high)));
  }
  return done;
}

// Whether CR LF follows the 76 characters of the line at `line`: both
// bytes in one compare (the kernels run little-endian).
VORN_STEP bool LineBreakAfter(const unsigned char* line) {
  uint16_t pair;
  std::memcpy(&pair, line + kLineOutput - 2, 2);
  return pair == ('\n' << 8 | '\r');
}

// Kernel::decode_lines, written once over the text's layout: lines of 76
// characters, each followed by CR LF or, the last, by the end of the text;
// then blocks of 16 characters (DecodeRest, W of 16 bytes). The kernel
// gives the decoding of the lines:
//   run(at, out) decodes kRun lines at `at`, each followed by CR LF, into
//     kRun * 57 bytes at out (kRun > 1; with kRun == 1 it is not called);
//   line(at, out) decodes the 76 characters at `at` into 57 bytes at out.
// Each returns false, having written nothing, where a character is outside
// the alphabet; decoding goes on with the smaller steps from there.
template <class W, std::size_t kRun, class Run, class Line>
VORN_STEP std::size_t DecodeLayout(const unsigned char* in, std::size_t n, unsigned char* out,
                                   std::size_t* written, Run run, Line line) {
  unsigned char* const start = out;
  std::size_t pos = 0;
  if constexpr (kRun > 1) {
    for (; n - pos >= kRun * kLineOutput; pos += kRun * kLineOutput, out += kRun * kLineInput) {
      std::size_t breaks = 0;
      while (breaks < kRun && LineBreakAfter(in + pos + breaks * kLineOutput)) ++breaks;
      if (breaks < kRun || !run(in + pos, out)) break;
    }
  }
  while (n - pos >= kLineOutput - 2) {
    const bool last = n - pos < kLineOutput;
    if (last ? n - pos != kLineOutput - 2 : !LineBreakAfter(in + pos)) break;
    if (!line(in + pos, out)) break;
    out += kLineInput;
    pos += last ? kLineOutput - 2 : kLineOutput;
  }
  const std::size_t rest = DecodeRest<W>(in + pos, n - pos, out);
  *written = static_cast<std::size_t>(out - start) + rest / 4 * 3;
  return pos + rest;
}

// The same for a kernel that decodes a line at a time.
template <class W, class Line>
VORN_STEP std::size_t DecodeLayout(const unsigned char* in, std::size_t n, unsigned char* out,
                                   std::size_t* written, Line line) {
  return DecodeLayout<W, 1>(in, n, out, written, line, line);
}

// Blocks of 16 values into 12 bytes each, writing nothing beyond them (W
// of 16 bytes). Returns the values consumed.
template <class W>
VORN_STEP std::size_t PackRest(const unsigned char* values, std::size_t count,
                               unsigned char* out) {
  std::size_t done = 0;
  for (; count - done >= 16; done += 16, out += 12) {
    W::Store12(out, PackGroups<W>(W::Load(values + done)));
  }
  return done;
}

}  // namespace simd
}  // namespace
}  // namespace VORN_KERNEL
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_STEPS_H_
