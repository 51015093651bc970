// Builds a command text piece by piece in a block it owns and keeps from
// text to text.
#ifndef VORN_SYNTAX_SYNTAX_BUILDER_H_
#define VORN_SYNTAX_SYNTAX_BUILDER_H_

#include <cstddef>
#include <cstdint>

#include "common/heap.h"

namespace vorn {

class SyntaxBuilder {
 public:
  static constexpr int32_t kFirstAllocation = 5120;
  static constexpr int32_t kSmallestGrowth = 5120;
  static constexpr int32_t kGrowthSlack = 16;
  static constexpr int32_t kClosingGrowth = 16;

  SyntaxBuilder() = default;
  SyntaxBuilder(const SyntaxBuilder&) = delete;
  SyntaxBuilder& operator=(const SyntaxBuilder&) = delete;
  virtual ~SyntaxBuilder();
  // From the library's heap, as every block of it: the deleting destructor
  // that comes with the virtual one then needs no C++ runtime.
  static void* operator new(std::size_t size) noexcept { return heap::Calloc(size); }
  static void operator delete(void* p) noexcept { heap::Free(p); }

  int32_t AddCommand(const char* name, int32_t length) noexcept;
  int32_t AddToken(const char* name, int32_t nameLength, const char* value,
                   int32_t valueLength) noexcept;
  int32_t AddContent(const char* data, int32_t count) noexcept;
  const char* GetSyntaxStr() noexcept;
  void SyntaxFreeMem() noexcept;

  // The text being built; null when none is started.
  char* buffer = nullptr;
  // Bytes granted to the text by the growth rule (the block may hold more).
  int32_t capacity = 0;
  // Bytes written so far.
  int32_t length = 0;

 private:
  // Enlarges capacity by step bytes; on failure nothing changes.
  bool Grow(int64_t step) noexcept;
  // AddToken for every case but short pieces from outside the block that
  // fit the room there is: those AddToken writes itself.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  int32_t AppendToken(const char* name, int32_t nameLength, const char* value,
                      int32_t valueLength) noexcept;
  // Offset of p in the block, or kOutside.
  std::size_t OffsetOf(const char* p) const noexcept;
  // Copies n bytes to out from p, or from the block at offset `at` when p
  // lies in it: its bytes from `end` on are then the zeros a host saw
  // there, whatever this call has written since.
  char* Put(char* out, const char* p, int32_t n, std::size_t at, int32_t end) const noexcept;

  static constexpr std::size_t kOutside = static_cast<std::size_t>(-1);

  // The block behind buffer, kept while no text is started so that the
  // next one reuses it. Its reserved_ bytes are capacity or more: capacity
  // follows the growth rule, while the block grows at least twofold so that
  // a long text is not copied on every growth.
  char* block_ = nullptr;
  int32_t reserved_ = 0;
  // Every byte of the block from here or from length on, whichever is
  // further, is zero. The bytes between length and capacity, all a host can
  // see besides the text, are zeroed when the text is handed out, and only
  // those that are not zero yet.
  int32_t dirty_ = 0;
  heap::Slack slack_;
};

}  // namespace vorn

#endif  // VORN_SYNTAX_SYNTAX_BUILDER_H_
