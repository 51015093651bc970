// AVX-512 kernel (F, BW, VL, VBMI, VBMI2): 64 bytes a vector, every
// permutation across the whole vector. Encode runs 32 lines at a time as 39
// whole windows of output (window_tables.h), then four at a time as five,
// each window one load, vpermb, vpmultishiftqb and a vpermb into the
// alphabet merged with CR LF; decode runs four lines as five windows of
// text, each gathered into whole groups by vpermb and translated by a
// 128-entry vpermi2b. The general decoding path drops the bytes outside the
// alphabet with vpcompressb.
//
// Built without -mavx512* flags (see target.h). The 32-bit build has eight
// vector registers and keeps some of the tables on the stack, with unaligned
// moves only: tests/windows/check_no_aligned_ymm.cmake checks the DLL for
// aligned moves of ymm and zmm registers.
#include "base64/kernels.h"
#include "common/cpu.h"

#if VORN_BASE64_X86_KERNELS

#define VORN_KERNEL avx512
// Its instruction sets: its target region and its needs (see target.h).
#define VORN_KERNEL_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "base64/arch/avx512/window_tables.h"
#include "base64/arch/step_tables.h"
#include "base64/arch/x86_shared/target.h"
#include "base64/tables.h"

namespace vorn {
namespace base64 {
namespace avx512 {
namespace {

constexpr unsigned kRunLines = 4;
// Four lines of output take five windows, four lines of text five.
constexpr EncodeRun<kRunLines> kEncodeRun(true);
constexpr EncodeRun<1> kEncodeLine(false);
constexpr DecodeRun<kRunLines> kDecodeRun;
// 32 lines of output are 2,496 characters, 39 windows that each fill 64
// bytes: from a 64-byte boundary, every store of the run is one whole cache
// line (a store that crosses two costs about a quarter more). No shorter
// run of lines ends on a 64-byte boundary.
constexpr unsigned kLongRunLines = 32;
constexpr EncodeRun<kLongRunLines> kEncodeLongRun(true);
static_assert(kEncodeRun.fits && kEncodeLine.fits && kEncodeLongRun.fits,
              "a window's bytes fit its qwords");
static_assert(kEncodeRun.kCount == 5 && kEncodeLine.kCount == 2, "");
static_assert(kLongRunLines * kLineOutput == 64 * kEncodeLongRun.kCount, "whole windows");
static_assert(kDecodeRun.covers && kDecodeRun.kCount == 5, "the windows cover the run");

// The bytes of each group of three, most significant first, from the
// 32-bit sums that the packing leaves (PackValues): the first three bytes
// of kPackOrder (step_tables.h) of each of the 16 elements, into 48 bytes
// in a row.
struct PackGather {
  unsigned char index[64];
  constexpr PackGather() : index() {
    for (unsigned i = 0; i < 16; ++i) {
      for (unsigned j = 0; j < 3; ++j) {
        index[3 * i + j] = static_cast<unsigned char>(4 * i + Looked(kPackOrder, j));
      }
    }
  }
};
constexpr PackGather kPackGather;

}  // namespace
}  // namespace avx512
}  // namespace base64
}  // namespace vorn

VORN_TARGET_BEGIN(VORN_KERNEL_TARGET)
#include "base64/arch/steps.h"

