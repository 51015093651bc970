/* A C89 host that walks the public header's claims call by call, against
 * the library as hosts link it: what each call gives, what it refuses and
 * with which code, what a failed call leaves behind (its out-parameters,
 * the previous load or result), the NUL and the zero bytes after results,
 * results handed back to their own family, the size macros and the result
 * names. Built with -std=c89 -pedantic-errors; runs on Linux and under
 * Wine in both DLLs. The parser's "nothing loaded" state exists only until
 * the first load, so the parser's probes run first. */
#include <stdint.h>
#include <string.h>

#include "VORN_Utils.h"
#include "support/c_check.h"

/* The size rules hold as constant expressions, at the top of the range too. */
typedef char encode_max_fits[VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX) <= 2147483647u
                                 ? 1 : -1];
typedef char encode_max_is_largest[VORN_BASE64_BUFFER_SIZE(VORN_BASE64_ENCODE_MAX + 1) >
                                           2147483647u
                                       ? 1 : -1];
typedef char line_of_57[VORN_BASE64_ENCODED_LENGTH(57) == 78 ? 1 : -1];
typedef char no_wrap_at_int32_max[VORN_BASE64_ENCODED_LENGTH(2147483647) == 2938661834u &&
                                          VORN_BASE64_BUFFER_SIZE(2147483647) == 2938661841u
                                      ? 1 : -1];
typedef char decode_block_fits[VORN_BASE64_DECODE_MAX + 1 == 2147483647 ? 1 : -1];

/* An address no out-parameter is ever left pointing at. */
static const char kStale[] = "stale";

/* The parser before anything is loaded: the refusals, and which code wins
 * when a bad step meets nothing loaded. */
static void NothingLoaded(void) {
  const char* p = kStale;
  int32_t n = 7;
  CHECK(VORN_GetContent(&p, &n) == VORN_ERR_MISSING && p == NULL && n == 0);
  p = kStale;
  n = 7;
  CHECK(VORN_GetExpression(&p, &n, VORN_TakeNext) == VORN_ERR_MISSING && p == NULL && n == 0);
  CHECK(VORN_GetExpression(&p, &n, 7) == VORN_ERR_MISSING);
  CHECK(VORN_GetExpression(&p, &n, VORN_StepBack) == VORN_ERR_MISSING);
}

static void GetCommand(void) {
  static const char text[] = "SET(a=\"1\" b=\"22\" )";
  const char* name = kStale;
  const char* content;
  int32_t length = 7, n;

  /* Null pointers come before a bad length. */
  CHECK(VORN_GetCommand(NULL, 1, &name, &length) == VORN_ERR_MISSING);
  CHECK(name == NULL && length == 0);
  CHECK(VORN_GetCommand(text, 18, NULL, &length) == VORN_ERR_MISSING);
  CHECK(VORN_GetCommand(text, 18, &name, NULL) == VORN_ERR_MISSING);
  CHECK(VORN_GetContent(&content, &n) == VORN_ERR_MISSING);

  CHECK(VORN_GetCommand(text, 18, &name, &length) == VORN_OK);
  CHECK(name == text && length == 3);
  CHECK(VORN_GetContent(&content, &n) == VORN_OK);
  CHECK(content == text + 4 && n == 14 && content[n - 1] == ')');

  /* Each refusal leaves the load before, and the out-parameters null. */
  name = kStale;
  length = 7;
  CHECK(VORN_GetCommand("A(x)", 1, &name, &length) == VORN_ERR_SHAPE);
  CHECK(name == NULL && length == 0);
  CHECK(VORN_GetCommand("A(x)", -5, &name, &length) == VORN_ERR_SHAPE);
  CHECK(VORN_GetCommand("SET(", 4, &name, &length) == VORN_ERR_SHAPE);  /* nothing after "(" */
  CHECK(VORN_GetCommand("A(b(c)", 6, &name, &length) == VORN_ERR_SHAPE);
  CHECK(VORN_GetCommand("A(bc(", 4, &name, &length) == VORN_ERR_SHAPE);  /* "(" at the length */
  CHECK(VORN_GetCommand("A(b=\"1\"", 7, &name, &length) == VORN_ERR_SHAPE);  /* no ")" */
  CHECK(VORN_GetContent(&content, &n) == VORN_OK && content == text + 4 && n == 14);

  /* A second "(" past the length is not looked at; the ")" may lie past
   * it; the name may be empty. */
  CHECK(VORN_GetCommand("A(bc(d)", 3, &name, &length) == VORN_OK && length == 1);
  CHECK(VORN_GetCommand("(k=\"v\")", 2, &name, &length) == VORN_OK && length == 0);
  CHECK(VORN_GetContent(&content, &n) == VORN_OK && n == 6 && content[5] == ')');
}

