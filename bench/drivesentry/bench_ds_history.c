/* Drive monitor benchmarks: an ini look-up in a 16 KiB file against reading
 * the file into memory, and the history update of six simulated drives on a
 * new day against as many bare replacements of the file as the update makes.
 * Each is measured in interleaved rounds against its baseline (the order
 * swapped every round), one BENCH line each per round: the table holds the
 * goal against the median of the rounds. Prints BENCH lines. */
#include "discovery.h"
#include "drivesim.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "inifile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

/* The CPU time of this process, user and system: what the look-up costs
 * itself, not the time other work on a shared or pinned machine takes from
 * it (the look-up reads a file the page cache holds and never waits). */
static double cpu_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static time_t fake_now;
static time_t fake_clock(void)
{
    return fake_now;
}

/* the look-up file: 16 KiB, well within the library's limit */
#define LOOKUP_FILE_SIZE (16 * 1024)

static void lookup(void)
{
    static char text[LOOKUP_FILE_SIZE];
    static char buf[LOOKUP_FILE_SIZE + 1];
    int len = 0, n = 0, rounds = 400, runs = 15;
    char got[64];
    double t0, t_lookup = 0, t_read = 0;

    /* sections of history keys up to just below 16 KiB */
    while (len < LOOKUP_FILE_SIZE - 400) {
        len += snprintf(text + len, sizeof text - (size_t)len, "[SERIAL%04d]\n", n++);
        for (int k = 0; k < 10 && len < LOOKUP_FILE_SIZE - 400; k++)
            len += snprintf(text + len, sizeof text - (size_t)len, "WorkLoadOfDay0%d=%d\n", k, 1000000 + k);
    }
    len += snprintf(text + len, sizeof text - (size_t)len, "[LAST]\ncurrTime0=63048948409\n");
    FILE *f = fopen("big.ini", "wb");
    fwrite(text, 1, (size_t)len, f);
    fclose(f);

    printf("# ini file of %d bytes, %d sections\n", len, n + 1);
    printf("BASELINE dsfileread dsini\n");
    for (int run = 0; run < runs; run++) {
        for (int half = 0; half < 2; half++) {
            if ((half == 0) == (run % 2 == 0)) {
                t0 = cpu_us();
                for (int i = 0; i < rounds; i++) {
                    FILE *in = fopen("big.ini", "rb");
                    size_t got_n = fread(buf, 1, sizeof buf - 1, in);
                    buf[got_n] = '\0';
                    fclose(in);
                }
                t_read = (cpu_us() - t0) / rounds;
            } else {
                t0 = cpu_us();
                for (int i = 0; i < rounds; i++)
                    if (!read_profile_string("LAST", "currTime0", got, sizeof got, "", "big.ini"))
                        fprintf(stderr, "look-up failed\n");
                t_lookup = (cpu_us() - t0) / rounds;
            }
        }
        printf("BENCH dsfileread.lookup_16k %.2f us\n", t_read);
        printf("BENCH dsini.lookup_16k %.2f us goal value < 50 us (the process's CPU time)\n", t_lookup);
    }
}

/* The floor of one replacement of the history file: the same text written
 * to a new file, flushed to the disk and renamed over it, by bare calls. */
static int replace_file(const char *text, int len)
{
    int fd = open("Workload.ini.floor", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int ok = fd >= 0 && write(fd, text, (size_t)len) == len && fsync(fd) == 0;

    if (fd >= 0 && close(fd) != 0)
        ok = 0;
    return ok && rename("Workload.ini.floor", "Workload.ini") == 0;
}

static void history(void)
{
    static ini_doc doc;
    ds_fixture f;
    int runs = 15;
    double t0, t_update = 0, t_same = 0;
    unsigned long repl = 0, same = 6;

    ds_drive_use(&ds_sim_ops);
    ds_set_clock(fake_clock);
    unlink("Workload.ini");
    for (char c = 'a'; c <= 'f'; c++) {
        ds_sim_drive d;
        char node[16], serial[16];
        snprintf(node, sizeof node, "/dev/sd%c", c);
        snprintf(serial, sizeof serial, "BENCH%c", c);
        ds_fx_default(&f);
        f.serial = serial;
        ds_sim_init(&d, node);
        ds_fx_identify(&f, d.identify);
        ds_fx_smart(&f, d.smart);
        d.sectors = f.sectors;
        ds_sim_add(&d);
    }
    fake_now = 1700000000;
    ds_stamp_renew();
    FindDevice();
    printf("BASELINE dsreplace dshistory\n");
    /* one new day per round against as many bare replacements of the file
     * as the day before made, by the wall clock: each replacement waits for
     * its file to reach the disk, and that wait is the most of the update */
    ini_doc_load(&doc, "Workload.ini");
    for (int run = 0; run < runs; run++) {
        for (int half = 0; half < 2; half++) {
            if ((half == 0) == (run % 2 == 0)) {
                t0 = now_us();
                for (unsigned long i = 0; i < same; i++)
                    if (!replace_file(doc.buf, doc.len))
                        fprintf(stderr, "file replacement failed\n");
                t_same = (now_us() - t0) / 1000.0;
            } else {
                repl = ini_replacements;
                t0 = now_us();
                fake_now += 86400;
                ds_stamp_renew();
                FindDevice();
                t_update = (now_us() - t0) / 1000.0;
                repl = ini_replacements - repl;
            }
        }
        /* the first round's floor, taken before any update was counted,
         * replaces the file once per drive */
        same = repl;
        ini_doc_load(&doc, "Workload.ini");
        printf("BENCH dsreplace.update_6_drives_new_day %.3f ms\n", t_same);
        printf("BENCH dshistory.update_6_drives_new_day %.3f ms goal ratio <= 2 x (%lu file replacements per "
               "update of %d drives)\n",
               t_update, repl, phycnt);
    }
}

int main(int argc, char **argv)
{
    char dir[] = "/tmp/ds-bench-XXXXXX";
    char cmd[64];

    (void)argc, (void)argv;
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 2;
    setenv("TIDEWELL_ROOT", dir, 1);
    lookup();
    history();
    snprintf(cmd, sizeof cmd, "rm -rf %s", dir);
    return system(cmd) == 0 ? 0 : 1;
}
