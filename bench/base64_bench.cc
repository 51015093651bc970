// Base64 encode and decode of CR LF text, each kernel as its own row, beside
// the anchors: the plain AVX2 and AVX-512 loops below (our kernels' loops
// with the line breaks and the block handling taken out), OpenSSL's block
// functions, libb64 (speed only: never a reference), and memcpy and memchr
// of the same bytes.
//
// Every row counts the bytes of the data (not of the text), so the rates of
// one size compare directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "base64/base64_codec.h"
#include "base64/kernels.h"
#include "base64/tables.h"
#include "base64/transcode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "base64/arch/avx512/window_tables.h"
#include "base64/arch/x86_shared/target.h"
#define VORN_BENCH_PLAIN 1
#endif

#if defined(VORN_BENCH_OPENSSL)
#include <openssl/evp.h>
#endif
#if defined(VORN_BENCH_LIBB64)
extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}
#endif

namespace {

constexpr std::size_t kSizes[] = {1 << 10, 64 << 10, 4 << 20};

// Bytes 1 to 255, so that memchr for 0 scans all of them.
const std::vector<unsigned char>& Data(std::size_t n) {
  static std::vector<unsigned char> data[3];
  const std::size_t i = n == kSizes[0] ? 0 : n == kSizes[1] ? 1 : 2;
  if (data[i].empty()) {
    std::mt19937 rng(static_cast<unsigned>(n));
    data[i].resize(n);
    for (auto& b : data[i]) b = static_cast<unsigned char>(1 + rng() % 255);
  }
  return data[i];
}

// The library's own text of those bytes: 76-character lines and CR LF.
const std::string& Text(std::size_t n) {
  static std::string text[3];
  const std::size_t i = n == kSizes[0] ? 0 : n == kSizes[1] ? 1 : 2;
  if (text[i].empty()) {
    vorn::Base64Codec codec;
    vorn::base64::ForceKernel(&vorn::base64::kScalarKernel);
    text[i] = codec.Encode(Data(n).data(), static_cast<int32_t>(n));
    vorn::base64::ForceKernel(nullptr);
  }
  return text[i];
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults per call, counted from the third call on: 0 once the codec's
// block is reused.
void CountFaults(benchmark::State& state, long before) {
  state.counters["faults"] = benchmark::Counter(
      static_cast<double>(MinorFaults() - before) / static_cast<double>(state.iterations()));
}

void Fail(const char* what) {
  std::fprintf(stderr, "base64_bench: %s\n", what);
  std::exit(1);
}

void VornEncode(benchmark::State& state, const vorn::base64::Kernel* kernel) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(n);
  vorn::base64::ForceKernel(kernel);
  vorn::Base64Codec codec;
  if (Text(n) != codec.Encode(data.data(), static_cast<int32_t>(n))) Fail("encode differs");
  codec.Encode(data.data(), static_cast<int32_t>(n));
  const long faults = MinorFaults();
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec.Encode(data.data(), static_cast<int32_t>(n)));
    benchmark::ClobberMemory();
  }
  CountFaults(state, faults);
  vorn::base64::ForceKernel(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void VornDecode(benchmark::State& state, const vorn::base64::Kernel* kernel) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& text = Text(n);
  vorn::base64::ForceKernel(kernel);
  vorn::Base64Codec codec;
  int32_t length = static_cast<int32_t>(text.size());
  const unsigned char* bytes = codec.Decode(text.data(), &length);
  if (length != static_cast<int32_t>(n) || std::memcmp(bytes, Data(n).data(), n) != 0) {
    Fail("decode differs");
  }
  // The second call is the first to touch the zeros after the bytes.
  length = static_cast<int32_t>(text.size());
  codec.Decode(text.data(), &length);
  const long faults = MinorFaults();
  for (auto _ : state) {
    length = static_cast<int32_t>(text.size());
    benchmark::DoNotOptimize(codec.Decode(text.data(), &length));
    benchmark::ClobberMemory();
  }
  CountFaults(state, faults);
  vorn::base64::ForceKernel(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

#if defined(VORN_BENCH_PLAIN)
VORN_TARGET_BEGIN("avx2")
}  // namespace
// The kernels' lane types and steps, compiled here for the plain loops.
#define VORN_KERNEL plain_avx2
#include "base64/arch/x86_shared/ymm.h"
#include "base64/arch/x86_shared/steps.h"
namespace {

// The plain encoder: text without line breaks into a buffer given, 24
// bytes a step, each from one 32-byte load that starts 4 bytes before them
// (the first from two 16-byte ones); the last groups and the padding as the
// library writes them.
std::size_t PlainEncode(const unsigned char* in, std::size_t n, unsigned char* out) {
  using namespace vorn::base64::plain_avx2;
  unsigned char* const start = out;
  std::size_t done = 0;
  if (n >= 28) {
    Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Join(Xmm::Load(in), Xmm::Load(in + 12)),
                                     Ymm::Join(Spread<Xmm>(0), Spread<Xmm>(0))));
    const Ymm::V spread = Ymm::Join(Spread<Xmm>(4), Spread<Xmm>(0));
    for (done = 24, out += 32; n - done >= 28; done += 24, out += 32) {
      Ymm::Store(out, EncodeBlock<Ymm>(Ymm::Load(in + done - 4), spread));
    }
  }
  for (; n - done >= 3; done += 3) out = vorn::base64::EncodeGroup(in + done, out);
  if (n > done) out = vorn::base64::EncodeFinal(in + done, static_cast<unsigned>(n - done), out);
  return static_cast<std::size_t>(out - start);
}