static void SetContentAndSteps(void) {
  static const char list[] = "a=\"1\" b=\"22\" c=\"333\"";
  const char* e = kStale;
  const char* content;
  int32_t n = 7, length;

  CHECK(VORN_SetContent(NULL, 0) == VORN_ERR_MISSING);
  CHECK(VORN_SetContent(list, -1) == VORN_ERR_MISSING);
  CHECK(VORN_SetContent(list, 20) == VORN_OK);
  /* The end mark is the byte at data + length, counted in the length. */
  CHECK(VORN_GetContent(&content, &length) == VORN_OK && content == list && length == 21);
  CHECK(VORN_SetContent(NULL, 3) == VORN_ERR_MISSING);
  CHECK(VORN_GetContent(&content, &length) == VORN_OK && content == list && length == 21);

  /* Forwards: every expression after the first starts with its space. */
  CHECK(VORN_GetExpression(&e, &n, VORN_PeekNext) == VORN_OK && e == list && n == 5);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == list && n == 5);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == list + 5 && n == 7);
  CHECK(e[0] == ' ');
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == list + 12 && n == 8);
  e = kStale;
  n = 7;
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == NULL && n == 0);
  /* Back: the one that ends at the cursor, then to the start, then out. */
  CHECK(VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && e == list + 12 && n == 8);
  CHECK(VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && e == list + 5);
  CHECK(VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && e == list);
  CHECK(VORN_GetExpression(&e, &n, VORN_StepBack) == VORN_OK && e == NULL && n == 0);

  /* Refusals: the out-parameters null, the cursor where it was; a bad step
   * wins over a text without its delimiters. */
  CHECK(VORN_GetExpression(NULL, &n, VORN_TakeNext) == VORN_ERR_MISSING);
  CHECK(VORN_GetExpression(&e, NULL, VORN_TakeNext) == VORN_ERR_MISSING && e == NULL);
  CHECK(VORN_GetExpression(NULL, &n, 3) == VORN_ERR_MISSING);
  CHECK(VORN_GetExpression(&e, &n, 3) == VORN_ERR_STEP && e == NULL && n == 0);
  CHECK(VORN_GetExpression(&e, &n, -1) == VORN_ERR_STEP);
  CHECK(VORN_SetContent("a=\"1", 4) == VORN_OK);
  CHECK(VORN_GetExpression(&e, &n, 3) == VORN_ERR_STEP);
  e = kStale;
  n = 7;
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_ERR_SHAPE && e == NULL && n == 0);
  CHECK(VORN_GetContent(&content, &length) == VORN_OK && length == 5);
  CHECK(VORN_SetContent("abc", 3) == VORN_OK);  /* no "=" and no ")" */
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_ERR_SHAPE);
  /* Bytes without "=" before the ")" are passed over. */
  CHECK(VORN_GetCommand("C(a=\"1\" xyz)", 12, &content, &length) == VORN_OK);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && n == 5);
  CHECK(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == NULL);
}

/* What VORN_GetToken gives for expression[0 .. length). */
struct Split {
  int32_t code;
  const char* name;
  int32_t name_length;
  const char* value;
  int32_t value_length;
};

static struct Split SplitOf(const char* expression, int32_t length) {
  struct Split s;
  s.name = s.value = kStale;
  s.name_length = s.value_length = 7;
  s.code = VORN_GetToken(expression, length, &s.name, &s.name_length, &s.value,
                         &s.value_length);
  return s;
}

