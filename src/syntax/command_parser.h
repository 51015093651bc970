// Zero-copy reader of command texts: every result points into the caller's
// own text, which must end with a NUL and stay unchanged while it is used.
// Result codes and step values are the public header's.
#ifndef VORN_SYNTAX_COMMAND_PARSER_H_
#define VORN_SYNTAX_COMMAND_PARSER_H_

#include <cstdint>

#include "VORN_Utils.h"
#include "syntax/expression_starts.h"
#include "syntax/scan.h"

// Nothing of the library's own is seen outside it, so its calls stay direct.
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(hidden)
#endif

// The calling convention of the operations the exports hand on to. In
// 32-bit x86 code they take their first three arguments in registers, so
// that an export passes its arguments on with fewer stores to the stack and
// the operation reads fewer back (about 1 ns of the 25 an expression takes
// in the 32-bit parse walk).
#if defined(__i386__) && defined(__GNUC__)
#define VORN_PARSER_CC __attribute__((regparm(3)))
#else
#define VORN_PARSER_CC
#endif

namespace vorn {

struct CommandParser {
  // Start of the text last loaded; null until something is loaded.
  const char* text = nullptr;
  // First byte of the content.
  const char* contentBegin = nullptr;
  // Reading position: contentBegin <= cursor <= contentEnd.
  const char* cursor = nullptr;
  // End mark: the closing ")" of a command, or the byte just past a bare list.
  const char* contentEnd = nullptr;
  // Where the expressions of the current load start, as far as found; every
  // load forgets them. Only stepping back reads them.
  ExpressionStarts starts;

  int32_t GetCommand(const char* text, int32_t length, const char** name,
                     int32_t* nameLength) noexcept;
  int32_t GetContent(const char** content, int32_t* length) const noexcept;
  int32_t SetContent(const char* data, int32_t length) noexcept;
  // These two choose their searches here, so that the caller's one call
  // runs them.
  int32_t GetExpression(const char** expression, int32_t* expressionLength,
                        int32_t step) noexcept {
#if VORN_SCAN_HAVE_LANES
    if (scan::BlocksChosen()) return StepBlocks(this, expression, expressionLength, step);
#endif
    return StepPlain(this, expression, expressionLength, step);
  }
  // Reads no state: splits the expression it is given.
  static int32_t GetToken(const char* expression, int32_t length,
                          const char** name, int32_t* nameLength,
                          const char** value, int32_t* valueLength) noexcept {
#if VORN_SCAN_HAVE_LANES
    if (scan::BlocksChosen()) {
      return SplitBlocks(expression, length, name, nameLength, value, valueLength);
    }
#endif
    return SplitPlain(expression, length, name, nameLength, value, valueLength);
  }

 private:
  // GetExpression and GetToken with each pair of searches.
  VORN_PARSER_CC static int32_t StepPlain(CommandParser* p, const char** expression,
                                          int32_t* expressionLength, int32_t step) noexcept;
  VORN_PARSER_CC static int32_t SplitPlain(const char* expression, int32_t length,
                                           const char** name, int32_t* nameLength,
                                           const char** value, int32_t* valueLength) noexcept;
#if VORN_SCAN_HAVE_LANES
  VORN_PARSER_CC VORN_SCAN_WITH_BLOCKS static int32_t StepBlocks(CommandParser* p,
                                                                 const char** expression,
                                                                 int32_t* expressionLength,
                                                                 int32_t step) noexcept;
  VORN_PARSER_CC VORN_SCAN_WITH_BLOCKS static int32_t SplitBlocks(const char* expression,
                                                                  int32_t length,
                                                                  const char** name,
                                                                  int32_t* nameLength,
                                                                  const char** value,
                                                                  int32_t* valueLength) noexcept;
#endif
};

}  // namespace vorn

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#endif  // VORN_SYNTAX_COMMAND_PARSER_H_
