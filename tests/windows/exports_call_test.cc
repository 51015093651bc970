// The export table as GetProcAddress sees it, and what a call through it
// does to the caller's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "call_harness.h"
#include "library.h"

namespace vorn {
namespace test_support {
namespace {

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.loaded()) << "error " << GetLastError(); }
  Library library_;
};

TEST_F(ExportTable, NameAndOrdinalReachTheSameFunction) {
  for (const ExportEntry& e : kExports) {
    SCOPED_TRACE(e.name);
    const void* by_name = library_.Address(e.name);
    ASSERT_NE(nullptr, by_name);
    EXPECT_EQ(by_name, library_.Address(e.ordinal));
  }
  // The thirteen are distinct functions, so no ordinal is an alias.
  for (const ExportEntry& a : kExports) {
    for (const ExportEntry& b : kExports) {
      if (a.ordinal < b.ordinal) {
        EXPECT_NE(library_.Address(a.name), library_.Address(b.name));
      }
    }
  }
  EXPECT_EQ(nullptr, library_.Address(14));
}

TEST_F(ExportTable, DecoratedNamesAreNotExported) {
  for (const ExportEntry& e : kExports) {
    const std::string decorated = std::string(e.name) + "@" + std::to_string(e.argument_bytes);
    EXPECT_EQ(nullptr, library_.Address(decorated.c_str())) << decorated;
    EXPECT_EQ(nullptr, library_.Address(("_" + decorated).c_str())) << decorated;
    EXPECT_EQ(nullptr, library_.Address((std::string("_") + e.name).c_str())) << e.name;
  }
}

// One call of every export with arguments that it accepts, in an order in
// which each succeeds.
class ExportCalls : public ExportTable {
 protected:
  enum class Expect { kOk, kNonNull, kNothing };
  struct Call {
    const char* name;
    std::vector<uintptr_t> args;
    Expect expect;
  };

  static uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }

  std::vector<Call> Calls() {
    decode_length_ = 8;
    return {
        {"VORN_GetCommand", {P(kText), 18, P(&name_), P(&length_)}, Expect::kOk},
        {"VORN_GetExpression", {P(&name_), P(&length_), VORN_PeekNext}, Expect::kOk},
        {"VORN_GetToken",
         {P(kText + 9), 7, P(&name_), P(&length_), P(&value_), P(&value_length_)},
         Expect::kOk},
        {"VORN_GetContent", {P(&name_), P(&length_)}, Expect::kOk},
        {"VORN_SetContent", {P(kText + 4), 13}, Expect::kOk},
        {"VORN_Base64Encode", {P(kText), 18}, Expect::kNonNull},
        {"VORN_Base64Decode", {P("U0VUKGE9"), P(&decode_length_)}, Expect::kNonNull},
        {"VORN_Base64FreeMem", {}, Expect::kNothing},
        {"VORN_AddCommand", {P("SET"), 3}, Expect::kOk},
        {"VORN_AddToken", {P("a"), 1, P("1"), 1}, Expect::kOk},
        {"VORN_AddContent", {P("b=\"22\" "), 7}, Expect::kOk},
        {"VORN_GetSyntaxStr", {}, Expect::kNonNull},
        {"VORN_SyntaxFreeMem", {}, Expect::kNothing},
    };
  }

  void ExpectEveryExportCalled(const std::vector<Call>& calls) {
    for (const ExportEntry& e : kExports) {
      int count = 0;
      for (const Call& c : calls) count += std::strcmp(c.name, e.name) == 0;
      ASSERT_EQ(1, count) << e.name;
    }
  }

  // What the call of c returned, beyond the result code.
  void ExpectResult(const Call& c, uintptr_t result) {
    if (c.expect == Expect::kOk) {
      EXPECT_EQ(VORN_OK, static_cast<int32_t>(result));
    } else if (c.expect == Expect::kNonNull) {
      EXPECT_NE(0u, result);
    }
    if (std::strcmp(c.name, "VORN_GetSyntaxStr") == 0) {
      EXPECT_STREQ("SET(a=\"1\" b=\"22\" )", reinterpret_cast<const char*>(result));
    }
    if (std::strcmp(c.name, "VORN_Base64Encode") == 0) {
      EXPECT_STREQ("U0VUKGE9IjEiIGI9IjIyIiAp", reinterpret_cast<const char*>(result));
    }
    if (std::strcmp(c.name, "VORN_Base64Decode") == 0) {
      EXPECT_EQ(6, decode_length_);
      EXPECT_EQ(0, std::memcmp("SET(a=", reinterpret_cast<const char*>(result), 6));
    }
  }

  static constexpr char kText[] = "SET(a=\"1\" b=\"22\" )";
  const char* name_ = nullptr;
  const char* value_ = nullptr;
  int32_t length_ = 0;
  int32_t value_length_ = 0;
  int32_t decode_length_ = 0;
};

