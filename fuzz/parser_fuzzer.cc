// Feeds arbitrary texts, lengths and step sequences to the parser and holds
// every answer to a plain re-reading of the rules: the cursor stays within
// the content, every pointer lies within the text, each expression splits
// into name and value, and stepping back then forward meets the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "support/parser_model.h"
#include "syntax/command_parser.h"

namespace vorn {
namespace {

// The text with its NUL, in a block of exactly that size, so that
// AddressSanitizer traps any read past the NUL.
class Text {
 public:
  Text(const uint8_t* bytes, std::size_t size) : block_(new char[size + 1]), size_(size) {
    if (size > 0) std::memcpy(block_, bytes, size);
    block_[size] = '\0';
  }
  ~Text() { delete[] block_; }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  const char* begin() const { return block_; }
  // The terminating NUL.
  const char* end() const { return block_ + size_; }
  std::size_t size() const { return size_; }
  bool Holds(const char* p, int32_t n) const {
    return p != nullptr && n >= 0 && p >= begin() && p <= end() &&
           static_cast<std::size_t>(n) <= static_cast<std::size_t>(end() - p);
  }

 private:
  char* block_;
  std::size_t size_;
};

using test_support::ModelSplit;
using test_support::ModelStep;
using test_support::ModelToken;
using test_support::ParserModel;

// What a step must do, from the record's fields alone.
ModelStep ReferenceStep(const CommandParser& r, int32_t step) {
  ParserModel m{r.text, r.contentBegin, r.cursor, r.contentEnd};
  return m.Step(step);
}

void CheckToken(const Text& t, const char* e, int32_t length) {
  const char* name = e;
  const char* value = e;
  int32_t name_length = -7;
  int32_t value_length = -7;
  const int32_t code = CommandParser::GetToken(e, length, &name, &name_length, &value,
                                               &value_length);
  const ModelToken want = ModelSplit(e, length);
  FUZZ_CHECK(code == want.code);
  FUZZ_CHECK(name == want.name && name_length == want.name_length);
  FUZZ_CHECK(value == want.value && value_length == want.value_length);
  if (code == VORN_OK) FUZZ_CHECK(t.Holds(name, name_length) && t.Holds(value, value_length));
}

// An expression as delivered: it lies within the text, before the end mark,
// and splits into a name ending at its first "=" and a value that ends at
// its last byte but one.
void CheckExpression(const Text& t, const CommandParser& r, const char* e, int32_t n) {
  FUZZ_CHECK(t.Holds(e, n) && n >= 3);
  FUZZ_CHECK(e >= r.contentBegin && e + n <= r.contentEnd);
  FUZZ_CHECK(e[n - 1] == '"');
  const char* name;
  const char* value;
  int32_t name_length;
  int32_t value_length;
  FUZZ_CHECK(CommandParser::GetToken(e, n, &name, &name_length, &value, &value_length) == VORN_OK);
  FUZZ_CHECK(name == e && e[name_length] == '=');
  FUZZ_CHECK(std::memchr(e, '=', static_cast<std::size_t>(name_length)) == nullptr);
  FUZZ_CHECK(value + value_length == e + n - 1);
  FUZZ_CHECK(std::memchr(value, '"', static_cast<std::size_t>(value_length)) == nullptr);
  FUZZ_CHECK(std::memchr(e, '\0', static_cast<std::size_t>(n)) == nullptr);
}

void CheckInvariant(const CommandParser& r) {
  FUZZ_CHECK(r.contentBegin <= r.cursor && r.cursor <= r.contentEnd);
}

void CheckLoad(const Text& t, CommandParser& r, bool bare, int32_t length) {
  if (bare) {
    const int32_t code = r.SetContent(t.begin(), length);
    if (length >= 0) {
      FUZZ_CHECK(code == VORN_OK);
      FUZZ_CHECK(r.text == t.begin() && r.contentBegin == t.begin() && r.cursor == t.begin());
      // data + length, held at the top of the address space rather than
      // wrapped past it (which a 32-bit process can reach).
      const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(t.begin());
      const std::uintptr_t room = UINTPTR_MAX - begin;
      const std::uintptr_t count = static_cast<uint32_t>(length);
      FUZZ_CHECK(reinterpret_cast<std::uintptr_t>(r.contentEnd) ==
                 begin + (count < room ? count : room));
    } else {
      // A negative length is refused or loaded; either way nothing is read.
      FUZZ_CHECK(code == VORN_OK || code == VORN_ERR_MISSING);
    }
    return;
  }
  const char* name = t.end();
  int32_t name_length = -7;
  const int32_t code = r.GetCommand(t.begin(), length, &name, &name_length);
  ParserModel m;
  const int32_t want = m.LoadCommand(t.begin(), length);
  FUZZ_CHECK(code == want);
  if (want != VORN_OK) {
    FUZZ_CHECK(name == nullptr && name_length == 0);
    return;
  }
  FUZZ_CHECK(name == t.begin() && name_length == m.begin - 1 - t.begin());
  FUZZ_CHECK(r.text == m.text && r.contentBegin == m.begin && r.cursor == m.cursor);
  FUZZ_CHECK(r.contentEnd == m.end);
}

}  // namespace
}  // namespace vorn

