/* The typical exchange, in C: one side builds a command that carries binary
 * data as Base64, the other side reads it back and decodes the data.
 *
 * Build it against an installed VORN_Utils, for example
 *     cc typical_exchange.c $(pkg-config --cflags --libs VORN_Utils)
 *     i686-w64-mingw32-gcc typical_exchange.c -Iinclude -Llib -lVORN_Utils
 * It prints each step and exits with 0 when the data came back unchanged.
 * An optional argument, 0 to 15, moves the received text that many bytes
 * into its buffer (the tests read texts at each alignment). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VORN_Utils.h"

/* Prints n bytes, with CR and LF made visible. */
static void Show(const char* label, const char* bytes, int32_t n) {
  int32_t i;
  printf("%s", label);
  for (i = 0; i < n; ++i) {
    if (bytes[i] == '\r') {
      printf("\\r");
    } else if (bytes[i] == '\n') {
      printf("\\n");
    } else {
      putchar(bytes[i]);
    }
  }
  printf("\n");
}

/* The sending side: returns the command text in a buffer of the host's own
 * (the builder's buffer goes away with VORN_SyntaxFreeMem), `offset` bytes
 * after the start of that buffer, or NULL. */
static char* BuildCommand(const unsigned char* data, int32_t count, size_t offset) {
  const char* base64;
  const char* text;
  char* copy;
  size_t length;

  if (VORN_AddCommand("STORE", 5) != VORN_OK) return NULL;
  if (VORN_AddToken("file", 4, "record.bin", 10) != VORN_OK) return NULL;
  /* The Base64 text lives in the codec's buffer until the next Base64 call;
   * VORN_AddToken copies it into the builder's text. */
  base64 = VORN_Base64Encode(data, count);
  if (base64 == NULL) return NULL;
  if (VORN_AddToken("data", 4, base64, (int32_t)strlen(base64)) != VORN_OK) return NULL;
  VORN_Base64FreeMem();

  text = VORN_GetSyntaxStr();
  if (text == NULL) return NULL;
  length = strlen(text);
  copy = (char*)malloc(offset + length + 1);
  if (copy != NULL) {
    memset(copy, '-', offset);
    memcpy(copy + offset, text, length + 1);
  }
  VORN_SyntaxFreeMem();
  return copy;
}

/* The reading side: walks the tokens of `text` and decodes the one named
 * data. The parser points into `text`, which stays alive until the end. */
static int ReadCommand(const char* text, const unsigned char* expected, int32_t count) {
  const char* name;
  int32_t name_length;
  const char* expression;
  int32_t expression_length;
  int found = 0;
  int32_t rc = VORN_GetCommand(text, (int32_t)strlen(text), &name, &name_length);
  if (rc != VORN_OK) {
    printf("VORN_GetCommand failed: %d\n", (int)rc);
    return 0;
  }
  Show("command: ", name, name_length);

  while ((rc = VORN_GetExpression(&expression, &expression_length, VORN_TakeNext)) ==
             VORN_OK &&
         expression != NULL) {
    const char* token_name;
    const char* value;
    int32_t token_name_length, value_length;
    if (VORN_GetToken(expression, expression_length, &token_name, &token_name_length, &value,
                      &value_length) != VORN_OK) {
      printf("VORN_GetToken failed\n");
      return 0;
    }
    /* Every name after the first starts with the space between tokens. */
    while (token_name_length > 0 && token_name[0] == ' ') {
      ++token_name;
      --token_name_length;
    }
    Show("  token name:  ", token_name, token_name_length);
    Show("  token value: ", value, value_length);

    if (token_name_length == 4 && memcmp(token_name, "data", 4) == 0) {
      int32_t decoded_length = value_length; /* bytes to read from value */
      const unsigned char* decoded = VORN_Base64Decode(value, &decoded_length);
      if (decoded == NULL) return 0;
      printf("  decoded %d bytes: %s\n", (int)decoded_length,
             decoded_length == count && memcmp(decoded, expected, (size_t)count) == 0
                 ? "the data came back unchanged"
                 : "THE DATA DIFFERS");
      found = decoded_length == count && memcmp(decoded, expected, (size_t)count) == 0;
      VORN_Base64FreeMem();
    }
  }
  if (rc != VORN_OK) {
    printf("VORN_GetExpression failed: %d\n", (int)rc);
    return 0;
  }
  return found;
}

int main(int argc, char** argv) {
  unsigned char data[64];
  char* text;
  int ok;
  int32_t i;
  size_t offset = argc > 1 ? (size_t)atoi(argv[1]) % 16 : 0;
  /* Binary data, long enough for the Base64 text to hold a line break. */
  for (i = 0; i < 64; ++i) data[i] = (unsigned char)(i * 37 + 11);

  printf("VORN_Utils %s: the typical exchange\n", VORN_UTILS_VERSION_STRING);
  text = BuildCommand(data, 64, offset);
  if (text == NULL) {
    printf("building the command failed\n");
    return 1;
  }
  Show("sent: ", text + offset, (int32_t)strlen(text + offset));
  ok = ReadCommand(text + offset, data, 64);
  free(text);
  printf("%s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
