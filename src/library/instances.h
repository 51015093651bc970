// The library's three process-wide states, one per family, each with the
// mark that keeps two calls from being inside it at once.
#ifndef VORN_LIBRARY_INSTANCES_H_
#define VORN_LIBRARY_INSTANCES_H_

#include <atomic>

#include "base64/base64_codec.h"
#include "syntax/command_parser.h"
#include "syntax/syntax_builder.h"

namespace vorn {

// Set while a call is inside its family. Calls into one family must not
// overlap (the header says so), but a host that breaks the rule must not
// crash for it: a call that finds the mark set is refused at once, with its
// family's error, and never touches the state the other call is changing.
// Nothing waits. A byte is lock-free on every target, so no runtime support
// is needed (32-bit Windows included).
class InUse {
 public:
  // Sets the mark; false when it was set already.
  bool Take() noexcept { return !set_.exchange(true, std::memory_order_acquire); }
  void Give() noexcept { set_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> set_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "the mark must need no lock");
};

// One call's hold on its family's mark, given back when the call ends.
class Turn {
 public:
  explicit Turn(InUse& mark) noexcept : mark_(mark), held_(mark.Take()) {}
  ~Turn() {
    if (held_) mark_.Give();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Whether this call may go on: no other call is inside the family.
  explicit operator bool() const noexcept { return held_; }

 private:
  InUse& mark_;
  const bool held_;
};

extern CommandParser g_parser;
extern Base64Codec g_codec;
extern SyntaxBuilder g_builder;
extern InUse g_parser_in_use;
extern InUse g_codec_in_use;
extern InUse g_builder_in_use;

}  // namespace vorn

#endif  // VORN_LIBRARY_INSTANCES_H_
