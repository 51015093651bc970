// The parser's rules written out plainly, for the tests and the fuzz target
// to hold the parser to: every search finds the NUL first and looks for its
// byte only before it, every step back walks from the start of the content,
// and nothing is remembered.
#ifndef VORN_TESTS_SUPPORT_PARSER_MODEL_H_
#define VORN_TESTS_SUPPORT_PARSER_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "VORN_Utils.h"

namespace vorn {
namespace test_support {

// The first c in [from, from + max) that lies before the first NUL, or null.
inline const char* ModelFind(const char* from, std::size_t max, char c) {
  std::size_t n = 0;
  while (n < max && from[n] != '\0') ++n;
  return static_cast<const char*>(std::memchr(from, c, n));
}

// Bytes from `from` up to bound; none when bound lies before.
inline std::size_t ModelRoom(const char* from, const char* bound) {
  return bound > from ? static_cast<std::size_t>(bound - from) : 0;
}

// The first "=" from p, then the first quotation mark after it, then the
// first after that, all before bound: the byte after the second quotation
// mark, or null. *has_equals tells whether the "=" was found.
inline const char* ModelExpressionEnd(const char* p, const char* bound, bool* has_equals) {
  const char* eq = ModelFind(p, ModelRoom(p, bound), '=');
  *has_equals = eq != nullptr;
  if (eq == nullptr) return nullptr;
  const char* open = ModelFind(eq + 1, ModelRoom(eq + 1, bound), '"');
  if (open == nullptr) return nullptr;
  const char* close = ModelFind(open + 1, ModelRoom(open + 1, bound), '"');
  return close == nullptr ? nullptr : close + 1;
}

// What a step of VORN_GetExpression gives, and where it leaves the cursor.
struct ModelStep {
  int32_t code = VORN_OK;
  const char* expression = nullptr;
  int32_t length = 0;
  const char* cursor = nullptr;
  bool operator==(const ModelStep& o) const {
    return code == o.code && expression == o.expression && length == o.length &&
           cursor == o.cursor;
  }
};

inline std::ostream& operator<<(std::ostream& os, const ModelStep& s) {
  return os << "{code " << s.code << ", expression " << static_cast<const void*>(s.expression)
            << ", length " << s.length << ", cursor " << static_cast<const void*>(s.cursor)
            << "}";
}

// The four positions of a load, and the stepping rules over them.
struct ParserModel {
  const char* text = nullptr;  // null: nothing loaded
  const char* begin = nullptr;
  const char* cursor = nullptr;
  const char* end = nullptr;

  // VORN_GetCommand's rules: the first "(" with a byte after it within
  // length, no second "(" up to and including text + length, then the
  // first ")" after it before the NUL. Loads and returns VORN_OK, or
  // returns VORN_ERR_SHAPE and leaves the load as it was.
  int32_t LoadCommand(const char* t, int32_t length) {
    const std::size_t room = std::strlen(t);
    const char* open = ModelFind(t, room, '(');
    if (open == nullptr || (open - t) + 1 >= static_cast<int64_t>(length)) return VORN_ERR_SHAPE;
    const char* again = ModelFind(open + 1, room, '(');
    if (again != nullptr && again - t <= static_cast<int64_t>(length)) return VORN_ERR_SHAPE;
    const char* close = ModelFind(open + 1, room, ')');
    if (close == nullptr) return VORN_ERR_SHAPE;
    text = t;
    begin = cursor = open + 1;
    end = close;
    return VORN_OK;
  }

  ModelStep Step(int32_t step) {
    ModelStep s;
    if (text == nullptr) {
      s.code = VORN_ERR_MISSING;
    } else if (step < VORN_PeekNext || step > VORN_StepBack) {
      s.code = VORN_ERR_STEP;
    } else if (step == VORN_StepBack) {
      StepBack(&s);
    } else if (cursor < end) {
      bool has_equals;
      const char* e = ModelExpressionEnd(cursor, end, &has_equals);
      if (e != nullptr) {
        s.expression = cursor;
        s.length = static_cast<int32_t>(e - cursor);
        if (step == VORN_TakeNext) cursor = e;
      } else if (has_equals || ModelFind(cursor, ModelRoom(cursor, end) + 1, ')') == nullptr) {
        // After the last "=" only bytes before a ")" (the end mark itself
        // counted) are passed over.
        s.code = VORN_ERR_SHAPE;
      }
    }
    s.cursor = cursor;
    return s;
  }

 private:
  void StepBack(ModelStep* s) {
    if (cursor <= begin) return;
    for (const char* p = begin;;) {
      bool has_equals;
      const char* e = ModelExpressionEnd(p, end, &has_equals);
      if (e == nullptr) {
        s->code = VORN_ERR_SHAPE;
        return;
      }
      if (e >= cursor) {
        s->expression = p;
        s->length = static_cast<int32_t>(e - p);
        cursor = p;
        return;
      }
      p = e;
    }
  }
};

// What VORN_GetToken gives for an expression and its length.
struct ModelToken {
  int32_t code = VORN_ERR_SHAPE;
  const char* name = nullptr;
  int32_t name_length = 0;
  const char* value = nullptr;
  int32_t value_length = 0;
};

inline ModelToken ModelSplit(const char* e, int32_t length) {
  ModelToken t;
  const std::size_t max = length > 0 ? static_cast<std::size_t>(length) : 0;
  const char* eq = ModelFind(e, max, '=');
  if (eq == nullptr) return t;
  t.name = e;
  const char* open = ModelFind(eq + 1, max - static_cast<std::size_t>(eq + 1 - e), '"');
  if (open == nullptr) return t;
  t.value = open + 1;
  const char* close = ModelFind(open + 1, max - static_cast<std::size_t>(open + 1 - e), '"');
  if (close == nullptr) return t;
  t.code = VORN_OK;
  t.name_length = static_cast<int32_t>(eq - e);
  t.value_length = static_cast<int32_t>(close - open - 1);
  return t;
}

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_PARSER_MODEL_H_
