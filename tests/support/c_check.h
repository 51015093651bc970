/* CHECK for the small C hosts among the tests: reports a failed condition
 * with its place and counts it; the host returns CheckResult() from main. */
#ifndef VORN_TESTS_SUPPORT_C_CHECK_H_
#define VORN_TESTS_SUPPORT_C_CHECK_H_

#include <stdio.h>

static int check_failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++check_failures;                                                        \
    }                                                                          \
  } while (0)

static int CheckResult(void) { return check_failures == 0 ? 0 : 1; }

#endif /* VORN_TESTS_SUPPORT_C_CHECK_H_ */
