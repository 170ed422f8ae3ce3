/* Disk tests: quick and full read scans, drive erase, data compare. */
#ifndef DISKTEST_H
#define DISKTEST_H

enum { QUICK_SCAN = 0, FULL_SCAN = 1, DATA_COMPARE = 2, DRIVE_ERASE = 3 };
enum { ST_FINISH = 0, ST_READ_ERROR = 1, ST_WRITE_FAIL = 2, ST_COMPARE_FAIL = 3, ST_OPEN_FAIL = 4 };
/* Drive Erase on a device in use or on a node that is no block device:
 * a line says why, no status line follows and nothing is written. */
enum { ST_REFUSED = 5 };

/* The device or partition named on the command line. */
extern char DEVName[128];

int ConsoleMessage(int kind);
int DiskScan(int kind, const char *mountPoint);
/* Whether Drive Erase may write DEVName: 0, with the reason printed, for a
 * node that is no block device or a device mounted or held by another
 * program. */
int EraseTargetFree(void);
unsigned long long getTotalLBA(int fd);
int ReadTest(int fd, unsigned long long *lba, int full);
int FullErase(int fd, unsigned long long *lba);
int DataCompare(const char *mountPoint);
int GetFreeSpace(const char *partition, char *mountPoint, unsigned long long *freeBytes);
void ProgressBar(int percent);

/* Bytes the data compare writes (more than 0x59999999); tests may lower it. */
extern unsigned long long ds_compare_limit;

#endif
