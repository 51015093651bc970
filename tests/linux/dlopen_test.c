/* Loads the library by its file name, finds the parser's exports by name,
 * reads a command through them, and unloads it. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "VORN_Utils.h"
#include "support/c_check.h"

/* The types give dlsym's untyped pointers the signatures and calling convention of the exports, so
   they have to agree with the public header. Main looks the functions up in a second load of the
   library, lets get_command set the text, and then walks its expressions forward past the end and
   back past the start. The function pointers are good only until the last dlclose. */
typedef int32_t(VORN_CALL *GetCommandFn)(const char*, int32_t, const char**, int32_t*);
typedef int32_t(VORN_CALL *GetExpressionFn)(const char**, int32_t*, int32_t);
typedef int32_t(VORN_CALL *GetTokenFn)(const char*, int32_t, const char**, int32_t*,
                                       const char**, int32_t*);


int main(void) {
  /* Loading and unloading with no call in between. */
  void* lib = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  CHECK(lib != NULL);
  /* CHECK does not leave the function, so a null handle needs its own return. */
  if (lib == NULL) return 1;
  CHECK(dlclose(lib) == 0);

  lib = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) return 1;
  GetCommandFn get_command = (GetCommandFn)dlsym(lib, "VORN_GetCommand");
  GetExpressionFn get_expression = (GetExpressionFn)dlsym(lib, "VORN_GetExpression");
  GetTokenFn get_token = (GetTokenFn)dlsym(lib, "VORN_GetToken");
  CHECK(get_command && get_expression && get_token);
  /* Calling through a null pointer would crash before any result is printed. */
  if (!(get_command && get_expression && get_token)) return 1;

  static const char text[] = "SET(a=\"1\" b=\"22\" )";
  const char* name;
  int32_t name_length;
  CHECK(get_command(text, 18, &name, &name_length) == VORN_OK);
  CHECK(name == text && name_length == 3);

  const char* e;
  int32_t n;
  /* The first expression covers offsets 4 to 8, and the second starts at 4 + 5 = 9, with the
     space. */
  CHECK(get_expression(&e, &n, VORN_TakeNext) == VORN_OK && e == text + 4 && n == 5);
  CHECK(get_expression(&e, &n, VORN_TakeNext) == VORN_OK && e == text + 9 && n == 7);
  const char *tn, *tv;
  int32_t tnl, tvl;
  CHECK(get_token(e, n, &tn, &tnl, &tv, &tvl) == VORN_OK);
  CHECK(tnl == 2 && memcmp(tn, " b", 2) == 0 && tvl == 2 && memcmp(tv, "22", 2) == 0);
  /* The walk can stand past the last expression, so the first step back gives offset 9 and the
     second 4. */
  CHECK(get_expression(&e, &n, VORN_TakeNext) == VORN_OK && e == NULL);
  CHECK(get_expression(&e, &n, VORN_StepBack) == VORN_OK && e == text + 9);
  CHECK(get_expression(&e, &n, VORN_StepBack) == VORN_OK && e == text + 4);
  /* Before the first expression the answer is again success with a null pointer. */
  CHECK(get_expression(&e, &n, VORN_StepBack) == VORN_OK && e == NULL);
  CHECK(dlclose(lib) == 0);

  /* The whole program counts as one test, however many checks failed. */
  printf("%d passed, %d failed\n", check_failures ? 0 : 1, check_failures ? 1 : 0);
  return CheckResult();
}
