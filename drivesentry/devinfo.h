/* Drivesentry's global tables: the drives found and their computed records. */
#ifndef DEVINFO_H
#define DEVINFO_H

#include "drive.h"

#define MAX_DEVICES 26 /* every node /dev/sda to /dev/sdz */
#define MAX_SMART_ATTRS 30
#define FAMILY_FLAGS 14

typedef struct SmartAttr {
    int id;
    long long raw;
    const char *name; /* ends with a tab */
} SmartAttr;

typedef struct DevInfo {
    char node[16];
    int physical;
    char model[41];
    unsigned long long capacity; /* bytes */
    char firmware[9];
    char serial[21];
    char section[64];   /* its section in Workload.ini (ds_drive_keys) */
    char reportKey[64]; /* its JSON report's name before the date (ds_drive_keys) */
    char security[32];
    char feature[32];
    char sata[16];
    char flash[16];
    int family[FAMILY_FLAGS];
    char smartVer[4];
    unsigned long long sectorsWritten; /* attribute 241 */
    unsigned long long avgErase;       /* attribute 164 */
    int ratedPE;
    long long protectMode;             /* attribute 167 */
    int temperature;                   /* attribute 194, -100 without */
    unsigned long long powerCycles;    /* attribute 12 */
    unsigned long long powerLoss;      /* attribute 192 or 231, the later one */
    unsigned long long powerOnHours;   /* attribute 9 */
    char ftpStatus[16];
    int attrCount;
    SmartAttr attrs[MAX_SMART_ATTRS];
} DevInfo;

typedef struct HealthStatus {
    char status[12];
    float percentage;
    int code; /* 1 OK, 2 WARNING, 3 ALERT */
} HealthStatus;

typedef struct LifetimeStatus {
    int lifetime; /* seconds */
    int percentage;
} LifetimeStatus;

typedef struct WorkloadStatus {
    double today, daily, week, total; /* sectors */
} WorkloadStatus;

extern DevInfo devInfo[MAX_DEVICES];
extern HealthStatus healthStatus[MAX_DEVICES];
extern LifetimeStatus lifetimeStatus[MAX_DEVICES];
extern WorkloadStatus workloadStatus[MAX_DEVICES];
extern int phycnt;
extern unsigned char SMARTbuf[DS_SMART_HEADER + DS_SMART_SIZE];

/* Name of the history file ("Workload.ini" in the working folder). */
const char *ds_workload_file(void);

#endif