// Input: a flags byte (bare list or command; how the length relates to the
// text), the length's bytes, a count of steps and the steps, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vorn;
  fuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t delta = in.Byte();
  const int32_t any_length = in.Int32();
  std::size_t step_count;
  const uint8_t* steps = in.Take(in.Byte() % 64, &step_count);
  std::size_t text_size;
  const uint8_t* text_bytes = in.Take(in.remaining(), &text_size);
  const Text t(text_bytes, text_size);

  const int32_t exact = static_cast<int32_t>(text_size);
  int32_t length = exact;
  switch ((flags >> 1) & 3) {
    case 1: length = exact - delta; break;
    case 2: length = exact + delta; break;
    case 3: length = any_length; break;
    default: break;
  }
  const bool bare = (flags & 1) != 0;

  CommandParser r;
  CheckLoad(t, r, bare, length);
  const bool loaded = r.text != nullptr;
  const bool ordered = loaded && (!bare || length >= 0);
  if (ordered) CheckInvariant(r);

  for (std::size_t i = 0; i < step_count; ++i) {
    const uint8_t s = steps[i];
    if (s >= 0xF0) {
      // A token split on any stretch of the text, with any length.
      const std::size_t offset = s == 0xFF ? 0 : (s * 7u + i) % (text_size + 1);
      CheckToken(t, t.begin() + offset,
                 s >= 0xF8 ? any_length : static_cast<int32_t>(text_size - offset));
      continue;
    }
    if (s >= 0xE0) {
      const char* content = nullptr;
      int32_t content_length = -7;
      const int32_t code = r.GetContent(&content, &content_length);
      if (loaded) {
        FUZZ_CHECK(code == VORN_OK && content == r.cursor);
        FUZZ_CHECK(content >= t.begin() && content <= t.end());
      }
      continue;
    }
    int32_t step = s % 4;
    if (step == 3) {
      static const int32_t kOutOfRange[] = {-1, 3, INT32_MIN, INT32_MAX};
      step = kOutOfRange[(s >> 2) % 4];
    }
    const ModelStep want = ReferenceStep(r, step);
    const char* e = t.end();
    int32_t n = -7;
    const int32_t code = r.GetExpression(&e, &n, step);
    FUZZ_CHECK(code == want.code);
    FUZZ_CHECK(e == want.expression && n == want.length);
    FUZZ_CHECK(r.cursor == want.cursor);
    if (ordered) CheckInvariant(r);
    if (e == nullptr) continue;
    CheckExpression(t, r, e, n);
    if (step == VORN_StepBack) {
      // Forward again meets the same bytes, and back again returns to them.
      const char* again;
      int32_t again_n;
      FUZZ_CHECK(r.GetExpression(&again, &again_n, VORN_TakeNext) == VORN_OK);
      FUZZ_CHECK(again == e && again_n == n && r.cursor == e + n);
      FUZZ_CHECK(r.GetExpression(&again, &again_n, VORN_StepBack) == VORN_OK);
      FUZZ_CHECK(again == e && again_n == n && r.cursor == e);
    }
  }
  return 0;
}
