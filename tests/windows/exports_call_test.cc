// The export table as GetProcAddress sees it, and what a call through it
// does to the caller's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "call_harness.h"
#include "library.h"

namespace vorn {
namespace testing {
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
  const uint32_t args[] = {7, 2, 3, 4};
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

// One call of every export with arguments that it accepts, in an order in
// which each succeeds.
class ExportCalls : public ExportTable {
 protected:
  enum class Expect { kOk, kNonNull, kNothing };
  struct Call {
    const char* name;
    std::vector<uint32_t> args;
    Expect expect;
  };

  static uint32_t P(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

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

  static constexpr char kText[] = "SET(a=\"1\" b=\"22\" )";
  const char* name_ = nullptr;
  const char* value_ = nullptr;
  int32_t length_ = 0;
  int32_t value_length_ = 0;
  int32_t decode_length_ = 0;
};

// Hosts built by other compilers call with ESP aligned to 4 bytes only; the
// exports must work, and leave ESP where it was before the arguments were
// pushed, at every one of the four offsets.
TEST_F(ExportCalls, EveryExportRemovesItsArgumentsAtEachStackAlignment) {
  for (const ExportEntry& e : kExports) {
    int calls = 0;
    for (const Call& c : Calls()) calls += std::strcmp(c.name, e.name) == 0;
    ASSERT_EQ(1, calls) << e.name;
  }
  for (uint32_t offset : kOffsets) {
    SCOPED_TRACE(offset);
    for (const Call& c : Calls()) {
      SCOPED_TRACE(c.name);
      CallRecord r;
      const uint32_t eax = VornCallMeasured(library_.Address(c.name), c.args.data(),
                                            static_cast<uint32_t>(c.args.size()), offset, &r);
      ASSERT_EQ(offset, r.esp_at_call % 16);
      EXPECT_EQ(0, r.esp_change);
      EXPECT_EQ(P(c.args.data()), r.esi_after);
      EXPECT_EQ(P(&r), r.edi_after);
      if (c.expect == Expect::kOk) {
        EXPECT_EQ(static_cast<uint32_t>(VORN_OK), eax);
      } else if (c.expect == Expect::kNonNull) {
        EXPECT_NE(0u, eax);
      }
      if (std::strcmp(c.name, "VORN_GetSyntaxStr") == 0) {
        EXPECT_STREQ("SET(a=\"1\" b=\"22\" )", reinterpret_cast<const char*>(eax));
      }
      if (std::strcmp(c.name, "VORN_Base64Encode") == 0) {
        EXPECT_STREQ("U0VUKGE9IjEiIGI9IjIyIiAp", reinterpret_cast<const char*>(eax));
      }
      if (std::strcmp(c.name, "VORN_Base64Decode") == 0) {
        EXPECT_EQ(6, decode_length_);
        EXPECT_EQ(0, std::memcmp("SET(a=", reinterpret_cast<const char*>(eax), 6));
      }
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace vorn
