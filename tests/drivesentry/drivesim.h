/*
 * Simulated drives for the drive layer: IDENTIFY and SMART pages given by the
 * caller, an optional backing image file and a fault map.
 */
#ifndef DRIVESIM_H
#define DRIVESIM_H

#include "drive.h"

#define DS_SIM_MAX 26

typedef struct ds_sim_drive {
    char node[32];                          /* "/dev/sda" */
    unsigned char identify[DS_IDENTIFY_SIZE];
    unsigned char smart[DS_SMART_SIZE];
    unsigned long long sectors;             /* BLKGETSIZE answer */
    char image[256];                        /* backing file; empty: reads give zeros, writes vanish */
    int fail_open, fail_identify, fail_enable, fail_smart, fail_flush; /* errno values, 0 none */
    long long read_error_lba;               /* a read covering this sector fails (EIO); -1 none */
    long long write_error_lba;              /* likewise for writes */
    long long short_lba;                    /* a transfer covering it stops short before this sector */
} ds_sim_drive;

extern const ds_drive_ops ds_sim_ops;

/* Fills the defaults of a record (no faults, no image). */
void ds_sim_init(ds_sim_drive *d, const char *node);
/* Adds a drive (copied); 0, or -1 when the table is full. */
int ds_sim_add(const ds_sim_drive *d);
void ds_sim_reset(void);
/* Counters of the calls made, for tests. */
extern int ds_sim_smart_enables;

#endif
