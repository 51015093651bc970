/*
 * Checks CommandParser on small fixed texts: loading a command or a bare list, stepping through
 * its expressions in both directions, and splitting an expression into name and value. A load sets
 * text, contentBegin, cursor and contentEnd, which point into the caller's buffer; GetExpression
 * then moves only the cursor between the two content marks, and the tests read these fields
 * directly. GetToken is static and needs no load, just the pointer and length a step delivered.
 * Short scenarios sit beside tables whose rows each carry a reason, which SCOPED_TRACE prints when
 * a row fails. A Text has to outlive the steps taken on it, since the parser keeps pointing into
 * it.
 */
#include "syntax/command_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Offsets are counted from the start of the text.
constexpr char kSet[] = "SET(a=\"1\" b=\"22\" )";

// A stretch of bytes inside a loaded text. It is not NUL-terminated at p + n, so comparisons build
// std::string(p, n) from it.
struct Span {
  const char* p = nullptr;
  int32_t n = 0;
};

// A text in a buffer of exactly its size plus the NUL, so that sanitizers
// see any read past the NUL.
class Text {
 public:
  // The NUL is appended by hand because the iterator range copies just the bytes of s; size()
  // takes it off again.
  explicit Text(std::string s) : bytes_(s.begin(), s.end()) { bytes_.push_back('\0'); }
  const char* data() const { return bytes_.data(); }
  int32_t size() const { return static_cast<int32_t>(bytes_.size() - 1); }
  // Meaningful only for pointers into this same buffer; a null result has to be compared with
  // nullptr instead.
  ptrdiff_t Offset(const char* p) const { return p - bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

// Every test gets a fresh fixture, so parser_ starts with nothing loaded and name_ starts null and
// empty.
class ParserCalls : public ::testing::Test {
 protected:
  int32_t Load(const Text& t, int32_t length) {
    return parser_.GetCommand(t.data(), length, &name_.p, &name_.n);
  }
  int32_t Step(int32_t step, Span* out) { return parser_.GetExpression(&out->p, &out->n, step); }
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // a Span. If the call fails, the test goes on with whatever the call left in s.
  Span Content() {
    Span s;
    EXPECT_EQ(VORN_OK, parser_.GetContent(&s.p, &s.n));
    return s;
  }

  CommandParser parser_;
  Span name_;
};

TEST_F(ParserCalls, ReadsTheBuilderExampleForwardsAndBack) {
  const Text t(kSet);
  // The offsets below follow from the text: "(" is at 3, so the name has 3 bytes and the content
  // begins at 4; ")" is at 17, the last of the 18 bytes.
  ASSERT_EQ(VORN_OK, Load(t, 18));
  EXPECT_EQ(0, t.Offset(name_.p));
  EXPECT_EQ(3, name_.n);
  EXPECT_EQ(4, t.Offset(parser_.contentBegin));
  EXPECT_EQ(4, t.Offset(parser_.cursor));
  EXPECT_EQ(17, t.Offset(parser_.contentEnd));

  Span c = Content();
  EXPECT_EQ(4, t.Offset(c.p));
  // 17 - 4 + 1 = 14: the byte at contentEnd is counted in.
  EXPECT_EQ(14, c.n);  // the content and its ")"

  Span e;
  // Peeking twice shows that VORN_PeekNext leaves the cursor alone: both rounds deliver offset 4.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VORN_OK, Step(VORN_PeekNext, &e));
    EXPECT_EQ(4, t.Offset(e.p));
    EXPECT_EQ(5, e.n);
  }
  EXPECT_EQ(4, t.Offset(parser_.cursor));

  struct Expected { ptrdiff_t offset; int32_t length; };
  // The second expression starts at 9, on the space after the first, because an expression begins
  // exactly where the one before it ended. Its 7 bytes run from 9 to 15.
  for (Expected x : {Expected{4, 5}, Expected{9, 7}}) {
    ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
    EXPECT_EQ(x.offset, t.Offset(e.p));
    EXPECT_EQ(x.length, e.n);
  }
  // The end is reported as VORN_OK with a null expression, not as an error, and repeating the step
  // changes nothing. The cursor stays at 16, on the trailing space, and does not jump to
  // contentEnd.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
    EXPECT_EQ(nullptr, e.p);
    EXPECT_EQ(0, e.n);
  }
  EXPECT_EQ(16, t.Offset(parser_.cursor));
  c = Content();
  EXPECT_EQ(16, t.Offset(c.p));
  EXPECT_EQ(2, c.n);  // " )"

