#include "disktest.h"

#include "drive.h"
#include "dsclock.h"
#include "dsfile.h"
#include "dsroot.h"
#include "report.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#define XFER_SECTORS 128
#define XFER_BYTES (XFER_SECTORS * 512)

char DEVName[128];
unsigned long long ds_compare_limit = 0x59999999ULL;
static int last_drawn = -1;

static int is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/* One word of the answer, at most size - 1 characters kept; 0 at the end of input. */
static int read_word(char *word, size_t size)
{
    int c, too_long = 0;
    size_t n = 0;

    do
        c = getchar();
    while (is_blank(c));
    if (c == EOF)
        return 0;
    while (c != EOF && !is_blank(c)) {
        if (n + 1 < size)
            word[n++] = (char)c;
        else
            too_long = 1;
        c = getchar();
    }
    word[n] = '\0';
    if (too_long)
        strcpy(word, "?");
    return 1;
}

/* 1 for y/Y, 0 for n/N or the end of input. */
static int ask(void)
{
    char word[16];

    printf("\nDo you want to continue or not(y/n): ");
    fflush(stdout);
    for (;;) {
        if (!read_word(word, sizeof word))
            return 0;
        if (strcmp(word, "y") == 0 || strcmp(word, "Y") == 0)
            return 1;
        if (strcmp(word, "n") == 0 || strcmp(word, "N") == 0)
            return 0;
        printf("Please enter 'y' to continue or enter 'n' to leave: ");
        fflush(stdout);
    }
}

int ConsoleMessage(int kind)
{
    switch (kind) {
    case QUICK_SCAN:
        printf("Quick Scan: Read through sampled blocks to scan for errors.");
        return ask();
    case FULL_SCAN:
        printf("Full Scan: Read through all LBAs to scan for errors.");
        return ask();
    case DATA_COMPARE:
        printf("Data Compare: A file will be created in destined path to show written data \n"
               "              for verifications and will be automatically deleted afterwards.");
        return ask();
    case DRIVE_ERASE:
        printf("Drive Erase: Erases all LBAs in the drive.");
        if (!ask())
            return 0;
        printf("WARNING: Once Drive Erase starts, the operation cannot be stopped.The data \n"
               "         in drive will be deleted permantly and will not be recovered.");
        return ask();
    default:
        return 0;
    }
}

void ProgressBar(int p)
{
    char bar[26];
    int full = p / 4;

    if (full > 25)
        full = 25;
    if (full < 0)
        full = 0;
    memset(bar, ' ', 25);
    memset(bar, '=', (size_t)full);
    bar[25] = '\0';
    printf(p > 9 ? "\r\t\tProgress : %d%% " : "\r\t\tProgress : %d%%  ", p);
    printf("[%s]", bar);
    fflush(stdout);
    last_drawn = p;
}

/* Redraws only when the text changes. */
static void progress(int p)
{
    if (p != last_drawn)
        ProgressBar(p);
}

unsigned long long getTotalLBA(int fd)
{
    unsigned long long bytes = 0;

    if (ds_drive()->size_bytes(fd, &bytes) != 0)
        return 0;
    return bytes / 512;
}

/* Sectors of 512 bytes in one logical sector of the device: direct I/O
 * starts and ends on those (1 when the drive layer cannot tell). */
static unsigned long long sector_ratio(int fd)
{
    const ds_drive_ops *ops = ds_drive();
    int bytes = 0;

    if (ops->sector_size == NULL || ops->sector_size(fd, &bytes) != 0 || bytes <= 512 || bytes % 512 != 0)
        return 1;
    return (unsigned long long)bytes / 512;
}

static unsigned char *xfer_buffer(void)
{
    static unsigned char *buf;

    if (buf == NULL) {
        if (posix_memalign((void **)&buf, 4096, XFER_BYTES) != 0)
            return NULL;
        memset(buf, 0xFF, XFER_BYTES);
    }
    return buf;
}

