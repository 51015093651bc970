// Feeds arbitrary texts, lengths and step sequences to the parser and holds
// every answer to a plain re-reading of the rules: the cursor stays within
// the content, every pointer lies within the text, each expression splits
// into name and value, and stepping back then forward meets the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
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

// The first c at or after from, before bound, and before the first NUL; or
// null. with_bound: a c at bound itself still counts.
const char* Find(const char* from, const char* bound, char c, bool with_bound = false) {
  for (const char* p = from; *p != '\0'; ++p) {
    if (with_bound ? p > bound : p >= bound) return nullptr;
    if (*p == c) return p;
  }
  return nullptr;
}

// The byte after the second quotation mark of the expression at p, or null.
const char* ReferenceExpressionEnd(const char* p, const char* bound, bool* has_equals) {
  const char* eq = Find(p, bound, '=');
  *has_equals = eq != nullptr;
  if (eq == nullptr) return nullptr;
  const char* q1 = Find(eq + 1, bound, '"');
  if (q1 == nullptr) return nullptr;
  const char* q2 = Find(q1 + 1, bound, '"');
  return q2 == nullptr ? nullptr : q2 + 1;
}

struct Answer {
  int32_t code;
  const char* p;
  int32_t n;
  const char* cursor;
};

// What a step must do, from the record's fields alone.
Answer ReferenceStep(const CommandParser& r, int32_t step) {
  Answer a = {kOk, nullptr, 0, r.cursor};
  if (r.text == nullptr) return {kMissing, nullptr, 0, r.cursor};
  if (step < 0 || step > 2) return {kBadStep, nullptr, 0, r.cursor};
  bool has_equals;
  if (step == StepBack) {
    if (r.cursor <= r.contentBegin) return a;
    const char* p = r.contentBegin;
    for (;;) {
      const char* s = ReferenceExpressionEnd(p, r.contentEnd, &has_equals);
      if (s == nullptr) return {kBadShape, nullptr, 0, r.cursor};
      if (s < r.cursor) {
        p = s;
        continue;
      }
      return {kOk, p, static_cast<int32_t>(s - p), p};
    }
  }
  if (r.cursor >= r.contentEnd) return a;
  const char* s = ReferenceExpressionEnd(r.cursor, r.contentEnd, &has_equals);
  if (s != nullptr) {
    return {kOk, r.cursor, static_cast<int32_t>(s - r.cursor), step == TakeNext ? s : r.cursor};
  }
  if (has_equals) return {kBadShape, nullptr, 0, r.cursor};
  if (Find(r.cursor, r.contentEnd, ')', /*with_bound=*/true) != nullptr) return a;
  return {kBadShape, nullptr, 0, r.cursor};
}

void CheckToken(const Text& t, const char* e, int32_t length) {
  const char* name = e;
  const char* value = e;
  int32_t name_length = -7;
  int32_t value_length = -7;
  const int32_t code = CommandParser::GetToken(e, length, &name, &name_length, &value,
                                               &value_length);
  // Past the NUL every bound reads the same; stay within the block.
  const std::size_t room = static_cast<std::size_t>(t.end() - e) + 1;
  const char* bound = e + (length <= 0 ? 0 : static_cast<std::size_t>(length) < room ? length : room);
  const char* eq = Find(e, bound, '=');
  const char* q1 = eq == nullptr ? nullptr : Find(eq + 1, bound, '"');
  const char* q2 = q1 == nullptr ? nullptr : Find(q1 + 1, bound, '"');
  if (q2 == nullptr) {
    FUZZ_CHECK(code == kBadShape);
    FUZZ_CHECK(name_length == 0 && value_length == 0);
    FUZZ_CHECK(name == (eq == nullptr ? nullptr : e));
    FUZZ_CHECK(value == (q1 == nullptr ? nullptr : q1 + 1));
    return;
  }
  FUZZ_CHECK(code == kOk);
  FUZZ_CHECK(name == e && name_length == eq - e);
  FUZZ_CHECK(value == q1 + 1 && value_length == q2 - q1 - 1);
  FUZZ_CHECK(t.Holds(name, name_length) && t.Holds(value, value_length));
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
  FUZZ_CHECK(CommandParser::GetToken(e, n, &name, &name_length, &value, &value_length) == kOk);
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
      FUZZ_CHECK(code == kOk);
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
      FUZZ_CHECK(code == kOk || code == kMissing);
    }
    return;
  }
  const char* name = t.end();
  int32_t name_length = -7;
  const int32_t code = r.GetCommand(t.begin(), length, &name, &name_length);
  // Where the first "(" and a second one lie decides the answer.
  const char* open = Find(t.begin(), t.end(), '(');
  bool ok = open != nullptr && (open - t.begin()) + 1 < static_cast<int64_t>(length);
  if (ok) {
    const char* again = Find(open + 1, t.end(), '(');
    if (again != nullptr && again - t.begin() <= static_cast<int64_t>(length)) ok = false;
  }
  const char* close = ok ? Find(open + 1, t.end(), ')') : nullptr;
  if (close == nullptr) {
    FUZZ_CHECK(code == kBadShape);
    FUZZ_CHECK(name == nullptr && name_length == 0);
    return;
  }
  FUZZ_CHECK(code == kOk);
  FUZZ_CHECK(name == t.begin() && name_length == open - t.begin());
  FUZZ_CHECK(r.text == t.begin() && r.contentBegin == open + 1 && r.cursor == open + 1);
  FUZZ_CHECK(r.contentEnd == close);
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
        FUZZ_CHECK(code == kOk && content == r.cursor);
        FUZZ_CHECK(content >= t.begin() && content <= t.end());
      }
      continue;
    }
    int32_t step = s % 4;
    if (step == 3) {
      static const int32_t kOutOfRange[] = {-1, 3, INT32_MIN, INT32_MAX};
      step = kOutOfRange[(s >> 2) % 4];
    }
    const Answer want = ReferenceStep(r, step);
    const char* e = t.end();
    int32_t n = -7;
    const int32_t code = r.GetExpression(&e, &n, step);
    FUZZ_CHECK(code == want.code);
    FUZZ_CHECK(e == want.p && n == want.n);
    FUZZ_CHECK(r.cursor == want.cursor);
    if (ordered) CheckInvariant(r);
    if (e == nullptr) continue;
    CheckExpression(t, r, e, n);
    if (step == StepBack) {
      // Forward again meets the same bytes, and back again returns to them.
      const char* again;
      int32_t again_n;
      FUZZ_CHECK(r.GetExpression(&again, &again_n, TakeNext) == kOk);
      FUZZ_CHECK(again == e && again_n == n && r.cursor == e + n);
      FUZZ_CHECK(r.GetExpression(&again, &again_n, StepBack) == kOk);
      FUZZ_CHECK(again == e && again_n == n && r.cursor == e);
    }
  }
  return 0;
}
