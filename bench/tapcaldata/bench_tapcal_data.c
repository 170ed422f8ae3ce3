/* Tapcal's HEX reader and linearization fit, timed. Each figure has a
 * baseline measured in the same run: reading the HEX file into memory, and
 * the fit's first scaling pass. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "datafile.h"
#include "linfit.h"

/* CLOCK_MONOTONIC is unaffected by wall-clock changes, so the differences between calls are true
   elapsed milliseconds. */
static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static char *read_file(const char *path, size_t *n)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    /* The file is read in a single fread of at most 1 MiB (1 << 20 bytes), so any longer file is
       cut short. The text is not NUL-terminated, which is why its length n goes to hex_parse. */
    char *buf = malloc(1 << 20);
    *n = fread(buf, 1, 1 << 20, f);
    fclose(f);
    return buf;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_tapcal_data WHOLE.hex\n");
        return 1;
    }
    /* Five runs of each, every run printed with its baseline (the table
     * takes the medians). */
    enum { RUNS = 5, ROUNDS = 40 };
    /* Static, so the image-sized buffer is not on the stack. It is reused by every round. */
    static uint8_t image[HEX_IMAGE_SIZE];
    size_t n = 0;
    printf("BASELINE tapcal-hex-read tapcal-hex\n");
    for (int run = 0; run < RUNS; run++) {
        double read_ms = 0, parse_ms = 0;
        for (int r = 0; r < ROUNDS; r++) {
            /* Reading is timed from t0 to t1 and parsing from t1 to t2. Each is summed over the 40
               rounds and printed as a mean. */
            double t0 = now_ms();
            char *text = read_file(argv[1], &n);
            double t1 = now_ms();
            /* A failed read or parse ends the benchmark with status 1. */
            if (!text || hex_parse(text, n, image) != HEX_OK) {
                fprintf(stderr, "bad image\n");
                return 1;
            }
            double t2 = now_ms();
            read_ms += t1 - t0;
            parse_ms += t2 - t1;
            free(text);
        }
        printf("BENCH tapcal-hex-read.image %.4f ms\n", read_ms / ROUNDS);
        printf("BENCH tapcal-hex.image %.4f ms goal value < 5 ms (a whole 32 KiB image, %zu bytes of text)\n",
               parse_ms / ROUNDS, n);
    }

    /* the fit on a bowed, rotated sensor */
    int cx[25], cy[25];
    const int *order = lin_order(3);
    for (int i = 0; i < 25; i++) {
        /* u and v map the targets onto about −1…1 around 1024. The points are rotated by 0.02 rad,
           and x is bowed by 30 × (1 − u²) while y is bowed by 25 × (1 − v²). For example, a target
           with ty = 1024 gets the full 30 added to x, and one with ty = 0 gets none. */
        double tx = lin_target_x(i), ty = lin_target_y(i), u = (ty - 1024) / 1024, v = (tx - 1024) / 1024;
        double x = 1024 + (tx - 1024) * cos(0.02) - (ty - 1024) * sin(0.02) + 30 * (1 - u * u);
        double y = 1024 + (tx - 1024) * sin(0.02) + (ty - 1024) * cos(0.02) - 25 * (1 - v * v);
        /* Each point is stored at index order[i], in the sequence that lin_order(3) gives. */
        cx[order[i]] = (int)lround(x);
        cy[order[i]] = (int)lround(y);
    }
    enum { FITS = 4000 };
    static lin_fit f;
    printf("BASELINE tapcal-fit-scale tapcal-fit\n");
    for (int run = 0; run < RUNS; run++) {
        double t0 = now_ms();
        for (int r = 0; r < FITS; r++) {
            /* The baseline zeroes the fit state and copies the points on every iteration, then
               runs the first scaling steps, all inside the timed loop. */
            memset(&f, 0, sizeof f);
            f.range_x = f.range_y = 2047;
            for (int i = 0; i < 25; i++) {
                f.px[i] = cx[i];
                f.py[i] = cy[i];
            }
            lin_scale_points(&f);
            lin_cell_deltas(&f);
        }
        double t1 = now_ms();
        int failed = 0;
        for (int r = 0; r < FITS; r++)
            failed |= lin_fit_run(&f, cx, cy);
        double t2 = now_ms();
        printf("BENCH tapcal-fit-scale.fit %.5f ms\n", (t1 - t0) / FITS);
        printf("BENCH tapcal-fit.fit %.5f ms goal value < 1 ms (synthetic data%s)\n", (t2 - t1) / FITS,
               failed ? "; FIT FAILED" : "");
    }
    return 0;
}
