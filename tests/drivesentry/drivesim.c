/*
 * Simulates drives behind the ds_drive_ops table: a test fills records with ds_sim_init, registers
 * copies with ds_sim_add, and the drive layer then opens a node by path and gets back a small
 * integer handle. Each operation maps the handle to its record through drive_of, returns the
 * record's configured errno fault if set, and otherwise answers from the record or its backing
 * image. Reads and writes are clipped and faulted by sim_span first. ds_sim_reset frees every
 * handle, closing image descriptors, and empties the table between tests.
 */
#include "drivesim.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

static ds_sim_drive drives[DS_SIM_MAX];
static int count;
/* A handle is an index into these three arrays: the drive index, the image descriptor (-1 without
   an image) and an in-use flag. */
static int handle_drive[64];
static int handle_fd[64];
static int handle_used[64];
int ds_sim_smart_enables;

void ds_sim_init(ds_sim_drive *d, const char *node)
{
    memset(d, 0, sizeof *d);
    strncpy(d->node, node, sizeof d->node - 1);
    /* After the memset these would be 0 and fault sector 0, so -1 marks no fault. */
    d->read_error_lba = d->write_error_lba = d->short_lba = -1;
}

int ds_sim_add(const ds_sim_drive *d)
{
    if (count >= DS_SIM_MAX)
        return -1;
    /* The record is copied, so later edits to the caller's struct do not reach the registered
       drive. */
    drives[count++] = *d;
    return 0;
}

void ds_sim_reset(void)
{
    for (int i = 0; i < 64; i++) {
        if (handle_used[i] && handle_fd[i] >= 0)
            close(handle_fd[i]);
        handle_used[i] = 0;
    }
    count = 0;
    ds_sim_smart_enables = 0;
}

static ds_sim_drive *drive_of(int h)
{
    if (h < 0 || h >= 64 || !handle_used[h]) {
        errno = EBADF;
        return NULL;
    }
    return &drives[handle_drive[h]];
}

static int sim_open(const char *path, int flags)
{
    (void)flags;
    for (int i = 0; i < count; i++) {
        if (strcmp(drives[i].node, path) != 0)
            continue;
        /* The open fault is checked before a slot is taken, so a failing open uses no handle. */
        if (drives[i].fail_open) {
            errno = drives[i].fail_open;
            return -1;
        }
        for (int h = 0; h < 64; h++) {
            if (handle_used[h])
                continue;
            handle_fd[h] = -1;
            if (drives[i].image[0]) {
                handle_fd[h] = open(drives[i].image, O_RDWR | O_CLOEXEC);
                /* The slot is not yet marked used, so a failed image open leaves it free, with
                   errno from open. */
                if (handle_fd[h] < 0)
                    return -1;
            }
            handle_used[h] = 1;
            handle_drive[h] = i;
            return h;
        }
        /* The node matched but all 64 handle slots are taken. */
        errno = EMFILE;
        return -1;
    }
    errno = ENOENT;
    return -1;
}

static int sim_close(int h)
{
    if (!drive_of(h))
        return -1;
    if (handle_fd[h] >= 0)
        close(handle_fd[h]);
    handle_used[h] = 0;
    return 0;
}

static int sim_identify(int h, unsigned char id[DS_IDENTIFY_SIZE])
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    if (d->fail_identify) {
        errno = d->fail_identify;
        return -1;
    }
    memcpy(id, d->identify, DS_IDENTIFY_SIZE);
    return 0;
}

static int sim_smart_enable(int h)
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    /* Counted before the fault check, so failed enable attempts are counted too. */
    ds_sim_smart_enables++;
    if (d->fail_enable) {
        errno = d->fail_enable;
        return -1;
    }
    return 0;
}

static int sim_smart_read(int h, unsigned char buf[DS_SMART_HEADER + DS_SMART_SIZE])
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    if (d->fail_smart) {
        errno = d->fail_smart;
        return -1;
    }
    /* The header bytes come back zeroed ahead of the fixture's page. */
    memset(buf, 0, DS_SMART_HEADER);
    memcpy(buf + DS_SMART_HEADER, d->smart, DS_SMART_SIZE);
    return 0;
}

static int sim_size_sectors(int h, unsigned long *sectors)
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    *sectors = (unsigned long)d->sectors;
    return 0;
}

static int sim_size_bytes(int h, unsigned long long *bytes)
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    *bytes = d->sectors * 512ULL;
    return 0;
}

/* bytes of the transfer, after the end and the fault map */
static long sim_span(ds_sim_drive *d, size_t n, unsigned long long offset, long long fault_lba)
{
    /* Example: 8 sectors give 4096 bytes; offset 4000 with n 512 is clipped to 96; a fault at
       sector 7 (bytes 3584 to 4095) overlaps and gives EIO. */
    unsigned long long size = d->sectors * 512ULL;

    if (offset >= size)
        return 0;
    if (n > size - offset)
        n = (size_t)(size - offset);
    /* With short_lba 2, offset 0 and n 2048 give 1024 bytes; offset 1100 lies inside sector 2 and
       gives 0. */
    if (fault_lba >= 0 && (unsigned long long)fault_lba * 512 < offset + n
        && ((unsigned long long)fault_lba + 1) * 512 > offset) {
        errno = EIO;
        return -1;
    }
    /* a drive that gives up at a bad sector moves the bytes before it */
    if (d->short_lba >= 0 && (unsigned long long)d->short_lba * 512 < offset + n
        && ((unsigned long long)d->short_lba + 1) * 512 > offset)
        n = (unsigned long long)d->short_lba * 512 > offset ? (size_t)((unsigned long long)d->short_lba * 512 - offset) : 0;
    return (long)n;
}

static long sim_pread(int h, void *buf, size_t n, unsigned long long offset)
{
    ds_sim_drive *d = drive_of(h);
    long span;

    if (!d)
        return -1;
    span = sim_span(d, n, offset, d->read_error_lba);
    /* Both 0 (at or past the end, or stopped short at once) and -1 are handed back unchanged. */
    if (span <= 0)
        return span;
    if (handle_fd[h] >= 0)
        return (long)pread(handle_fd[h], buf, (size_t)span, (off_t)offset);
    memset(buf, 0, (size_t)span);
    return span;
}

static long sim_pwrite(int h, const void *buf, size_t n, unsigned long long offset)
{
    ds_sim_drive *d = drive_of(h);
    long span;

    if (!d)
        return -1;
    span = sim_span(d, n, offset, d->write_error_lba);
    if (span <= 0)
        return span;
    if (handle_fd[h] >= 0)
        return (long)pwrite(handle_fd[h], buf, (size_t)span, (off_t)offset);
    return span;
}

static int sim_flush(int h)
{
    ds_sim_drive *d = drive_of(h);

    if (!d)
        return -1;
    if (d->fail_flush) {
        errno = d->fail_flush;
        return -1;
    }
    /* With an image the result is fsync's. */
    return handle_fd[h] >= 0 ? fsync(handle_fd[h]) : 0;
}

const ds_drive_ops ds_sim_ops = {
    sim_open, sim_close, sim_identify, sim_smart_enable, sim_smart_read,
    sim_size_sectors, sim_size_bytes, sim_pread, sim_pwrite, sim_flush, NULL, /* sectors of 512 bytes */
};
