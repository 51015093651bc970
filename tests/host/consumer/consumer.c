/* Builds a command, reads it back and round-trips Base64 through an
 * installed VORN_Utils. Exits with 0 when everything came back. */
#include <stdio.h>
#include <string.h>

#include <VORN_Utils.h>

/* The first step that gives a wrong answer ends the run with its own exit code, 1 to 5, so the
   code alone tells which step failed. */
int main(void) {
  const char* text;
  const char* name;
  const char* encoded;
  const unsigned char* decoded;
  int32_t name_length, length;
  char copy[64];

  if (VORN_AddCommand("SET", 3) != VORN_OK || VORN_AddToken("a", 1, "1", 1) != VORN_OK) return 1;
  text = VORN_GetSyntaxStr();
  if (text == NULL || strcmp(text, "SET(a=\"1\" )") != 0) return 2;
  /* The builder's text is copied before it is freed, since the parser reads it afterwards; its 11
     characters and the terminator fit in 64. */
  strcpy(copy, text);
  VORN_SyntaxFreeMem();
  if (VORN_GetCommand(copy, (int32_t)strlen(copy), &name, &name_length) != VORN_OK ||
      name_length != 3) {
    return 3;
  }
  encoded = VORN_Base64Encode("foobar", 6);
  if (encoded == NULL || strcmp(encoded, "Zm9vYmFy") != 0) return 4;
  /* Goes in as the count of characters, 8, and comes back as the count of bytes, 6. */
  length = 8;
  decoded = VORN_Base64Decode("Zm9vYmFy", &length);
  if (decoded == NULL || length != 6 || memcmp(decoded, "foobar", 6) != 0) return 5;
  VORN_Base64FreeMem();
  printf("consumer: VORN_Utils %s works\n", VORN_UTILS_VERSION_STRING);
  return 0;
}
