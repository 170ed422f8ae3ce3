/* One periodic check of the emulated drives (run under ds-mockdrives),
 * FTP off, against the bare IDENTIFY and SMART ioctls of the same drives
 * to the same stand-in, by the wall clock: interleaved rounds (the order
 * swapped every round), one BENCH line each per round; the table holds the
 * goal against the median of the rounds' ratios. Prints BENCH lines. */
#include "discovery.h"
#include "drivesentry.h"
#include "dsclock.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* The bare IDENTIFY and SMART ioctls of the drive nodes in the check's
 * order, up to as many drives as it keeps; the count that answered. */
static int bare_ioctls(const ds_drive_ops *ops)
{
    unsigned char id[512], smart[516];
    int drives = 0;

    for (char c = 'a'; c <= 'z' && drives < MAX_DEVICES; c++) {
        char node[16];
        unsigned long sectors;
        int fd;
        snprintf(node, sizeof node, "/dev/sd%c", c);
        fd = ops->open(node, DS_OPEN_RDWR);
        if (fd < 0)
            continue;
        if (ops->identify(fd, id) == 0) {
            ops->smart_enable(fd);
            ops->smart_read(fd, smart);
            ops->size_sectors(fd, &sectors);
            drives++;
        }
        ops->close(fd);
    }
    return drives;
}

int main(void)
{
    const ds_drive_ops *ops = ds_drive();
    int rounds = 3, runs = 15, drives = 0;
    double t0, bare = 0, check = 0;

    ds_stamp_renew();
    printf("BASELINE dsioctl dscheck\n");
    for (int run = 0; run < runs; run++) {
        for (int half = 0; half < 2; half++) {
            if ((half == 0) == (run % 2 == 0)) {
                t0 = now_ms();
                for (int r = 0; r < rounds; r++)
                    drives = bare_ioctls(ops);
                bare = (now_ms() - t0) / rounds;
            } else {
                t0 = now_ms();
                for (int r = 0; r < rounds; r++)
                    ds_periodic_check();
                check = (now_ms() - t0) / rounds;
            }
        }
        printf("BENCH dsioctl.check_6_emulated %.3f ms\n", bare);
        printf("BENCH dscheck.check_6_emulated %.3f ms goal ratio <= 2 x\n", check);
        fflush(stdout);
    }
    printf("# %d emulated drives, %d found by the check\n", drives, phycnt);
    return phycnt == 6 ? 0 : 1;
}
