#include "syntax/command_parser.h"

#include <cstddef>
#include <cstring>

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

// from + count without wrapping past the end of the address space.
const char* Advance(const char* from, std::size_t count) noexcept {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from);
  const std::uintptr_t room = UINTPTR_MAX - start;
  return reinterpret_cast<const char*>(start + (count < room ? count : room));
}

// The searches set at[i] for each i below the count they return, and only
// those are read below. GCC cannot always tie the two (32-bit x86 code at
// -O1), while clearing at[] before each search costs about 1 ns of the 25
// an expression takes in the 32-bit parse walk.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// One expression from p: the first "=", then the first quotation mark after
// it, then the first after that; all before end. Returns the byte after the
// second quotation mark, or null when one of the three is missing. Sets
// *equals when the "=" was found.
template <typename Scan>
const char* ExpressionEnd(const char* p, const char* end, const char** equals) noexcept {
  const char* at[3];
  const int found = Scan::Triple(p, Span(p, end), delim::kEquals, delim::kQuote, at);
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

// The operations whose searches are written once for either pair (see
// scan::WithChosen); each runs an export's whole call.

// The "(" of a command text of max bytes, or null when there is none with a
// byte after it, or a second one up to and including text + max.
struct FindOpen {
  template <typename Scan>
  static const char* Run(const char* text, std::size_t max) noexcept {
    const char* first = Scan::Find(text, max - 1, delim::kOpen);
    if (first == nullptr) return nullptr;
    const std::size_t n = static_cast<std::size_t>(first - text);
    return Scan::Find(first + 1, max - n, delim::kOpen) == nullptr ? first : nullptr;
  }
};

// The expression that ends at or contains the cursor, found from the starts
// remembered, or by walking on from the last of them.
template <typename Scan>
int32_t StepBackOnce(CommandParser* p, const char** expression,
                     int32_t* expressionLength) noexcept {
  const char* const cursor = p->cursor;
  if (cursor <= p->contentBegin) return VORN_OK;
  ExpressionStarts& starts = p->starts;
  if (starts.Open(p->contentBegin, p->contentEnd) && starts.last() >= cursor) {
    const char* start;
    const char* end;
    starts.Around(cursor, &start, &end);
    *expression = p->cursor = start;
    *expressionLength = Length(start, end);
    return VORN_OK;
  }
  // Walk on to the expression that ends at or contains the cursor,
  // remembering every start on the way.
  bool remembering = starts.size() != 0;
  const char* from = remembering ? starts.last() : p->contentBegin;
  for (;;) {
    const char* equals;
    const char* end = ExpressionEnd<Scan>(from, p->contentEnd, &equals);
    if (end == nullptr) return VORN_ERR_SHAPE;
    if (remembering) remembering = starts.Add(end);
    if (end < cursor) {
      from = end;
      continue;
    }
    *expression = p->cursor = from;
    *expressionLength = Length(from, end);
    if (remembering) starts.DeliveredLast();
    return VORN_OK;
  }
}

struct Step {
  template <typename Scan>
  static int32_t Run(CommandParser* p, const char** expression, int32_t* expressionLength,
                     int32_t step) noexcept {
    Clear(expression);
    Clear(expressionLength);
    if (expression == nullptr || expressionLength == nullptr || p->text == nullptr) {
      return VORN_ERR_MISSING;
    }
    if (step < VORN_PeekNext || step > VORN_StepBack) return VORN_ERR_STEP;
    if (step == VORN_StepBack) return StepBackOnce<Scan>(p, expression, expressionLength);

    const char* const cursor = p->cursor;
    if (cursor >= p->contentEnd) return VORN_OK;
    const char* equals;
    const char* end = ExpressionEnd<Scan>(cursor, p->contentEnd, &equals);
    if (end != nullptr) {
      *expression = cursor;
      *expressionLength = Length(cursor, end);
      if (step == VORN_TakeNext) p->cursor = end;
      return VORN_OK;
    }
    if (equals != nullptr) return VORN_ERR_SHAPE;
    // No further "=": what is left before the ")" is ignored, and a ")" at
    // the end mark itself counts.
    if (Scan::Find(cursor, Span(cursor, p->contentEnd) + 1, delim::kClose) != nullptr) {
      return VORN_OK;
    }
    return VORN_ERR_SHAPE;
  }
};

struct Split {
  template <typename Scan>
  static int32_t Run(const char* expression, int32_t length, const char** name,
                     int32_t* nameLength, const char** value, int32_t* valueLength) noexcept {
    Clear(name);
    Clear(nameLength);
    Clear(value);
    Clear(valueLength);
    if (expression == nullptr || name == nullptr || nameLength == nullptr || value == nullptr ||
        valueLength == nullptr) {
      return VORN_ERR_MISSING;
    }
    // One bound for all three searches: expression + length.
    const std::size_t max = length > 0 ? static_cast<std::size_t>(length) : 0;
    const char* at[3];
    const int found = Scan::Triple(expression, max, delim::kEquals, delim::kQuote, at);
    if (found == 0) return VORN_ERR_SHAPE;
    *name = expression;
    if (found == 1) return VORN_ERR_SHAPE;
    *value = at[1] + 1;
    if (found == 2) return VORN_ERR_SHAPE;
    *nameLength = Length(expression, at[0]);
    *valueLength = Length(at[1] + 1, at[2]);
    return VORN_OK;
  }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

int32_t CommandParser::GetCommand(const char* text_in, int32_t length,
                                  const char** name, int32_t* nameLength) noexcept {
  Clear(name);
  Clear(nameLength);
  if (text_in == nullptr || name == nullptr || nameLength == nullptr) return VORN_ERR_MISSING;
  // At least one byte within the length must follow the "(": its offset n
  // satisfies n + 1 < length.
  if (length < 2) return VORN_ERR_SHAPE;
  const char* open = scan::WithChosen<FindOpen>(text_in, static_cast<std::size_t>(length));
  if (open == nullptr) return VORN_ERR_SHAPE;
  // The closing ")" may lie beyond the length: only the NUL bounds it.
  const char* close = std::strchr(open + 1, delim::kClose);
  if (close == nullptr) return VORN_ERR_SHAPE;

  starts.Forget();
  text = text_in;
  contentBegin = cursor = open + 1;
  contentEnd = close;
  *name = text_in;
  *nameLength = static_cast<int32_t>(open - text_in);
  return VORN_OK;
}

int32_t CommandParser::GetContent(const char** content, int32_t* length) const noexcept {
  Clear(content);
  Clear(length);
  if (content == nullptr || length == nullptr || text == nullptr) return VORN_ERR_MISSING;
  *content = cursor;
  // The end mark is handed out with the content.
  const std::ptrdiff_t n = contentEnd - cursor;
  *length = n >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(n + 1);
  return VORN_OK;
}

int32_t CommandParser::SetContent(const char* data, int32_t length) noexcept {
  if (data == nullptr || length < 0) return VORN_ERR_MISSING;
  starts.Forget();
  text = contentBegin = cursor = data;
  contentEnd = Advance(data, static_cast<std::size_t>(length));
  return VORN_OK;
}

// StepPlain and SplitPlain, and the same for each other pair of searches:
// GetExpression and GetToken with scan::Pair, each defined with the
// attributes command_parser.h declares it with.
#define VORN_PARSER_WITH(Pair, attributes)                                                   \
  attributes int32_t CommandParser::Step##Pair(CommandParser* p, const char** expression,    \
                                               int32_t* expressionLength,                     \
                                               int32_t step) noexcept {                       \
    return Step::Run<scan::Pair>(p, expression, expressionLength, step);                      \
  }                                                                                           \
  attributes int32_t CommandParser::Split##Pair(const char* expression, int32_t length,       \
                                                const char** name, int32_t* nameLength,       \
                                                const char** value,                           \
                                                int32_t* valueLength) noexcept {              \
    return Split::Run<scan::Pair>(expression, length, name, nameLength, value, valueLength);  \
  }

VORN_PARSER_WITH(Plain, )
#if VORN_SCAN_HAVE_LANES
VORN_PARSER_WITH(Blocks, VORN_SCAN_WITH_BLOCKS)
#endif

#undef VORN_PARSER_WITH

}  // namespace vorn
