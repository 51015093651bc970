// The steps of the SIMD Base64 kernels, written once over a lane type W:
// Xmm and Ymm (x86_shared/xmm.h, x86_shared/ymm.h), Q (neon/lanes.h).
// Every step works lane by lane, 16 bytes at a time, and uses nothing but
// W's operations. EncodeLayout and DecodeLayout drive a kernel's own steps
// (of any lane type) over the lines.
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
constexpr std::size_t kEncodeRestLoad = 16;
template <class W>
VORN_STEP std::size_t EncodeRest(const unsigned char* in, std::size_t n, unsigned char* out) {
  static_assert(sizeof(typename W::V) == kEncodeRestLoad, "a rest block is one 16-byte load");
  std::size_t done = 0;
  for (; n - done >= kEncodeRestLoad; done += 12, out += 16) {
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

// Writes CR LF at out.
VORN_STEP void StoreLineBreak(unsigned char* out) {
  out[0] = kLineBreak[0];
  out[1] = kLineBreak[1];
}

// Kernel::encode, written once over the lines of the format: n / 57 whole
// lines of 76 characters and CR LF, then the whole groups of the rest that
// the kernel's blocks take. The kernel's steps s give
//   S::kRun: the lines of s.Run (1 where there is no Run);
//   S::kRunBefore, S::kRunAfter: how far s.Run reads before its first
//     input byte and past its last one;
//   s.Run(in, out): kRun lines, kRun * 57 bytes into kRun * 78 characters;
//   s.Line(in, out): one line, 57 bytes into 78 characters, reading only
//     those bytes;
//   s.Rest(in, n, out): whole groups of the last, shorter line, as many as
//     its blocks take, reading only the n bytes; returns the bytes taken.
// Returns the bytes taken; *produced gets the characters written.
template <class S>
VORN_STEP std::size_t EncodeLayout(const S& s, const unsigned char* in, std::size_t n,
                                   unsigned char* out, std::size_t* produced) {
  const unsigned char* const start = in;
  unsigned char* const first = out;
  std::size_t lines = n / kLineInput;
  if constexpr (S::kRun > 1) {
    // A run that reads before itself starts after the first line.
    if (S::kRunBefore > 0 && lines > 0) {
      s.Line(in, out);
      in += kLineInput;
      out += kLineOutput;
      --lines;
    }
    for (; lines >= S::kRun &&
           static_cast<std::size_t>(start + n - in) >= S::kRun * kLineInput + S::kRunAfter;
         lines -= S::kRun, in += S::kRun * kLineInput, out += S::kRun * kLineOutput) {
      s.Run(in, out);
    }
  }
  for (; lines > 0; --lines, in += kLineInput, out += kLineOutput) s.Line(in, out);
  const std::size_t rest = s.Rest(in, static_cast<std::size_t>(start + n - in), out);
  *produced = static_cast<std::size_t>(out - first) + rest / 3 * 4;
  return static_cast<std::size_t>(in - start) + rest;
}

// The line break at `at`, in a text whose lines end in LF (kBreak 1) or in
// CR LF (kBreak 2); the kernels run little-endian.
template <unsigned kBreak>
VORN_STEP bool LineBreakAt(const unsigned char* at) {
  if constexpr (kBreak == 1) {
    return *at == kLineBreak[1];
  } else {
    uint16_t pair;
    std::memcpy(&pair, at, 2);
    return pair == (kLineBreak[1] << 8 | kLineBreak[0]);
  }
}

// The decoding steps that a kernel gives DecodeLayout, in s:
//   S::kBlock: the characters of a block, a multiple of 4;
//   s.Load(at, &block): translates the block at `at`; false where one of
//     its characters is outside the alphabet;
//   s.Store(out, block): its kBlock / 4 * 3 bytes, and up to kBlock / 4
//     spare bytes after them (the next block's overwrite them);
//   s.StoreExact(out, block): its bytes, nothing beyond;
//   S::kStoreIsExact: whether Store writes no spare bytes, so that a block
//     is stored as soon as it is loaded;
//   s.Line(at, out): the 76 characters at `at` into 57 bytes, or false,
//     having written nothing, where one is outside the alphabet;
//   S::kRun, s.Run(at, stride, out): the same for kRun lines, `stride`
//     characters apart, each followed by its line break (kRun 1: no Run);
//     the stride is the format's own unless S::kRunAnyBreak;
//   s.Rest(in, n, out): blocks shorter than kBlock, for the end of the
//     text; returns the characters taken, writing their bytes alone.

// Whole blocks from *pos on, as long as they are all in the alphabet and
// kBlock characters are left. A block's spare bytes are written only once
// the next one is known to be good.
template <class S>
VORN_STEP void DecodeBlocks(const S& s, const unsigned char* in, std::size_t n, std::size_t* pos,
                            unsigned char** out) {
  constexpr std::size_t kBlock = S::kBlock;
  typename S::Block block;
  if constexpr (S::kStoreIsExact) {
    for (; n - *pos >= kBlock && s.Load(in + *pos, &block); *pos += kBlock, *out += kBlock / 4 * 3) {
      s.Store(*out, block);
    }
    return;
  }
  if (n - *pos < kBlock || !s.Load(in + *pos, &block)) return;
  for (; n - *pos >= 2 * kBlock; *pos += kBlock, *out += kBlock / 4 * 3) {
    typename S::Block next;
    if (!s.Load(in + *pos + kBlock, &next)) break;
    s.Store(*out, block);
    block = next;
  }
  s.StoreExact(*out, block);
  *pos += kBlock;
  *out += kBlock / 4 * 3;
}

// A line of `width` alphabet characters (at least kBlock, a multiple of 4)
// at `at`, in blocks, the last one ending the line (and overlapping the
// one before it). Returns the characters decoded: all of them, or those
// before the first block that is not all in the alphabet; writes their
// bytes alone.
template <class S>
VORN_STEP std::size_t DecodeSpan(const S& s, const unsigned char* at, std::size_t width,
                                 unsigned char* out) {
  constexpr std::size_t kBlock = S::kBlock;
  typename S::Block block;
  if constexpr (S::kStoreIsExact) {
    // The last block ends the line, overlapping the one before it.
    for (std::size_t done = 0;;) {
      const std::size_t from = done + kBlock <= width ? done : width - kBlock;
      if (!s.Load(at + from, &block)) return done;
      s.Store(out + from / 4 * 3, block);
      done = from + kBlock;
      if (done == width) return done;
    }
  }
  if (!s.Load(at, &block)) return 0;
  std::size_t done = 0;
  for (; done + 2 * kBlock <= width; done += kBlock) {
    typename S::Block after;
    if (!s.Load(at + done + kBlock, &after)) {
      s.StoreExact(out + done / 4 * 3, block);
      return done + kBlock;
    }
    s.Store(out + done / 4 * 3, block);
    block = after;
  }
  // The rest of the line, shorter than a block: the last block ends the
  // line. It may start too soon after this one to cover this one's spare
  // bytes, so both are stored by their bytes.
  s.StoreExact(out + done / 4 * 3, block);
  if (done + kBlock == width) return width;
  if (!s.Load(at + width - kBlock, &block)) return done + kBlock;
  s.StoreExact(out + (width - kBlock) / 4 * 3, block);
  return width;
}

// Lines of `width` characters (at least kBlock, a multiple of 4) from *pos
// on, each followed by a line break of kBreak bytes or, the last, by the end
// of the text. Lines of the format's own width go by the kernel's line and
// run steps.
template <unsigned kBreak, class S>
VORN_STEP void DecodeLines(const S& s, const unsigned char* in, std::size_t n, std::size_t width,
                           std::size_t* pos, unsigned char** out) {
  if (width == kLineChars) {
    // The width known, so that every offset below is a constant.
    constexpr std::size_t kWidth = kLineChars;
    constexpr std::size_t kStride = kWidth + kBreak;
    if constexpr (S::kRun > 1) {
      if constexpr (S::kRunAnyBreak || kBreak == sizeof kLineBreak) {
        for (; n - *pos >= S::kRun * kStride;
             *pos += S::kRun * kStride, *out += S::kRun * kLineInput) {
          std::size_t breaks = 0;
          while (breaks < S::kRun && LineBreakAt<kBreak>(in + *pos + breaks * kStride + kWidth)) {
            ++breaks;
          }
          if (breaks < S::kRun || !s.Run(in + *pos, kStride, *out)) break;
        }
      }
    }
    while (n - *pos >= kWidth) {
      const bool last = n - *pos < kStride;
      if (last ? n - *pos != kWidth : !LineBreakAt<kBreak>(in + *pos + kWidth)) return;
      if (!s.Line(in + *pos, *out)) return;
      *out += kLineInput;
      *pos += last ? kWidth : kStride;
    }
    return;
  }
  const std::size_t stride = width + kBreak;
  for (; n - *pos >= width; *pos += stride, *out += width / 4 * 3) {
    if (n - *pos < stride ? n - *pos != width : !LineBreakAt<kBreak>(in + *pos + width)) return;
    const std::size_t done = DecodeSpan(s, in + *pos, width, *out);
    if (done < width || n - *pos == width) {
      *pos += done;
      *out += done / 4 * 3;
      return;
    }
  }
}

// Kernel::decode_lines, written once: decodes text from its first byte for
// as long as it is laid out in lines of one width, each followed by the
// same line break (LF or CR LF), or in one unbroken line. The width and the
// break are measured on the first line (its whole blocks decoded on the
// way), then whole lines of that layout go by blocks, or by the kernel's
// own line steps where the width is the format's; where a line differs,
// the layout is measured again from it. Text that no layout fits (a width
// that is not a multiple of 4 or is below a block, other bytes between the
// lines, an "=") is left from its first such line on, but for the blocks
// of that line before it and the short blocks (s.Rest) after them.
// Returns the bytes of text taken; *written gets the bytes written, three
// for every four characters, and nothing is written beyond them.
template <class S>
VORN_STEP std::size_t DecodeLayout(const S& s, const unsigned char* in, std::size_t n,
                                   unsigned char* out, std::size_t* written) {
  constexpr std::size_t kBlock = S::kBlock;
  unsigned char* const start = out;
  std::size_t pos = 0;
  // The format's own layout needs no measuring.
  std::size_t stride = kLineOutput;
  if (n >= kLineOutput && LineBreakAt<2>(in + kLineChars)) {
    DecodeLines<2>(s, in, n, kLineChars, &pos, &out);
  }
  // A layout measured again where the last one stopped, unless what is
  // left is its last line.
  for (; pos == 0 || n - pos > stride;) {
    const std::size_t line = pos;
    DecodeBlocks(s, in, n, &pos, &out);
    // Less than a block left is the end of the text, for s.Rest: not
    // scanned.
    std::size_t end = n - pos < kBlock ? n : pos;
    while (end < n && kDecode.value[in[end]] != kSkip) ++end;
    const std::size_t width = end - line;
    const unsigned breaks = n - end >= 1 && LineBreakAt<1>(in + end)              ? 1
                            : n - end >= 2 && LineBreakAt<2>(in + end)            ? 2
                                                                                  : 0;
    if (breaks == 0 || width % 4 != 0 || width < kBlock) break;
    // The rest of the measured line: one block that ends it (all its
    // characters are in the alphabet, so it loads).
    if (end > pos) {
      typename S::Block block;
      if (!s.Load(in + end - kBlock, &block)) break;
      s.StoreExact(out - (pos - (end - kBlock)) / 4 * 3, block);
      out += (end - pos) / 4 * 3;
    }
    pos = end + breaks;
    stride = width + breaks;
    if (breaks == 1) {
      DecodeLines<1>(s, in, n, width, &pos, &out);
    } else {
      DecodeLines<2>(s, in, n, width, &pos, &out);
    }
    if (pos == n) break;
  }
  const std::size_t rest = s.Rest(in + pos, n - pos, out);
  *written = static_cast<std::size_t>(out - start) + rest / 4 * 3;
  return pos + rest;
}

// Kernel::encode and Kernel::decode_lines of a kernel's steps.
template <class S>
std::size_t EncodeWith(const unsigned char* in, std::size_t n, unsigned char* out,
                       std::size_t* produced) noexcept {
  return EncodeLayout(S(), in, n, out, produced);
}
template <class S>
std::size_t DecodeWith(const unsigned char* in, std::size_t n, unsigned char* out,
                       std::size_t* written) noexcept {
  return DecodeLayout(S(), in, n, out, written);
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
