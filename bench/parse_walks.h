// The parse walk and its anchors, shared by the benchmark and the
// self-timing program: load a command, take every expression, split each.
// Each walk returns the sum of the value lengths (-1 when the text does not
// load) and adds the expressions it met to *expressions.
#ifndef VORN_BENCH_PARSE_WALKS_H_
#define VORN_BENCH_PARSE_WALKS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "VORN_Utils.h"

namespace walks {

using Walk = int64_t (*)(const char* text, std::size_t size, int64_t* expressions);

// A command of n expressions  kNNN="vNNNNNNN"  (16 bytes each with the
// space the builder writes), closed with ")".
inline std::string MakeCommand(int n) {
  std::string s = "SET(";
  char token[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(token, sizeof token, "k%03d=\"v%07d\" ", i % 1000, i);
    s += token;
  }
  s += ')';
  return s;
}

// Through the exports.
inline int64_t Library(const char* text, std::size_t size, int64_t* expressions) {
  const char* name;
  int32_t name_length;
  if (VORN_GetCommand(text, static_cast<int32_t>(size), &name, &name_length) != VORN_OK) {
    return -1;
  }
  int64_t values = 0;
  const char* e;
  int32_t n;
  while (VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != nullptr) {
    const char* tn;
    const char* tv;
    int32_t tnl, tvl;
    VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl);
    values += tvl;
    ++*expressions;
  }
  return values;
}

// The first c in [p, bound) before the first NUL: memchr, or a byte loop.
struct WithMemchr {
  static const char* Find(const char* p, const char* bound, char c) {
    return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(bound - p)));
  }
};
struct WithBytes {
  static const char* Find(const char* p, const char* bound, char c) {
    for (; p < bound && *p != '\0'; ++p) {
      if (*p == c) return p;
    }
    return nullptr;
  }
};

// The same searches written inline: the "(" and the check for a second
// one, the ")", then per expression "=" and two quotation marks, and per
// token the same three again within the expression.
template <typename Search>
int64_t Inline(const char* text, std::size_t size, int64_t* expressions) {
  const char* open = Search::Find(text, text + size - 1, '(');
  if (open == nullptr || Search::Find(open + 1, text + size + 1, '(') != nullptr) return -1;
  const char* end = Search::Find(open + 1, text + size + 1, ')');
  if (end == nullptr) return -1;
  int64_t values = 0;
  for (const char* p = open + 1;;) {
    const char* eq = Search::Find(p, end, '=');
    if (eq == nullptr) break;
    const char* q1 = Search::Find(eq + 1, end, '"');
    if (q1 == nullptr) break;
    const char* q2 = Search::Find(q1 + 1, end, '"');
    if (q2 == nullptr) break;
    const char* bound = q2 + 1;
    const char* teq = Search::Find(p, bound, '=');
    const char* tq1 = Search::Find(teq + 1, bound, '"');
    const char* tq2 = Search::Find(tq1 + 1, bound, '"');
    values += tq2 - tq1 - 1;
    ++*expressions;
    p = bound;
  }
  return values;
}

inline int64_t Memchr(const char* text, std::size_t size, int64_t* expressions) {
  return Inline<WithMemchr>(text, size, expressions);
}

// A plain parser's walk.
inline int64_t Bytes(const char* text, std::size_t size, int64_t* expressions) {
  return Inline<WithBytes>(text, size, expressions);
}

}  // namespace walks

#endif  // VORN_BENCH_PARSE_WALKS_H_
