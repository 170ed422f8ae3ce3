/*
 * Drive layer: the few block-device operations Drivesentry needs, behind a
 * table of functions so that a simulated drive can stand in for a real one.
 * Every operation returns -1 with errno set on failure.
 */
#ifndef DRIVE_H
#define DRIVE_H

#include <stddef.h>

#define DS_IDENTIFY_SIZE 512
#define DS_SMART_SIZE 512
#define DS_SMART_HEADER 4

/* open flags */
#define DS_OPEN_RDWR 0
#define DS_OPEN_DIRECT 1 /* bypass the page cache where the device allows it */
/* only a block device that nothing else holds: ENOTBLK for another kind of
 * node, EBUSY when it is mounted or claimed by another program */
#define DS_OPEN_EXCL 2

typedef struct ds_drive_ops {
    int (*open)(const char *path, int flags);
    int (*close)(int h);
    int (*identify)(int h, unsigned char id[DS_IDENTIFY_SIZE]);        /* HDIO_GET_IDENTITY */
    int (*smart_enable)(int h);                                         /* HDIO_DRIVE_TASK */
    int (*smart_read)(int h, unsigned char buf[DS_SMART_HEADER + DS_SMART_SIZE]); /* HDIO_DRIVE_CMD */
    int (*size_sectors)(int h, unsigned long *sectors);                 /* BLKGETSIZE */
    int (*size_bytes)(int h, unsigned long long *bytes);                /* BLKGETSIZE64 */
    long (*pread)(int h, void *buf, size_t n, unsigned long long offset);
    long (*pwrite)(int h, const void *buf, size_t n, unsigned long long offset);
    int (*flush)(int h);
    /* BLKSSZGET, the logical sector size in bytes; a layer without it has
     * sectors of 512 bytes */
    int (*sector_size)(int h, int *bytes);
} ds_drive_ops;

extern const ds_drive_ops ds_linux_ops;

/* The backend in use (the Linux one unless a test chose another). */
void ds_drive_use(const ds_drive_ops *ops);
const ds_drive_ops *ds_drive(void);

/* ATA command values */
#define DS_ATA_SMART 0xB0
#define DS_SMART_ENABLE 0xD8
#define DS_SMART_READ_DATA 0xD0

#endif
