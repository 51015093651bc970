/* A C host that links VORN_Utils at build time through an import library
 * only: no LoadLibrary, no GetProcAddress for the calls. It goes through
 * all thirteen functions once, the way a host exchanges a command. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "VORN_Utils.h"
#include "support/c_check.h"


/* Runs one command through a full round trip. Bytes are encoded to Base64 and built into a command
   text, which is copied out of the library, parsed back and decoded, and the result must equal the
   input. A last step parses content set directly, without a command. The parsing calls depend on
   order, since each expression is taken from where the previous one ended. */
int main(void) {
  static const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x80, 'x', '(', ')', '"', '='};
  const char* encoded;
  const char* built;
  char text[256];
  const char *name, *content, *e, *tn, *tv;
  int32_t name_length, content_length, n, tnl, tvl, decoded_length;
  const unsigned char* decoded;

  encoded = VORN_Base64Encode(bytes, (int32_t)sizeof bytes);
  CHECK(encoded != NULL && strcmp(encoded, "AP8QgHgoKSI9") == 0);
  CHECK(VORN_AddCommand("PUT", 3) == VORN_OK);
  CHECK(VORN_AddToken("id", 2, "7", 1) == VORN_OK);
  CHECK(VORN_AddContent("data=\"", 6) == VORN_OK);
  /* Token data is appended in three raw pieces, so the quotes and the trailing space are supplied
     here by the caller. */
  CHECK(VORN_AddContent(encoded, (int32_t)strlen(encoded)) == VORN_OK);
  CHECK(VORN_AddContent("\" ", 2) == VORN_OK);
  built = VORN_GetSyntaxStr();
  CHECK(built != NULL && strcmp(built, "PUT(id=\"7\" data=\"AP8QgHgoKSI9\" )") == 0);
  if (built == NULL || strlen(built) >= sizeof text) return 1;
  /* The copy has to come before the free calls below. Parsing then works on this buffer, which is
     why the checks can compare returned pointers with text. */
  strcpy(text, built);
  VORN_SyntaxFreeMem();
  VORN_Base64FreeMem();

  CHECK(VORN_GetCommand(text, (int32_t)strlen(text), &name, &name_length) == VORN_OK);
  CHECK(name == text && name_length == 3);
  CHECK(VORN_GetContent(&content, &content_length) == VORN_OK);
  /* Content starts after "PUT(" and runs to the end of the text, closing parenthesis included: 32
     - 4 = 28. */
  CHECK(content == text + 4 && content_length == (int32_t)strlen(text) - 4);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == text + 4);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != NULL);
  CHECK(VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl) == VORN_OK);
  /* The second expression keeps the space that separates it from the first, so its name has five
     characters. */
  CHECK(tnl == 5 && memcmp(tn, " data", 5) == 0);
  /* The length goes in as 12 characters and comes back as 9 bytes. */
  decoded_length = tvl;
  decoded = VORN_Base64Decode(tv, &decoded_length);
  CHECK(decoded != NULL && decoded_length == (int32_t)sizeof bytes);
  CHECK(decoded != NULL && memcmp(decoded, bytes, sizeof bytes) == 0);
  VORN_Base64FreeMem();

  /* Length 5 leaves out the trailing space of the literal. */
  CHECK(VORN_SetContent("a=\"1\" ", 5) == VORN_OK);
  CHECK(VORN_GetExpression(&e, &n, VORN_PeekNext) == VORN_OK && n == 5);

#ifndef VORN_UTILS_NO_DLLIMPORT
  /* Through __declspec(dllimport) a function's address is the one in the
   * DLL's export table. */
  {
    HMODULE module = GetModuleHandleA("VORN_Utils.dll");
    CHECK(module != NULL);
    CHECK((FARPROC)(void*)VORN_GetCommand == GetProcAddress(module, "VORN_GetCommand"));
    /* Looks the function up by ordinal 13 instead of by name. */
    CHECK((FARPROC)(void*)VORN_SetContent == GetProcAddress(module, MAKEINTRESOURCEA(13)));
  }
#endif

  if (check_failures == 0) printf("all thirteen functions reached through the import library\n");
  return CheckResult();
}
