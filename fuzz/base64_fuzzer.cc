// Holds the codec, under every kernel this machine runs, to the plain
// model in tests/support/base64_model.h: encoding
// gives exactly the reference text and decodes back to the input; decoding
// any text gives exactly the reference bytes, writes nothing past its n + 1
// byte block and reads nothing past the length it is given. The codec's own
// last result, or a slice of it, handed back to it gives what the reference
// gives for a copy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base64/base64_codec.h"
#include "base64/kernels.h"
#include "fuzz_support.h"
#include "support/base64_model.h"

namespace vorn {
namespace {

// The bytes in a block of exactly their size, so that AddressSanitizer traps
// a read past them.
std::vector<unsigned char> Exact(const uint8_t* data, std::size_t size) {
  return size == 0 ? std::vector<unsigned char>() : std::vector<unsigned char>(data, data + size);
}

// Never null, also for no bytes: null means something else to the codec.
const unsigned char* At(const std::vector<unsigned char>& v) {
  static const unsigned char kNone = 0;
  return v.empty() ? &kNone : v.data();
}

void CheckEncode(Base64Codec& codec, const uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes = Exact(data, size);
  const std::string want = reference::Encode(At(bytes), size);
  const char* text = codec.Encode(At(bytes), static_cast<int32_t>(size));
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(std::strlen(text) == want.size() && want.compare(text) == 0);

  // Back again, line breaks and all, is the identity.
  const std::vector<unsigned char> encoded = Exact(reinterpret_cast<const uint8_t*>(text),
                                                   want.size());
  int32_t n = static_cast<int32_t>(encoded.size());
  const unsigned char* back = codec.Decode(reinterpret_cast<const char*>(At(encoded)), &n);
  FUZZ_CHECK(back != nullptr);
  FUZZ_CHECK(static_cast<std::size_t>(n) == size);
  FUZZ_CHECK(size == 0 || std::memcmp(back, bytes.data(), size) == 0);
  FUZZ_CHECK(back[n] == 0);
}

// Decodes the first length bytes of data, the rest kept out of reach.
void CheckDecode(Base64Codec& codec, const uint8_t* data, std::size_t length) {
  const std::vector<unsigned char> text = Exact(data, length);
  const std::string want = reference::Decode(At(text), length);
  int32_t n = static_cast<int32_t>(length);
  const unsigned char* bytes = codec.Decode(reinterpret_cast<const char*>(At(text)), &n);
  FUZZ_CHECK(bytes != nullptr);
  FUZZ_CHECK(static_cast<std::size_t>(n) == want.size());
  FUZZ_CHECK(want.compare(0, want.size(), reinterpret_cast<const char*>(bytes), want.size()) == 0);
  // The result block is n + 1 bytes long; the byte after the data is zero.
  FUZZ_CHECK(bytes[n] == 0);
}

// The last result, `visible` bytes of it (the result and the zeros after
// it), with a slice chosen by the input's first bytes handed back to the
// codec: encoded or decoded, compared with the reference on a copy.
void CheckOwn(Base64Codec& codec, const unsigned char* result, std::size_t visible,
              const uint8_t* data, std::size_t size) {
  const std::size_t from = size > 1 ? (data[0] | data[1] << 8) % visible : 0;
  const std::size_t count = size > 2 ? (data[2] * 131u + size) % (visible - from + 1) : 0;
  const std::vector<unsigned char> copy(result + from, result + from + count);
  const bool encode = size > 3 && data[3] % 2 == 0;
  if (encode) {
    const std::string want = reference::Encode(At(copy), count);
    const char* text = codec.Encode(result + from, static_cast<int32_t>(count));
    FUZZ_CHECK(text != nullptr && want.compare(text) == 0);
  } else {
    const std::string want = reference::Decode(At(copy), count);
    int32_t n = static_cast<int32_t>(count);
    const unsigned char* bytes = codec.Decode(reinterpret_cast<const char*>(result + from), &n);
    FUZZ_CHECK(bytes != nullptr && static_cast<std::size_t>(n) == want.size());
    FUZZ_CHECK(want.compare(0, want.size(), reinterpret_cast<const char*>(bytes), want.size()) ==
               0);
  }
}

void CheckOwnResults(Base64Codec& codec, const uint8_t* data, std::size_t size) {
  const char* text = codec.Encode(data, static_cast<int32_t>(size));
  FUZZ_CHECK(text != nullptr);
  const std::size_t length = std::strlen(text);
  // The text and its NUL are what a host may read of it.
  CheckOwn(codec, reinterpret_cast<const unsigned char*>(text), length + 1, data, size);
  const std::string copy = reference::Encode(data, size);
  int32_t n = static_cast<int32_t>(copy.size());
  const unsigned char* bytes = codec.Decode(copy.data(), &n);
  FUZZ_CHECK(bytes != nullptr);
  CheckOwn(codec, bytes, static_cast<std::size_t>(n) + 1, data, size);
}

// Text as other encoders lay it out, which the kernels decode by the layout
// they measure on its first line: the reference text of the input's bytes
// (after 4 bytes of choices) without its line breaks, in lines of a chosen
// width (0: one unbroken line; mostly a multiple of 4, often 64 or 76) ending
// in LF or CR LF, then changed as the choices say: a width or break that
// changes at one line, a junk byte or an "=" at one offset, a line break put
// in at another, the break after the last line.
void CheckLaidOut(Base64Codec& codec, const uint8_t* data, std::size_t size) {
  fuzz::Reader choices(data, size);
  const uint8_t form = choices.Byte();
  const uint8_t at = choices.Byte();
  const uint8_t edit = choices.Byte();
  const uint8_t junk = choices.Byte();
  std::size_t count = 0;
  const uint8_t* bytes = choices.Take(size, &count);
  std::string clean;
  for (char c : reference::Encode(bytes, count)) {
    if (c != '\r' && c != '\n') clean += c;
  }
  static const std::size_t kWidths[] = {0, 64, 76, 4 * 16, 4 * 19};
  std::size_t width = form % 8 < 5 ? kWidths[form % 8] : 4 + form / 8 % 32 * 4 + form / 4 % 2;
  std::string breaks = form & 0x80 ? "\r\n" : "\n";
  std::string text;
  const std::size_t changed_line = at % 16;
  for (std::size_t from = 0, line = 0; from < clean.size(); ++line) {
    if (from > 0) text += breaks;
    if (line == changed_line && edit & 1) width = edit / 2 % 64 * 4 + edit % 4;
    if (line == changed_line && edit & 2) breaks = breaks.size() == 1 ? "\r\n" : "\n";
    const std::size_t take = width == 0 ? clean.size() : width;
    text.append(clean, from, take);
    from += take;
  }
  if (edit & 4) text += breaks;
  if (!text.empty()) {
    const std::size_t offset = (at * 131u + junk) % text.size();
    if (edit & 8) text[offset] = static_cast<char>(junk);
    if (edit & 16) text[offset / 2] = '=';
    if (edit & 32) text.insert((offset * 7 + 3) % text.size(), breaks);
  }
  CheckDecode(codec, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace
}  // namespace vorn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vorn;
  // One codec for the whole run, as the library keeps one: the calls below
  // reuse its block where they do not start afresh.
  static Base64Codec codec;
  int count = 0;
  const base64::Kernel* const* kernels = base64::SupportedKernels(&count);
  for (int k = 0; k < count; ++k) {
    const base64::Kernel* before = base64::ForceKernel(kernels[k]);
    // Each of these starts from no block, so that its result gets a block
    // of exactly its size and a write past it is caught.
    codec.FreeMem();
    CheckEncode(codec, data, size);
    codec.FreeMem();
    CheckDecode(codec, data, size);
    // A length that stops short of the text: the bytes after it are not read.
    codec.FreeMem();
    if (size > 0) CheckDecode(codec, data, size - 1 - data[0] % size);
    CheckOwnResults(codec, size == 0 ? reinterpret_cast<const uint8_t*>("") : data, size);
    codec.FreeMem();
    CheckLaidOut(codec, data, size);
    base64::ForceKernel(before);
  }
  return 0;
}
