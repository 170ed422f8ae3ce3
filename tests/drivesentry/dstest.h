/* Minimal checks for the Drivesentry tests: failures are counted and
 * printed with their place, main returns the count. */
#ifndef DSTEST_H
#define DSTEST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Counts failed checks. Being static in a header, each test program that includes it gets its own
   counter, and DS_TEST_END reads it. */
static int ds_failures;

/* The do/while(0) wrapper lets the macro stand as one statement after an unbraced if. A failing
   check prints and counts but never stops the test, so the later checks still run. */
#define CHECK(cond)                                                                                          \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "%s:%d: FAIL: %s\n", __FILE__, __LINE__, #cond);                                 \
            ds_failures++;                                                                                   \
        }                                                                                                    \
    } while (0)

/* Works like CHECK but adds a case name to the message, for table-driven loops in which every case
   shares one file and line. */
#define CHECK_CASE(cond, name)                                                                               \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "%s:%d: FAIL [%s]: %s\n", __FILE__, __LINE__, (name), #cond);                    \
            ds_failures++;                                                                                   \
        }                                                                                                    \
    } while (0)

/* Compares with strcmp, so neither side may be NULL. a_ and b_ hold the arguments, so each is
   evaluated once even though it is also printed. */
#define CHECK_STR(a, b)                                                                                      \
    do {                                                                                                     \
        const char *a_ = (a), *b_ = (b);                                                                     \
        if (strcmp(a_, b_) != 0) {                                                                           \
            fprintf(stderr, "%s:%d: FAIL: %s == %s\n  got:  \"%s\"\n  want: \"%s\"\n", __FILE__, __LINE__, #a, \
                    #b, a_, b_);                                                                             \
            ds_failures++;                                                                                   \
        }                                                                                                    \
    } while (0)

/* Both sides are converted to long long before the comparison, so mixed signed and unsigned
   operands compare by value and print with one format. */
#define CHECK_EQ(a, b)                                                                                       \
    do {                                                                                                     \
        long long a_ = (long long)(a), b_ = (long long)(b);                                                  \
        if (a_ != b_) {                                                                                      \
            fprintf(stderr, "%s:%d: FAIL: %s == %s (%lld != %lld)\n", __FILE__, __LINE__, #a, #b, a_, b_);   \
            ds_failures++;                                                                                   \
        }                                                                                                    \
    } while (0)

/* A fresh private folder, made the working folder and TIDEWELL_ROOT. */
static inline const char *ds_test_dir(void)
{
    /* mkdtemp rewrites the X's in place, so the template must be writable and static. A second
       call would find no X's left, fail and exit with 2, so this works once per process. */
    static char dir[] = "/tmp/ds-test-XXXXXX";
    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        exit(2);
    }
    /* The root is exported before chdir, so the code under test and any child forked later see the
       same folder. */
    setenv("TIDEWELL_ROOT", dir, 1);
    /* From here on, relative paths such as Setting.ini land in the private folder. */
    if (chdir(dir) != 0)
        exit(2);
    return dir;
}

static inline void ds_rm_dir(const char *dir)
{
    char cmd[512];
    /* The folder is removed through the shell, with the path in single quotes; snprintf cuts the
       command to 511 characters. */
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", dir);
    if (system(cmd) != 0)
        fprintf(stderr, "could not remove %s\n", dir);
}

/* Whole text of a file (static buffer), "" when missing. */
static inline const char *ds_slurp(const char *path, size_t *len)
{
    /* A single 1 MiB buffer serves every call, so each call overwrites the text returned by the
       one before. Callers must compare or copy the text before slurping again. */
    static char buf[1 << 20];
    FILE *f = fopen(path, "rb");
    size_t n = 0;
    if (f) {
        /* One byte is kept for the terminator, so a longer file is cut to 1048575 bytes. An
           embedded zero byte ends the string early, which is why the length comes back separately. */
        n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
    }
    /* With no file n stays 0, which gives an empty string and a len of 0. */
    buf[n] = '\0';
    if (len)
        *len = n;
    return buf;
}

static inline int ds_spit(const char *path, const char *data, size_t len)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return -1;
    fwrite(data, 1, len, f);
    /* The count from fwrite is not checked. The result is fclose's: 0 on success, EOF when the
       final flush fails. */
    return fclose(f);
}

/* Meant as the last statement of main. It returns 1 when any check failed and 0 otherwise, so the
   exit status tells pass or fail rather than the count. */
#define DS_TEST_END()                                                                                        \
    do {                                                                                                     \
        if (ds_failures)                                                                                     \
            fprintf(stderr, "%d check(s) failed\n", ds_failures);                                            \
        else                                                                                                 \
            printf("all checks passed\n");                                                                   \
        return ds_failures ? 1 : 0;                                                                          \
    } while (0)

#endif
