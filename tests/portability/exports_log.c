/* Drives the thirteen exports with fixed pseudo-random inputs and writes
 * what each call gives to a log: result codes, lengths, offsets into the
 * caller's text, and every byte handed out. The inputs depend on nothing
 * but the seed, so the log is the same file on every machine; the cross
 * stages compare its digest across x86-64, aarch64 and s390x (big-endian).
 * Also checks that a decode gives back what was encoded.
 * Usage: vorn_exports_log LOG_FILE. Exits with 0 when every check held. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VORN_Utils.h"

static uint64_t g_state = 0x5EED2024u;
static FILE* g_log;
static int g_failures;

/* splitmix64: the same sequence on every machine. */
static uint64_t Next(void) {
  uint64_t z = (g_state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

static int32_t Below(int32_t n) { return (int32_t)(Next() % (uint64_t)n); }

/* A size: mostly short, sometimes a few lines, rarely large. */
static int32_t Size(int32_t large) {
  const int32_t pick = Below(100);
  if (pick < 80) return Below(120);
  if (pick < 97) return Below(4000);
  return Below(large);
}

/* Bytes drawn mostly from the command syntax's delimiters and the Base64
 * alphabet, so that the parser and the decoder meet their edge cases. */
static void Fill(char* out, int32_t n, int syntax) {
  static const char kSyntax[] = "ab =\"() \"=xyz";
  static const char kBase64[] = "ABCabc019+/=\r\n ";
  int32_t i;
  for (i = 0; i < n; ++i) {
    const int32_t pick = Below(10);
    if (pick < 6) {
      out[i] = syntax ? kSyntax[Below((int32_t)sizeof kSyntax - 1)]
                      : kBase64[Below((int32_t)sizeof kBase64 - 1)];
    } else {
      out[i] = (char)(Next() & 0xFF);
    }
  }
}

static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "check failed: %s\n", what);
    ++g_failures;
  }
}

static void LogBytes(const void* p, int32_t n) {
  fprintf(g_log, " %ld:", (long)n);
  if (p != NULL && n > 0) fwrite(p, 1, (size_t)n, g_log);
  fputc('\n', g_log);
}

/* Offset of p from base, -1 for NULL: addresses differ from run to run. */
static long At(const char* p, const char* base) { return p == NULL ? -1 : (long)(p - base); }

/* Bytes after a result up to its documented size must be zero. */
static void LogZeros(const void* result, int32_t from, int32_t to) {
  const unsigned char* bytes = (const unsigned char*)result;
  int32_t nonzero = 0, i;
  for (i = from; i < to; ++i) nonzero += bytes[i] != 0;
  fprintf(g_log, "zeros %ld..%ld nonzero %ld\n", (long)from, (long)to, (long)nonzero);
}

static void Base64Round(char* data, char* text) {
  const int32_t count = Size(200000);
  const char* encoded;
  const unsigned char* decoded;
  int32_t length, encoded_length;
  Fill(data, count, 0);
  encoded = VORN_Base64Encode(data, count);
  fprintf(g_log, "encode %ld", (long)count);
  if (encoded == NULL) {
    LogBytes(NULL, 0);
    ++g_failures;
    return;
  }
  encoded_length = (int32_t)strlen(encoded);
  Check((uint32_t)encoded_length == VORN_BASE64_ENCODED_LENGTH(count), "encoded length");
  LogBytes(encoded, encoded_length);
  LogZeros(encoded, encoded_length, (int32_t)VORN_BASE64_BUFFER_SIZE(count));

  switch (Below(4)) {
    case 0:  /* the own result back, whole */
      length = encoded_length;
      decoded = VORN_Base64Decode(encoded, &length);
      Check(decoded != NULL && length == count && memcmp(decoded, data, (size_t)count) == 0,
            "decode of the own result");
      break;
    case 1:  /* a copy with noise bytes scattered in, cut short at random */
      memcpy(text, encoded, (size_t)encoded_length);
      for (length = 0; length < encoded_length / 16; ++length) {
        text[Below(encoded_length)] = "!\r\n .=-"[Below(7)];
      }
      length = encoded_length > 0 ? Below(encoded_length + 1) : 0;
      decoded = VORN_Base64Decode(text, &length);
      break;
    case 2:  /* the own result encoded once more */
      encoded = VORN_Base64Encode(encoded, encoded_length / 2);
      length = encoded != NULL ? (int32_t)strlen(encoded) : 0;
      decoded = (const unsigned char*)encoded;
      break;
    default:  /* lenient decoding of anything */
      length = Size(20000);
      Fill(text, length, 0);
      decoded = VORN_Base64Decode(text, &length);
      break;
  }
  fprintf(g_log, "decode %s", decoded == NULL ? "null" : "ok");
  LogBytes(decoded, decoded == NULL ? 0 : length);
  if (Below(8) == 0) VORN_Base64FreeMem();
}

