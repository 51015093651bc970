// The starts of the expressions of one content, remembered as a forward walk
// finds them, so that stepping back costs no more than stepping forwards.
#ifndef VORN_SYNTAX_EXPRESSION_STARTS_H_
#define VORN_SYNTAX_EXPRESSION_STARTS_H_

#include <cstddef>

namespace vorn {

// Start 0 is the first byte of the content; each further start is where the
// expression before it ends, so starts i - 1 and i bound expression i - 1.
// They hold while the host keeps its text unchanged. When memory for them
// runs out, fewer are known and the caller walks on from the last one.
class ExpressionStarts {
 public:
  ExpressionStarts() = default;
  // The starts belong to one walk over one text: a copy knows none.
  ExpressionStarts(const ExpressionStarts&) noexcept {}
  ExpressionStarts& operator=(const ExpressionStarts&) noexcept {
    Forget();
    return *this;
  }
  ~ExpressionStarts() { Forget(); }

  // Knows nothing any more and gives its memory back.
  void Forget() noexcept;

  // Readies the starts of the content [begin, end): keeps those known when
  // they were found in it, else knows begin alone. False when not even
  // begin could be remembered.
  bool Open(const char* begin, const char* end) noexcept;

  std::size_t size() const noexcept { return count_; }
  // The last start known; size() must not be 0.
  const char* last() const noexcept { return starts_[count_ - 1]; }

  // Remembers the start after the last one; false when memory ran out (it
  // is then not remembered).
  bool Add(const char* start) noexcept;

  // The expression that ends at or contains p, for a p after the first
  // start and not after the last: its start and end. A walk back meets the
  // expressions in turn, so the one next to the last found is tried first.
  void Around(const char* p, const char** start, const char** end) noexcept;

  // Notes that the expression ending at the last start was the one delivered.
  void DeliveredLast() noexcept { near_ = count_ - 2; }

 private:
  const char** starts_ = nullptr;
  std::size_t count_ = 0;
  std::size_t room_ = 0;
  // The end mark of the content the starts were found in.
  const char* end_ = nullptr;
  // Index of the start of the expression delivered last.
  std::size_t near_ = 0;
};

}  // namespace vorn

#endif  // VORN_SYNTAX_EXPRESSION_STARTS_H_