// The SIMD kernels take over from about 32 bytes on: a payload of some
// kilobytes runs through them, with every ymm register in use.
std::vector<unsigned char> KernelPayload() {
  std::vector<unsigned char> data(6000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  return data;
}

#if defined(__i386__)

// Controls for the harness: it must tell the two conventions apart.
extern "C" __attribute__((noinline)) int32_t __stdcall StdcallSum(int32_t a, int32_t b, int32_t c,
                                                                  int32_t d) {
  return a - b + 10 * c + 100 * d;
}
extern "C" __attribute__((noinline)) int32_t __cdecl CdeclSum(int32_t a, int32_t b, int32_t c,
                                                              int32_t d) {
  return a - b + 10 * c + 100 * d;
}

constexpr uint32_t kOffsets[] = {0, 4, 8, 12};

TEST(CallHarness, SeesWhetherTheCalleeRemovedItsArguments) {
  const uintptr_t args[] = {7, 2, 3, 4};
  for (uint32_t offset : kOffsets) {
    SCOPED_TRACE(offset);
    CallRecord r;
    EXPECT_EQ(435u, VornCallMeasured(reinterpret_cast<const void*>(&StdcallSum), args, 4, offset,
                                     &r));
    EXPECT_EQ(0, r.esp_change);
    EXPECT_EQ(offset, r.esp_at_call % 16);

    EXPECT_EQ(435u,
              VornCallMeasured(reinterpret_cast<const void*>(&CdeclSum), args, 4, offset, &r));
    EXPECT_EQ(-16, r.esp_change) << "a cdecl function leaves its arguments on the stack";
    EXPECT_EQ(offset, r.esp_at_call % 16);
  }
}

// Calls fn with args at ESP offset modulo 16; checks that it removed them
// and kept ESI and EDI.
uint32_t CallAt(const void* fn, const std::vector<uintptr_t>& args, uint32_t offset) {
  CallRecord r;
  const uint32_t eax =
      VornCallMeasured(fn, args.data(), static_cast<uint32_t>(args.size()), offset, &r);
  EXPECT_EQ(offset, r.esp_at_call % 16);
  EXPECT_EQ(0, r.esp_change);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(args.data()), r.esi_after);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&r), r.edi_after);
  return eax;
}

// Hosts built by other compilers call with ESP aligned to 4 bytes only; the
// exports must work, and leave ESP where it was before the arguments were
// pushed, at every one of the four offsets.
TEST_F(ExportCalls, EveryExportRemovesItsArgumentsAtEachStackAlignment) {
  ExpectEveryExportCalled(Calls());
  for (uint32_t offset : kOffsets) {
    SCOPED_TRACE(offset);
    for (const Call& c : Calls()) {
      SCOPED_TRACE(c.name);
      ExpectResult(c, CallAt(library_.Address(c.name), c.args, offset));
    }
  }
}