namespace vorn {
namespace base64 {
namespace avx512 {
namespace {

VORN_STEP __m512i Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
VORN_STEP void Store(unsigned char* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Every mask the kernel uses comes from memory, in one kmovq, from the
// window tables or kLowBits: in 32-bit code GCC builds a 64-bit constant, or
// a mask computed from a count, in two 32-bit halves, stores them to the
// stack and reloads them whole into a mask register, a load that store
// forwarding cannot serve (it waits for both stores to retire), in every
// loop. For GCC the load is written as the one instruction, as it would
// otherwise fold the constant again, or load a mask it has to keep for long
// into two general registers and go through the stack once more; clang
// builds such masks in registers (kmovd and kunpckdq) and takes the plain
// load.
#if defined(__GNUC__) && !defined(__clang__)
VORN_STEP __mmask64 MaskAt(const Mask64& mask) {
  __mmask64 k;
  __asm__("kmovq %1, %0" : "=k"(k) : "m"(mask));
  return k;
}
// Keeps a computed mask in its mask register, for the same reason: GCC
// copies a mask needed twice to two general registers, and back through the
// stack.
VORN_STEP void InMaskRegister(__mmask64& m) { __asm__("" : "+k"(m)); }
// MaskAt each time it is used: volatile, so that it stays in its loop. In
// 32-bit code that addresses the tables directly (the Windows DLL), GCC
// loads the masks of a loop that has more of them than the seven mask
// registers ahead of it, and keeps those that do not fit in general
// registers and on the stack. 64-bit and position-independent 32-bit code
// load them where used by themselves; given MaskHere, the latter would keep
// each mask's address on the stack instead.
VORN_STEP __mmask64 MaskHere(const Mask64& mask) {
  __mmask64 k;
  __asm__ volatile("kmovq %1, %0" : "=k"(k) : "m"(mask));
  return k;
}
#else
VORN_STEP __mmask64 MaskAt(const Mask64& mask) { return mask; }
VORN_STEP void InMaskRegister(__mmask64&) {}
VORN_STEP __mmask64 MaskHere(const Mask64& mask) { return mask; }
#endif
// Whether runs of more windows than mask registers take their masks by
// MaskHere.
#if defined(__GNUC__) && !defined(__clang__) && defined(__i386__) && !defined(__PIC__)
constexpr bool kMasksWhereUsed = true;
#else
constexpr bool kMasksWhereUsed = false;
#endif

// The bits set in a mask register. 32-bit code counts the two halves, each
// moved to a general register alone: as a 64-bit number the mask would come
// back through the stack.
VORN_STEP unsigned CountBits(__mmask64 m) {
#if defined(__x86_64__)
  return static_cast<unsigned>(__builtin_popcountll(m));
#else
  const unsigned low = _cvtmask32_u32(static_cast<__mmask32>(m));
  const unsigned high = _cvtmask32_u32(static_cast<__mmask32>(_kshiftri_mask64(m, 32)));
  return static_cast<unsigned>(__builtin_popcount(low) + __builtin_popcount(high));
#endif
}
// Bytes 0 to count - 1 (count up to 64).
VORN_STEP __mmask64 FirstBytes(unsigned count) { return MaskAt(kLowBits.bits[count]); }

// vpermb and vpmultishiftqb. GCC 12 warns that the unmasked intrinsics read
// an undefined vector; with every bit of the mask set they are the same
// instructions, without the warning.
VORN_STEP __m512i Permute(__m512i index, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
}
VORN_STEP __m512i MultiShift(__m512i shifts, __m512i qwords) {
  return _mm512_maskz_multishift_epi64_epi8(~__mmask64{0}, shifts, qwords);
}

// The alphabet, and the pair CR LF in every 16-bit element.
VORN_STEP __m512i Alphabet() { return Load(reinterpret_cast<const unsigned char*>(kAlphabet)); }
VORN_STEP __m512i LineBreaks() {
  return _mm512_set1_epi16(static_cast<short>(kLineBreak[1] << 8 | kLineBreak[0]));
}

// The characters of an encode window from the input bytes `in` (the load);
// kMaskHere: its mask loaded by MaskHere.
template <bool kMaskHere = false>
VORN_STEP __m512i EncodeWindowOf(__m512i in, const EncodeWindow& w, __m512i alphabet,
                                 __m512i breaks) {
  const __m512i bytes = Permute(Load(w.spread), in);
  const __m512i fields = MultiShift(Load(w.shift), bytes);
  // A window without a line break (known where the window is) takes no mask.
  if (w.line_break == 0) return Permute(fields, alphabet);
  const __mmask64 chars = kMaskHere ? MaskHere(w.chars) : MaskAt(w.chars);
  return _mm512_mask_permutexvar_epi8(breaks, chars, fields, alphabet);
}

// Window I of a run of lines (kRun), written out in full so that each
// takes its masks and its choice of store as constants.
template <const auto& kRun, unsigned I>
VORN_STEP void EncodeRunWindow(const unsigned char* in, unsigned char* out, __m512i alphabet,
                               __m512i breaks) {
  constexpr const EncodeWindow& w = kRun.window[I];
  constexpr bool kMaskHere = kRun.kCount > 7 && kMasksWhereUsed;
  const __m512i chars = EncodeWindowOf<kMaskHere>(Load(in + w.load), w, alphabet, breaks);
  if constexpr (w.stored == ~Mask64{0}) {
    Store(out + w.out, chars);
  } else {
    _mm512_mask_storeu_epi8(out + w.out, MaskAt(w.stored), chars);
  }
}
// Every window of the run, in order.
template <const auto& kRun, unsigned... I>
VORN_STEP void EncodeRunWindows(const unsigned char* in, unsigned char* out, __m512i alphabet,
                                __m512i breaks, std::integer_sequence<unsigned, I...>) {
  (EncodeRunWindow<kRun, I>(in, out, alphabet, breaks), ...);
}
template <const auto& kRun>
VORN_STEP void EncodeRunOf(const unsigned char* in, unsigned char* out, __m512i alphabet,
                           __m512i breaks) {
  EncodeRunWindows<kRun>(in, out, alphabet, breaks,
                         std::make_integer_sequence<unsigned, kRun.kCount>());
}

// Up to 16 groups of three bytes, without line breaks, into characters.
VORN_STEP void EncodeGroups(const unsigned char* in, unsigned groups, unsigned char* out,
                            __m512i alphabet, __m512i breaks) {
  const EncodeWindow& w = kEncodeLine.window[0];
  const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(3 * groups), in);
  _mm512_mask_storeu_epi8(out, FirstBytes(4 * groups), EncodeWindowOf(bytes, w, alphabet, breaks));
}

// Encode steps (simd::EncodeLayout): four lines as five windows, of which
// 0 to 3 are stored whole, each within the run, and the last holds 56
// bytes; a line from masked loads, 64 characters, then 12 and CR LF.
struct EncodeSteps {
  static constexpr std::size_t kRun = kRunLines;
  static constexpr std::size_t kRunBefore = 0;
  static constexpr std::size_t kRunAfter = 0;
  __m512i alphabet;
  __m512i breaks;
  VORN_MEMBER_STEP EncodeSteps() : alphabet(Alphabet()), breaks(LineBreaks()) {}

