#include "codec_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "VORN_Utils.h"
#include "base64_forms.h"

namespace vorn_tool {
namespace {

// Bytes a step when the command line does not say: about 1 MB, where the
// calls and system calls cost little beside the coding and the memory stays
// small (from 64 KiB to 4 MiB the times differ by a few percent).
constexpr std::size_t kEncodeChunk = kLineInput * 16384;  // 912 KiB
constexpr std::size_t kDecodeChunk = std::size_t{1} << 20;

// Decoding carries at most three characters of an unfinished group and one
// byte that stands for a passed-over byte (below), and writes two bytes
// after a chunk.
constexpr std::size_t kCarryMost = 4;
constexpr std::size_t kProbe = 2;

const char kEncodeFailed[] = "the library could not encode a chunk of the input (out of memory?)";
const char kDecodeFailed[] = "the library could not decode a chunk of the input (out of memory?)";

}  // namespace

Outcome Encode(InputStream* in, OutputStream* out, const EncodeOptions& options,
               std::string* error) {
  // Whole lines a step: the library's text of each chunk then ends in CR LF,
  // and the texts of the chunks one after the other are the text of the
  // whole input.
  const std::size_t chunk = options.chunk == 0
                                ? kEncodeChunk
                                : std::max(kLineInput, options.chunk / kLineInput * kLineInput);
  std::optional<Rewrapper> wrapper;
  std::optional<IoBuffer> wrapped;
  if (options.wrap_given || options.lf) {
    // Before the first text is held: the wrapper may ask the library.
    wrapper.emplace(options.wrap_given ? options.wrap : kLineChars, options.lf);
    wrapped.emplace(0, wrapper->MostOut(VORN_BASE64_ENCODED_LENGTH(chunk)));
  }
  IoBuffer bytes(0, chunk);
  for (;;) {
    std::size_t got = 0;
    if (!in->Fill(bytes.data(), chunk, &got, error)) return Outcome::kBadInput;
    const bool last = got < chunk;
    const char* text = VORN_Base64Encode(bytes.data(), static_cast<int32_t>(got));
    if (text == nullptr) {
      *error = kEncodeFailed;
      return Outcome::kBadInput;
    }
    const std::size_t length = VORN_BASE64_ENCODED_LENGTH(got);
    bool written;
    if (wrapper) {
      char* const start = wrapped->data();
      char* end = wrapper->Add(text, length, start);
      if (last) end = wrapper->Finish(end);
      written = out->Write(start, static_cast<std::size_t>(end - start), error);
    } else {
      written = out->Write(text, length, error);
    }
    if (!written) return Outcome::kBadInput;
    if (last) break;
  }
  VORN_Base64FreeMem();
  return Outcome::kDone;
}

// The library decodes each chunk as a text of its own, and the tool makes
// the chunks such that their results, one after the other, are the result
// of the whole text:
// - The text of a chunk starts with the characters of the group that the
//   chunk before left unfinished, so that every chunk's values come in
//   whole groups. Only those characters are carried, not the bytes passed
//   over between them.
// - Whether an "=" ends the data depends on the byte before it: it does
//   when that byte is an alphabet character (or when it is the first byte of
//   all). That byte may lie in the chunk before: a carried character stands
//   for itself, and when the chunk before ended in a passed-over byte, an LF
//   is carried in its place.
// - How many characters a chunk leaves unfinished, the library tells: the
//   tool puts one character and "=" after the chunk (the probe), which ends
//   the data there. With r characters unfinished, the last r bytes of the
//   result hold them and the probe (r - 1 of them plus one for the probe),
//   so the result's length modulo 3 tells r, but for r = 3 and r = 0, whose
//   lengths are both whole groups. Between those the last byte decides: its
//   low six bits are the probe's for r = 3 (the probe ends the group), and
//   for r = 0 those of the chunk's last character, which the probe is
//   chosen to differ from.
// - Once an "=" has ended the data, the rest of the input is read but not
//   decoded, as a whole text's would be.
Outcome Decode(InputStream* in, OutputStream* out, const DecodeOptions& options,
               std::string* error) {
  // Before the first result is held: learning the form encodes.
  const Base64Form& form = LibraryForm();
  if (!form.known) {
    *error = kFormUnknown;
    return Outcome::kBadInput;
  }
  std::optional<LibraryTextCheck> check;
  if (options.strict) check.emplace();
  auto value = [&form](char c) { return form.value[static_cast<unsigned char>(c)]; };

  const std::size_t chunk = options.chunk == 0 ? kDecodeChunk : options.chunk;
  // The carried bytes stand just before where each chunk is read to.
  IoBuffer buffer(kCarryMost, chunk + kProbe);
  char* const chunk_start = buffer.data();
  std::size_t carried = 0;  // bytes before chunk_start from the chunk before
  bool ended = false;       // an "=" has ended the data
  for (;;) {
    // The text to decode: the carried bytes, then the chunk.
    char* const text = chunk_start - carried;
    std::size_t got = 0;
    if (!in->Fill(chunk_start, chunk, &got, error)) return Outcome::kBadInput;
    const bool last = got < chunk;
    if (check && (!check->Add(std::string_view(chunk_start, got), error) ||
                  (last && !check->Finish(error)))) {
      return Outcome::kBadInput;
    }
    if (ended) {
      if (last) break;
      continue;
    }
    const std::size_t n = carried + got;
    // Where an "=" ends the data in this chunk, if it does. The carried
    // bytes hold none, and text[0] is the first byte of all, or follows an
    // alphabet character.
    std::size_t end = n;
    for (std::size_t from = carried; from < n;) {
      const void* hit = std::memchr(text + from, form.pad, n - from);
      if (hit == nullptr) break;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
      if (at == 0 || value(text[at - 1]) >= 0) {
        end = at;
        ended = true;
        break;
      }
      from = at + 1;
    }
    if (ended || last) {
      int32_t length = static_cast<int32_t>(end);
      const unsigned char* bytes = VORN_Base64Decode(text, &length);
      if (bytes == nullptr) {
        *error = kDecodeFailed;
        return Outcome::kBadInput;
      }
      if (!out->Write(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length),
                      error)) {
        return Outcome::kBadInput;
      }
      if (last) break;
      carried = 0;
      continue;
    }

    // The last three characters of the chunk, the latest first.
    std::size_t tail[3];
    std::size_t tails = 0;
    for (std::size_t k = n; k > 0 && tails < 3; --k) {
      if (value(text[k - 1]) >= 0) tail[tails++] = k - 1;
    }
    const int differ = tails > 0 && value(text[tail[0]]) == 0 ? 1 : 0;
    text[n] = form.symbol[differ];
    text[n + 1] = form.pad;
    int32_t length = static_cast<int32_t>(n + kProbe);
    const unsigned char* bytes = VORN_Base64Decode(text, &length);
    if (bytes == nullptr) {
      *error = kDecodeFailed;
      return Outcome::kBadInput;
    }
    const std::size_t decoded = static_cast<std::size_t>(length);
    std::size_t unfinished = decoded % 3;
    if (unfinished == 0 && decoded > 0 && (bytes[decoded - 1] & 0x3F) == differ) unfinished = 3;
    if (!out->Write(reinterpret_cast<const char*>(bytes), decoded - unfinished, error)) {
      return Outcome::kBadInput;
    }
    char next[kCarryMost];
    std::size_t kept = 0;
    for (std::size_t k = unfinished; k > 0; --k) next[kept++] = text[tail[k - 1]];
    if (value(text[n - 1]) < 0) next[kept++] = '\n';
    std::memcpy(chunk_start - kept, next, kept);
    carried = kept;
  }
  VORN_Base64FreeMem();
  return Outcome::kDone;
}

}  // namespace vorn_tool