// The same for the SIMD kernels, which keep 32-byte values on the stack.
TEST_F(ExportCalls, TheBase64KernelsRunAtEachStackAlignment) {
  const std::vector<unsigned char> data = KernelPayload();
  for (uint32_t offset : kOffsets) {
    SCOPED_TRACE(offset);
    const auto* text = reinterpret_cast<const char*>(
        CallAt(library_.Address("VORN_Base64Encode"), {P(data.data()), data.size()}, offset));
    ASSERT_NE(nullptr, text);
    const std::string copy = text;
    int32_t length = static_cast<int32_t>(copy.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        CallAt(library_.Address("VORN_Base64Decode"), {P(copy.c_str()), P(&length)}, offset));
    ASSERT_NE(nullptr, bytes);
    ASSERT_EQ(static_cast<int32_t>(data.size()), length);
    EXPECT_EQ(0, std::memcmp(data.data(), bytes, data.size()));
  }
}

#elif defined(__x86_64__)

// Distinct values in every register the callee must keep.
CallRecord Patterns() {
  CallRecord r{};
  for (int i = 0; i < 7; ++i) r.gpr[i] = 0x5a5a000000000000u + 0x1111u * (i + 1);
  for (int i = 0; i < 10; ++i) {
    r.xmm[i][0] = 0x0123456789abcdefu ^ (0x0101010101010101u * (i + 1));
    r.xmm[i][1] = 0xfedcba9876543210u ^ (0x0101010101010101u * (i + 1));
  }
  return r;
}

// Calls fn with up to six arguments; checks that it kept every register the
// x64 convention gives it to keep.
uint64_t CallKeeping(const void* fn, const std::vector<uintptr_t>& args) {
  uintptr_t six[6] = {};
  for (std::size_t i = 0; i < args.size() && i < 6; ++i) six[i] = args[i];
  const CallRecord expected = Patterns();
  CallRecord r = expected;
  const uint64_t rax = VornCallKeeping(fn, six, &r);
  EXPECT_EQ(0, r.rsp_change);
  static const char* const kGpr[] = {"rbx", "rsi", "rdi", "r12", "r13", "r14", "r15"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected.gpr[i], r.gpr[i]) << kGpr[i];
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(expected.xmm[i][0], r.xmm[i][0]) << "xmm" << i + 6;
    EXPECT_EQ(expected.xmm[i][1], r.xmm[i][1]) << "xmm" << i + 6;
  }
  return rax;
}

TEST(CallHarness, SeesARegisterThatTheCalleeChanged) {
  const CallRecord expected = Patterns();
  CallRecord r = expected;
  const uintptr_t six[6] = {};
  EXPECT_EQ(7u, VornCallKeeping(reinterpret_cast<const void*>(&VornClobberR13AndXmm9), six, &r));
  EXPECT_EQ(0, r.rsp_change);
  EXPECT_EQ(7u, r.gpr[4]);
  EXPECT_EQ(0u, r.xmm[3][0]);
  EXPECT_EQ(expected.gpr[3], r.gpr[3]);
  EXPECT_EQ(expected.xmm[2][0], r.xmm[2][0]);
}

TEST_F(ExportCalls, EveryExportKeepsTheRegistersItMustKeep) {
  ExpectEveryExportCalled(Calls());
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.name);
    ExpectResult(c, CallKeeping(library_.Address(c.name), c.args));
  }
}

// The SIMD kernels use XMM6 and up, which the callee must give back.
TEST_F(ExportCalls, TheBase64KernelsKeepTheRegistersTheyMustKeep) {
  const std::vector<unsigned char> data = KernelPayload();
  const auto* text = reinterpret_cast<const char*>(
      CallKeeping(library_.Address("VORN_Base64Encode"), {P(data.data()), data.size()}));
  ASSERT_NE(nullptr, text);
  const std::string copy = text;
  int32_t length = static_cast<int32_t>(copy.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(
      CallKeeping(library_.Address("VORN_Base64Decode"), {P(copy.c_str()), P(&length)}));
  ASSERT_NE(nullptr, bytes);
  ASSERT_EQ(static_cast<int32_t>(data.size()), length);
  EXPECT_EQ(0, std::memcmp(data.data(), bytes, data.size()));
}

#endif

}  // namespace
}  // namespace test_support
}  // namespace vorn
