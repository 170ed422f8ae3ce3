/* Drive monitor benchmarks: an ini look-up in a 16 KiB file against reading
 * the file into memory, and the history update of six simulated drives on a
 * new day against one file replacement. Prints BENCH lines. */
#include "discovery.h"
#include "drivesim.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "inifile.h"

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

static time_t fake_now;
static time_t fake_clock(void)
{
    return fake_now;
}

static void lookup(void)
{
    static char text[INI_MAX_FILE_SIZE];
    static char buf[INI_MAX_FILE_SIZE + 1];
    int len = 0, n = 0, rounds = 2000;
    char got[64];
    double t0, t_lookup, t_read;

    /* sections of history keys up to just below the limit */
    while (len < INI_MAX_FILE_SIZE - 400) {
        len += snprintf(text + len, sizeof text - (size_t)len, "[SERIAL%04d]\n", n++);
        for (int k = 0; k < 10 && len < INI_MAX_FILE_SIZE - 400; k++)
            len += snprintf(text + len, sizeof text - (size_t)len, "WorkLoadOfDay0%d=%d\n", k, 1000000 + k);
    }
    len += snprintf(text + len, sizeof text - (size_t)len, "[LAST]\ncurrTime0=63048948409\n");
    FILE *f = fopen("big.ini", "wb");
    fwrite(text, 1, (size_t)len, f);
    fclose(f);

    printf("# ini file of %d bytes, %d sections\n", len, n + 1);
    printf("BASELINE dsfileread dsini\n");
    for (int run = 0; run < 3; run++) {
        t0 = now_us();
        for (int i = 0; i < rounds; i++) {
            FILE *in = fopen("big.ini", "rb");
            size_t got_n = fread(buf, 1, sizeof buf - 1, in);
            buf[got_n] = '\0';
            fclose(in);
        }
        t_read = (now_us() - t0) / rounds;
        t0 = now_us();
        for (int i = 0; i < rounds; i++)
            if (!read_profile_string("LAST", "currTime0", got, sizeof got, "", "big.ini"))
                fprintf(stderr, "look-up failed\n");
        t_lookup = (now_us() - t0) / rounds;
        printf("BENCH dsfileread.lookup_16k %.2f us\n", t_read);
        printf("BENCH dsini.lookup_16k %.2f us goal value < 50 us\n", t_lookup);
    }
}

static void history(void)
{
    static ini_doc doc;
    ds_fixture f;
    int days = 7;
    double t0, t_update, t_one;
    unsigned long repl;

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
    /* three runs of a week of new days, each against as many single file
     * replacements */
    for (int run = 0; run < 3; run++) {
        repl = ini_replacements;
        t0 = now_us();
        for (int i = 1; i <= days; i++) {
            fake_now += 86400;
            ds_stamp_renew();
            FindDevice();
        }
        t_update = (now_us() - t0) / days / 1000.0;
        repl = (ini_replacements - repl) / (unsigned long)days;

        ini_doc_load(&doc, "Workload.ini");
        t0 = now_us();
        for (int i = 0; i < days; i++) {
            doc.dirty = 1;
            ini_doc_save(&doc, "Workload.ini");
        }
        t_one = (now_us() - t0) / days / 1000.0;
        printf("BENCH dsreplace.update_6_drives_new_day %.3f ms\n", t_one);
        printf("BENCH dshistory.update_6_drives_new_day %.3f ms goal value < 100 ms (%lu file replacements per "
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