static void GetToken(void) {
  static const char e[] = " key=\"value\"";
  const char* name = kStale;
  const char* value = kStale;
  const char* content;
  const char* before;
  int32_t name_length = 7, value_length = 7, length, length_before;
  struct Split s;

  CHECK(VORN_GetCommand("C(x=\"1\" y=\"2\")", 14, &content, &length) == VORN_OK);
  CHECK(VORN_GetExpression(&content, &length, VORN_TakeNext) == VORN_OK);
  CHECK(VORN_GetContent(&before, &length_before) == VORN_OK);

  s = SplitOf(e, 12);
  CHECK(s.code == VORN_OK && s.name == e && s.name_length == 4 && s.value == e + 6 &&
        s.value_length == 5);

  /* Shape: both lengths 0; the name set once the "=" is found, the value
   * once the first quotation mark after it is. */
  s = SplitOf("abc", 3);
  CHECK(s.code == VORN_ERR_SHAPE && s.name == NULL && s.value == NULL);
  CHECK(s.name_length == 0 && s.value_length == 0);
  s = SplitOf(e, 5);
  CHECK(s.code == VORN_ERR_SHAPE && s.name == e && s.value == NULL && s.name_length == 0);
  s = SplitOf(e, 11);
  CHECK(s.code == VORN_ERR_SHAPE && s.name == e && s.value == e + 6);
  CHECK(s.name_length == 0 && s.value_length == 0);
  s = SplitOf("a=\"\"", 3);  /* the second quotation mark past the length */
  CHECK(s.code == VORN_ERR_SHAPE);
  s = SplitOf("=\"\"", 3);
  CHECK(s.code == VORN_OK && s.name_length == 0 && s.value_length == 0);
  s = SplitOf(e, -1);
  CHECK(s.code == VORN_ERR_SHAPE && s.name == NULL && s.value == NULL);
  /* A NUL ends the expression whatever the length. */
  s = SplitOf("a=\"\0\"", 5);
  CHECK(s.code == VORN_ERR_SHAPE);

  /* Null pointers win over a bad length. */
  CHECK(VORN_GetToken(NULL, -1, &name, &name_length, &value, &value_length) ==
        VORN_ERR_MISSING);
  CHECK(name == NULL && value == NULL && name_length == 0 && value_length == 0);
  CHECK(VORN_GetToken(e, 12, NULL, &name_length, &value, &value_length) == VORN_ERR_MISSING);
  CHECK(VORN_GetToken(e, 12, &name, NULL, &value, &value_length) == VORN_ERR_MISSING);
  CHECK(VORN_GetToken(e, 12, &name, &name_length, NULL, &value_length) == VORN_ERR_MISSING);
  CHECK(VORN_GetToken(e, 12, &name, &name_length, &value, NULL) == VORN_ERR_MISSING);

  /* It read and changed no state. */
  CHECK(VORN_GetContent(&content, &length) == VORN_OK && content == before &&
        length == length_before);
}

/* Whether the n bytes at p from `from` on are all zero. */
static int ZerosFrom(const char* p, int32_t from, int32_t n) {
  int32_t i;
  for (i = from; i < n; ++i) {
    if (p[i] != 0) return 0;
  }
  return 1;
}

