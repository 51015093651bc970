// Every allocation that a host's exchange through the thirteen exports
// makes is refused in turn, once and then for good from that point on. After
// each call the result must tell of the failure (-1 or null), the families
// must hold exactly the blocks they describe, nothing may be written through
// a null buffer, and once the heap gives again every family works as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VORN_Utils.h"
#include "library/instances.h"
#include "support/builder_model.h"
#include "support/test_heap.h"

namespace vorn {
namespace {

using test_support::TestHeap;

using test_support::BuilderModel;

class Exchange {
 public:
  explicit Exchange(TestHeap& heap) : heap_(heap) {}

  // Runs the exchange; returns whether any allocation was refused.
  bool Run() {
    const std::size_t start = heap_.requests().size();
    std::vector<unsigned char> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);

    AddCommand("SET");
    AddToken("a", "1");
    // Encode, and carry the text as a token's value.
    std::string encoded = "none";
    const std::size_t before_encode = Mark();
    const char* text = VORN_Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (Failed(before_encode)) {
      EXPECT_EQ(nullptr, text);
    } else {
      EXPECT_NE(nullptr, text);
      if (text != nullptr) encoded = text;
    }
    CheckBlocks();
    AddToken("data", encoded);
    // Large enough to enlarge the buffer, then raw content that enlarges it
    // again.
    AddToken("big", std::string(6000, 'x'));
    AddContent(std::string(5200, 'y'));
    // A token that leaves exactly one free byte, so that closing must
    // enlarge the buffer too.
    if (g_builder.buffer != nullptr) {
      const int32_t room = g_builder.capacity - g_builder.length - 1;
      if (room >= 5) AddToken("f", std::string(static_cast<std::size_t>(room - 5), 'z'));
    }
    const std::string built = Close();
    CheckBlocks();

    if (!built.empty()) ReadBack(built, encoded);
    // The Base64 text decodes back to the bytes, or the decode fails cleanly.
    if (encoded != "none") Decode(encoded, bytes);

    VORN_Base64FreeMem();
    VORN_SyntaxFreeMem();
    model_.Release();
    CheckBlocks();
    EXPECT_EQ(0u, heap_.live_blocks());
    return Refused(start);
  }

 private:
  std::size_t Mark() const { return heap_.requests().size(); }
  bool Refused(std::size_t from) const {
    for (std::size_t i = from; i < heap_.requests().size(); ++i) {
      if (!heap_.requests()[i].granted) return true;
    }
    return false;
  }
  // A call fails when its last request was refused: a refused reserve may
  // be followed by a granted request for what the growth rule needs.
  bool Failed(std::size_t from) const {
    return heap_.requests().size() > from && !heap_.requests().back().granted;
  }

  // The heap holds exactly the families' blocks, each large enough for what
  // its family believes (the builder may reserve more than its capacity).
  void CheckBlocks() {
    const std::size_t expected = (g_builder.buffer != nullptr) + (g_codec.result.data() != nullptr);
    EXPECT_EQ(expected, heap_.live_blocks());
    EXPECT_EQ(0, heap_.foreign_frees());
    EXPECT_EQ(model_.started, g_builder.buffer != nullptr);
    if (g_builder.buffer != nullptr) {
      EXPECT_EQ(model_.capacity, g_builder.capacity);
      EXPECT_GE(heap_.BlockSize(g_builder.buffer), static_cast<std::size_t>(g_builder.capacity));
      ASSERT_EQ(model_.bytes.size(), static_cast<std::size_t>(g_builder.length));
      EXPECT_EQ(0, std::memcmp(model_.bytes.data(), g_builder.buffer, model_.bytes.size()));
    } else {
      EXPECT_EQ(0, g_builder.capacity);
      EXPECT_EQ(0, g_builder.length);
    }
  }

  void AddCommand(const std::string& name) {
    const std::size_t before = Mark();
    const int32_t code = VORN_AddCommand(name.data(), static_cast<int32_t>(name.size()));
    if (Failed(before)) {
      EXPECT_EQ(VORN_ERR_MISSING, code);
      model_.Release();
    } else {
      EXPECT_EQ(VORN_OK, code);
      model_.Command(name);
    }
    CheckBlocks();
  }

  void AddToken(const std::string& name, const std::string& value) {
    const std::size_t before = Mark();
    const int32_t code = VORN_AddToken(name.data(), static_cast<int32_t>(name.size()),
                                       value.data(), static_cast<int32_t>(value.size()));
    if (!model_.started || Failed(before)) {
      EXPECT_EQ(VORN_ERR_MISSING, code);
    } else {
      EXPECT_EQ(VORN_OK, code);
      model_.Token(name, value);
    }
    CheckBlocks();
  }

