// The typical exchange, in C++: one side builds a command that carries
// binary data as Base64, the other side reads it back and decodes the data.
// Exits with 0 when the data came back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VORN_Utils.h"

namespace {

std::string Visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

int32_t Length(std::string_view s) { return static_cast<int32_t>(s.size()); }

// The sending side. Copies the builder's text out before releasing it.
std::optional<std::string> BuildCommand(const std::vector<unsigned char>& data) {
  if (VORN_AddCommand("STORE", 5) != VORN_OK) return std::nullopt;
  if (VORN_AddToken("file", 4, "record.bin", 10) != VORN_OK) return std::nullopt;
  // Valid until the next Base64 call; VORN_AddToken copies it.
  const char* base64 = VORN_Base64Encode(data.data(), static_cast<int32_t>(data.size()));
  if (base64 == nullptr) return std::nullopt;
  const std::string_view value(base64);
  if (VORN_AddToken("data", 4, value.data(), Length(value)) != VORN_OK) return std::nullopt;
  VORN_Base64FreeMem();
  const char* text = VORN_GetSyntaxStr();
  if (text == nullptr) return std::nullopt;
  std::string copy(text);
  VORN_SyntaxFreeMem();
  return copy;
}

struct Token {
  std::string_view name, value;  // point into the text read
};

// The reading side. The views point into `text`, which must outlive them.
std::optional<std::vector<Token>> ReadCommand(const std::string& text, std::string_view* command) {
  const char* name = nullptr;
  int32_t name_length = 0;
  if (VORN_GetCommand(text.c_str(), Length(text), &name, &name_length) != VORN_OK) {
    return std::nullopt;
  }
  *command = std::string_view(name, static_cast<std::size_t>(name_length));
  std::vector<Token> tokens;
  for (;;) {
    const char* expression = nullptr;
    int32_t length = 0;
    if (VORN_GetExpression(&expression, &length, VORN_TakeNext) != VORN_OK) return std::nullopt;
    if (expression == nullptr) return tokens;
    const char *token_name = nullptr, *value = nullptr;
    int32_t token_name_length = 0, value_length = 0;
    if (VORN_GetToken(expression, length, &token_name, &token_name_length, &value,
                      &value_length) != VORN_OK) {
      return std::nullopt;
    }
    std::string_view n(token_name, static_cast<std::size_t>(token_name_length));
    n.remove_prefix(std::min(n.find_first_not_of(' '), n.size()));  // the separating space
    tokens.push_back({n, std::string_view(value, static_cast<std::size_t>(value_length))});
  }
}

}  // namespace

int main() {
  std::vector<unsigned char> data(64);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);

  std::cout << "VORN_Utils " << VORN_UTILS_VERSION_STRING << ": the typical exchange\n";
  const std::optional<std::string> text = BuildCommand(data);
  if (!text) {
    std::cout << "building the command failed\n";
    return 1;
  }
  std::cout << "sent: " << Visible(*text) << "\n";

  std::string_view command;
  const std::optional<std::vector<Token>> tokens = ReadCommand(*text, &command);
  if (!tokens) {
    std::cout << "reading the command failed\n";
    return 1;
  }
  std::cout << "command: " << command << "\n";
  bool ok = false;
  for (const Token& t : *tokens) {
    std::cout << "  " << t.name << " = " << Visible(t.value) << "\n";
    if (t.name != "data") continue;
    int32_t length = Length(t.value);  // bytes to read; nothing beyond is read
    const unsigned char* bytes = VORN_Base64Decode(t.value.data(), &length);
    if (bytes == nullptr) break;
    const std::vector<unsigned char> decoded(bytes, bytes + length);
    VORN_Base64FreeMem();
    ok = decoded == data;
    std::cout << "  decoded " << decoded.size() << " bytes: "
              << (ok ? "the data came back unchanged" : "THE DATA DIFFERS") << "\n";
  }
  std::cout << (ok ? "ok" : "FAILED") << "\n";
  return ok ? 0 : 1;
}