  // A step back delivers the expression that ends at the cursor and puts the cursor on its start:
  // 16 to 9, then 9 to 4.
  for (Expected x : {Expected{9, 7}, Expected{4, 5}}) {
    ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &e));
    EXPECT_EQ(x.offset, t.Offset(e.p));
    EXPECT_EQ(x.length, e.n);
    EXPECT_EQ(x.offset, t.Offset(parser_.cursor));
  }
  // At contentBegin there is nothing to step back over, which is answered like the forward end:
  // VORN_OK and null.
  ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &e));
  EXPECT_EQ(nullptr, e.p);
  EXPECT_EQ(4, t.Offset(parser_.cursor));
}

TEST_F(ParserCalls, TakeNextAfterStepBackDeliversTheSameExpression) {
  const Text t("C(a=\"1\" bb=\"x\" c=\"22\" )");
  ASSERT_EQ(VORN_OK, Load(t, t.size()));
  Span e, back, again;
  // The work is in the condition: it takes expressions until the end, so that the loop below
  // starts behind the last one.
  while (Step(VORN_TakeNext, &e) == VORN_OK && e.p != nullptr) {
  }
  for (;;) {
    ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &back));
    if (back.p == nullptr) break;
    ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &again));
    EXPECT_EQ(back.p, again.p);
    EXPECT_EQ(back.n, again.n);
    // Undoes the VORN_TakeNext above. Without it the cursor would stand behind the same expression
    // again, and the outer loop would never reach the start.
    ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &again));
    ASSERT_EQ(back.p, again.p);
  }
}

TEST_F(ParserCalls, StepBackFromInsideAnExpressionDeliversThatExpression) {
  const Text t("C(a=\"1\" b=\"22\" )");
  // Offset 2 plus 13 puts contentEnd on the ")" at 15, the same content a command load would give.
  ASSERT_EQ(VORN_OK, parser_.SetContent(t.data() + 2, 13));
  // No step leaves the cursor here, so the test sets the field itself. The first expression ends
  // at 7, before the cursor at 11; the second covers 7 to 13 and is the one delivered.
  parser_.cursor = t.data() + 11;  // inside the second value
  Span e;
  ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &e));
  EXPECT_EQ(7, t.Offset(e.p));
  EXPECT_EQ(7, e.n);
}

// One GetCommand call and its outcome. On success name_length is the offset of the "("; on failure
// it is 0.
struct CommandCase {
  const char* text;
  int32_t length;  // -100: the text's own length
  int32_t result;
  int32_t name_length;
  const char* why;
};

// Has to differ from the negative lengths the tables pass on as they are, such as -5 and -3.
constexpr int32_t kOwn = -100;

const CommandCase kCommandCases[] = {
    {"SET(a=\"1\" )", kOwn, VORN_OK, 3, "plain command"},
    {"()", 2, VORN_OK, 0, "empty name and content"},
    {" X (a=\"1\")", kOwn, VORN_OK, 3, "name is not trimmed"},
    {"SET a=\"1\" )", kOwn, VORN_ERR_SHAPE, 0, "no ("},
    {"AB(", 3, VORN_ERR_SHAPE, 0, "( is the last byte within the length"},
    {"AB(x)", 3, VORN_ERR_SHAPE, 0, "( is the last byte within the length, more follows"},
    {"AB(x)", 2, VORN_ERR_SHAPE, 0, "( beyond the length"},
    {"AB(x)", 4, VORN_OK, 2, "one byte within the length follows the ("},
    {"A(", 1, VORN_ERR_SHAPE, 0, "length 1"},
    {"A(x)", 0, VORN_ERR_SHAPE, 0, "length 0"},
    {"A(x)", -5, VORN_ERR_SHAPE, 0, "negative length"},
    {"A(x(y)", kOwn, VORN_ERR_SHAPE, 0, "second ( within the length"},
    {"A(xy(", 4, VORN_ERR_SHAPE, 0, "second ( at text + length itself"},
    {"A(xyz()", 4, VORN_OK, 1, "second ( beyond text + length is ignored"},
    {"A(x=\"1\"", kOwn, VORN_ERR_SHAPE, 0, "no )"},
    {"A(x=\"1\" )", 3, VORN_OK, 1, ") beyond the length still closes the content"},
    {"A)(x)", kOwn, VORN_OK, 2, "a ) before the ( is not the end"},
};

