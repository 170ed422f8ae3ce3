/*
 * libds-fakeclock: a clock set by the test, for a program started with
 *
 *   LD_PRELOAD=libds-fakeclock.so DS_FAKE_TIME_FILE=F program ...
 *
 * time() answers the seconds since the epoch written in F, read anew at each
 * call, so the test moves the program's clock by rewriting the file; without
 * the variable or a number in F it answers the real time.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

time_t time(time_t *out)
{
    const char *file = getenv("DS_FAKE_TIME_FILE");
    struct timespec now;
    long long v;
    FILE *f;

    if (file != NULL && (f = fopen(file, "re")) != NULL) {
        int ok = fscanf(f, "%lld", &v) == 1;
        fclose(f);
        if (ok) {
            if (out != NULL)
                *out = (time_t)v;
            return (time_t)v;
        }
    }
    clock_gettime(CLOCK_REALTIME, &now);
    if (out != NULL)
        *out = now.tv_sec;
    return now.tv_sec;
}
