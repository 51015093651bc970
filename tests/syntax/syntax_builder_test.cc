#include "syntax/syntax_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/builder_snapshot.h"
#include "support/test_heap.h"
#include "syntax/command_parser.h"

namespace vorn {
namespace {

using namespace std::string_literals;
using test_support::TestHeap;
using test_support::Text;

// ---------------------------------------------------------------------------
// The bytes written.

struct Piece {
  bool token;         // a token, or raw content
  std::string name;   // the token's name, or the raw bytes
  std::string value;  // the token's value
};

struct BytesCase {
  const char* label;
  std::string command;
  std::vector<Piece> pieces;
  std::string expected;  // the whole buffer after one close, NUL included
};

class BuilderBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BuilderBytes, WritesExactlyTheseBytes) {
  const BytesCase& c = GetParam();
  // Every piece is followed by bytes it must not take: only the given
  // length counts.
  auto padded = [](const std::string& s) { return s + "##"; };
  SyntaxBuilder b;
  const std::string command = padded(c.command);
  ASSERT_EQ(0, b.AddCommand(command.data(), static_cast<int32_t>(c.command.size())));
  for (const Piece& p : c.pieces) {
    const std::string name = padded(p.name);
    const std::string value = padded(p.value);
    if (p.token) {
      ASSERT_EQ(0, b.AddToken(name.data(), static_cast<int32_t>(p.name.size()), value.data(),
                              static_cast<int32_t>(p.value.size())));
    } else {
      ASSERT_EQ(0, b.AddContent(name.data(), static_cast<int32_t>(p.name.size())));
    }
  }
  const char* s = b.GetSyntaxStr();
  ASSERT_EQ(b.buffer, s);
  EXPECT_EQ(c.expected, Text(b));
  EXPECT_EQ(static_cast<int32_t>(c.expected.size()), b.length);
  EXPECT_EQ(5120, b.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuilderBytes,
    ::testing::Values(
        BytesCase{"TwoTokens", "SET", {{true, "a", "1"}, {true, "b", "22"}},
                  "SET(a=\"1\" b=\"22\" )\0"s},
        BytesCase{"RawContentAfterTokens",
                  "SET",
                  {{true, "a", "1"}, {true, "b", "22"}, {false, "xyz", ""}},
                  "SET(a=\"1\" b=\"22\" xyz)\0"s},
        BytesCase{"RawContentBetweenTokens",
                  "SET",
                  {{true, "a", "1"}, {false, "xyz", ""}, {true, "b", "22"}},
                  "SET(a=\"1\" xyzb=\"22\" )\0"s},
        BytesCase{"EmptyValue", "SET", {{true, "k", ""}}, "SET(k=\"\" )\0"s},
        BytesCase{"EmptyNameAndValue", "SET", {{true, "", ""}}, "SET(=\"\" )\0"s},
        BytesCase{"RawContentAloneHasNoSpace", "SET", {{false, "abc", ""}}, "SET(abc)\0"s},
        BytesCase{"EmptyRawContent", "SET", {{false, "", ""}}, "SET()\0"s},
        BytesCase{"NoPieces", "SET", {}, "SET()\0"s},
        BytesCase{"EmptyCommandName", "", {}, "()\0"s},
        BytesCase{"EmptyCommandNameWithToken", "", {{true, "a", "1"}}, "(a=\"1\" )\0"s},
        // Bytes are copied as they are: delimiters, NULs and high bytes.
        BytesCase{"DelimitersCopiedUnchanged",
                  "S(T",
                  {{true, "x)", "\"=("}, {false, " )", ""}},
                  "S(T(x)=\"\"=(\"  ))\0"s},
        BytesCase{"NulAndHighBytesCopied",
                  "\xff\x80"s,
                  {{true, "n\0m"s, "v\0\xfe"s}, {false, "\0\0"s, ""}},
                  "\xff\x80(n\0m=\"v\0\xfe\" \0\0)\0"s}),
    [](const ::testing::TestParamInfo<BytesCase>& param_info) { return param_info.param.label; });

// ---------------------------------------------------------------------------
// States: empty, building, closed.

TEST(BuilderStates, NothingWorksBeforeACommandIsStarted) {
  TestHeap heap;
  SyntaxBuilder b;
  EXPECT_EQ(-1, b.AddToken("a", 1, "1", 1));
  EXPECT_EQ(-1, b.AddContent("x", 1));
  EXPECT_EQ(nullptr, b.GetSyntaxStr());
  // And the same once a text has been released.
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  b.SyntaxFreeMem();
  EXPECT_EQ(-1, b.AddToken("a", 1, "1", 1));
  EXPECT_EQ(-1, b.AddContent("x", 1));
  EXPECT_EQ(nullptr, b.GetSyntaxStr());
  EXPECT_EQ(nullptr, b.buffer);
  EXPECT_EQ(0, b.capacity);
  EXPECT_EQ(0, b.length);
  EXPECT_EQ(1, heap.request_count());
  EXPECT_EQ(0u, heap.live_blocks());
  b.SyntaxFreeMem();  // releasing nothing is harmless
}

TEST(BuilderStates, ANewCommandReleasesTheOldText) {
  TestHeap heap;
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  ASSERT_NE(nullptr, b.GetSyntaxStr());
  ASSERT_EQ(0, b.AddCommand("GET", 3));
  EXPECT_EQ(1u, heap.live_blocks());
  EXPECT_EQ("GET(", Text(b));
  EXPECT_EQ(5120, b.capacity);

  // A null name ends it too and leaves nothing started; the block is kept
  // for the next text.
  EXPECT_EQ(-1, b.AddCommand(nullptr, 3));
  EXPECT_EQ(1u, heap.live_blocks());
  EXPECT_EQ(1, heap.request_count());
  EXPECT_EQ(nullptr, b.buffer);
  EXPECT_EQ(0, b.capacity);
  EXPECT_EQ(0, b.length);
  EXPECT_EQ(nullptr, b.GetSyntaxStr());
  EXPECT_EQ(-1, b.AddToken("a", 1, "1", 1));
  b.SyntaxFreeMem();
  EXPECT_EQ(0u, heap.live_blocks());
  EXPECT_EQ(0, heap.foreign_frees());
}

TEST(BuilderStates, ASecondCloseAddsAnotherParenthesisBehindTheNul) {
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  const char* first = b.GetSyntaxStr();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(12, b.length);
  const char* second = b.GetSyntaxStr();
  EXPECT_EQ(first, second);
  EXPECT_EQ(14, b.length);
  EXPECT_STREQ("SET(a=\"1\" )", second);
  EXPECT_EQ("SET(a=\"1\" )\0)\0"s, Text(b));
}

TEST(BuilderStates, AppendsAfterACloseLandBehindTheNul) {
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  ASSERT_NE(nullptr, b.GetSyntaxStr());
  EXPECT_EQ(0, b.AddToken("c", 1, "3", 1));
  EXPECT_EQ(0, b.AddContent("zz", 2));
  const char* s = b.GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_STREQ("SET(a=\"1\" )", s);
  EXPECT_EQ("SET(a=\"1\" )\0c=\"3\" zz)\0"s, Text(b));
}

// ---------------------------------------------------------------------------
// The first block of a long name (refusals are in
// reliability/bad_inputs_test.cc, sizes near the limit in
// reliability/size_edges_test.cc, the closing growth in
// syntax_builder_growth_test.cc).

struct LongNameCase {
  int32_t length;
  std::size_t first_allocation;
};

class BuilderLongName : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(BuilderLongName, FitsTheFirstAllocation) {
  const LongNameCase& c = GetParam();
  TestHeap heap;
  SyntaxBuilder b;
  const std::string name(c.length, 'N');
  ASSERT_EQ(0, b.AddCommand(name.data(), c.length));
  ASSERT_EQ(1, heap.request_count());
  EXPECT_EQ(TestHeap::Kind::kCalloc, heap.requests()[0].kind);
  EXPECT_EQ(c.first_allocation, heap.requests()[0].size);
  EXPECT_EQ(static_cast<int32_t>(c.first_allocation), b.capacity);
  EXPECT_EQ(c.length + 1, b.length);
  EXPECT_EQ(name + "(", Text(b));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  const char* s = b.GetSyntaxStr();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(name + "(a=\"1\" )", std::string(s));
  EXPECT_GE(heap.BlockSize(b.buffer), static_cast<std::size_t>(b.capacity));
}

// Up to 5119 bytes the name and "(" fit 5120; beyond, the first allocation
// grows by the step for name length + 1.
INSTANTIATE_TEST_SUITE_P(Names, BuilderLongName,
                         ::testing::Values(LongNameCase{5118, 5120}, LongNameCase{5119, 5120},
                                           LongNameCase{5120, 5120 + 5137},
                                           LongNameCase{10000, 5120 + 10017}));

// ---------------------------------------------------------------------------
// Round trip through the parser.

// Bytes 1..255 without those in `banned`.
std::string Alphabet(const std::string& banned) {
  std::string out;
  for (int c = 1; c < 256; ++c) {
    if (banned.find(static_cast<char>(c)) == std::string::npos) out += static_cast<char>(c);
  }
  return out;
}

std::string RandomBytes(std::mt19937& rng, const std::string& alphabet, int max_length) {
  std::uniform_int_distribution<int> length(0, max_length);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out(length(rng), '\0');
  for (char& c : out) c = alphabet[pick(rng)];
  return out;
}

struct Token {
  std::string name;
  std::string value;
};

// Reads the text back: the command name and every token, in order.
::testing::AssertionResult ReadsBackAs(const char* text, const std::string& command,
                                       const std::vector<Token>& tokens) {
  CommandParser parser;
  const char* name;
  int32_t name_length;
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  if (parser.GetCommand(text, length, &name, &name_length) != VORN_OK) {
    return ::testing::AssertionFailure() << "GetCommand refused the text";
  }
  if (std::string(name, name_length) != command) {
    return ::testing::AssertionFailure() << "command name " << std::string(name, name_length);
  }
  for (std::size_t i = 0;; ++i) {
    const char* e;
    int32_t n;
    if (parser.GetExpression(&e, &n, VORN_TakeNext) != VORN_OK) {
      return ::testing::AssertionFailure() << "GetExpression failed at " << i;
    }
    if (e == nullptr) {
      if (i == tokens.size()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << i << " tokens read, " << tokens.size() << " built";
    }
    if (i == tokens.size()) return ::testing::AssertionFailure() << "more tokens than built";
    const char *tn, *tv;
    int32_t tnl, tvl;
    if (CommandParser::GetToken(e, n, &tn, &tnl, &tv, &tvl) != VORN_OK) {
      return ::testing::AssertionFailure() << "GetToken failed at " << i;
    }
    // Every token after the first comes back behind the space that ends the
    // one before it.
    const std::string want_name = (i == 0 ? "" : " ") + tokens[i].name;
    if (std::string(tn, tnl) != want_name || std::string(tv, tvl) != tokens[i].value) {
      return ::testing::AssertionFailure() << "token " << i << " read back as "
                                           << std::string(tn, tnl) << "/" << std::string(tv, tvl);
    }
  }
}

TEST(BuilderRoundTrip, RandomTokensReadBackUnchanged) {
  // A name holds anything but "=", a quotation mark, parentheses and NUL; a
  // value may hold "=" too, and the command name anything but "(".
  const std::string command_bytes = Alphabet("(");
  const std::string name_bytes = Alphabet("=\"()");
  const std::string value_bytes = Alphabet("\"()");
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> token_count(0, 12);
  for (int round = 0; round < 300; ++round) {
    const std::string command = RandomBytes(rng, command_bytes, 12);
    std::vector<Token> tokens(token_count(rng));
    // Now and then a value large enough to make the buffer grow.
    const int max_value = round % 10 == 0 ? 3000 : 40;
    for (Token& t : tokens) {
      t.name = RandomBytes(rng, name_bytes, 10);
      t.value = RandomBytes(rng, value_bytes, max_value);
    }
    SyntaxBuilder b;
    ASSERT_EQ(0, b.AddCommand(command.data(), static_cast<int32_t>(command.size())));
    for (const Token& t : tokens) {
      ASSERT_EQ(0, b.AddToken(t.name.data(), static_cast<int32_t>(t.name.size()), t.value.data(),
                              static_cast<int32_t>(t.value.size())));
    }
    const char* text = b.GetSyntaxStr();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(static_cast<std::size_t>(b.length - 1), std::strlen(text));
    ASSERT_TRUE(ReadsBackAs(text, command, tokens)) << "round " << round;
  }
}

TEST(BuilderRoundTrip, RawContentJoinsTheNextName) {
  SyntaxBuilder b;
  ASSERT_EQ(0, b.AddCommand("SET", 3));
  ASSERT_EQ(0, b.AddToken("a", 1, "1", 1));
  ASSERT_EQ(0, b.AddContent("xyz", 3));
  ASSERT_EQ(0, b.AddToken("b", 1, "22", 2));
  const char* text = b.GetSyntaxStr();
  ASSERT_NE(nullptr, text);
  // The second name read back is " xyzb": the space, the raw bytes, "b".
  EXPECT_TRUE(ReadsBackAs(text, "SET", {{"a", "1"}, {"xyzb", "22"}}));
}


// ---------------------------------------------------------------------------
// The builder's own text handed back to it.

// A piece of the text from GetSyntaxStr given to the next call: all of it,
// part of it, or a stretch past its end into the zeros after it. The call
// must leave exactly what it leaves when given a copy of what the host could
// see, also when it grows (and so moves) the block the piece lies in.
struct OwnPieceCase {
  const char* label;
  enum Op { kTokenName, kTokenValue, kTokenBoth, kContent, kCommand } op;
  int32_t text_size;  // bytes of raw content before the close
  int32_t from;       // where in the handed-out text the piece starts
  int32_t past;       // its length, counted from the NUL (< 0: short of it)
};

class BuilderOwnText : public ::testing::TestWithParam<OwnPieceCase> {};

TEST_P(BuilderOwnText, ReadsAsACopy) {
  const OwnPieceCase& c = GetParam();
  TestHeap heap;
  SyntaxBuilder b;
  SyntaxBuilder copy_b;
  const std::string raw(static_cast<std::size_t>(c.text_size), 'r');
  for (SyntaxBuilder* x : {&b, &copy_b}) {
    ASSERT_EQ(0, x->AddCommand("OWN", 3));
    ASSERT_EQ(0, x->AddToken("a", 1, "1", 1));
    ASSERT_EQ(0, x->AddContent(raw.data(), c.text_size));
  }
  const char* text = b.GetSyntaxStr();
  ASSERT_NE(nullptr, copy_b.GetSyntaxStr());
  ASSERT_NE(nullptr, text);
  const int32_t nul = static_cast<int32_t>(std::strlen(text));
  const int32_t n = nul + c.past - c.from;
  ASSERT_GE(n, 0);
  ASSERT_LE(c.from + n, b.capacity);
  const char* piece = text + c.from;
  const std::string copy(piece, static_cast<std::size_t>(n));

  const auto run = [&](SyntaxBuilder& x, const char* p) {
    switch (c.op) {
      case OwnPieceCase::kTokenName:
        return x.AddToken(p, n, "v", 1);
      case OwnPieceCase::kTokenValue:
        return x.AddToken("k", 1, p, n);
      case OwnPieceCase::kTokenBoth:
        return x.AddToken(p, n, p, n);
      case OwnPieceCase::kContent:
        return x.AddContent(p, n);
      case OwnPieceCase::kCommand:
        return x.AddCommand(p, n);
    }
    return -9;
  };
  ASSERT_EQ(0, run(copy_b, copy.data()));
  ASSERT_EQ(0, run(b, piece));
  EXPECT_EQ(Text(copy_b), Text(b));
  EXPECT_EQ(copy_b.capacity, b.capacity);
  ASSERT_NE(nullptr, b.GetSyntaxStr());
  ASSERT_NE(nullptr, copy_b.GetSyntaxStr());
  EXPECT_EQ(std::string(copy_b.buffer, copy_b.capacity), std::string(b.buffer, b.capacity));
  b.SyntaxFreeMem();
  copy_b.SyntaxFreeMem();
  EXPECT_EQ(0, heap.foreign_frees());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, BuilderOwnText,
    ::testing::Values(
        // 5100 bytes of text: the next append grows the block.
        OwnPieceCase{"TokenNameIsTheText", OwnPieceCase::kTokenName, 5000, 0, 0},
        OwnPieceCase{"TokenValueIsTheText", OwnPieceCase::kTokenValue, 5000, 0, 0},
        OwnPieceCase{"TokenNameAndValueAreTheText", OwnPieceCase::kTokenBoth, 5000, 0, 0},
        OwnPieceCase{"ContentIsTheText", OwnPieceCase::kContent, 5000, 0, 0},
        OwnPieceCase{"ContentIsPartOfTheText", OwnPieceCase::kContent, 5000, 100, -2000},
        OwnPieceCase{"ContentRunsPastTheText", OwnPieceCase::kContent, 5000, 5000, 15},
        OwnPieceCase{"ValueRunsPastTheText", OwnPieceCase::kTokenValue, 5000, 4000, 12},
        // No growth: the piece and what is written sit in the same block.
        OwnPieceCase{"SmallContentRunsPastTheText", OwnPieceCase::kContent, 10, 3, 30},
        OwnPieceCase{"SmallTokenBothRunPastTheText", OwnPieceCase::kTokenBoth, 10, 0, 40},
        OwnPieceCase{"SmallTokenIsTheText", OwnPieceCase::kTokenBoth, 10, 0, 0},
        // The name of the next command.
        OwnPieceCase{"CommandIsTheText", OwnPieceCase::kCommand, 10, 0, 0},
        OwnPieceCase{"CommandIsPartOfTheText", OwnPieceCase::kCommand, 10, 4, -3},
        OwnPieceCase{"CommandRunsPastTheText", OwnPieceCase::kCommand, 10, 6, 100},
        OwnPieceCase{"LongCommandIsTheText", OwnPieceCase::kCommand, 5200, 0, 0},
        OwnPieceCase{"CommandIsTheEmptyTail", OwnPieceCase::kCommand, 10, 30, 40}),
    [](const ::testing::TestParamInfo<OwnPieceCase>& row) { return row.param.label; });

}  // namespace
}  // namespace vorn