TEST_F(ParserCalls, GetCommandTable) {
  for (const CommandCase& c : kCommandCases) {
    SCOPED_TRACE(c.why);
    const Text t(c.text);
    // A new parser for each row, so a load that succeeded earlier cannot hide one that failed.
    CommandParser p;
    // Neither start value can be a right answer, so a failing call passes only if it writes null
    // and 0 itself.
    const char* name = reinterpret_cast<const char*>(1);
    int32_t n = 99;
    const int32_t length = c.length == kOwn ? t.size() : c.length;
    EXPECT_EQ(c.result, p.GetCommand(t.data(), length, &name, &n));
    EXPECT_EQ(c.result == VORN_OK ? t.data() : nullptr, name);
    EXPECT_EQ(c.name_length, n);
  }
}

TEST_F(ParserCalls, NothingPastTheNulIsRead) {
  // Each buffer holds a NUL inside; what follows it would change the answer.
  struct Case {
    std::string bytes;
    int32_t length;
    int32_t result;
    const char* why;
  };
  // The explicit byte counts keep the NUL and what follows it; built from the literal alone, the
  // strings would stop at the NUL.
  const Case cases[] = {
      {std::string("A(x)\0(", 6), 6, VORN_OK, "a ( after the NUL within the length"},
      {std::string("A(x=\"1\"\0)", 9), 9, VORN_ERR_SHAPE, "a ) only after the NUL"},
      {std::string("A\0(x)", 5), 5, VORN_ERR_SHAPE, "a ( only after the NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // No final NUL is added: the buffer ends right after the bytes placed behind the inner NUL, so
    // a search that ignored that NUL would soon leave the buffer as well.
    std::vector<char> buf(c.bytes.begin(), c.bytes.end());
    CommandParser p;
    const char* name;
    int32_t n;
    EXPECT_EQ(c.result, p.GetCommand(buf.data(), c.length, &name, &n));
  }

  // A bare list whose length runs past the NUL: the steps stop at the NUL.
  std::vector<char> list = {'a', '=', '"', '1', '"', '\0', 'b', '=', '"', '2', '"', ')'};
  CommandParser p;
  // The length 11 puts contentEnd on the final ")", well past the NUL at offset 5. After the first
  // expression the cursor stands on that NUL, so neither the "b" expression nor the ")" may be
  // found, and the second step gives VORN_ERR_SHAPE.
  ASSERT_EQ(VORN_OK, p.SetContent(list.data(), static_cast<int32_t>(list.size() - 1)));
  Span e;
  ASSERT_EQ(VORN_OK, p.GetExpression(&e.p, &e.n, VORN_TakeNext));
  EXPECT_EQ(5, e.n);
  EXPECT_EQ(VORN_ERR_SHAPE, p.GetExpression(&e.p, &e.n, VORN_TakeNext));

  // A token whose closing quotation mark stands only after a NUL.
  const char expr[] = {'a', '=', '"', '1', '\0', '"'};
  Span name, value;
  EXPECT_EQ(VORN_ERR_SHAPE, CommandParser::GetToken(expr, 6, &name.p, &name.n, &value.p, &value.n));
}

TEST_F(ParserCalls, AFailedLoadLeavesThePreviousOneWhole) {
  const Text good(kSet);
  ASSERT_EQ(VORN_OK, Load(good, 18));
  Span e;
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  // A plain copy serves as a snapshot of the four positions. One expression was taken first, so a
  // load that reset the cursor before failing would show.
  const CommandParser before = parser_;
  for (const char* bad : {"no paren", "A(x(", "A(x=\"1\""}) {
    SCOPED_TRACE(bad);
    // This buffer is gone after each round, while parser_ has to keep pointing into good.
    const Text t(bad);
    EXPECT_EQ(VORN_ERR_SHAPE, Load(t, t.size()));
    EXPECT_EQ(before.text, parser_.text);
    EXPECT_EQ(before.contentBegin, parser_.contentBegin);
    EXPECT_EQ(before.cursor, parser_.cursor);
    EXPECT_EQ(before.contentEnd, parser_.contentEnd);
  }
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetCommand(nullptr, 5, &name_.p, &name_.n));
  EXPECT_EQ(before.contentEnd, parser_.contentEnd);
  Span c = Content();
  EXPECT_EQ(9, good.Offset(c.p));
  // The cursor is still at 9, so the rest is 17 - 9 + 1 = 9 bytes.
  EXPECT_EQ(9, c.n);
}