int ReadTest(int fd, unsigned long long *lba, int full)
{
    const ds_drive_ops *ops = ds_drive();
    unsigned long long total = getTotalLBA(fd), block = 0, step, ratio = sector_ratio(fd);
    unsigned long long start = TimeToSecond();
    unsigned char *buf = xfer_buffer();

    *lba = 0;
    if (total == 0 || buf == NULL)
        return ST_OPEN_FAIL;
    /* every read starts on a whole logical sector of the device */
    step = full ? XFER_SECTORS : total / 5000;
    step -= step % ratio;
    if (step == 0)
        step = ratio;
    last_drawn = -1;
    while (block < total) {
        long got;
        int p;

        unsigned long long whole = (total - block) * 512 < XFER_BYTES ? (total - block) * 512 : XFER_BYTES;

        if (block + step > total)
            step = total - block;
        got = ops->pread(fd, buf, XFER_BYTES, block * 512);
        /* a read is whole up to the device's end, or it failed: one that
         * stops short stopped at the first sector the drive could not read */
        if (got < 0 || (unsigned long long)got < whole) {
            *lba = block + (got > 0 ? (unsigned long long)got / 512 : 0);
            return ST_READ_ERROR;
        }
        block += step;
        p = (int)(block * 100 / total);
        if (!full || (TimeToSecond() - start) % 2 == 0)
            progress(p);
    }
    progress((int)(block * 100 / total));
    return ST_FINISH;
}

int FullErase(int fd, unsigned long long *lba)
{
    const ds_drive_ops *ops = ds_drive();
    unsigned long long total = getTotalLBA(fd), block = 0, step = XFER_SECTORS;
    unsigned long long start = TimeToSecond();
    unsigned char *buf = xfer_buffer();

    *lba = 0;
    if (total == 0 || buf == NULL)
        return ST_OPEN_FAIL;
    memset(buf, 0xFF, XFER_BYTES);
    last_drawn = -1;
    while (block < total) {
        long put;

        if (block + step > total)
            step = total - block;
        put = ops->pwrite(fd, buf, (size_t)(step * 512), block * 512);
        /* a write that stops short left the sectors after it unerased */
        if (put < 0 || (unsigned long long)put < step * 512) {
            *lba = block + (put > 0 ? (unsigned long long)put / 512 : 0);
            return ST_WRITE_FAIL;
        }
        block += step;
        if ((TimeToSecond() - start) % 2 == 0)
            progress((int)(block * 100 / total));
    }
    /* the data must be on the drive before "Finish" */
    if (ops->flush(fd) != 0) {
        *lba = block;
        return ST_WRITE_FAIL;
    }
    progress((int)(block * 100 / total));
    return ST_FINISH;
}

#define COMPARE_BLOCK 500
/* blocks per write: 4,096,000 bytes, whole sectors of 4 KiB, so that every
 * write and its read-back start on a sector of the file system */
#define COMPARE_BATCH 8192
#define COMPARE_BYTES (COMPARE_BLOCK * COMPARE_BATCH)
#define COMPARE_ALIGN 4096

static ssize_t pread_retry(int fd, void *buf, size_t n, unsigned long long off)
{
    ssize_t r;

    do
        r = pread(fd, buf, n, (off_t)off);
    while (r < 0 && errno == EINTR);
    return r;
}

/* A descriptor of the file open as fd that reads past the page cache, or
 * -1 where the file system has no direct I/O. */
static int open_direct(int fd)
{
    char self[64];

    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return open(self, O_RDONLY | O_DIRECT | O_CLOEXEC);
}

/*
 * Reads back the n bytes written at off as the drive holds them, not as
 * the page cache does: through the direct descriptor (the kernel writes the
 * range out first), or, where the file system refuses direct I/O, after
 * the range was written out and dropped from the cache. 1 when all n bytes
 * came back; a failed or short read-back is a compare failure.
 */
static int read_back(int fd, int *direct, char *buf, size_t n, unsigned long long off)
{
    ssize_t r;

    if (*direct >= 0) {
        r = pread_retry(*direct, buf, (n + COMPARE_ALIGN - 1) / COMPARE_ALIGN * COMPARE_ALIGN, off);
        if (r >= 0 || errno != EINVAL)
            return r >= 0 && (size_t)r >= n;
        close(*direct);
        *direct = -1;
    }
    if (fdatasync(fd) != 0)
        return 0;
    posix_fadvise(fd, (off_t)off, (off_t)n, POSIX_FADV_DONTNEED);
    r = pread_retry(fd, buf, n, off);
    return r >= 0 && (size_t)r == n;
}