static void Builder(void) {
  static char big[6000];
  const char* text;
  char copy[64];
  int32_t length;

  /* Nothing started. */
  CHECK(VORN_AddToken("a", 1, "1", 1) == VORN_ERR_MISSING);
  CHECK(VORN_AddContent("x", 1) == VORN_ERR_MISSING);
  CHECK(VORN_GetSyntaxStr() == NULL);

  /* Refused names start no text. */
  CHECK(VORN_AddCommand(NULL, 0) == VORN_ERR_MISSING);
  CHECK(VORN_AddCommand("SET", -1) == VORN_ERR_MISSING);
  CHECK(VORN_AddCommand("SET", 2147483647 - 5136) == VORN_ERR_MISSING);
  CHECK(VORN_AddToken("a", 1, "1", 1) == VORN_ERR_MISSING);
  CHECK(VORN_GetSyntaxStr() == NULL);

  CHECK(VORN_AddCommand("SET", 3) == VORN_OK);
  CHECK(VORN_AddToken("a", 1, "1", 1) == VORN_OK);
  CHECK(VORN_AddToken("b", 1, "22", 2) == VORN_OK);
  /* Refusals leave the text as it was: null pointers also with length 0. */
  CHECK(VORN_AddToken(NULL, 0, "", 0) == VORN_ERR_MISSING);
  CHECK(VORN_AddToken("", 0, NULL, 0) == VORN_ERR_MISSING);
  CHECK(VORN_AddToken("c", -1, "3", 1) == VORN_ERR_MISSING);
  CHECK(VORN_AddToken("c", 1, "3", -1) == VORN_ERR_MISSING);
  CHECK(VORN_AddContent(NULL, 0) == VORN_ERR_MISSING);
  CHECK(VORN_AddContent("x", -1) == VORN_ERR_MISSING);
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL && strcmp(text, "SET(a=\"1\" b=\"22\" )") == 0);
  /* Zero bytes up to the first block of the growth rule, 5120 bytes. */
  CHECK(text != NULL && ZerosFrom(text, 19, 5120));
  /* Not reset: a second ")" and NUL go behind the first NUL. */
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL && strcmp(text, "SET(a=\"1\" b=\"22\" )") == 0 && text[19] == ')' &&
        text[20] == '\0');

  /* Own results: the text as the next command's name, then as a value. */
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL);
  if (text == NULL) return;
  length = (int32_t)strlen(text);
  memcpy(copy, text, (size_t)length + 1);
  CHECK(VORN_AddCommand(text, length) == VORN_OK);
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL && strncmp(text, copy, (size_t)length) == 0 && text[length] == '(' &&
        text[length + 1] == ')' && text[length + 2] == '\0');
  if (text == NULL) return;
  CHECK(VORN_AddCommand("T", 1) == VORN_OK);
  CHECK(VORN_AddToken("k", 1, "v", 1) == VORN_OK);
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL);
  if (text == NULL) return;
  /* The value: the text, its NUL and one of the zeros after it. */
  CHECK(VORN_AddToken("again", 5, text, 11) == VORN_OK);
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL && memcmp(text, "T(k=\"v\" )\0again=\"T(k=\"v\" )\0\0\" )", 32) == 0);

  /* NUL bytes copied as they are; the length counted as the header says:
   * name + 1, each token's lengths + 4, each count, and 1 for ")". */
  CHECK(VORN_AddCommand("N\0M", 3) == VORN_OK);
  CHECK(VORN_AddToken("a\0", 2, "\0b", 2) == VORN_OK);
  CHECK(VORN_AddContent("\0\0\0", 3) == VORN_OK);
  text = VORN_GetSyntaxStr();
  length = 3 + 1 + (2 + 2 + 4) + 3 + 1;
  CHECK(text != NULL && text[length - 1] == ')' && text[length] == '\0' && text[1] == '\0');

  /* Past the first block: 6000 bytes of content from a two-byte text grow
   * it by a step of 6000 + 16 bytes; zeros after the NUL up to there. */
  memset(big, 'x', sizeof big);
  CHECK(VORN_AddCommand("C", 1) == VORN_OK);
  CHECK(VORN_AddContent(big, 6000) == VORN_OK);
  text = VORN_GetSyntaxStr();
  CHECK(text != NULL && (int32_t)strlen(text) == 6003 && text[6002] == ')');
  CHECK(text != NULL && ZerosFrom(text, 6003, 5120 + 6016));

  /* Freeing ends the text, and is safe at any time. */
  VORN_SyntaxFreeMem();
  VORN_SyntaxFreeMem();
  CHECK(VORN_GetSyntaxStr() == NULL);
  CHECK(VORN_AddToken("a", 1, "1", 1) == VORN_ERR_MISSING);
}