// A full forward walk: the expressions in order, then the step that finds no more, either a clean
// end or a broken expression.
struct WalkCase {
  const char* content;
  std::vector<std::string> expressions;  // delivered by VORN_TakeNext, in order
  int32_t last;                          // result of the step after them
  const char* why;
};

// Each text is read as  C(<content>)  and the walk runs VORN_TakeNext to its end.
const WalkCase kWalkCases[] = {
    {"", {}, VORN_OK, "empty content"},
    {"a=\"1\"", {"a=\"1\""}, VORN_OK, "no trailing space"},
    {"a=\"1\" xyz", {"a=\"1\""}, VORN_OK, "trailing bytes without = are ignored"},
    {"a = \"1\" ", {"a = \"1\""}, VORN_OK, "spaces around ="},
    {"a=\"x=y\" ", {"a=\"x=y\""}, VORN_OK, "= inside a value"},
    {"a=\"1\" xyz b=\"2\" ", {"a=\"1\"", " xyz b=\"2\""}, VORN_OK, "bytes in front of a name"},
    {"=\"v\" ", {"=\"v\""}, VORN_OK, "empty name"},
    {"a=\"1", {}, VORN_ERR_SHAPE, "value without its closing mark"},
    {"a=1 ", {}, VORN_ERR_SHAPE, "= without quotation marks"},
    {"a=\"1\" b=\"2", {"a=\"1\""}, VORN_ERR_SHAPE, "second value not closed"},
    {"a=\"x\"y\" ", {"a=\"x\""}, VORN_OK, "a quotation mark inside a value splits it"},
    {"a=\"x\ny\" ", {"a=\"x\ny\""}, VORN_OK, "line break inside a value"},
};

TEST_F(ParserCalls, ForwardWalkTable) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.why);
    const Text t(std::string("C(") + c.content + ")");
    CommandParser p;
    const char* name;
    int32_t n;
    ASSERT_EQ(VORN_OK, p.GetCommand(t.data(), t.size(), &name, &n));
    Span e;
    for (const std::string& want : c.expressions) {
      ASSERT_EQ(VORN_OK, p.GetExpression(&e.p, &e.n, VORN_TakeNext));
      EXPECT_EQ(want, std::string(e.p, e.n));
    }
    // Taken before the last step to show that neither a clean end nor an error moves the cursor.
    const char* cursor = p.cursor;
    EXPECT_EQ(c.last, p.GetExpression(&e.p, &e.n, VORN_TakeNext));
    EXPECT_EQ(nullptr, e.p);
    EXPECT_EQ(0, e.n);
    // Nothing skips ahead: the same step gives the same answer.
    EXPECT_EQ(c.last, p.GetExpression(&e.p, &e.n, VORN_TakeNext));
    EXPECT_EQ(cursor, p.cursor);
    EXPECT_LE(p.contentBegin, p.cursor);
    EXPECT_LE(p.cursor, p.contentEnd);
  }
}

TEST_F(ParserCalls, CloseParenInsideAValueEndsTheContent) {
  const Text t("C(a=\"1\" b=\"x)y\" )");
  // The first ")" after the "(" closes the content wherever it stands, here at offset 12 inside
  // the second value. What remains of that expression is b="x, which has no closing mark.
  ASSERT_EQ(VORN_OK, Load(t, t.size()));
  Span e;
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  EXPECT_EQ(5, e.n);
  EXPECT_EQ(VORN_ERR_SHAPE, Step(VORN_TakeNext, &e));
  EXPECT_EQ(VORN_ERR_SHAPE, Step(VORN_PeekNext, &e));
  // VORN_StepBack walks from the start and meets the same broken expression.
  ASSERT_EQ(VORN_OK, Step(VORN_StepBack, &e));
  // The failed steps left the cursor at 7, right behind the first expression, so stepping back
  // delivers that one at offset 2.
  EXPECT_EQ(2, t.Offset(e.p));
}