/* The named file of a data compare where the file system has no unnamed
 * ones, while it is open: a stop (Ctrl-C, SIGTERM, the terminal closed)
 * removes it before the program ends. */
static char compare_path[PATH_MAX];
static volatile sig_atomic_t compare_fd = -1;
static const int compare_stops[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction compare_was[3];

static void compare_stopped(int sig)
{
    int saved = errno;

    if (compare_fd >= 0)
        ds_unlink_same(compare_path, compare_fd);
    errno = saved;
    signal(sig, SIG_DFL);
    raise(sig);
}

static void block_stops(sigset_t *before)
{
    sigset_t stops;

    sigemptyset(&stops);
    for (int i = 0; i < 3; i++)
        sigaddset(&stops, compare_stops[i]);
    sigprocmask(SIG_BLOCK, &stops, before);
}

/*
 * The file the data compare writes, on the partition of mountPoint: one
 * without a name, so nothing stays whatever ends the test (a power cut
 * included); where the file system has none, DataCompare.log, removed on a
 * stop. -1 when none can be made.
 */
static int compare_open(const char *mountPoint)
{
    struct sigaction sa;
    sigset_t before;
    int fd = open(mountPoint, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = compare_stopped;
    sigemptyset(&sa.sa_mask);
    block_stops(&before);
    fd = ds_open_regular(compare_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, NULL);
    if (fd >= 0) {
        compare_fd = fd;
        /* a stop the program was started to ignore stays ignored */
        for (int i = 0; i < 3; i++)
            if (sigaction(compare_stops[i], NULL, &compare_was[i]) == 0 && compare_was[i].sa_handler != SIG_IGN)
                sigaction(compare_stops[i], &sa, NULL);
    }
    sigprocmask(SIG_SETMASK, &before, NULL);
    return fd;
}

static int compare_end(int fd, int direct, int status)
{
    sigset_t before;

    block_stops(&before);
    if (compare_fd >= 0) {
        ds_unlink_same(compare_path, fd);
        compare_fd = -1;
        for (int i = 0; i < 3; i++)
            sigaction(compare_stops[i], &compare_was[i], NULL);
    }
    sigprocmask(SIG_SETMASK, &before, NULL);
    if (direct >= 0)
        close(direct);
    close(fd);
    return status;
}

int DataCompare(const char *mountPoint)
{
    static char *pattern, *back;
    unsigned long long written = 0, start = TimeToSecond();
    int fd, direct;

    if (snprintf(compare_path, sizeof compare_path, "%s/DataCompare.log", mountPoint) >= (int)sizeof compare_path)
        return ST_OPEN_FAIL;
    if ((pattern == NULL && posix_memalign((void **)&pattern, COMPARE_ALIGN, COMPARE_BYTES) != 0)
        || (back == NULL && posix_memalign((void **)&back, COMPARE_ALIGN, COMPARE_BYTES) != 0))
        return ST_OPEN_FAIL;
    /* a leftover (or anything planted under the name) goes */
    if (unlink(compare_path) != 0 && errno != ENOENT)
        return ST_OPEN_FAIL;
    fd = compare_open(mountPoint);
    if (fd < 0)
        return ST_OPEN_FAIL;
    direct = open_direct(fd);
    srand((unsigned)ds_clock());
    for (int i = 0; i < COMPARE_BLOCK; i++) {
        int c = rand() % 127;
        pattern[i] = (char)(c < 32 ? c + 32 : c);
    }
    for (int k = 1; k < COMPARE_BATCH; k++)
        memcpy(pattern + k * COMPARE_BLOCK, pattern, COMPARE_BLOCK);
    last_drawn = -1;
    /* blocks of 500 until more than the limit is written, several per call */
    while (written <= ds_compare_limit) {
        unsigned long long blocks = (ds_compare_limit - written) / COMPARE_BLOCK + 1;
        size_t n = (blocks < COMPARE_BATCH ? (size_t)blocks : COMPARE_BATCH) * COMPARE_BLOCK;
        ssize_t w;

        do
            w = pwrite(fd, pattern, n, (off_t)written);
        while (w < 0 && errno == EINTR);
        if (w < COMPARE_BLOCK)
            return compare_end(fd, direct, ST_WRITE_FAIL);
        n = (size_t)w - (size_t)w % COMPARE_BLOCK;
        /* every block just written comes back whole and equal */
        if (!read_back(fd, &direct, back, n, written))
            return compare_end(fd, direct, ST_COMPARE_FAIL);
        for (size_t off = 0; off < n; off += COMPARE_BLOCK)
            if (memcmp(back + off, pattern, COMPARE_BLOCK) != 0)
                return compare_end(fd, direct, ST_COMPARE_FAIL);
        written += n;
        if ((TimeToSecond() - start) % 2 == 0)
            progress((int)(written * 100 / ds_compare_limit > 100 ? 100 : written * 100 / ds_compare_limit));
    }
    progress(100);
    return compare_end(fd, direct, ST_FINISH);
}

int GetFreeSpace(const char *partition, char *mountPoint, unsigned long long *freeBytes)
{
    char mounts[PATH_MAX];
    FILE *table = setmntent(ds_path(mounts, sizeof mounts, "/proc/mounts"), "r");
    struct mntent *e;
    struct statvfs vfs;
    int found = 0;

    if (table == NULL) {
        perror("setmntent");
        exit(1);
    }
    while ((e = getmntent(table)) != NULL) {
        if (strcmp(e->mnt_fsname, partition) == 0) {
            snprintf(mountPoint, PATH_MAX, "%s", e->mnt_dir);
            found = 1;
        }
    }
    endmntent(table);
    if (!found || statvfs(mountPoint, &vfs) != 0)
        return 0;
    *freeBytes = (unsigned long long)vfs.f_bsize * vfs.f_bfree;
    return 1;
}

/* Prints why Drive Erase may not write DEVName; 0 when err is no such reason. */
static int erase_refused(int err)
{
    if (err == ENOTBLK)
        printf("%s is not a block device: Drive Erase refused.\n", DEVName);
    else if (err == EBUSY)
        printf("%s is mounted or in use by another program: Drive Erase refused.\n", DEVName);
    else
        return 0;
    fflush(stdout);
    return 1;
}

int EraseTargetFree(void)
{
    const ds_drive_ops *ops = ds_drive();
    int fd = ops->open(DEVName, DS_OPEN_EXCL);

    if (fd >= 0) {
        ops->close(fd);
        return 1;
    }
    /* a node that does not open at all is reported by the test itself */
    return !erase_refused(errno);
}

int DiskScan(int kind, const char *mountPoint)
{
    static const char *texts[] = {"Finish\n", "", "Write file fail\n", "Compare fail\n", "Open file error fail\n"};
    unsigned long long lba = 0;
    int status;

    printf("\t\t\t  <Belmaric Drivesentry_Lite_ver %s>\n", toolVer);
    printf("\n\t\t\t *** SSD Drive: %s ***\n", DEVName);
    if (kind == DATA_COMPARE) {
        puts("\t[Data Compare]");
        status = DataCompare(mountPoint);
    } else {
        const ds_drive_ops *ops = ds_drive();
        /* the erase holds the device to itself until it ends */
        int fd = ops->open(DEVName, kind == DRIVE_ERASE ? DS_OPEN_DIRECT | DS_OPEN_EXCL : DS_OPEN_DIRECT);

        if (fd < 0) {
            if (kind == DRIVE_ERASE && erase_refused(errno))
                return ST_REFUSED;
            status = ST_OPEN_FAIL;
        } else {
            if (kind == QUICK_SCAN) {
                puts("\t[Quick Scan]");
                status = ReadTest(fd, &lba, 0);
            } else if (kind == FULL_SCAN) {
                puts("\t[Full Scan]");
                status = ReadTest(fd, &lba, 1);
            } else {
                puts("\t[Drive Erase]");
                status = FullErase(fd, &lba);
            }
            ops->close(fd);
        }
    }
    printf("\n\t\tStatus   : ");
    if (status == ST_READ_ERROR)
        printf("Read Error(LBA %llu)\n\n", lba);
    else
        fputs(texts[status], stdout);
    fflush(stdout);
    return status;
}