static void Base64(void) {
  unsigned char bytes[400];
  char kept[128];
  int32_t n, i, length;
  const char* text;
  const unsigned char* back;
  size_t chars;

  /* Lengths, zero tails and round trips, n from 0 to 400. */
  for (i = 0; i < 400; ++i) bytes[i] = (unsigned char)(i * 29 + 1);
  for (n = 0; n <= 400; ++n) {
    text = VORN_Base64Encode(bytes, n);
    CHECK(text != NULL);
    if (text == NULL) break;
    chars = strlen(text);
    CHECK(chars == VORN_BASE64_ENCODED_LENGTH(n));
    CHECK(VORN_BASE64_BUFFER_SIZE(n) >= VORN_BASE64_ENCODED_LENGTH(n) + 7);
    CHECK(ZerosFrom(text, (int32_t)chars, (int32_t)VORN_BASE64_BUFFER_SIZE(n)));
    /* CR LF after every 76 characters of complete groups, and only there. */
    CHECK(n % 57 != 0 || n == 0 || (text[chars - 2] == '\r' && text[chars - 1] == '\n'));
    CHECK(n % 57 == 0 || text[chars - 1] != '\n');
    CHECK(n < 57 || (text[76] == '\r' && text[77] == '\n'));
    /* Its own result back. */
    length = (int32_t)chars;
    back = VORN_Base64Decode(text, &length);
    CHECK(back != NULL && length == n && memcmp(back, bytes, (size_t)n) == 0);
    CHECK((uint32_t)n <= VORN_BASE64_DECODED_MAX(chars));
    CHECK(back != NULL && ZerosFrom((const char*)back, n, (int32_t)chars + 1));
  }
  text = VORN_Base64Encode(bytes, 57);
  CHECK(text != NULL && strlen(text) == 78);
  text = VORN_Base64Encode(text, 78);  /* the text just encoded */
  CHECK(text != NULL && strlen(text) == VORN_BASE64_ENCODED_LENGTH(78));

  /* Lenient decoding; "=" ends the data first or right after a character. */
  length = 7;
  back = VORN_Base64Decode("Zm9vYmE", &length);
  CHECK(back != NULL && (uint32_t)length == VORN_BASE64_DECODED_MAX(7));
  length = 9;
  back = VORN_Base64Decode("Z!m\r\n9 v*", &length);
  CHECK(back != NULL && length == 3 && memcmp(back, "foo", 4) == 0);
  length = 5;
  back = VORN_Base64Decode("Zm=9v", &length);
  CHECK(back != NULL && length == 1 && back[0] == 'f' && back[1] == 0);
  length = 6;
  back = VORN_Base64Decode("Zm\n=9v", &length);
  CHECK(back != NULL && length == 3 && memcmp(back, "foo", 3) == 0);
  length = 5;
  back = VORN_Base64Decode("=Zm9v", &length);
  CHECK(back != NULL && length == 0 && back[0] == 0);
  /* Nothing beyond *length is read: the text here has no NUL. */
  memcpy(kept, "Zm9vYmFy", 8);
  length = 4;
  back = VORN_Base64Decode(kept, &length);
  CHECK(back != NULL && length == 3 && back[3] == 0);

  /* No bytes need no pointer. */
  text = VORN_Base64Encode(NULL, 0);
  CHECK(text != NULL && text[0] == '\0');
  length = 0;
  back = VORN_Base64Decode(NULL, &length);
  CHECK(back != NULL && length == 0 && back[0] == 0);

  /* Refusals leave the previous result as it was. */
  text = VORN_Base64Encode("foobar", 6);
  CHECK(text != NULL);
  if (text == NULL) return;
  CHECK(VORN_Base64Encode(NULL, 1) == NULL);
  CHECK(VORN_Base64Encode(bytes, -1) == NULL);
  CHECK(VORN_Base64Encode(bytes, VORN_BASE64_ENCODE_MAX + 1) == NULL);
  CHECK(strcmp(text, "Zm9vYmFy") == 0);
  length = 8;
  back = VORN_Base64Decode(text, &length);
  CHECK(back != NULL && length == 6);
  if (back == NULL) return;
  CHECK(VORN_Base64Decode("Zm9v", NULL) == NULL);
  length = 4;
  CHECK(VORN_Base64Decode(NULL, &length) == NULL && length == 0);
  length = -1;
  CHECK(VORN_Base64Decode("Zm9v", &length) == NULL && length == 0);
  length = VORN_BASE64_DECODE_MAX + 1;
  CHECK(VORN_Base64Decode("Zm9v", &length) == NULL && length == 0);
  CHECK(memcmp(back, "foobar", 7) == 0);

  /* The most n bytes of text decode to. */
  CHECK(VORN_BASE64_DECODED_MAX(0) == 0 && VORN_BASE64_DECODED_MAX(1) == 0);
  CHECK(VORN_BASE64_DECODED_MAX(2) == 1 && VORN_BASE64_DECODED_MAX(3) == 2);
  CHECK(VORN_BASE64_DECODED_MAX(4) == 3 && VORN_BASE64_DECODED_MAX(2147483647) == 1610612735u);

  VORN_Base64FreeMem();
  VORN_Base64FreeMem();
}

static void ResultNames(void) {
  int32_t code = VORN_OK;
  CHECK(strcmp(VORN_RESULT_NAME(VORN_OK), "VORN_OK") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_MISSING), "VORN_ERR_MISSING") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_AddCommand(NULL, 0)), "VORN_ERR_MISSING") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_SHAPE), "VORN_ERR_SHAPE") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(VORN_ERR_STEP), "VORN_ERR_STEP") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(7), "unknown") == 0);
  CHECK(strcmp(VORN_RESULT_NAME(code - 4), "unknown") == 0);
  CHECK(VORN_OK == 0 && VORN_ERR_MISSING == -1 && VORN_ERR_SHAPE == -2 && VORN_ERR_STEP == -3);
  CHECK(VORN_PeekNext == 0 && VORN_TakeNext == 1 && VORN_StepBack == 2);
}

int main(void) {
  NothingLoaded();
  GetCommand();
  SetContentAndSteps();
  GetToken();
  Builder();
  Base64();
  ResultNames();
  return CheckResult();
}