TEST_F(ParserCalls, BareListFromSetContent) {
  const Text list("a=\"1\" b=\"2\"");
  ASSERT_EQ(VORN_OK, parser_.SetContent(list.data(), list.size()));
  Span c = Content();
  EXPECT_EQ(list.data(), c.p);
  EXPECT_EQ(list.size() + 1, c.n);  // the NUL at data + length counts
  Span e;
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  EXPECT_EQ(" b=\"2\"", std::string(e.p, e.n));
  // The last expression ends exactly at data + length, so the cursor has met contentEnd and the
  // walk ends cleanly, with no ")" needed.
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  EXPECT_EQ(nullptr, e.p);

  // A space after the last expression and no ")" up to data + length.
  const Text spaced("a=\"1\" ");
  ASSERT_EQ(VORN_OK, parser_.SetContent(spaced.data(), spaced.size()));
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  // The cursor is at 5 and contentEnd at 6. Bytes left over without "=" are passed over only when
  // a ")" follows, and here there is none.
  EXPECT_EQ(VORN_ERR_SHAPE, Step(VORN_TakeNext, &e));
  // In a bare list a ")" ends nothing.
  const Text paren("a=\"x)\" )");
  ASSERT_EQ(VORN_OK, parser_.SetContent(paren.data(), paren.size()));
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  EXPECT_EQ("a=\"x)\"", std::string(e.p, e.n));
  // Again a space is left over, at offset 6, but the ")" at 7 follows it, so the walk ends with
  // VORN_OK.
  ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
  EXPECT_EQ(nullptr, e.p);
}

TEST_F(ParserCalls, SetContentRefusesWhatItCannotHold) {
  const Text good(kSet);
  ASSERT_EQ(VORN_OK, Load(good, 18));
  // Both refusals below have to happen before any field is written.
  const CommandParser before = parser_;
  EXPECT_EQ(VORN_ERR_MISSING, parser_.SetContent(nullptr, 3));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.SetContent("abc", -1));
  EXPECT_EQ(before.text, parser_.text);
  EXPECT_EQ(before.contentEnd, parser_.contentEnd);
  EXPECT_EQ(14, Content().n);
}

TEST_F(ParserCalls, NothingLoaded) {
  Span c{reinterpret_cast<const char*>(1), 7};
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetContent(&c.p, &c.n));
  EXPECT_EQ(nullptr, c.p);
  EXPECT_EQ(0, c.n);
  // Includes 3 and -1, which are no steps at all: with nothing loaded the missing load is reported
  // before the step is checked.
  for (int32_t step : {0, 1, 2, 3, -1}) {
    Span e{reinterpret_cast<const char*>(1), 7};
    EXPECT_EQ(VORN_ERR_MISSING, Step(step, &e));
    EXPECT_EQ(nullptr, e.p);
    EXPECT_EQ(0, e.n);
  }
}

TEST_F(ParserCalls, StepOutOfRange) {
  const Text t(kSet);
  ASSERT_EQ(VORN_OK, Load(t, 18));
  // The nearest values on both sides of the valid range, then the extremes of the type.
  for (int32_t step : {3, -1, INT32_MIN, INT32_MAX}) {
    Span e;
    EXPECT_EQ(VORN_ERR_STEP, Step(step, &e));
  }
  EXPECT_EQ(4, t.Offset(parser_.cursor));
}

TEST_F(ParserCalls, NullOutParametersAreRefused) {
  const Text t(kSet);
  const char* p;
  int32_t n;
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetCommand(t.data(), 18, nullptr, &n));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetCommand(t.data(), 18, &p, nullptr));
  // The null check comes before the load, so a refused call leaves the parser empty although the
  // text was good.
  EXPECT_EQ(nullptr, parser_.text);
  ASSERT_EQ(VORN_OK, Load(t, 18));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetContent(nullptr, &n));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetContent(&p, nullptr));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetExpression(nullptr, &n, VORN_TakeNext));
  EXPECT_EQ(VORN_ERR_MISSING, parser_.GetExpression(&p, nullptr, VORN_TakeNext));
  // The refused VORN_TakeNext calls consumed nothing.
  EXPECT_EQ(4, t.Offset(parser_.cursor));
  const char* v;
  int32_t vn;
  // Offset 4 with length 5 is the valid expression a="1", so the null out-parameter is the only
  // reason to refuse.
  EXPECT_EQ(VORN_ERR_MISSING, CommandParser::GetToken(t.data() + 4, 5, nullptr, &n, &v, &vn));
  EXPECT_EQ(VORN_ERR_MISSING, CommandParser::GetToken(t.data() + 4, 5, &p, nullptr, &v, &vn));
  EXPECT_EQ(VORN_ERR_MISSING, CommandParser::GetToken(t.data() + 4, 5, &p, &n, nullptr, &vn));
  EXPECT_EQ(VORN_ERR_MISSING, CommandParser::GetToken(t.data() + 4, 5, &p, &n, &v, nullptr));
}