// The plain decoder, for text without line breaks: 32 characters into 24
// bytes a step, stored as 32 (the buffer has room), while the block is all
// alphabet characters; the rest by the library's rules.
std::size_t PlainDecode(const unsigned char* in, std::size_t n, unsigned char* out) {
  using namespace vorn::base64::plain_avx2;
  std::size_t pos = 0;
  unsigned char* const start = out;
  for (; n - pos >= 32; pos += 32, out += 24) {
    const Ymm::V text = Ymm::Load(in + pos);
    const Ymm::V high = HighNibbles<Ymm>(text);
    if (!Ymm::AllZero(Misfits<Ymm>(text, high))) break;
    Ymm::Store(out, Ymm::Join24(PackGroups<Ymm>(SixBits<Ymm>(text, high))));
  }
  out += vorn::base64::DecodeText(in + pos, n - pos, out);
  return static_cast<std::size_t>(out - start);
}

}  // namespace
VORN_TARGET_END()

VORN_TARGET_BEGIN("avx512f,avx512bw,avx512vbmi")
namespace {

// The plain AVX-512 encoder: 48 bytes into 64 characters a step, four steps
// a round, each from a 64-byte load: vpermb places each group's bytes as
// b1 b0 b2 b1, vpmultishiftqb takes the 6-bit fields, vpermb looks them up
// in the alphabet. The spread and the shifts are the kernel's plain window.
std::size_t PlainEncode512(const unsigned char* in, std::size_t n, unsigned char* out) {
  constexpr vorn::base64::avx512::EncodeRun<1> kLine(false);
  const vorn::base64::avx512::EncodeWindow& w = kLine.window[0];
  const __mmask64 all = ~__mmask64{0};
  const __m512i spread = _mm512_loadu_si512(w.spread);
  const __m512i shift = _mm512_loadu_si512(w.shift);
  const __m512i alphabet = _mm512_loadu_si512(vorn::base64::kAlphabet);
  const auto step = [&](const unsigned char* from, unsigned char* to) {
    const __m512i bytes = _mm512_maskz_permutexvar_epi8(all, spread, _mm512_loadu_si512(from));
    const __m512i fields = _mm512_maskz_multishift_epi64_epi8(all, shift, bytes);
    _mm512_storeu_si512(to, _mm512_maskz_permutexvar_epi8(all, fields, alphabet));
  };
  unsigned char* const start = out;
  std::size_t done = 0;
  for (; n - done >= 4 * 48 + 16; done += 4 * 48, out += 4 * 64) {
    step(in + done, out);
    step(in + done + 48, out + 64);
    step(in + done + 96, out + 128);
    step(in + done + 144, out + 192);
  }
  for (; n - done >= 64; done += 48, out += 64) step(in + done, out);
  for (; n - done >= 3; done += 3) out = vorn::base64::EncodeGroup(in + done, out);
  if (n > done) out = vorn::base64::EncodeFinal(in + done, static_cast<unsigned>(n - done), out);
  return static_cast<std::size_t>(out - start);
}

// The plain AVX-512 decoder: 64 characters into 48 bytes a step, four steps
// a round, stored as 64 (the buffer has room), while the round is all
// alphabet characters: vpermi2b looks each one up in the first 128 entries
// of the decoding table, two multiply-adds join the values, vpermb orders
// the bytes.
std::size_t PlainDecode512(const unsigned char* in, std::size_t n, unsigned char* out) {
  const __mmask64 all = ~__mmask64{0};
  const __m512i low = _mm512_loadu_si512(vorn::base64::kDecode.value);
  const __m512i high = _mm512_loadu_si512(vorn::base64::kDecode.value + 64);
  unsigned char order[64] = {};
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 3; ++j) order[3 * i + j] = static_cast<unsigned char>(4 * i + 2 - j);
  }
  const __m512i pack = _mm512_loadu_si512(order);
  const auto values = [&](const unsigned char* from, __m512i* bad) {
    const __m512i text = _mm512_loadu_si512(from);
    const __m512i v = _mm512_permutex2var_epi8(low, text, high);
    *bad = _mm512_ternarylogic_epi32(*bad, v, text, 0xfe);
    return v;
  };
  const auto store = [&](__m512i v, unsigned char* to) {
    const __m512i pairs = _mm512_maddubs_epi16(v, _mm512_set1_epi32(0x01400140));
    const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_storeu_si512(to, _mm512_maskz_permutexvar_epi8(all, pack, quads));
  };
  std::size_t pos = 0;
  unsigned char* const start = out;
  for (; n - pos >= 4 * 64; pos += 4 * 64, out += 4 * 48) {
    __m512i bad = _mm512_setzero_si512();
    const __m512i a = values(in + pos, &bad);
    const __m512i b = values(in + pos + 64, &bad);
    const __m512i c = values(in + pos + 128, &bad);
    const __m512i d = values(in + pos + 192, &bad);
    if (_mm512_movepi8_mask(bad) != 0) break;
    store(a, out);
    store(b, out + 48);
    store(c, out + 96);
    store(d, out + 144);
  }
  for (; n - pos >= 64; pos += 64, out += 48) {
    __m512i bad = _mm512_setzero_si512();
    const __m512i a = values(in + pos, &bad);
    if (_mm512_movepi8_mask(bad) != 0) break;
    store(a, out);
  }
  out += vorn::base64::DecodeText(in + pos, n - pos, out);
  return static_cast<std::size_t>(out - start);
}

}  // namespace
VORN_TARGET_END()
namespace {

// The same bytes' text without line breaks.
const std::string& CleanText(std::size_t n) {
  static std::string text[3];
  const std::size_t i = n == kSizes[0] ? 0 : n == kSizes[1] ? 1 : 2;
  if (text[i].empty()) {
    for (char c : Text(n)) {
      if (c != '\r' && c != '\n') text[i] += c;
    }
  }
  return text[i];
}

using PlainCodec = std::size_t (*)(const unsigned char*, std::size_t, unsigned char*);

void PlainEncodeRow(benchmark::State& state, PlainCodec encode) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(n);
  std::vector<unsigned char> out(CleanText(n).size() + 64);
  if (encode(data.data(), n, out.data()) != CleanText(n).size() ||
      std::memcmp(out.data(), CleanText(n).data(), CleanText(n).size()) != 0) {
    Fail("plain encode differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(data.data(), n, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void PlainDecodeRow(benchmark::State& state, PlainCodec decode) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto* text = reinterpret_cast<const unsigned char*>(CleanText(n).data());
  const std::size_t length = CleanText(n).size();
  std::vector<unsigned char> out(n + 64);
  if (decode(text, length, out.data()) != n || std::memcmp(out.data(), Data(n).data(), n) != 0) {
    Fail("plain decode differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(text, length, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
#endif

#if defined(VORN_BENCH_OPENSSL)
void OpensslEncodeBlock(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(n);
  std::vector<unsigned char> out(4 * n / 3 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(n)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void OpensslDecodeUpdate(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& text = Text(n);
  std::vector<unsigned char> out(n + 16);
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  const auto run = [&] {
    int len = 0, tail = 0;
    EVP_DecodeInit(ctx);
    if (EVP_DecodeUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(ctx, out.data() + len, &tail) < 0) {
      return -1;
    }
    return len + tail;
  };
  if (run() != static_cast<int>(n) || std::memcmp(out.data(), Data(n).data(), n) != 0) {
    Fail("EVP_DecodeUpdate differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(run());
    benchmark::ClobberMemory();
  }
  EVP_ENCODE_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
#endif

#if defined(VORN_BENCH_LIBB64)
void Libb64Encode(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(n);
  std::vector<char> out(2 * n + 16);
  for (auto _ : state) {
    base64_encodestate s;
    base64_init_encodestate(&s);
    int len = base64_encode_block(reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(n), out.data(), &s);
    len += base64_encode_blockend(out.data() + len, &s);
    benchmark::DoNotOptimize(len);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Libb64Decode(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& text = Text(n);
  std::vector<char> out(n + 16);
  for (auto _ : state) {
    base64_decodestate s;
    base64_init_decodestate(&s);
    benchmark::DoNotOptimize(
        base64_decode_block(text.data(), static_cast<int>(text.size()), out.data(), &s));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
#endif

// Small calls: what a call costs beside the kernel's work, at 0 to 1024
// bytes of data. `small/vorn` is one codec called again and again with the
// same bytes, as a host does; the anchors encode into a buffer they are
// given, without line breaks (none of these sizes but 1024 has one).
constexpr std::size_t kSmallSizes[] = {0, 16, 64, 256, 1024};
using SmallEncoder = std::size_t (*)(const unsigned char*, std::size_t, unsigned char*);

void SmallVorn(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(kSizes[0]);
  vorn::Base64Codec codec;
  codec.Encode(data.data(), static_cast<int32_t>(n));
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec.Encode(data.data(), static_cast<int32_t>(n)));
    benchmark::ClobberMemory();
  }
}

void SmallAnchor(benchmark::State& state, SmallEncoder encode) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(kSizes[0]);
  std::vector<unsigned char> out(2 * kSizes[0] + 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(data.data(), n, out.data()));
    benchmark::ClobberMemory();
  }
}

void SmallSizes(benchmark::internal::Benchmark* b) {
  for (std::size_t n : kSmallSizes) b->Arg(static_cast<int64_t>(n));
}

void RegisterSmallCalls() {
  benchmark::RegisterBenchmark("small/vorn", SmallVorn)->Apply(SmallSizes);
#if defined(VORN_BENCH_PLAIN)
  if (vorn::base64::FindKernel("avx2") != nullptr) {
    benchmark::RegisterBenchmark("small/plain_avx2", SmallAnchor, PlainEncode)->Apply(SmallSizes);
  }
#endif
#if defined(VORN_BENCH_OPENSSL)
  benchmark::RegisterBenchmark("small/EVP_EncodeBlock", SmallAnchor,
                               +[](const unsigned char* in, std::size_t n, unsigned char* out) {
                                 return static_cast<std::size_t>(
                                     EVP_EncodeBlock(out, in, static_cast<int>(n)));
                               })
      ->Apply(SmallSizes);
#endif
#if defined(VORN_BENCH_LIBB64)
  benchmark::RegisterBenchmark(
      "small/libb64", SmallAnchor,
      +[](const unsigned char* in, std::size_t n, unsigned char* out) {
        base64_encodestate s;
        base64_init_encodestate(&s);
        char* text = reinterpret_cast<char*>(out);
        int len = base64_encode_block(reinterpret_cast<const char*>(in), static_cast<int>(n), text,
                                      &s);
        len += base64_encode_blockend(text + len, &s);
        return static_cast<std::size_t>(len);
      })
      ->Apply(SmallSizes);
#endif
}

// The machine's limits: copying and scanning the bytes each side reads.
void Memcpy(benchmark::State& state, bool text) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const void* src = text ? static_cast<const void*>(Text(n).data()) : Data(n).data();
  const std::size_t len = text ? Text(n).size() : n;
  // A destination 64 bytes off the source's offset within a page: glibc's
  // copy slows down sharply on this kind of machine when the two coincide.
  std::vector<unsigned char> out(len + 4096);
  unsigned char* dst = out.data() + ((reinterpret_cast<std::uintptr_t>(src) + 64 -
                                      reinterpret_cast<std::uintptr_t>(out.data())) & 4095);
  for (auto _ : state) {
    std::memcpy(dst, src, len);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Memchr(benchmark::State& state, bool text) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const void* src = text ? static_cast<const void*>(Text(n).data()) : Data(n).data();
  const std::size_t len = text ? Text(n).size() : n;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(src, 0, len));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::size_t n : kSizes) b->Arg(static_cast<int64_t>(n));
}

int RegisterAll() {
  int count = 0;
  const vorn::base64::Kernel* const* kernels = vorn::base64::SupportedKernels(&count);
  for (int i = 0; i < count; ++i) {
    const std::string name = kernels[i]->name;
    benchmark::RegisterBenchmark(("encode/vorn_" + name).c_str(), VornEncode, kernels[i])
        ->Apply(Sizes);
  }
#if defined(VORN_BENCH_PLAIN)
  if (vorn::base64::FindKernel("avx2") != nullptr) {
    benchmark::RegisterBenchmark("encode/plain_avx2", PlainEncodeRow, PlainEncode)->Apply(Sizes);
  }
  // Left out, as the vorn_avx512 rows are, where the processor has no AVX-512.
  if (vorn::base64::FindKernel("avx512") != nullptr) {
    benchmark::RegisterBenchmark("encode/plain_avx512", PlainEncodeRow, PlainEncode512)
        ->Apply(Sizes);
  }
#endif
#if defined(VORN_BENCH_OPENSSL)
  benchmark::RegisterBenchmark("encode/EVP_EncodeBlock", OpensslEncodeBlock)->Apply(Sizes);
#endif
#if defined(VORN_BENCH_LIBB64)
  benchmark::RegisterBenchmark("encode/libb64", Libb64Encode)->Apply(Sizes);
#endif
  benchmark::RegisterBenchmark("encode/memcpy", Memcpy, false)->Apply(Sizes);
  benchmark::RegisterBenchmark("encode/memchr", Memchr, false)->Apply(Sizes);
  for (int i = 0; i < count; ++i) {
    const std::string name = kernels[i]->name;
    benchmark::RegisterBenchmark(("decode/vorn_" + name).c_str(), VornDecode, kernels[i])
        ->Apply(Sizes);
  }
#if defined(VORN_BENCH_PLAIN)
  if (vorn::base64::FindKernel("avx2") != nullptr) {
    benchmark::RegisterBenchmark("decode/plain_avx2", PlainDecodeRow, PlainDecode)->Apply(Sizes);
  }
  if (vorn::base64::FindKernel("avx512") != nullptr) {
    benchmark::RegisterBenchmark("decode/plain_avx512", PlainDecodeRow, PlainDecode512)
        ->Apply(Sizes);
  }
#endif
#if defined(VORN_BENCH_OPENSSL)
  benchmark::RegisterBenchmark("decode/EVP_DecodeUpdate", OpensslDecodeUpdate)->Apply(Sizes);
#endif
#if defined(VORN_BENCH_LIBB64)
  benchmark::RegisterBenchmark("decode/libb64", Libb64Decode)->Apply(Sizes);
#endif
  benchmark::RegisterBenchmark("decode/memcpy", Memcpy, true)->Apply(Sizes);
  benchmark::RegisterBenchmark("decode/memchr", Memchr, true)->Apply(Sizes);
  RegisterSmallCalls();
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  std::printf("chosen kernel: %s\n", vorn::base64::ActiveKernel().name);
  if (vorn::base64::kAvx512Kernel != nullptr && vorn::base64::FindKernel("avx512") == nullptr) {
    std::printf("no AVX-512 on this machine: the avx512 rows are left out\n");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