  VORN_MEMBER_STEP void Run(const unsigned char* in, unsigned char* out) const {
    EncodeRunOf<kEncodeRun>(in, out, alphabet, breaks);
  }
  // 32 lines (kEncodeLongRun), before the runs of four.
  VORN_MEMBER_STEP void LongRun(const unsigned char* in, unsigned char* out) const {
    EncodeRunOf<kEncodeLongRun>(in, out, alphabet, breaks);
  }
  VORN_MEMBER_STEP void Line(const unsigned char* in, unsigned char* out) const {
    for (const EncodeWindow& w : kEncodeLine.window) {
      const __m512i chars =
          EncodeWindowOf(_mm512_maskz_loadu_epi8(MaskAt(w.loaded), in + w.load), w, alphabet,
                         breaks);
      _mm512_mask_storeu_epi8(out + w.out, MaskAt(w.stored), chars);
    }
  }
  // The whole groups of the last line.
  VORN_MEMBER_STEP std::size_t Rest(const unsigned char* in, std::size_t n,
                                    unsigned char* out) const {
    std::size_t groups = n / 3;
    std::size_t done = 0;
    for (; groups > 0; done += 48, out += 64) {
      const unsigned take = groups < 16 ? static_cast<unsigned>(groups) : 16;
      EncodeGroups(in + done, take, out, alphabet, breaks);
      groups -= take;
      if (take < 16) return done + 3 * take;
    }
    return done;
  }
};

// The 6-bit value of every alphabet character: vpermi2b looks up the low 7
// bits in the first 128 entries of the decoding table, where every other
// byte below 128 gives kSkip, which has bit 7 set. The bytes from 128 on
// have bit 7 set themselves (see Bad).
VORN_STEP __m512i Values(__m512i text, __m512i low, __m512i high) {
  return _mm512_permutex2var_epi8(low, text, high);
}

// Bit 7 of every byte, where Values and Bad mark a byte outside the alphabet.
VORN_STEP __m512i HighBit() { return _mm512_set1_epi8(static_cast<char>(0x80)); }

// bad | values | text: bit 7 collects every byte outside the alphabet.
VORN_STEP __m512i Bad(__m512i bad, __m512i values, __m512i text) {
  return _mm512_ternarylogic_epi32(bad, values, text, 0xfe);
}

// 64 values into 48 bytes at the start: pairs into 12 bits, pairs of those
// into 24, each group's in its 32-bit element i as PackGroups (steps.h)
// draws it, then the bytes of each 24-bit number most significant first,
// across the whole vector: vpermb takes bytes 3i, 3i + 1 and 3i + 2 of the
// result from bytes 4i + 2, 4i + 1 and 4i (kPackGather); bytes 48 to 63
// are spare.
VORN_STEP __m512i PackValues(__m512i values) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(kPackPairs));
  const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(kPackQuads));
  return Permute(Load(kPackGather.index), quads);
}

// The values of window I of a run of four lines of text at `run`, its bad
// bytes added to *bad.
template <unsigned I>
VORN_STEP __m512i DecodeRunValues(const unsigned char* run, __m512i low, __m512i high,
                                  __m512i* bad) {
  constexpr const DecodeWindow& w = kDecodeRun.window[I];
  const __m512i text = Permute(Load(w.gather), Load(run + w.load));
  const __m512i values = Values(text, low, high);
  *bad = Bad(*bad, values, text);
  return values;
}

// Up to 64 alphabet characters, a multiple of 4: decodes the whole groups
// before the first other byte. Returns the characters taken.
VORN_STEP unsigned DecodeBlock(const unsigned char* in, unsigned chars, unsigned char* out,
                               __m512i low, __m512i high) {
  const __mmask64 loaded = FirstBytes(chars);
  const __m512i text = _mm512_maskz_loadu_epi8(loaded, in);
  const __m512i values = Values(text, low, high);
  const uint64_t bad = _mm512_mask_test_epi8_mask(loaded, _mm512_or_si512(values, text), HighBit());
  const unsigned taken = bad == 0 ? chars : static_cast<unsigned>(__builtin_ctzll(bad)) / 4 * 4;
  _mm512_mask_storeu_epi8(out, FirstBytes(taken / 4 * 3), PackValues(values));
  return taken;
}

// Decode steps (simd::DecodeLayout): blocks of 64 characters; a run of
// four lines as five windows of text, all checked before any is stored; a
// line as characters 0-63 and 12-75 (12-63 twice).
struct DecodeSteps {
  static constexpr std::size_t kBlock = 64;
  static constexpr bool kStoreIsExact = false;
  static constexpr std::size_t kRun = kRunLines;
  static constexpr bool kRunAnyBreak = false;  // the windows are the format's
  using Block = __m512i;                        // the values
  __m512i low;
  __m512i high;
  VORN_MEMBER_STEP DecodeSteps()
      : low(avx512::Load(kDecode.value)), high(avx512::Load(kDecode.value + 64)) {}

