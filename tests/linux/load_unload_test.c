/* Loads the library, uses all three families without releasing anything,
 * and unloads it, over and over: the unload must give back every block
 * (LeakSanitizer in the sanitizer builds sees any that stays), and the heap
 * in use must not grow from one cycle to the next.
 *   vorn_load_unload_test [cycles]   (10000 when not given) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VORN_Utils.h"

typedef int32_t(VORN_CALL *GetCommandFn)(const char*, int32_t, const char**, int32_t*);
typedef int32_t(VORN_CALL *GetExpressionFn)(const char**, int32_t*, int32_t);
typedef int32_t(VORN_CALL *AddCommandFn)(const char*, int32_t);
typedef int32_t(VORN_CALL *AddTokenFn)(const char*, int32_t, const char*, int32_t);
typedef int32_t(VORN_CALL *AddContentFn)(const char*, int32_t);
typedef const char*(VORN_CALL *GetSyntaxStrFn)(void);
typedef const char*(VORN_CALL *EncodeFn)(const void*, int32_t);
typedef const unsigned char*(VORN_CALL *DecodeFn)(const char*, int32_t*);

static size_t HeapInUse(void) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

#define LOOKUP(lib, type, name) ((type)dlsym(lib, name))

/* One cycle; returns 0 when every answer was right. */
static int Cycle(void) {
  void* lib = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  GetCommandFn get_command = LOOKUP(lib, GetCommandFn, "VORN_GetCommand");
  GetExpressionFn get_expression = LOOKUP(lib, GetExpressionFn, "VORN_GetExpression");
  AddCommandFn add_command = LOOKUP(lib, AddCommandFn, "VORN_AddCommand");
  AddTokenFn add_token = LOOKUP(lib, AddTokenFn, "VORN_AddToken");
  AddContentFn add_content = LOOKUP(lib, AddContentFn, "VORN_AddContent");
  GetSyntaxStrFn get_syntax_str = LOOKUP(lib, GetSyntaxStrFn, "VORN_GetSyntaxStr");
  EncodeFn encode = LOOKUP(lib, EncodeFn, "VORN_Base64Encode");
  DecodeFn decode = LOOKUP(lib, DecodeFn, "VORN_Base64Decode");
  if (!get_command || !get_expression || !add_command || !add_token || !add_content ||
      !get_syntax_str || !encode || !decode) {
    fprintf(stderr, "an export is missing\n");
    return 1;
  }

  int bad = 0;
  char big[6000];
  const char* text;
  const char* name;
  int32_t name_length;
  const char* e;
  int32_t n;
  memset(big, 'x', sizeof big);
  /* The builder's buffer and the codec's result both stay allocated. */
  bad |= add_command("PUT", 3) != VORN_OK;
  bad |= add_token("a", 1, "1", 1) != VORN_OK;
  bad |= add_content(big, (int32_t)sizeof big) != VORN_OK; /* grows the buffer */
  text = get_syntax_str();
  bad |= text == NULL;
  bad |= encode("foobar", 6) == NULL;
  n = 8;
  bad |= decode("Zm9vYmFy", &n) == NULL || n != 6; /* replaces the encoded text */
  bad |= encode("foo", 3) == NULL;
  if (text != NULL) {
    bad |= get_command(text, (int32_t)strlen(text), &name, &name_length) != VORN_OK;
    bad |= get_expression(&e, &n, VORN_TakeNext) != VORN_OK || n != 5;
  }
  if (dlclose(lib) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 1;
  }
  return bad;
}

int main(int argc, char** argv) {
  const long cycles = argc > 1 ? strtol(argv[1], NULL, 10) : 10000;
  const long warm_up = cycles < 100 ? cycles : 100;
  long i;
  size_t before, after;

  for (i = 0; i < warm_up; ++i) {
    if (Cycle() != 0) {
      fprintf(stderr, "cycle %ld gave a wrong answer\n", i);
      return 1;
    }
  }
  /* The unload really took the library out of the process. */
  if (dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) != NULL) {
    fprintf(stderr, "the library stayed loaded after dlclose\n");
    return 1;
  }
  before = HeapInUse();
  for (; i < cycles; ++i) {
    if (Cycle() != 0) {
      fprintf(stderr, "cycle %ld gave a wrong answer\n", i);
      return 1;
    }
  }
  after = HeapInUse();
  printf("%ld load/unload cycles; heap in use after the warm-up %zu bytes, at the end %zu\n",
         cycles, before, after);
  if (after > before) {
    fprintf(stderr, "the heap in use grew by %zu bytes\n", after - before);
    return 1;
  }
  return 0;
}
