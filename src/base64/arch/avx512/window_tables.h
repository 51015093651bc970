// The windows of the AVX-512 kernel: which bytes each 64-byte vector takes
// and where each of its bytes goes, computed at compile time from the line
// layout (76 characters and CR LF for every 57 bytes). Plain C++: no vector
// types, so that it reads as the layout it describes. Internal linkage, in
// the kernel's namespace (arch/kernel_namespace.h).
#ifndef VORN_BASE64_ARCH_AVX512_WINDOW_TABLES_H_
#define VORN_BASE64_ARCH_AVX512_WINDOW_TABLES_H_

#include <cstdint>

#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace avx512 {
namespace {

// A 64-bit mask as the mask registers take it (__mmask64 is this type), so
// that the kernel loads the masks below from memory as they are.
using Mask64 = unsigned long long;

// Bits 0 to count - 1.
constexpr Mask64 LowBits(unsigned count) {
  return count >= 64 ? ~Mask64{0} : (Mask64{1} << count) - 1;
}

// LowBits of every count from 0 to 64, for counts known only at run time.
struct LowBitsTable {
  alignas(64) Mask64 bits[65];
  constexpr LowBitsTable() : bits() {
    for (unsigned i = 0; i <= 64; ++i) bits[i] = LowBits(i);
  }
};
constexpr LowBitsTable kLowBits;

// 64 characters of output of a run of whole lines, from bytes of input
// taken by one load. vpermb places the bytes, (spread) so that each 8-byte
// qword holds the bytes its characters need; vpmultishiftqb takes each
// character's 6-bit field from its qword (shift, the field's lowest bit);
// vpermb with the alphabet gives the characters, and CR LF go where
// line_break says (the masked vpermb writes the bytes of chars).
//
// Within a qword a whole group is b1 b0 b2 b1, which puts its four fields
// at bits 10, 4, 22 and 16; its first two characters alone are b1 b0
// (fields at 10 and 4), its last two b2 b1 (6 and 0). A qword of eight
// characters holds at most 8 such bytes, also across a line break.
struct EncodeWindow {
  unsigned char spread[64];
  unsigned char shift[64];
  alignas(8) Mask64 line_break;  // the bytes that are CR or LF
  Mask64 chars;                  // the others: ~line_break
  Mask64 stored;                 // the bytes of output in the window
  Mask64 loaded;                 // the bytes of input it needs, from load on
  unsigned load;        // offset of the load in the input of the run
  unsigned out;         // offset of the window in the output of the run
  bool fits;
};

// The window of `length` bytes at output offset `out` of a run of `lines`
// lines. With in_run, the load stays within the run's input (for loads of
// 64 bytes); otherwise it starts at the first byte needed (for masked loads).
constexpr EncodeWindow MakeEncodeWindow(unsigned lines, unsigned out, unsigned length,
                                        bool in_run) {
  EncodeWindow w{};
  w.out = out;
  w.fits = true;
  w.stored = LowBits(length);
  // The groups' bytes that the window's characters need.
  unsigned first = ~0u, last = 0;
  for (unsigned p = out; p < out + length; ++p) {
    const unsigned c = p % kLineOutput;
    if (c >= 4 * kGroupsPerLine) continue;
    const unsigned group = p / kLineOutput * kLineInput + c / 4 * 3;
    const unsigned j = c % 4;
    const unsigned lo = group + (j == 0 ? 0 : j - 1), hi = group + (j == 3 ? 2 : j);
    if (lo < first) first = lo;
    if (hi > last) last = hi;
  }
  w.load = first;
  if (in_run && lines * kLineInput >= 64 && first > lines * kLineInput - 64) {
    w.load = lines * kLineInput - 64;
  }
  if (last - w.load >= 64) w.fits = false;
  w.loaded = LowBits(last + 1 - w.load) & ~LowBits(first - w.load);
  for (unsigned q = 0; q < 8; ++q) {
    unsigned slot = 0;  // next free byte of the qword
    unsigned p = out + 8 * q;
    while (p < out + 8 * q + 8 && p < out + length) {
      const unsigned c = p % kLineOutput;
      if (c >= 4 * kGroupsPerLine) {
        w.line_break |= Mask64{1} << (p - out);
        ++p;
        continue;
      }
      // The characters of this group in this qword: j from c % 4 to end.
      const unsigned group = p / kLineOutput * kLineInput + c / 4 * 3 - w.load;
      const unsigned begin = c % 4;
      unsigned end = begin;
      while (end < 4 && p + (end - begin) < out + 8 * q + 8 && p + (end - begin) < out + length) {
        ++end;
      }
      const unsigned at = 8 * q + slot;
      unsigned char* const s = w.spread + at;
      unsigned shifts[4] = {};
      if (end <= 2) {
        s[0] = static_cast<unsigned char>(group + 1);
        s[1] = static_cast<unsigned char>(group);
        shifts[0] = 8 * slot + 10;
        shifts[1] = 8 * slot + 4;
        slot += 2;
      } else if (begin >= 2) {
        s[0] = static_cast<unsigned char>(group + 2);
        s[1] = static_cast<unsigned char>(group + 1);
        shifts[2] = 8 * slot + 6;
        shifts[3] = 8 * slot;
        slot += 2;
      } else {
        s[0] = static_cast<unsigned char>(group + 1);
        s[1] = static_cast<unsigned char>(group);
        s[2] = static_cast<unsigned char>(group + 2);
        s[3] = static_cast<unsigned char>(group + 1);
        shifts[0] = 8 * slot + 10;
        shifts[1] = 8 * slot + 4;
        shifts[2] = 8 * slot + 22;
        shifts[3] = 8 * slot + 16;
        slot += 4;
      }
      if (slot > 8) w.fits = false;
      for (unsigned j = begin; j < end; ++j, ++p) {
        w.shift[p - out] = static_cast<unsigned char>(shifts[j]);
      }
    }
    // Free bytes take the first byte loaded: they are never used.
    for (; slot < 8; ++slot) w.spread[8 * q + slot] = static_cast<unsigned char>(first - w.load);
  }
  w.chars = ~w.line_break;
  return w;
}

// The windows of a run of `lines` lines, one every 64 bytes of its output.
template <unsigned kLines>
struct EncodeRun {
  static constexpr unsigned kCount = (kLines * kLineOutput + 63) / 64;
  EncodeWindow window[kCount];
  bool fits = true;
  constexpr EncodeRun(bool in_run) : window() {
    for (unsigned i = 0; i < kCount; ++i) {
      const unsigned out = 64 * i;
      const unsigned length = kLines * kLineOutput - out < 64 ? kLines * kLineOutput - out : 64;
      window[i] = MakeEncodeWindow(kLines, out, length, in_run);
      fits = fits && window[i].fits;
    }
  }
};

// Whole groups of a run of lines' text, as many as a 64-byte load takes from
// the group at `text` on, the line breaks among them passed over: gather
// gives each character its place, four to a group (the places after the
// last group repeat the first character), for the decoding steps.
struct DecodeWindow {
  unsigned char gather[64];
  unsigned load;    // offset of the load in the text of the run
  unsigned text;    // offset of the window's first character
  unsigned end;     // offset after its last character
  unsigned groups;  // groups decoded: 3 bytes of output each
  unsigned out;     // offset of its bytes in the output of the run
};

constexpr DecodeWindow MakeDecodeWindow(unsigned lines, unsigned text, unsigned out) {
  DecodeWindow w{};
  w.text = text;
  w.out = out;
  const unsigned run = lines * kLineOutput;
  w.load = text + 64 <= run ? text : run - 64;
  unsigned places[64] = {};
  unsigned count = 0;
  unsigned p = text;
  for (;;) {
    // The next group's four characters, and whether they fit the load.
    unsigned group[4] = {};
    unsigned k = 0;
    unsigned q = p;
    for (; k < 4 && q < run; ++q) {
      if (q % kLineOutput < 4 * kGroupsPerLine) group[k++] = q;
    }
    if (k < 4 || count == 64 || group[3] - w.load >= 64) break;
    for (unsigned j = 0; j < 4; ++j) places[count++] = group[j] - w.load;
    p = q;
    // The line break after a group is passed over with it.
    while (p < run && p % kLineOutput >= 4 * kGroupsPerLine) ++p;
  }
  w.end = p;
  w.groups = count / 4;
  for (unsigned i = 0; i < 64; ++i) {
    w.gather[i] = static_cast<unsigned char>(i < count ? places[i] : places[0]);
  }
  return w;
}

template <unsigned kLines>
struct DecodeRun {
  static constexpr unsigned kCount = (kLines * kLineOutput + 63) / 64;
  DecodeWindow window[kCount];
  bool covers = false;  // the windows take the run's text to its end
  constexpr DecodeRun() : window() {
    unsigned text = 0, out = 0;
    for (unsigned i = 0; i < kCount; ++i) {
      window[i] = MakeDecodeWindow(kLines, text, out);
      text = window[i].end;
      out += 3 * window[i].groups;
    }
    covers = text == kLines * kLineOutput && out == kLines * kLineInput;
  }
};

}  // namespace
}  // namespace avx512
}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_ARCH_AVX512_WINDOW_TABLES_H_
