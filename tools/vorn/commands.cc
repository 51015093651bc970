#include "commands.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "VORN_Utils.h"
#include "base64_forms.h"
#include "io.h"
#include "text_forms.h"

namespace vorn_tool {
namespace {

constexpr std::uint64_t kMaxLength = std::numeric_limits<int32_t>::max();

// The library says only that a text has the wrong shape. Find out which of
// the checks that loading a command makes fails first, and where.
std::string WhyNoCommand(std::string_view text) {
  // Every search stops at the first NUL, as the library's do.
  const std::size_t end = std::min(text.find('\0'), text.size());
  const std::string_view readable = text.substr(0, end);
  const std::string stop =
      end < text.size() ? "the NUL at " + At(end) + " ends the text" : "end of text at " + At(end);
  const std::size_t open = readable.find('(');
  if (open == std::string_view::npos) {
    return At(end) + ": no \"(\" after the command name (" + stop + ")";
  }
  if (open + 1 >= text.size()) {
    return At(open) + ": nothing follows the \"(\"";
  }
  const std::size_t second = readable.find('(', open + 1);
  if (second != std::string_view::npos) {
    return At(second) + ": a second \"(\"; the first is at " + At(open);
  }
  if (readable.find(')', open + 1) == std::string_view::npos) {
    return At(end) + ": no \")\" closes the \"(\" at " + At(open) + " (" + stop + ")";
  }
  return At(0) + ": not a command text";
}

// The same for a forward step from `cursor`, the content ending at the ")"
// at `close`.
std::string WhyNoExpression(std::string_view text, std::size_t cursor, std::size_t close) {
  const std::string_view content = text.substr(0, close);
  const std::size_t equals = content.find('=', cursor);
  const std::string where = " before the \")\" at " + At(close) +
                            " that ends the content (the expression starts at " + At(cursor) + ")";
  if (equals == std::string_view::npos) {
    return At(cursor) + ": bytes without \"=\"" + where;
  }
  const std::size_t open = content.find('"', equals + 1);
  if (open == std::string_view::npos) {
    return At(equals) + ": no '\"' opens a value after this \"=\"" + where;
  }
  return At(open) + ": the value opened here has no closing '\"'" + where;
}

// The meaning of each result code, in the header's words
// (tests/bindings/check_declarations.py holds them to it).
const char* ResultMeaning(int32_t code) {
  switch (code) {
    case VORN_OK: return "success";
    case VORN_ERR_MISSING:
      return "a required pointer is null, a length given to a builder or Base64 function or "
             "to VORN_SetContent is out of range, nothing is loaded or started, or memory ran "
             "out";
    case VORN_ERR_SHAPE:
      return "the text lacks a delimiter, repeats one, or has one outside the given bounds";
    case VORN_ERR_STEP: return "the step of VORN_GetExpression is not 0, 1, 2";
    default: return nullptr;
  }
}

// "result -2 (VORN_ERR_SHAPE): the text lacks ...".
std::string ResultText(int32_t code) {
  std::string text = "result " + std::to_string(code) + " (" + VORN_RESULT_NAME(code) + ")";
  const char* meaning = ResultMeaning(code);
  return meaning == nullptr ? text : text + ": " + meaning;
}

std::size_t Offset(const char* p, const std::string& text) {
  return static_cast<std::size_t>(p - text.c_str());
}

bool OnlySpaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::uint64_t LargestText() { return kMaxLength - 1; }

Outcome Parse(const std::string& text, const ParseOptions& options, std::string* out,
              std::string* error) {
  if (text.size() > LargestText()) {
    *error = "the text is too large (" + std::to_string(text.size()) + " bytes)";
    return Outcome::kBadInput;
  }
  // `text` ends in a NUL (std::string guarantees it) and stays alive and
  // unchanged until the parser is done with it.
  const char* name = nullptr;
  int32_t name_length = 0;
  int32_t rc = VORN_GetCommand(text.c_str(), static_cast<int32_t>(text.size()), &name,
                               &name_length);
  if (rc != VORN_OK) {
    *error = rc == VORN_ERR_SHAPE ? WhyNoCommand(text) : ResultText(rc);
    return Outcome::kBadInput;
  }

  struct Token {
    std::size_t offset;
    std::string_view name, value;
  };
  std::vector<Token> tokens;
  std::string_view rest;
  for (;;) {
    // Where the next step starts, for the message if it fails.
    const char* cursor = nullptr;
    int32_t remaining = 0;
    VORN_GetContent(&cursor, &remaining);
    const char* expression = nullptr;
    int32_t length = 0;
    rc = VORN_GetExpression(&expression, &length, VORN_TakeNext);
    if (rc != VORN_OK) {
      const std::size_t at = Offset(cursor, text);
      *error = rc == VORN_ERR_SHAPE
                   ? WhyNoExpression(text, at, at + static_cast<std::size_t>(remaining) - 1)
                   : ResultText(rc);
      return Outcome::kBadInput;
    }
    if (expression == nullptr) {
      // What is left before the ")" is ignored by the parser.
      rest = std::string_view(cursor, static_cast<std::size_t>(remaining) - 1);
      break;
    }
    const char *token_name = nullptr, *value = nullptr;
    int32_t token_name_length = 0, value_length = 0;
    rc = VORN_GetToken(expression, length, &token_name, &token_name_length, &value,
                       &value_length);
    if (rc != VORN_OK) {
      *error = At(Offset(expression, text)) + ": " + ResultText(rc);
      return Outcome::kBadInput;
    }
    tokens.push_back({Offset(expression, text),
                      std::string_view(token_name, static_cast<std::size_t>(token_name_length)),
                      std::string_view(value, static_cast<std::size_t>(value_length))});
  }

  const std::string_view command(name, static_cast<std::size_t>(name_length));
  if (options.json) {
    nlohmann::ordered_json doc;
    doc["command"] = Utf8OrLatin1(command);
    doc["tokens"] = nlohmann::ordered_json::array();
    for (const Token& t : tokens) {
      doc["tokens"].push_back({{"offset", t.offset},
                               {"name", Utf8OrLatin1(t.name)},
                               {"value", Utf8OrLatin1(t.value)}});
    }
    doc["rest"] = Utf8OrLatin1(rest);
    *out = doc.dump(2) + "\n";
    return Outcome::kDone;
  }
  out->clear();
  *out += "command " + Quoted(command) + "\n";
  for (const Token& t : tokens) {
    *out += "token " + Quoted(t.name) + " = " + Quoted(t.value) + "\n";
  }
  if (!OnlySpaces(rest)) *out += "rest " + Quoted(rest) + "\n";
  return Outcome::kDone;
}


namespace {

// A token's name and value, and where the value came from for messages:
// empty for the argument itself, else the file's name.
struct Token {
  std::string_view key;
  std::string value;
  std::string source;
};

constexpr char kFileMark = '@';

// What is wrong with a KEY=VALUE argument as written, or "".
std::string TokenMistake(const std::string& arg) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string::npos) return "token \"" + arg + "\" has no \"=\": write KEY=VALUE";
  if (arg.size() == equals + 2 && arg[equals + 1] == kFileMark) {
    return "token \"" + arg + "\" names no file after \"@\": write KEY=@FILE, or KEY=@- for "
           "standard input";
  }
  return "";
}

// Splits a KEY=VALUE argument (free of mistakes) and fills in the value: the
// text after "=", the bytes of the file named after "@" ("@-": standard
// input, "@@": a value that starts with "@"), their Base64 text without
// line breaks for `encoded`.
Outcome ReadToken(const std::string& arg, bool encoded, Token* token, std::string* error) {
  const std::size_t equals = arg.find('=');
  token->key = std::string_view(arg).substr(0, equals);
  const std::string given = arg.substr(equals + 1);
  std::string bytes;
  if (given.size() >= 2 && given[0] == kFileMark && given[1] == kFileMark) {
    bytes = given.substr(1);
  } else if (!given.empty() && given[0] == kFileMark) {
    const std::string path = given.substr(1);
    const std::uint64_t limit = encoded ? LargestEncodable() : LargestText();
    if (!ReadAll(path, limit, &bytes, error)) return Outcome::kBadInput;
    token->source = InputName(path);
  } else {
    bytes = given;
  }
  if (!encoded) {
    token->value = std::move(bytes);
    return Outcome::kDone;
  }
  if (bytes.size() > LargestEncodable()) {
    *error = "the value of \"" + std::string(token->key) + "\" is too large to encode";
    return Outcome::kBadInput;
  }
  const char* text = VORN_Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (text == nullptr) {
    *error = "the library could not encode the value of \"" + std::string(token->key) +
             "\" (out of memory?)";
    return Outcome::kBadInput;
  }
  token->value = Rewrapped(text, 0, false);
  VORN_Base64FreeMem();
  return Outcome::kDone;
}

}  // namespace

