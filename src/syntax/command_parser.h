// Zero-copy reader of command texts: every result points into the caller's
// own text, which must end with a NUL and stay unchanged while it is used.
#ifndef VORN_SYNTAX_COMMAND_PARSER_H_
#define VORN_SYNTAX_COMMAND_PARSER_H_

#include <cstddef>
#include <cstdint>

namespace vorn {

enum Step : int32_t { PeekNext = 0, TakeNext = 1, StepBack = 2 };

// Result codes shared by the whole library.
constexpr int32_t kOk = 0;
constexpr int32_t kMissing = -1;
constexpr int32_t kBadShape = -2;
constexpr int32_t kBadStep = -3;

struct CommandParser {
  CommandParser() = default;
  // A copy takes the load, not the remembered expression starts.
  CommandParser(const CommandParser& other) noexcept;
  CommandParser& operator=(const CommandParser& other) noexcept;
  ~CommandParser();

  // Start of the text last loaded; null until something is loaded.
  const char* text = nullptr;
  // First byte of the content.
  const char* contentBegin = nullptr;
  // Reading position: contentBegin <= cursor <= contentEnd.
  const char* cursor = nullptr;
  // End mark: the closing ")" of a command, or the byte just past a bare list.
  const char* contentEnd = nullptr;

  int32_t GetCommand(const char* text, int32_t length, const char** name,
                     int32_t* nameLength) noexcept;
  int32_t GetContent(const char** content, int32_t* length) const noexcept;
  int32_t SetContent(const char* data, int32_t length) noexcept;
  int32_t GetExpression(const char** expression, int32_t* expressionLength,
                        int32_t step) noexcept;
  // Reads no state: splits the expression it is given.
  static int32_t GetToken(const char* expression, int32_t length,
                          const char** name, int32_t* nameLength,
                          const char** value, int32_t* valueLength) noexcept;

 private:
  int32_t StepBackOnce(const char** expression, int32_t* expressionLength) noexcept;
  // Index of the first mark at or after the cursor; the last mark must be.
  std::size_t MarkAtCursor() const noexcept;
  bool Remember(const char* mark) noexcept;
  void Forget() noexcept;

  // Expressions are found only forwards. So that walking back costs no more
  // than walking forwards, the starts of the expressions of the current
  // load are remembered as they are found: marks_[0] is contentBegin and
  // each further mark is where the expression before it ends. They hold
  // while the host keeps its text unchanged, and every load forgets them.
  // Without memory for them, each step back walks from the last one known.
  const char** marks_ = nullptr;
  std::size_t mark_count_ = 0;
  std::size_t mark_room_ = 0;
  // The end mark the marks were found with.
  const char* marks_end_ = nullptr;
  // Where the last step back left the cursor, as an index into marks_.
  std::size_t last_mark_ = 0;
};

}  // namespace vorn

#endif  // VORN_SYNTAX_COMMAND_PARSER_H_
