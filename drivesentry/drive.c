/*
 * Implements the Linux block-device backend as a table of functions over raw descriptors, and
 * keeps the table that the rest of the program calls through. ds_drive_use swaps that table, and
 * ds_drive returns it. Opening decides exclusivity and direct I/O. The other operations are thin
 * wrappers over ioctls and pread/pwrite that report failure as -1.
 */
#include "drive.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static const ds_drive_ops *current = &ds_linux_ops;

void ds_drive_use(const ds_drive_ops *ops)
{
    /* A NULL argument restores the Linux table, so current is never NULL. */
    current = ops ? ops : &ds_linux_ops;
}

const ds_drive_ops *ds_drive(void)
{
    return current;
}

static int lx_open(const char *path, int flags)
{
    int extra = 0, fd = -1;
    struct stat st;

    /* The node is checked with stat before any open, so a character device or file is never opened
       for writing. */
    if (flags & DS_OPEN_EXCL) {
        /* a file or character node is not opened at all */
        if (stat(path, &st) != 0)
            return -1;
        if (!S_ISBLK(st.st_mode)) {
            errno = ENOTBLK;
            return -1;
        }
        /* the kernel holds a mounted device: EBUSY */
        extra = O_EXCL;
    }
    /* O_DIRECT is tried first; EINVAL, where the device refuses direct I/O, falls through to a
       buffered open, while any other error fails at once. */
    if (flags & DS_OPEN_DIRECT) {
        fd = open(path, O_RDWR | O_CLOEXEC | O_DIRECT | extra);
        if (fd < 0 && errno != EINVAL)
            return -1;
    }
    if (fd < 0) {
        fd = open(path, O_RDWR | O_CLOEXEC | extra);
        /* no direct I/O here: read past a cache emptied of this device */
        if (fd >= 0 && (flags & DS_OPEN_DIRECT)) {
            /* Without direct I/O, dirty pages are written out and the device's cached pages
               dropped, so later reads reach the device rather than the cache. */
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        }
    }
    /* the node may have been replaced since the look above */
    if (fd >= 0 && (flags & DS_OPEN_EXCL) && (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode))) {
        close(fd);
        errno = ENOTBLK;
        return -1;
    }
    return fd;
}

static int lx_close(int h)
{
    return close(h);
}

static int lx_identify(int h, unsigned char id[DS_IDENTIFY_SIZE])
{
    return ioctl(h, HDIO_GET_IDENTITY, id) == 0 ? 0 : -1;
}

static int lx_smart_enable(int h)
{
    unsigned char task[7] = {DS_ATA_SMART, DS_SMART_ENABLE, 1, 0, 0x4F, 0xC2, 0xA0};

    return ioctl(h, HDIO_DRIVE_TASK, task) == 0 ? 0 : -1;
}

static int lx_smart_read(int h, unsigned char buf[DS_SMART_HEADER + DS_SMART_SIZE])
{
    /* The four header bytes carry the command, the feature and a count of one sector for
       HDIO_DRIVE_CMD; the 512 data bytes follow them. */
    memset(buf, 0, DS_SMART_HEADER + DS_SMART_SIZE);
    buf[0] = DS_ATA_SMART;
    buf[1] = 0;
    buf[2] = DS_SMART_READ_DATA;
    buf[3] = 1;
    return ioctl(h, HDIO_DRIVE_CMD, buf) == 0 ? 0 : -1;
}

static int lx_size_sectors(int h, unsigned long *sectors)
{
    return ioctl(h, BLKGETSIZE, sectors) == 0 ? 0 : -1;
}

static int lx_size_bytes(int h, unsigned long long *bytes)
{
    unsigned long long v = 0;

    if (ioctl(h, BLKGETSIZE64, &v) != 0)
        return -1;
    *bytes = v;
    return 0;
}

static long lx_pread(int h, void *buf, size_t n, unsigned long long offset)
{
    ssize_t r;

    /* A call cut off by a signal is retried, so a SIGALRM during a scan does not show up as a read
       error; short reads are returned as they are. */
    do
        r = pread(h, buf, n, (off_t)offset);
    while (r < 0 && errno == EINTR);
    return (long)r;
}

static long lx_pwrite(int h, const void *buf, size_t n, unsigned long long offset)
{
    ssize_t r;

    do
        r = pwrite(h, buf, n, (off_t)offset);
    while (r < 0 && errno == EINTR);
    return (long)r;
}

static int lx_flush(int h)
{
    return fsync(h);
}

static int lx_sector_size(int h, int *bytes)
{
    return ioctl(h, BLKSSZGET, bytes) == 0 ? 0 : -1;
}

/* The initializer is positional, so its order must match the fields of ds_drive_ops. */
const ds_drive_ops ds_linux_ops = {
    lx_open, lx_close, lx_identify, lx_smart_enable, lx_smart_read,
    lx_size_sectors, lx_size_bytes, lx_pread, lx_pwrite, lx_flush, lx_sector_size,
};