  VORN_MEMBER_STEP bool Load(const unsigned char* at, Block* block) const {
    const __m512i text = avx512::Load(at);
    *block = Values(text, low, high);
    return _mm512_movepi8_mask(_mm512_or_si512(*block, text)) == 0;
  }
  // 48 bytes and 16 spare ones.
  VORN_MEMBER_STEP void Store(unsigned char* out, Block block) const {
    avx512::Store(out, PackValues(block));
  }
  VORN_MEMBER_STEP void StoreExact(unsigned char* out, Block block) const {
    _mm512_mask_storeu_epi8(out, FirstBytes(48), PackValues(block));
  }
  VORN_MEMBER_STEP bool Run(const unsigned char* run, std::size_t /*stride*/,
                            unsigned char* out) const {
    static_assert(kDecodeRun.kCount == 5, "five windows below");
    __m512i bad = _mm512_setzero_si512();
    const __m512i v0 = DecodeRunValues<0>(run, low, high, &bad);
    const __m512i v1 = DecodeRunValues<1>(run, low, high, &bad);
    const __m512i v2 = DecodeRunValues<2>(run, low, high, &bad);
    const __m512i v3 = DecodeRunValues<3>(run, low, high, &bad);
    const __m512i v4 = DecodeRunValues<4>(run, low, high, &bad);
    if (_mm512_movepi8_mask(bad) != 0) return false;
    // Each window's 16 spare bytes are overwritten by the next one's.
    avx512::Store(out + kDecodeRun.window[0].out, PackValues(v0));
    avx512::Store(out + kDecodeRun.window[1].out, PackValues(v1));
    avx512::Store(out + kDecodeRun.window[2].out, PackValues(v2));
    avx512::Store(out + kDecodeRun.window[3].out, PackValues(v3));
    constexpr const DecodeWindow& last = kDecodeRun.window[4];
    _mm512_mask_storeu_epi8(out + last.out, FirstBytes(3 * last.groups), PackValues(v4));
    return true;
  }
  VORN_MEMBER_STEP bool Line(const unsigned char* line, unsigned char* out) const {
    constexpr unsigned kSecond = kLineChars - 64;
    const __m512i a = avx512::Load(line);
    const __m512i b = avx512::Load(line + kSecond);
    const __m512i a_values = Values(a, low, high);
    const __m512i b_values = Values(b, low, high);
    if (_mm512_movepi8_mask(Bad(_mm512_or_si512(a_values, a), b_values, b)) != 0) return false;
    _mm512_mask_storeu_epi8(out, FirstBytes(48), PackValues(a_values));
    _mm512_mask_storeu_epi8(out + kSecond / 4 * 3, FirstBytes(48), PackValues(b_values));
    return true;
  }
  // Blocks of up to 64 characters, a multiple of 4, by masked loads.
  VORN_MEMBER_STEP std::size_t Rest(const unsigned char* in, std::size_t n,
                                    unsigned char* out) const {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t rest = (n - pos) / 4 * 4;
      const unsigned chars = rest < 64 ? static_cast<unsigned>(rest) : 64;
      if (chars == 0) break;
      const unsigned taken = DecodeBlock(in + pos, chars, out, low, high);
      pos += taken;
      out += taken / 4 * 3;
      if (taken < 64) break;
    }
    return pos;
  }
};

