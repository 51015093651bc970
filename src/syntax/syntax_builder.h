// Builds a command text piece by piece in a block it owns and keeps from
// text to text.
#ifndef VORN_SYNTAX_SYNTAX_BUILDER_H_
#define VORN_SYNTAX_SYNTAX_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/kept_block.h"

namespace vorn {

class SyntaxBuilder {
 public:
  static constexpr int32_t kFirstAllocation = 5120;
  static constexpr int32_t kSmallestGrowth = 5120;
  static constexpr int32_t kGrowthSlack = 16;
  static constexpr int32_t kClosingGrowth = 16;
  // Bytes of capacity an append must leave free, or the text grows first:
  // one after a token, two after raw content, none after the closing ")"
  // and NUL. Hosts see capacity in the zeros after the text, so the margins
  // are those of the growth rule, odd as they are.
  static constexpr int32_t kFreeAfterToken = 1;
  static constexpr int32_t kFreeAfterContent = 2;
  static constexpr int32_t kFreeAfterClose = 0;

  SyntaxBuilder() = default;
  SyntaxBuilder(const SyntaxBuilder&) = delete;
  SyntaxBuilder& operator=(const SyntaxBuilder&) = delete;
  // Virtual by design, and to stay so: the builder was laid down (issue 3)
  // as a class whose one virtual member is its destructor, followed by
  // buffer, capacity and length, and its layout is that one: dropping
  // `virtual` would move every field by a pointer. Nothing calls through
  // it; no class derives from this one.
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
  // Whether n more bytes fit with `free` bytes of capacity left after them;
  // 0 <= n <= INT32_MAX. As 0 <= length <= capacity, capacity - length - n
  // then fits an int32_t.
  bool HasRoom(int32_t n, int32_t free) const noexcept { return capacity - length - n >= free; }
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
  // Copies the n bytes of a piece to out, which may overlap them: from p,
  // or when p lay in `block` at offset `at`, from there, where its bytes
  // from `end` on are the zeros a host saw there, whatever has been written
  // since. Returns out + n.
  static char* Put(char* out, const char* p, int32_t n, const char* block, std::size_t at,
                   int32_t end) noexcept;

  static constexpr std::size_t kOutside = static_cast<std::size_t>(-1);

  // The block behind buffer, kept while no text is started so that the
  // next one reuses it. It holds capacity bytes or more: capacity follows
  // the growth rule, while the block grows at least twofold so that a long
  // text is not copied on every growth. The bytes between length and
  // capacity, all a host can see besides the text, are zeroed when the text
  // is handed out, and only those an earlier text wrote.
  KeptBlock block_;
};

static_assert(std::has_virtual_destructor<SyntaxBuilder>::value,
              "the builder's one virtual member is its destructor");

}  // namespace vorn

#endif  // VORN_SYNTAX_SYNTAX_BUILDER_H_
