// Base64 encode and decode of CR LF text, each kernel as its own row, beside
// the anchors: the plain AVX2 loops below (our fastest kernel's loop with
// the line breaks and the block handling taken out), OpenSSL's block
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

#include "base64/arch/x86/target.h"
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
#include "base64/arch/avx2/lanes.h"
#include "base64/arch/x86/steps.h"
namespace {

// The plain encoder: text without line breaks into a buffer given, 24
// bytes a step, each from one 32-byte load that starts 4 bytes before them
// (the first from two 16-byte ones); the last groups and the padding as the
// library writes them.
std::size_t PlainEncode(const unsigned char* in, std::size_t n, unsigned char* out) {
  using namespace vorn::base64::x86;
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
  using namespace vorn::base64::x86;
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

void PlainEncodeRow(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& data = Data(n);
  std::vector<unsigned char> out(CleanText(n).size() + 32);
  if (PlainEncode(data.data(), n, out.data()) != CleanText(n).size() ||
      std::memcmp(out.data(), CleanText(n).data(), CleanText(n).size()) != 0) {
    Fail("plain encode differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainEncode(data.data(), n, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void PlainDecodeRow(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto* text = reinterpret_cast<const unsigned char*>(CleanText(n).data());
  const std::size_t length = CleanText(n).size();
  std::vector<unsigned char> out(n + 32);
  if (PlainDecode(text, length, out.data()) != n ||
      std::memcmp(out.data(), Data(n).data(), n) != 0) {
    Fail("plain decode differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainDecode(text, length, out.data()));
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
    benchmark::RegisterBenchmark("encode/plain_avx2", PlainEncodeRow)->Apply(Sizes);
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
    benchmark::RegisterBenchmark("decode/plain_avx2", PlainDecodeRow)->Apply(Sizes);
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
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  std::printf("chosen kernel: %s\n", vorn::base64::ActiveKernel().name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