/* Builds a text of random pieces, some taken from the text so far. */
static void BuilderRound(char* piece, char* text, int32_t* text_length) {
  int32_t expected, pieces, i, rc;
  const char* built;
  int32_t n = Size(300);
  Fill(piece, n, 1);
  rc = VORN_AddCommand(piece, n);
  fprintf(g_log, "command %ld rc %ld\n", (long)n, (long)rc);
  expected = n + 1;
  pieces = Below(12);
  for (i = 0; i < pieces; ++i) {
    const int32_t kind = Below(5);
    int32_t a = Size(20000), b = Size(20000);
    const char* from = piece;
    if (kind == 4) {
      /* A part of the text built so far (note 2 of the header). */
      built = VORN_GetSyntaxStr();  /* appends ")" and a NUL */
      if (built == NULL) continue;
      expected += 2;
      from = built;
      a = a % expected;
      b = b % (expected - a);
    }
    Fill(piece, a + b, 1);
    if (kind == 0) {
      rc = VORN_AddContent(from, a);
      expected += rc == VORN_OK ? a : 0;
    } else {
      rc = VORN_AddToken(from, a, from + a, b);
      expected += rc == VORN_OK ? a + b + 4 : 0;
    }
    fprintf(g_log, "piece %ld %ld %ld rc %ld\n", (long)kind, (long)a, (long)b, (long)rc);
  }
  built = VORN_GetSyntaxStr();
  expected += 2;
  fprintf(g_log, "text");
  LogBytes(built, built == NULL ? 0 : expected);
  Check(built != NULL && built[expected - 2] == ')' && built[expected - 1] == '\0',
        "the text ends where its pieces say");
  if (built != NULL) {
    memcpy(text, built, (size_t)expected);
    *text_length = expected - 1;
  }
  if (Below(6) == 0) VORN_SyntaxFreeMem();
}

/* Reads a text: the one just built, or one of random bytes, under random
 * bounds and steps. */
static void ParserRound(char* text, int32_t text_length) {
  const char *name, *content, *expression, *token_name, *value;
  int32_t name_length, content_length, expression_length, token_name_length, value_length;
  int32_t rc, step, i;
  if (text_length == 0 || Below(3) == 0) {
    text_length = Size(5000);
    Fill(text, text_length, 1);
    text[text_length] = '\0';
  }
  if (Below(5) == 0) {
    const int32_t n = Below(text_length + 1);
    rc = VORN_SetContent(text, n);
    fprintf(g_log, "set %ld rc %ld\n", (long)n, (long)rc);
  } else {
    const int32_t n = Below(text_length + 3) - 1;
    rc = VORN_GetCommand(text, n, &name, &name_length);
    fprintf(g_log, "command %ld rc %ld name %ld %ld\n", (long)n, (long)rc, At(name, text),
            (long)name_length);
  }
  rc = VORN_GetContent(&content, &content_length);
  fprintf(g_log, "content rc %ld %ld %ld\n", (long)rc, At(content, text), (long)content_length);
  for (i = 0; i < 60; ++i) {
    step = Below(16) == 0 ? 3 : Below(3);
    rc = VORN_GetExpression(&expression, &expression_length, step);
    fprintf(g_log, "step %ld rc %ld %ld %ld", (long)step, (long)rc, At(expression, text),
            (long)expression_length);
    if (rc == VORN_OK && expression != NULL) {
      rc = VORN_GetToken(expression, expression_length - Below(2), &token_name,
                         &token_name_length, &value, &value_length);
      fprintf(g_log, " token rc %ld %ld %ld %ld %ld", (long)rc, At(token_name, text),
              (long)token_name_length, At(value, text), (long)value_length);
    }
    fputc('\n', g_log);
    if (rc == VORN_OK && expression == NULL && step == VORN_TakeNext) break;
  }
}

int main(int argc, char** argv) {
  enum { kRounds = 300, kRoom = 1 << 20 };
  char* data = malloc(kRoom);
  char* text = malloc(2 * kRoom);
  char* built = malloc(2 * kRoom);
  int32_t built_length = 0;
  int round;
  if (argc != 2 || data == NULL || text == NULL || built == NULL) {
    fprintf(stderr, "usage: vorn_exports_log LOG_FILE\n");
    return 2;
  }
  g_log = fopen(argv[1], "wb");
  if (g_log == NULL) {
    perror(argv[1]);
    return 2;
  }
  for (round = 0; round < kRounds; ++round) {
    fprintf(g_log, "round %d\n", round);
    Base64Round(data, text);
    BuilderRound(data, built, &built_length);
    ParserRound(built, built_length);
  }
  VORN_SyntaxFreeMem();
  VORN_Base64FreeMem();
  if (fclose(g_log) != 0) return 2;
  free(data);
  free(text);
  free(built);
  if (g_failures != 0) {
    fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  return 0;
}
