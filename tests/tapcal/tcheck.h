/* Minimal checks for Tapcal's C tests: failures are printed and counted;
 * tcheck_summary prints the closing line and gives the exit status. */
#ifndef TCHECK_H
#define TCHECK_H

#include <stdio.h>
#include <string.h>

/* Counters that the macros below update. Because they are static in a header, each including
   source file has its own pair. */
static int tcheck_failed, tcheck_passed;
/* The current case's name, shown in each failure line; it stays empty until the first TCASE. */
static const char *tcheck_case = "";

/* The do-while(0) wrapper makes the macro a single statement that works under an unbraced if. cond
   is evaluated once, and its text is printed on failure. */
#define CHECK(cond)                                                                                                   \
    do {                                                                                                              \
        if (cond)                                                                                                     \
            tcheck_passed++;                                                                                          \
        else {                                                                                                        \
            tcheck_failed++;                                                                                          \
            fprintf(stderr, "FAIL %s:%d [%s]: %s\n", __FILE__, __LINE__, tcheck_case, #cond);                       \
        }                                                                                                             \
    } while (0)

/* a and b are each evaluated once. A null on either side counts as a failure, even when both are
   null, and is printed as (null). */
#define CHECK_STR(a, b)                                                                                               \
    do {                                                                                                              \
        const char *a_ = (a), *b_ = (b);                                                                              \
        if (a_ && b_ && strcmp(a_, b_) == 0)                                                                          \
            tcheck_passed++;                                                                                          \
        else {                                                                                                        \
            tcheck_failed++;                                                                                          \
            fprintf(stderr, "FAIL %s:%d [%s]: \"%s\" != \"%s\"\n", __FILE__, __LINE__, tcheck_case, a_ ? a_ : "(null)", \
                    b_ ? b_ : "(null)");                                                                              \
        }                                                                                                             \
    } while (0)

/* A comma expression, so it can be used as a statement; name is evaluated twice. */
#define TCASE(name) (tcheck_case = (name), fprintf(stderr, "-- %s\n", name))

static int tcheck_summary(void)
{
    printf("%d passed, %d failed\n", tcheck_passed, tcheck_failed);
    /* The exit status is 1 if any check failed, else 0. */
    return tcheck_failed ? 1 : 0;
}

#endif
