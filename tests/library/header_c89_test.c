/* A C89 host of the header's size macros and result names, against the
 * library itself: the text of n bytes has VORN_BASE64_ENCODED_LENGTH(n)
 * characters and lies in a block of VORN_BASE64_BUFFER_SIZE(n) bytes whose
 * tail is zero, its decoding takes at most VORN_BASE64_DECODED_MAX of the
 * text's length, and the largest counts are the library's. Built with
 * -std=c89 -pedantic-errors. */
#include <stdint.h>
#include <string.h>

#include "VORN_Utils.h"
#include "support/c_check.h"

/* The rules hold as constant expressions, also at the top of the range. */
typedef char encode_max_fits[VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX) <= 2147483647u
                                 ? 1 : -1];
typedef char encode_max_is_largest[VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX + 1) >
                                           2147483647u
                                       ? 1 : -1];
typedef char line_of_57[VORN_BASE64_ENCODED_LENGTH(57) == 78 ? 1 : -1];

int main(void) {
  unsigned char bytes[400];
  int32_t n, i, length;
  const char* text;
  const unsigned char* back;
  size_t chars;

  for (i = 0; i < 400; ++i) bytes[i] = (unsigned char)(i * 29 + 1);
  for (n = 0; n <= 400; ++n) {
    text = VORN_Base64Encode(bytes, n);
    CHECK(text != NULL);
    if (text == NULL) break;
    chars = strlen(text);
    CHECK(chars == VORN_BASE64_ENCODED_LENGTH(n));
    for (i = (int32_t)chars; i < (int32_t)VORN_BASE64_BUFFER_SIZE(n); ++i) CHECK(text[i] == 0);
    length = (int32_t)chars;
    back = VORN_Base64Decode(text, &length);
    CHECK(back != NULL && length == n && (uint32_t)n <= VORN_BASE64_DECODED_MAX(chars));
  }
  /* Text without line breaks decodes to its most. */
  length = 7;
  CHECK(VORN_Base64Decode("Zm9vYmE", &length) != NULL);
  CHECK((uint32_t)length == VORN_BASE64_DECODED_MAX(7));

  /* No bytes need no pointer. */
  text = VORN_Base64Encode(NULL, 0);
  CHECK(text != NULL && text[0] == '\0');
  length = 0;
  CHECK(VORN_Base64Decode(NULL, &length) != NULL && length == 0);
  CHECK(VORN_Base64Encode(bytes, VORN_BASE64_ENCODE_MAX + 1) == NULL);
  length = VORN_BASE64_DECODE_MAX + 1;
  CHECK(VORN_Base64Decode("Zm9v", &length) == NULL);
  VORN_Base64FreeMem();

  CHECK(strcmp(VORN_RESULT_NAME(VORN_OK), "VORN_OK") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_MISSING), "VORN_ERR_MISSING") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_AddCommand(NULL, 0)), "VORN_ERR_MISSING") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_SHAPE), "VORN_ERR_SHAPE") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_STEP), "VORN_ERR_STEP") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(7), "unknown") == 0);
  return CheckResult();
}