  void AddContent(const std::string& data) {
    const std::size_t before = Mark();
    const int32_t code = VORN_AddContent(data.data(), static_cast<int32_t>(data.size()));
    if (!model_.started || Failed(before)) {
      EXPECT_EQ(VORN_ERR_MISSING, code);
    } else {
      EXPECT_EQ(VORN_OK, code);
      model_.Content(data);
    }
    CheckBlocks();
  }

  // Closes the text; returns the host's copy of it, or "" when it failed.
  std::string Close() {
    const std::size_t before = Mark();
    const char* text = VORN_GetSyntaxStr();
    if (!model_.started || Failed(before)) {
      EXPECT_EQ(nullptr, text);
      CheckBlocks();
      return "";
    }
    EXPECT_NE(nullptr, text);
    model_.Close();
    CheckBlocks();
    return text == nullptr ? "" : std::string(text);
  }

  // The parser allocates nothing: it reads the built text whatever the heap
  // does.
  void ReadBack(const std::string& text, const std::string& encoded) {
    const char* name;
    int32_t name_length;
    ASSERT_EQ(VORN_OK, VORN_GetCommand(text.c_str(), static_cast<int32_t>(text.size()), &name,
                                       &name_length));
    EXPECT_EQ("SET", std::string(name, static_cast<std::size_t>(name_length)));
    const char* content;
    int32_t content_length;
    ASSERT_EQ(VORN_OK, VORN_GetContent(&content, &content_length));
    EXPECT_EQ(static_cast<int32_t>(text.size()) - 4, content_length);

    std::vector<std::string> values;
    for (;;) {
      const char* e;
      int32_t n;
      ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_TakeNext));
      if (e == nullptr) break;
      const char* token_name;
      const char* value;
      int32_t token_name_length;
      int32_t value_length;
      ASSERT_EQ(VORN_OK, VORN_GetToken(e, n, &token_name, &token_name_length, &value,
                                       &value_length));
      values.emplace_back(value, static_cast<std::size_t>(value_length));
    }
    ASSERT_EQ(model_.tokens.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(model_.tokens[i].second, values[i]);
    if (values.size() >= 3) {
      EXPECT_EQ(encoded, values[1]);
    }

    // Back one, and the same stretch read again as a bare list.
    const char* e;
    int32_t n;
    ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_StepBack));
    ASSERT_EQ(VORN_OK, VORN_GetExpression(&e, &n, VORN_PeekNext));
    if (e != nullptr) {
      const std::string stretch(e, static_cast<std::size_t>(n));
      ASSERT_EQ(VORN_OK, VORN_SetContent(stretch.c_str(), n));
      const char* again;
      int32_t again_n;
      ASSERT_EQ(VORN_OK, VORN_GetExpression(&again, &again_n, VORN_TakeNext));
      EXPECT_EQ(stretch, std::string(again, static_cast<std::size_t>(again_n)));
    }
  }

  void Decode(const std::string& text, const std::vector<unsigned char>& bytes) {
    const std::size_t before = Mark();
    int32_t n = static_cast<int32_t>(text.size());
    const unsigned char* decoded = VORN_Base64Decode(text.data(), &n);
    if (Failed(before)) {
      EXPECT_EQ(nullptr, decoded);
      EXPECT_EQ(0, n);
    } else {
      ASSERT_NE(nullptr, decoded);
      ASSERT_EQ(static_cast<int32_t>(bytes.size()), n);
      EXPECT_EQ(0, std::memcmp(bytes.data(), decoded, bytes.size()));
    }
    CheckBlocks();
  }

  TestHeap& heap_;
  BuilderModel model_;
};

// Refuses allocation k (and, for good, every one after it) for k = 1, 2, ...
// until an exchange completes without a refusal; then the heap gives again
// and the same exchange must succeed in full. Returns the points covered.
int RefuseEachInTurn(bool for_good) {
  int k = 1;
  for (; k < 1000; ++k) {
    SCOPED_TRACE(::testing::Message() << "refusing allocation " << k
                                      << (for_good ? " and every one after it" : ""));
    TestHeap heap;
    heap.FailAt(k, for_good);
    const bool refused = Exchange(heap).Run();
    heap.FailAt(0);
    EXPECT_FALSE(Exchange(heap).Run()) << "the families did not recover";
    if (::testing::Test::HasFatalFailure() || !refused) break;
  }
  return k - 1;
}

TEST(AllocationFailure, EachAllocationRefusedOnce) {
  const int points = RefuseEachInTurn(false);
  std::printf("allocation failure points covered (once): %d\n", points);
  // At the least the builder's first block, one growth and the codec's block.
  EXPECT_GE(points, 3);
}

TEST(AllocationFailure, EachAllocationRefusedForGood) {
  const int points = RefuseEachInTurn(true);
  std::printf("allocation failure points covered (for good): %d\n", points);
  EXPECT_GE(points, 3);
}

}  // namespace
}  // namespace vorn
