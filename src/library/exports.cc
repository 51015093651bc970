// The exported functions: each passes its arguments to its family's
// process-wide instance and hands back the result. A call that overlaps
// another call into the same family is refused with the family's error
// (instances.h); out-parameters are then cleared as for any failure.
#include "VORN_Utils.h"
#include "library/instances.h"

// Hosts on 32-bit Windows built by other compilers may call with the stack
// aligned to 4 bytes only, and the library's code below every export,
// compiled for 16, may keep SSE values on it (the parser's searches among
// them); realign it on entry there. Elsewhere the calling convention itself
// keeps the stack aligned to 16 at every call.
#if defined(__GNUC__) && defined(__i386__) && defined(_WIN32)
#define VORN_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VORN_ENTRY
#endif

using vorn::g_builder;
using vorn::g_builder_in_use;
using vorn::g_codec;
using vorn::g_codec_in_use;
using vorn::g_parser;
using vorn::g_parser_in_use;
using vorn::Turn;

namespace {

// What a refused call leaves in a pair of out-parameters: NULL / 0.
template <typename P>
int32_t Refuse(P** pointer, int32_t* length) noexcept {
  if (pointer != nullptr) *pointer = nullptr;
  if (length != nullptr) *length = 0;
  return VORN_ERR_MISSING;
}

}  // namespace

extern "C" {

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetCommand(const char* text, int32_t length,
                                                      const char** name, int32_t* nameLength) {
  const Turn turn(g_parser_in_use);
  if (!turn) return Refuse(name, nameLength);
  return g_parser.GetCommand(text, length, name, nameLength);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetExpression(const char** expression,
                                                         int32_t* expressionLength, int32_t step) {
  const Turn turn(g_parser_in_use);
  if (!turn) return Refuse(expression, expressionLength);
  return g_parser.GetExpression(expression, expressionLength, step);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetToken(const char* expression, int32_t length,
                                                    const char** name, int32_t* nameLength,
                                                    const char** value, int32_t* valueLength) {
  return vorn::CommandParser::GetToken(expression, length, name, nameLength, value, valueLength);
}

VORN_API VORN_ENTRY const char* VORN_CALL VORN_Base64Encode(const void* data, int32_t count) {
  const Turn turn(g_codec_in_use);
  return turn ? g_codec.Encode(data, count) : nullptr;
}

VORN_API VORN_ENTRY const unsigned char* VORN_CALL VORN_Base64Decode(const char* text,
                                                                     int32_t* length) {
  const Turn turn(g_codec_in_use);
  if (turn) return g_codec.Decode(text, length);
  if (length != nullptr) *length = 0;
  return nullptr;
}

VORN_API VORN_ENTRY void VORN_CALL VORN_Base64FreeMem(void) {
  const Turn turn(g_codec_in_use);
  if (turn) g_codec.FreeMem();
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddCommand(const char* name, int32_t length) {
  const Turn turn(g_builder_in_use);
  return turn ? g_builder.AddCommand(name, length) : VORN_ERR_MISSING;
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddToken(const char* name, int32_t nameLength,
                                                    const char* value, int32_t valueLength) {
  const Turn turn(g_builder_in_use);
  return turn ? g_builder.AddToken(name, nameLength, value, valueLength) : VORN_ERR_MISSING;
}

VORN_API VORN_ENTRY const char* VORN_CALL VORN_GetSyntaxStr(void) {
  const Turn turn(g_builder_in_use);
  return turn ? g_builder.GetSyntaxStr() : nullptr;
}

VORN_API VORN_ENTRY void VORN_CALL VORN_SyntaxFreeMem(void) {
  const Turn turn(g_builder_in_use);
  if (turn) g_builder.SyntaxFreeMem();
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetContent(const char** content, int32_t* length) {
  const Turn turn(g_parser_in_use);
  if (!turn) return Refuse(content, length);
  return g_parser.GetContent(content, length);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddContent(const char* data, int32_t count) {
  const Turn turn(g_builder_in_use);
  return turn ? g_builder.AddContent(data, count) : VORN_ERR_MISSING;
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_SetContent(const char* data, int32_t length) {
  const Turn turn(g_parser_in_use);
  return turn ? g_parser.SetContent(data, length) : VORN_ERR_MISSING;
}

}  // extern "C"
