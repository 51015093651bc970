// Calls a function through a pointer with chosen arguments and reports what
// the call did to the registers that the callee must keep. Written in
// assembly so that the compiler cannot tidy up after a callee that leaves
// them wrong.
#ifndef VORN_TESTS_WINDOWS_CALL_HARNESS_H_
#define VORN_TESTS_WINDOWS_CALL_HARNESS_H_

#include <cstdint>

namespace vorn {
namespace test_support {

#if defined(__i386__)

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
extern "C" uint32_t VornCallMeasured(const void* fn, const uintptr_t* args, uint32_t count,
                                     uint32_t offset, CallRecord* record);

#elif defined(__x86_64__)

// The registers that the x64 calling convention makes the callee keep,
// apart from RSP and RBP, which the harness itself stands on (a callee that
// breaks RBP crashes the test).
struct CallRecord {
  uint64_t gpr[7];      // RBX, RSI, RDI, R12, R13, R14, R15
  uint64_t xmm[10][2];  // XMM6 .. XMM15
  // RSP after the call minus RSP before it: 0 for a conforming callee.
  int64_t rsp_change;
};

// Loads the registers with record's values, calls fn(args[0] .. args[5])
// (four in registers, two on the stack above the callee's 32-byte home
// area), writes the registers back into record and returns RAX.
extern "C" uint64_t VornCallKeeping(const void* fn, const uintptr_t* args, CallRecord* record);

// A control that breaks the rule: changes R13 and XMM9, and returns 7.
extern "C" uint64_t VornClobberR13AndXmm9();

#endif

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_WINDOWS_CALL_HARNESS_H_
