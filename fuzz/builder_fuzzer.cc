// Drives the builder with arbitrary sequences of its five calls and holds
// the bytes it writes to a plain model of them; a text built only from
// delimiter-free pieces must read back through the parser into the same
// command name and tokens. After a close, a piece may be a slice of the
// text just handed out (and the zeros after it): the model gets a copy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "support/builder_model.h"
#include "syntax/command_parser.h"
#include "syntax/syntax_builder.h"

namespace vorn {
namespace {

bool DelimiterFree(const std::string& s) {
  return s.find_first_of(std::string("()=\" \0", 6)) == std::string::npos;
}

// The builder's model, and whether the text can be read back as written:
// only delimiter-free names and values, no raw content, closed once.
struct Model : test_support::BuilderModel {
  bool readable = false;
  int closes = 0;
};

constexpr int32_t kLargestPiece = 1 << 20;

bool Fits(int32_t length) { return length >= 0 && length <= kLargestPiece; }

// Bytes for a piece: taken from the input, so they hold any byte. A length
// that cannot be valid gets a few real bytes only: the builder must refuse
// it before reading any.
std::string Piece(fuzz::Reader& in, int32_t length) {
  if (!Fits(length)) return "abc";
  std::size_t n;
  const uint8_t* p = in.Take(static_cast<std::size_t>(length), &n);
  std::string s(reinterpret_cast<const char*>(p), n);
  // The input ran short: pad so that the length still holds.
  s.resize(static_cast<std::size_t>(length), 'x');
  return s;
}

// The text of the last successful close, valid until the next call, and
// the bytes of it a host may read: up to the capacity.
struct Own {
  const char* text = nullptr;
  int32_t visible = 0;
};

// Where a piece of `length` bytes comes from: a slice of the own text when
// there is one and the input says so, otherwise bytes of the input. *copy
// gets the bytes as the host saw them before the call.
const char* PieceFrom(fuzz::Reader& in, int32_t length, const Own& own, std::string* copy) {
  if (own.text != nullptr && Fits(length) && length <= own.visible && in.Byte() % 3 == 0) {
    const int32_t room = own.visible - length + 1;
    const int32_t from = static_cast<int32_t>((in.Byte() << 8 | in.Byte()) % room);
    copy->assign(own.text + from, static_cast<std::size_t>(length));
    return own.text + from;
  }
  *copy = Piece(in, length);
  return copy->data();
}

// A length that is mostly small, sometimes just over a growth step, and
// sometimes negative or so large that the text could not hold it.
int32_t PieceLength(fuzz::Reader& in) {
  const uint8_t kind = in.Byte();
  if (kind < 0xE0) return in.Byte() % 64;
  if (kind < 0xF0) return 5100 + in.Byte() % 64;
  if (kind < 0xF8) return kind % 2 == 0 ? -static_cast<int32_t>(in.Byte()) - 1 : INT32_MIN;
  return INT32_MAX - in.Byte() % 4;
}

void CheckReadsBack(const Model& m, const char* text) {
  const std::size_t n = std::strlen(text);
  CommandParser r;
  const char* name;
  int32_t name_length;
  FUZZ_CHECK(r.GetCommand(text, static_cast<int32_t>(n), &name, &name_length) == VORN_OK);
  FUZZ_CHECK(std::string(name, static_cast<std::size_t>(name_length)) == m.command);
  for (std::size_t i = 0;; ++i) {
    const char* e;
    int32_t e_length;
    FUZZ_CHECK(r.GetExpression(&e, &e_length, VORN_TakeNext) == VORN_OK);
    if (e == nullptr) {
      FUZZ_CHECK(i == m.tokens.size());
      return;
    }
    FUZZ_CHECK(i < m.tokens.size());
    const char* value;
    int32_t value_length;
    FUZZ_CHECK(CommandParser::GetToken(e, e_length, &name, &name_length, &value,
                                       &value_length) == VORN_OK);
    // Every token after the first carries the space written after the one
    // before it.
    std::string want_name = (i == 0 ? "" : " ") + m.tokens[i].first;
    FUZZ_CHECK(std::string(name, static_cast<std::size_t>(name_length)) == want_name);
    FUZZ_CHECK(std::string(value, static_cast<std::size_t>(value_length)) == m.tokens[i].second);
  }
}

void CheckState(const SyntaxBuilder& b, const Model& m) {
  FUZZ_CHECK((b.buffer != nullptr) == m.started);
  if (!m.started) {
    FUZZ_CHECK(b.length == 0 && b.capacity == 0);
    return;
  }
  FUZZ_CHECK(static_cast<std::size_t>(b.length) == m.bytes.size());
  FUZZ_CHECK(b.capacity == m.capacity && b.length <= b.capacity);
  FUZZ_CHECK(std::memcmp(b.buffer, m.bytes.data(), m.bytes.size()) == 0);
}

}  // namespace
}  // namespace vorn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vorn;
  fuzz::Reader in(data, size);
  SyntaxBuilder b;
  Model m;
  Own own;
  // Bounded so that a run stays fast whatever the input asks for.
  for (int call = 0; call < 64 && !in.empty(); ++call) {
    const uint8_t op = in.Byte();
    const bool null_pointer = op >= 0xF8;
    const Own last = own;
    own = Own();
    switch (op % 5) {
      case 0: {  // AddCommand
        const int32_t n = PieceLength(in);
        std::string name;
        const char* p = PieceFrom(in, n, last, &name);
        const int32_t code = b.AddCommand(null_pointer ? nullptr : p, n);
        if (null_pointer || !Fits(n)) {
          FUZZ_CHECK(code == VORN_ERR_MISSING);
          m = Model();
          break;
        }
        FUZZ_CHECK(code == VORN_OK);
        m = Model();
        m.Command(name);
        m.readable = name.find_first_of(std::string("()\0", 3)) == std::string::npos;
        break;
      }
      case 1: {  // AddToken
        const int32_t name_length = PieceLength(in);
        std::string name;
        const char* np = PieceFrom(in, name_length, last, &name);
        const int32_t value_length = PieceLength(in);
        std::string value;
        const char* vp = PieceFrom(in, value_length, last, &value);
        const int32_t code = b.AddToken(null_pointer ? nullptr : np, name_length, vp,
                                        value_length);
        if (!m.started || null_pointer || !Fits(name_length) || !Fits(value_length)) {
          FUZZ_CHECK(code == VORN_ERR_MISSING);
          break;
        }
        FUZZ_CHECK(code == VORN_OK);
        m.Token(name, value);
        if (!DelimiterFree(name) || !DelimiterFree(value)) m.readable = false;
        break;
      }
      case 2: {  // AddContent
        const int32_t n = PieceLength(in);
        std::string content;
        const char* p = PieceFrom(in, n, last, &content);
        const int32_t code = b.AddContent(null_pointer ? nullptr : p, n);
        if (!m.started || null_pointer || !Fits(n)) {
          FUZZ_CHECK(code == VORN_ERR_MISSING);
          break;
        }
        FUZZ_CHECK(code == VORN_OK);
        m.Content(content);
        m.readable = false;
        break;
      }
      case 3: {  // GetSyntaxStr
        const char* text = b.GetSyntaxStr();
        if (!m.started) {
          FUZZ_CHECK(text == nullptr);
          break;
        }
        FUZZ_CHECK(text != nullptr && text == b.buffer);
        m.Close();
        own.text = text;
        own.visible = b.capacity;
        if (++m.closes == 1 && m.readable) CheckReadsBack(m, text);
        break;
      }
      default:  // SyntaxFreeMem
        b.SyntaxFreeMem();
        m = Model();
        break;
    }
    CheckState(b, m);
  }
  return 0;
}