std::size_t Compact(const unsigned char* in, std::size_t n, unsigned char* values,
                    std::size_t* produced) noexcept {
  const __m512i low = Load(kDecode.value);
  const __m512i high = Load(kDecode.value + 64);
  std::size_t read = 0;
  unsigned char* out = values;
  while (read < n) {
    // Whole blocks are stored whole (within the n bytes at values, as
    // values never outrun the text); the last, shorter one by its bytes.
    const bool whole = n - read >= 64;
    const __mmask64 loaded = FirstBytes(whole ? 64 : static_cast<unsigned>(n - read));
    const __m512i text = _mm512_maskz_loadu_epi8(loaded, in + read);
    const __m512i v = Values(text, low, high);
    // In mask registers throughout (see MaskAt).
    const __mmask64 valid =
        _mm512_mask_testn_epi8_mask(loaded, _mm512_or_si512(v, text), HighBit());
    if (_kortestc_mask64_u8(valid, valid)) {
      Store(out, v);
      out += 64;
      read += 64;
      continue;
    }
    __mmask64 pads =
        _mm512_mask_cmpeq_epi8_mask(loaded, text, _mm512_set1_epi8(static_cast<char>(kPad)));
    InMaskRegister(pads);
    // Only the values before the first "=": the bits below the lowest of
    // pads, (pads - 1) & ~pads, all of them where there is none.
    const __mmask64 before = _kandn_mask64(pads, _kadd_mask64(pads, FirstBytes(64)));
    __mmask64 keep = _kand_mask64(valid, before);
    InMaskRegister(keep);
    const __m512i kept = _mm512_maskz_compress_epi8(keep, v);
    if (whole) {
      Store(out, kept);
    } else {
      _mm512_mask_storeu_epi8(out, loaded, kept);
    }
    out += CountBits(keep);
    if (pads != 0) {
      read += static_cast<std::size_t>(__builtin_ctzll(pads));
      break;
    }
    read += whole ? 64 : n - read;
  }
  *produced = static_cast<std::size_t>(out - values);
  return read;
}

std::size_t Pack(const unsigned char* values, std::size_t count, unsigned char* out) noexcept {
  std::size_t done = 0;
  for (; count - done >= 64; done += 64, out += 48) {
    _mm512_mask_storeu_epi8(out, FirstBytes(48), PackValues(Load(values + done)));
  }
  const unsigned rest = static_cast<unsigned>(count - done) / 4 * 4;
  if (rest > 0) {
    const __m512i v = _mm512_maskz_loadu_epi8(FirstBytes(rest), values + done);
    _mm512_mask_storeu_epi8(out, FirstBytes(rest / 4 * 3), PackValues(v));
    done += rest;
  }
  return done;
}

// Kernel::encode: runs of 32 lines while they last, then the layout's runs
// of four, lines and groups. The codec's results start on a 64-byte
// boundary, and so does every long run in them.
std::size_t Encode(const unsigned char* in, std::size_t n, unsigned char* out,
                   std::size_t* produced) noexcept {
  const EncodeSteps s;
  const unsigned char* const start = in;
  unsigned char* const first = out;
  for (; static_cast<std::size_t>(start + n - in) >= kLongRunLines * kLineInput;
       in += kLongRunLines * kLineInput, out += kLongRunLines * kLineOutput) {
    s.LongRun(in, out);
  }
  const std::size_t taken =
      simd::EncodeLayout(s, in, static_cast<std::size_t>(start + n - in), out, produced);
  *produced += static_cast<std::size_t>(out - first);
  return static_cast<std::size_t>(in - start) + taken;
}

constexpr Kernel kKernel = {"avx512", cpu::TargetNeeds(VORN_KERNEL_TARGET),
                             Encode, 3,  // one group, by masks
                             simd::DecodeWith<DecodeSteps>, Compact, Pack};

}  // namespace
}  // namespace avx512

const Kernel* const kAvx512Kernel = &avx512::kKernel;

}  // namespace base64
}  // namespace vorn

VORN_TARGET_END()

#endif