// Offsets count from the start of the expression. A failed split can still deliver pointers, so
// they are listed apart from the lengths.
struct TokenCase {
  const char* expression;
  int32_t length;  // kOwn: the expression's own length
  int32_t result;
  int32_t name_offset;  // -1: null
  int32_t name_length;
  int32_t value_offset;  // -1: null
  int32_t value_length;
  const char* why;
};

// The outputs fill in stages: the name pointer once "=" is found, the value pointer once the
// opening mark is found, and both lengths only with the closing mark. So a="1" cut to 4 bytes
// gives name 0 and value 3 with zero lengths; cut to 2 it gives the name alone.
const TokenCase kTokenCases[] = {
    {"a=\"1\"", kOwn, VORN_OK, 0, 1, 3, 1, "plain"},
    {" b=\"22\"", kOwn, VORN_OK, 0, 2, 4, 2, "leading space belongs to the name"},
    {"a =\"1\"", kOwn, VORN_OK, 0, 2, 4, 1, "space before = belongs to the name"},
    {"a= \"1\"", kOwn, VORN_OK, 0, 1, 4, 1, "bytes between = and quotation mark are passed over"},
    {"=\"\"", kOwn, VORN_OK, 0, 0, 2, 0, "empty name and value"},
    {"a=\"x=y\"", kOwn, VORN_OK, 0, 1, 3, 3, "= inside the value"},
    {"a=\"1\"", 4, VORN_ERR_SHAPE, 0, 0, 3, 0, "length ends before the closing mark"},
    {"a=\"1\"", 2, VORN_ERR_SHAPE, 0, 0, -1, 0, "length ends before the opening mark"},
    {"a=\"1\"", 1, VORN_ERR_SHAPE, -1, 0, -1, 0, "length ends before the ="},
    {"a=\"1\"", 0, VORN_ERR_SHAPE, -1, 0, -1, 0, "length 0"},
    {"a=\"1\"", -3, VORN_ERR_SHAPE, -1, 0, -1, 0, "negative length"},
    {"abc", kOwn, VORN_ERR_SHAPE, -1, 0, -1, 0, "no ="},
};

TEST(ParserToken, Table) {
  for (const TokenCase& c : kTokenCases) {
    SCOPED_TRACE(c.why);
    const Text t(c.expression);
    // Filled with wrong values so that outputs the call has to clear are seen to be cleared.
    Span name{reinterpret_cast<const char*>(1), 9};
    Span value{reinterpret_cast<const char*>(1), 9};
    const int32_t length = c.length == kOwn ? t.size() : c.length;
    EXPECT_EQ(c.result,
              CommandParser::GetToken(t.data(), length, &name.p, &name.n, &value.p, &value.n));
    EXPECT_EQ(c.name_offset < 0 ? nullptr : t.data() + c.name_offset, name.p);
    EXPECT_EQ(c.name_length, name.n);
    EXPECT_EQ(c.value_offset < 0 ? nullptr : t.data() + c.value_offset, value.p);
    EXPECT_EQ(c.value_length, value.n);
  }
  Span name, value;
  EXPECT_EQ(VORN_ERR_MISSING, CommandParser::GetToken(nullptr, 5, &name.p, &name.n, &value.p, &value.n));
}

TEST_F(ParserCalls, EveryExpressionSplitsIntoItsToken) {
  const Text t("SET(a=\"1\" xyz b=\"22\" c= \"\" )");
  ASSERT_EQ(VORN_OK, Load(t, t.size()));
  // The names keep the bytes between the previous expression and their "=", such as " xyz b". In
  // the third, the space after "=" belongs to neither name nor value.
  const std::pair<std::string, std::string> want[] = {{"a", "1"}, {" xyz b", "22"}, {" c", ""}};
  for (const auto& w : want) {
    Span e, name, value;
    ASSERT_EQ(VORN_OK, Step(VORN_TakeNext, &e));
    ASSERT_EQ(VORN_OK, CommandParser::GetToken(e.p, e.n, &name.p, &name.n, &value.p, &value.n));
    EXPECT_EQ(w.first, std::string(name.p, name.n));
    EXPECT_EQ(w.second, std::string(value.p, value.n));
  }
}

}  // namespace
}  // namespace vorn
