// Calls a function through a pointer with its arguments pushed one by one,
// at a chosen stack alignment, and reports what the call did to the stack
// pointer. Written in assembly so that the compiler cannot tidy up the stack
// after a callee that leaves it wrong.
#ifndef VORN_TESTS_WINDOWS_CALL_HARNESS_H_
#define VORN_TESTS_WINDOWS_CALL_HARNESS_H_

#include <cstdint>

namespace vorn {
namespace testing {

struct CallRecord {
  // ESP after the callee returned minus ESP before the arguments were
  // pushed: 0 when the callee removed exactly its arguments (the standard
  // call convention), minus their size when it left them (cdecl).
  int32_t esp_change;
  // ESP at the call instruction, after the arguments were pushed.
  uint32_t esp_at_call;
  // ESI and EDI after the call; the harness loads them with the arguments'
  // address and the record's address, and a conforming callee keeps them.
  uint32_t esi_after;
  uint32_t edi_after;
};

// Pushes args[count - 1] .. args[0], so that ESP at the call is offset
// (0, 4, 8 or 12) modulo 16, calls fn and returns its EAX.
extern "C" uint32_t VornCallMeasured(const void* fn, const uint32_t* args, uint32_t count,
                                     uint32_t offset, CallRecord* record);

}  // namespace testing
}  // namespace vorn

#endif  // VORN_TESTS_WINDOWS_CALL_HARNESS_H_
