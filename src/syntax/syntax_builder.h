// Builds a command text piece by piece in a buffer it owns.
#ifndef VORN_SYNTAX_SYNTAX_BUILDER_H_
#define VORN_SYNTAX_SYNTAX_BUILDER_H_

#include <cstdint>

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

  // Bytes of the block behind buffer: capacity or more. capacity follows
  // the growth rule, while the block grows at least twofold so that a long
  // text is not copied on every growth. Every byte from length on is zero.
  int32_t reserved_ = 0;
};

}  // namespace vorn

#endif  // VORN_SYNTAX_SYNTAX_BUILDER_H_
