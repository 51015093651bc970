// The exported functions: each passes its arguments to its family's
// process-wide instance and hands back the result.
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
using vorn::g_codec;
using vorn::g_parser;

extern "C" {

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetCommand(const char* text, int32_t length,
                                                      const char** name, int32_t* nameLength) {
  return g_parser.GetCommand(text, length, name, nameLength);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetExpression(const char** expression,
                                                         int32_t* expressionLength, int32_t step) {
  return g_parser.GetExpression(expression, expressionLength, step);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetToken(const char* expression, int32_t length,
                                                    const char** name, int32_t* nameLength,
                                                    const char** value, int32_t* valueLength) {
  return vorn::CommandParser::GetToken(expression, length, name, nameLength, value, valueLength);
}

VORN_API VORN_ENTRY const char* VORN_CALL VORN_Base64Encode(const void* data, int32_t count) {
  return g_codec.Encode(data, count);
}

VORN_API VORN_ENTRY const unsigned char* VORN_CALL VORN_Base64Decode(const char* text,
                                                                     int32_t* length) {
  return g_codec.Decode(text, length);
}

VORN_API VORN_ENTRY void VORN_CALL VORN_Base64FreeMem(void) { g_codec.FreeMem(); }

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddCommand(const char* name, int32_t length) {
  return g_builder.AddCommand(name, length);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddToken(const char* name, int32_t nameLength,
                                                    const char* value, int32_t valueLength) {
  return g_builder.AddToken(name, nameLength, value, valueLength);
}

VORN_API VORN_ENTRY const char* VORN_CALL VORN_GetSyntaxStr(void) {
  return g_builder.GetSyntaxStr();
}

VORN_API VORN_ENTRY void VORN_CALL VORN_SyntaxFreeMem(void) { g_builder.SyntaxFreeMem(); }

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_GetContent(const char** content, int32_t* length) {
  return g_parser.GetContent(content, length);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_AddContent(const char* data, int32_t count) {
  return g_builder.AddContent(data, count);
}

VORN_API VORN_ENTRY int32_t VORN_CALL VORN_SetContent(const char* data, int32_t length) {
  return g_parser.SetContent(data, length);
}

}  // extern "C"
