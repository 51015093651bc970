#include "syntax/command_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/heap.h"
#include "syntax/delimiters.h"
#include "syntax/scan.h"

namespace vorn {
namespace {

// A text ends at its first NUL, and nothing past it is ever read. Each search
// then has a bound of its own; a delimiter at or beyond the bound counts as
// not found. Scanning only up to the bound gives the same answers as
// scanning to the NUL and comparing afterwards, and reads less.
std::size_t Span(const char* from, const char* bound) noexcept {
  return bound > from ? static_cast<std::size_t>(bound - from) : 0;
}

using scan::FindBefore;

// from + count without wrapping past the end of the address space.
const char* Advance(const char* from, std::size_t count) noexcept {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t room = UINTPTR_MAX - start;
  return reinterpret_cast<const char*>(start + (count < room ? count : room));
}

// One expression from p: the first "=", then the first quotation mark after
// it, then the first after that; all before end. Returns the byte after the
// second quotation mark, or null when one of the three is missing. Sets
// *equals when the "=" was found.
const char* ExpressionEnd(const char* p, const char* end, const char** equals) noexcept {
  const char* at[3];
  const int found = scan::FindTriple(p, Span(p, end), delim::kEquals, delim::kQuote, at);
  *equals = found >= 1 ? at[0] : nullptr;
  return found == 3 ? at[2] + 1 : nullptr;
}

int32_t Length(const char* from, const char* to) noexcept {
  const std::ptrdiff_t n = to - from;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

template <typename T>
void Clear(T** pointer) noexcept {
  if (pointer != nullptr) *pointer = nullptr;
}
void Clear(int32_t* length) noexcept {
  if (length != nullptr) *length = 0;
}

}  // namespace

CommandParser::CommandParser(const CommandParser& other) noexcept
    : text(other.text),
      contentBegin(other.contentBegin),
      cursor(other.cursor),
      contentEnd(other.contentEnd) {}

CommandParser& CommandParser::operator=(const CommandParser& other) noexcept {
  if (this != &other) {
    Forget();
    text = other.text;
    contentBegin = other.contentBegin;
    cursor = other.cursor;
    contentEnd = other.contentEnd;
  }
  return *this;
}

CommandParser::~CommandParser() { Forget(); }

void CommandParser::Forget() noexcept {
  heap::Free(marks_);
  marks_ = nullptr;
  mark_count_ = 0;
  mark_room_ = 0;
  marks_end_ = nullptr;
  last_mark_ = 0;
}

bool CommandParser::Remember(const char* mark) noexcept {
  if (mark_count_ == mark_room_) {
    const std::size_t room = mark_room_ == 0 ? 64 : 2 * mark_room_;
    if (room > SIZE_MAX / sizeof(const char*)) return false;
    void* block = heap::Realloc(marks_, room * sizeof(const char*));
    if (block == nullptr) return false;
    marks_ = static_cast<const char**>(block);
    mark_room_ = room;
  }
  marks_[mark_count_++] = mark;
  return true;
}

std::size_t CommandParser::MarkAtCursor() const noexcept {
  // A walk back meets the marks in turn; a step forwards after a step back
  // leaves the cursor on the mark after.
  const std::size_t at = last_mark_;
  if (at >= 1 && at < mark_count_ && marks_[at] == cursor) return at;
  if (at + 1 < mark_count_ && marks_[at + 1] == cursor) return at + 1;
  // marks_[0] = contentBegin lies before the cursor.
  return static_cast<std::size_t>(std::lower_bound(marks_ + 1, marks_ + mark_count_, cursor) -
                                  marks_);
}

int32_t CommandParser::StepBackOnce(const char** expression,
                                    int32_t* expressionLength) noexcept {
  if (cursor <= contentBegin) return kOk;
  // Marks found for other bounds do not count.
  if (mark_count_ != 0 && (marks_[0] != contentBegin || marks_end_ != contentEnd)) {
    mark_count_ = 0;
  }
  if (mark_count_ == 0) {
    marks_end_ = contentEnd;
    last_mark_ = 0;
    Remember(contentBegin);
  }
  if (mark_count_ != 0 && marks_[mark_count_ - 1] >= cursor) {
    const std::size_t at = MarkAtCursor();
    *expression = marks_[at - 1];
    *expressionLength = Length(marks_[at - 1], marks_[at]);
    cursor = marks_[at - 1];
    last_mark_ = at - 1;
    return kOk;
  }
  // Walk on from the last start known to the expression that ends at or
  // contains the cursor, remembering every start on the way.
  bool remembering = mark_count_ != 0;
  const char* p = remembering ? marks_[mark_count_ - 1] : contentBegin;
  for (;;) {
    const char* equals;
    const char* end = ExpressionEnd(p, contentEnd, &equals);
    if (end == nullptr) return kBadShape;
    if (remembering) remembering = Remember(end);
    if (end < cursor) {
      p = end;
      continue;
    }
    *expression = p;
    *expressionLength = Length(p, end);
    cursor = p;
    if (remembering) last_mark_ = mark_count_ - 2;
    return kOk;
  }
}

int32_t CommandParser::GetCommand(const char* text_in, int32_t length,
                                  const char** name, int32_t* nameLength) noexcept {
  Clear(name);
  Clear(nameLength);
  if (text_in == nullptr || name == nullptr || nameLength == nullptr) return kMissing;
  // At least one byte within the length must follow the "(": its offset n
  // satisfies n + 1 < length.
  if (length < 2) return kBadShape;
  const char* open = FindBefore(text_in, static_cast<std::size_t>(length) - 1, delim::kOpen);
  if (open == nullptr) return kBadShape;
  // A second "(" anywhere up to and including text + length is refused.
  const std::size_t n = static_cast<std::size_t>(open - text_in);
  if (FindBefore(open + 1, static_cast<std::size_t>(length) - n, delim::kOpen) != nullptr) {
    return kBadShape;
  }
  // The closing ")" may lie beyond the length: only the NUL bounds it.
  const char* close = std::strchr(open + 1, delim::kClose);
  if (close == nullptr) return kBadShape;

  Forget();
  text = text_in;
  contentBegin = cursor = open + 1;
  contentEnd = close;
  *name = text_in;
  *nameLength = static_cast<int32_t>(n);
  return kOk;
}

int32_t CommandParser::GetContent(const char** content, int32_t* length) const noexcept {
  Clear(content);
  Clear(length);
  if (content == nullptr || length == nullptr || text == nullptr) return kMissing;
  *content = cursor;
  // The end mark is handed out with the content.
  const std::ptrdiff_t n = contentEnd - cursor;
  *length = n >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(n + 1);
  return kOk;
}

int32_t CommandParser::SetContent(const char* data, int32_t length) noexcept {
  if (data == nullptr || length < 0) return kMissing;
  Forget();
  text = contentBegin = cursor = data;
  contentEnd = Advance(data, static_cast<std::size_t>(length));
  return kOk;
}

int32_t CommandParser::GetExpression(const char** expression, int32_t* expressionLength,
                                     int32_t step) noexcept {
  Clear(expression);
  Clear(expressionLength);
  if (expression == nullptr || expressionLength == nullptr || text == nullptr) return kMissing;
  if (step < PeekNext || step > StepBack) return kBadStep;

  if (step == StepBack) return StepBackOnce(expression, expressionLength);

  if (cursor >= contentEnd) return kOk;
  const char* equals;
  const char* end = ExpressionEnd(cursor, contentEnd, &equals);
  if (end != nullptr) {
    *expression = cursor;
    *expressionLength = Length(cursor, end);
    if (step == TakeNext) cursor = end;
    return kOk;
  }
  if (equals != nullptr) return kBadShape;
  // No further "=": what is left before the ")" is ignored, and a ")" at the
  // end mark itself counts.
  if (FindBefore(cursor, Span(cursor, contentEnd) + 1, delim::kClose) != nullptr) return kOk;
  return kBadShape;
}

int32_t CommandParser::GetToken(const char* expression, int32_t length, const char** name,
                                int32_t* nameLength, const char** value,
                                int32_t* valueLength) noexcept {
  Clear(name);
  Clear(nameLength);
  Clear(value);
  Clear(valueLength);
  if (expression == nullptr || name == nullptr || nameLength == nullptr || value == nullptr ||
      valueLength == nullptr) {
    return kMissing;
  }
  // One bound for all three searches: expression + length.
  const std::size_t max = length > 0 ? static_cast<std::size_t>(length) : 0;
  const char* at[3];
  const int found = scan::FindTriple(expression, max, delim::kEquals, delim::kQuote, at);
  if (found == 0) return kBadShape;
  *name = expression;
  if (found == 1) return kBadShape;
  *value = at[1] + 1;
  if (found == 2) return kBadShape;
  *nameLength = Length(expression, at[0]);
  *valueLength = Length(at[1] + 1, at[2]);
  return kOk;
}

}  // namespace vorn