Outcome Build(const std::string& name, const std::vector<BuildItem>& items,
              const BuildOptions& options, std::string* out, std::string* error) {
  // Mistakes on the command line first, before any file is read. Standard
  // input can give one value only.
  std::size_t from_stdin = 0;
  for (const BuildItem& item : items) {
    if (item.kind == BuildItem::kRaw) continue;
    *error = TokenMistake(item.text);
    if (!error->empty()) return Outcome::kUsage;
    if (item.text.compare(item.text.find('=') + 1, std::string::npos, "@-") == 0) ++from_stdin;
  }
  if (from_stdin > 1) {
    *error = "more than one value from standard input (@-)";
    return Outcome::kUsage;
  }

  std::vector<Token> tokens(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == BuildItem::kRaw) continue;
    const Outcome read =
        ReadToken(items[i].text, items[i].kind == BuildItem::kEncodedToken, &tokens[i], error);
    if (read != Outcome::kDone) return read;
  }

  // The format has no escapes: refuse what would not read back as given.
  const std::string anyway = ", which the text cannot carry (--unchecked writes it anyway)";
  if (!options.unchecked) {
    const std::size_t open = name.find('(');
    if (open != std::string::npos) {
      *error = "the command name \"" + name + "\" holds \"(\" at " + At(open) + anyway;
      return Outcome::kBadInput;
    }
    for (const Token& t : tokens) {
      const std::size_t in_key = t.key.find_first_of("()");
      if (in_key != std::string::npos) {
        *error = "the name \"" + std::string(t.key) + "\" holds " +
                 ByteName(static_cast<unsigned char>(t.key[in_key])) + " at " + At(in_key) +
                 anyway;
        return Outcome::kBadInput;
      }
      const std::size_t in_value = t.value.find_first_of(std::string_view("\"()\0", 4));
      if (in_value != std::string::npos) {
        *error = "the value of \"" + std::string(t.key) + "\" holds " +
                 ByteName(static_cast<unsigned char>(t.value[in_value])) + " at " +
                 At(in_value) + " of " + (t.source.empty() ? "the value" : t.source) + anyway;
        return Outcome::kBadInput;
      }
    }
  }

  // The text: the name, "(", each token with its four delimiters, the raw
  // pieces, ")" and the NUL.
  std::uint64_t size = name.size() + 3;
  for (std::size_t i = 0; i < items.size(); ++i) {
    size += items[i].kind == BuildItem::kRaw ? items[i].text.size()
                                             : tokens[i].key.size() + tokens[i].value.size() + 4;
  }
  if (size > kMaxLength) {
    *error = "the text would be " + std::to_string(size - 1) + " bytes, more than the " +
             std::to_string(kMaxLength - 1) + " that the library builds";
    return Outcome::kBadInput;
  }

  int32_t rc = VORN_AddCommand(name.data(), static_cast<int32_t>(name.size()));
  for (std::size_t i = 0; rc == VORN_OK && i < items.size(); ++i) {
    if (items[i].kind == BuildItem::kRaw) {
      rc = VORN_AddContent(items[i].text.data(), static_cast<int32_t>(items[i].text.size()));
    } else {
      rc = VORN_AddToken(tokens[i].key.data(), static_cast<int32_t>(tokens[i].key.size()),
                         tokens[i].value.data(), static_cast<int32_t>(tokens[i].value.size()));
    }
  }
  const char* built = rc == VORN_OK ? VORN_GetSyntaxStr() : nullptr;
  if (built == nullptr) {
    VORN_SyntaxFreeMem();
    // A text was started: VORN_GetSyntaxStr fails only when memory ran out.
    *error = "the library could not build the text: " +
             (rc == VORN_OK ? std::string("out of memory") : ResultText(rc));
    return Outcome::kBadInput;
  }
  // Counted, not read up to a NUL: with --unchecked a value may hold one.
  out->assign(built, static_cast<std::size_t>(size - 1));
  VORN_SyntaxFreeMem();
  if (options.newline) *out += '\n';
  return Outcome::kDone;
}

}  // namespace vorn_tool
