/* Builds a command text through the library and unloads it without calling
 * VORN_SyntaxFreeMem: the library must release the text by itself. Meant to
 * run under a leak checker, which reports the buffer if it was left behind
 * once the library is gone. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "VORN_Utils.h"
#include "support/c_check.h"

typedef int32_t(VORN_CALL *AddCommandFn)(const char*, int32_t);
typedef int32_t(VORN_CALL *AddTokenFn)(const char*, int32_t, const char*, int32_t);
typedef int32_t(VORN_CALL *AddContentFn)(const char*, int32_t);
typedef const char*(VORN_CALL *GetSyntaxStrFn)(void);


/* Builds a text that has outgrown the first allocation once, and checks it.
 * Keeps no pointer to it beyond this call. */
static void BuildText(void* lib) {
  AddCommandFn add_command = (AddCommandFn)dlsym(lib, "VORN_AddCommand");
  AddTokenFn add_token = (AddTokenFn)dlsym(lib, "VORN_AddToken");
  AddContentFn add_content = (AddContentFn)dlsym(lib, "VORN_AddContent");
  GetSyntaxStrFn get_syntax_str = (GetSyntaxStrFn)dlsym(lib, "VORN_GetSyntaxStr");
  CHECK(add_command && add_token && add_content && get_syntax_str);
  if (!(add_command && add_token && add_content && get_syntax_str)) return;

  static char raw[6000];
  memset(raw, 'x', sizeof raw);
  CHECK(add_command("SET", 3) == VORN_OK);
  CHECK(add_token("a", 1, "1", 1) == VORN_OK);
  CHECK(add_content(raw, (int32_t)sizeof raw) == VORN_OK);
  const char* text = get_syntax_str();
  CHECK(text != NULL);
  if (text == NULL) return;
  CHECK(strncmp(text, "SET(a=\"1\" xxx", 13) == 0);
  CHECK(strlen(text) == 10 + sizeof raw + 1);
}

/* Overwrites the stack that BuildText used, so that no stale copy of the
 * text's address keeps the buffer reachable in the leak checker's eyes. */
static void ScrubStack(void) {
  volatile char junk[8192];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0;
}

int main(void) {
  void* lib = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  CHECK(lib != NULL);
  if (lib == NULL) return 1;
  BuildText(lib);
  ScrubStack();
  CHECK(dlclose(lib) == 0);

  /* The library must really be gone: a copy that stays loaded would release
   * its text only at exit, and the leak check would prove nothing. */
  void* still = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  CHECK(still == NULL);
  if (still != NULL) dlclose(still);

  printf("%d passed, %d failed\n", check_failures ? 0 : 1, check_failures ? 1 : 0);
  return CheckResult();
}
