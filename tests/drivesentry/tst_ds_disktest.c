/* Disk tests on simulated drives: confirmation, scan steps, progress bar,
 * read and write errors, sizes, data compare in a folder. */
#include "disktest.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfault.h"
#include "dsfixture.h"
#include "dstest.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>

/* a drive layer that records the reads of the simulated one */
static unsigned long long reads[20000];
/* Counts every read, even past the 20000 slots of reads, so a count above the array size still
   shows in the checks while only the first 20000 offsets are kept. */
static int read_count;
/* Records the byte offset of each read, checks that each read is 65536 bytes, then hands the read
   to the simulated drive so the scan still gets its data and errors. */
static long rec_pread(int h, void *buf, size_t n, unsigned long long off)
{
    if (read_count < 20000)
        reads[read_count] = off;
    read_count++;
    CHECK(n == 65536);
    return ds_sim_ops.pread(h, buf, n, off);
}
/* A copy of ds_sim_ops with some entries swapped; scans() fills it before installing it with
   ds_drive_use. */
static ds_drive_ops recording;
/* Reports 4096-byte sectors and returns 0, so the scan must align its steps to 8 units of 512
   bytes. */
static int rec_sector_4k(int h, int *bytes)
{
    *bytes = 4096;
    return 0;
}

/* a drive layer whose exclusive opens fail with busy_errno */
static int busy_errno;
/* Fails only opens that ask for DS_OPEN_EXCL, with busy_errno in errno; every other open reaches
   the simulated drive, so reading scans still work. */
static int busy_open(const char *path, int flags)
{
    if (flags & DS_OPEN_EXCL) {
        errno = busy_errno;
        return -1;
    }
    return ds_sim_ops.open(path, flags);
}

/* The calls here pass -1 for an error LBA when no error is wanted and 0 for flush_err when the
   flush should succeed. A given image backs the drive with that file. */
static void sim_drive(unsigned long long sectors, long long read_err, long long write_err, int flush_err,
                      const char *image)
{
    ds_sim_drive d;

    /* Resetting first drops the drives of earlier cases, so /dev/sdq is the only drive. */
    ds_sim_reset();
    ds_sim_init(&d, "/dev/sdq");
    d.sectors = sectors;
    d.read_error_lba = read_err;
    d.write_error_lba = write_err;
    d.fail_flush = flush_err;
    if (image)
        snprintf(d.image, sizeof d.image, "%s", image);
    ds_sim_add(&d);
    /* DEVName names the device that DiskScan opens, so it must match the node given to
       ds_sim_init. */
    snprintf(DEVName, sizeof DEVName, "/dev/sdq");
}

/* the simulated drive of sim_drive, its transfers stopping short before a sector */
static void sim_drive_short(unsigned long long sectors, long long short_lba, const char *image)
{
    ds_sim_drive d;

    ds_sim_reset();
    ds_sim_init(&d, "/dev/sdq");
    d.sectors = sectors;
    /* Transfers that cover short_lba stop short before that sector. */
    d.short_lba = short_lba;
    if (image)
        snprintf(d.image, sizeof d.image, "%s", image);
    ds_sim_add(&d);
    snprintf(DEVName, sizeof DEVName, "/dev/sdq");
}

/* The status DiskScan returns is dropped, so callers check the printed Status line instead. */
static const char *run_scan(int kind)
{
    size_t len;
    ds_capture_begin("scan.txt");
    DiskScan(kind, ".");
    ds_capture_end();
    return ds_slurp("scan.txt", &len);
}

/* Example: "yes\nY\n" for a quick scan. "yes" is not taken, so the reprompt appears, then "Y"
   gives 1. Drive Erase needs two yes answers, so "y\nn\n" gives 0, and its warning shows only when
   the first answer is not 'n'. */
static void confirmation(void)
{
    static const struct {
        int kind;
        const char *input;
        int result;
        int asks_again;
    } cases[] = {
        {QUICK_SCAN, "yes\nY\n", 1, 1},  {QUICK_SCAN, "n\n", 0, 0},      {FULL_SCAN, "N", 0, 0},
        {FULL_SCAN, "", 0, 0},           {QUICK_SCAN, "maybe\n", 0, 1},  {DATA_COMPARE, "  y  ", 1, 0},
        {DRIVE_ERASE, "y\ny\n", 1, 0},   {DRIVE_ERASE, "y\nn\n", 0, 0},  {DRIVE_ERASE, "Y\n", 0, 0},
        {DRIVE_ERASE, "n\ny\n", 0, 0},   {QUICK_SCAN, "yyyyyyyyyyyyyyyyyyyyyyyyy\ny", 1, 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        size_t len;
        const char *out;
        int r;

        ds_stdin_text(cases[i].input);
        ds_capture_begin("ask.txt");
        r = ConsoleMessage(cases[i].kind);
        ds_capture_end();
        out = ds_slurp("ask.txt", &len);
        CHECK_CASE(r == cases[i].result, cases[i].input);
        CHECK_CASE((strstr(out, "Please enter 'y' to continue or enter 'n' to leave: ") != NULL)
                       == cases[i].asks_again,
                   cases[i].input);
        CHECK_CASE(strstr(out, "\nDo you want to continue or not(y/n): ") != NULL, cases[i].input);
        if (cases[i].kind == DRIVE_ERASE)
            CHECK_CASE((strstr(out, "WARNING: Once Drive Erase starts") != NULL) == (cases[i].input[0] != 'n'),
                       cases[i].input);
    }
    /* Inputs with no final newline, or empty input, leave stdin at end of file. Clearing that lets
       later reads of stdin work. */
    clearerr(stdin);
}

/* The bar has 25 cells, one per 4 %: 5 gives 1 cell, 10 gives 2 and 99 gives 24. The percent is
   padded so the bracket stays in the same column. */
static void progress_bar(void)
{
    static const struct {
        int p;
        const char *text;
    } cases[] = {
        {100, "\r\t\tProgress : 100% [=========================]"},
        {5, "\r\t\tProgress : 5%  [=                        ]"},
        {0, "\r\t\tProgress : 0%  [                         ]"},
        {10, "\r\t\tProgress : 10% [==                       ]"},
        {99, "\r\t\tProgress : 99% [======================== ]"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        size_t len;
        ds_capture_begin("bar.txt");
        ProgressBar(cases[i].p);
        ds_capture_end();
        CHECK_STR(ds_slurp("bar.txt", &len), cases[i].text);
    }
}

static void scans(void)
{
    const char *out;

    /* quick scan of 1,000,000 sectors: 64 KiB every 200 sectors */
    sim_drive(1000000, -1, -1, 0, NULL);
    /* The recording layer stays installed for the next two cases, until ds_drive_use is called
       again further down. */
    recording = ds_sim_ops;
    recording.pread = rec_pread;
    ds_drive_use(&recording);
    read_count = 0;
    out = run_scan(QUICK_SCAN);
    /* 1,000,000 sectors in steps of 200 give 5000 reads, and read i starts at byte i × 200 × 512. */
    CHECK_EQ(read_count, 5000);
    /* Stops at the first wrong offset, so a bad scan gives one failure report instead of
       thousands. */
    for (int i = 0; i < read_count && i < 20000; i++)
        if (reads[i] != (unsigned long long)i * 200 * 512) {
            CHECK_EQ(reads[i], (unsigned long long)i * 200 * 512);
            break;
        }
    CHECK(strstr(out, "\t[Quick Scan]\n") != NULL);
    CHECK(strstr(out, "Progress : 100% [=========================]") != NULL);
    CHECK(strstr(out, "\n\t\tStatus   : Finish\n") != NULL);

    /* sectors of 4 KiB: steps of 26 sectors become 24, every read starts on a sector */
    sim_drive(131072, -1, -1, 0, NULL);
    /* With 4 KiB sectors the step of 26 rounds down to 24, a multiple of 8. Then (131072 + 23) /
       24 = 5462 reads, the last partial step included. */
    recording.sector_size = rec_sector_4k;
    read_count = 0;
    out = run_scan(QUICK_SCAN);
    CHECK_EQ(read_count, (131072 + 23) / 24);
    for (int i = 0; i < read_count && i < 20000; i++)
        if (reads[i] != (unsigned long long)i * 24 * 512) {
            CHECK_EQ(reads[i], (unsigned long long)i * 24 * 512);
            break;
        }
    CHECK(strstr(out, "Status   : Finish\n") != NULL);
    /* Clearing the entry keeps the later full-scan case from seeing 4 KiB sectors. */
    recording.sector_size = NULL;

    /* full scan: steps of 128, the last one shortened to end at the size */
    sim_drive(1000, -1, -1, 0, NULL);
    read_count = 0;
    out = run_scan(FULL_SCAN);
    /* 7 steps of 128 cover 896 sectors, and the 8th read starts at sector 896 for the remaining
       104. */
    CHECK_EQ(read_count, 8);
    CHECK(reads[7] == 896ULL * 512);
    CHECK(strstr(out, "Status   : Finish\n") != NULL);

    /* a read error at an LBA */
    ds_drive_use(&ds_sim_ops);
    sim_drive(100000, 1280, -1, 0, NULL);
    out = run_scan(FULL_SCAN);
    CHECK(strstr(out, "\n\t\tStatus   : Read Error(LBA 1280)\n\n") != NULL);
    /* the quick scan reports the start of the failing read */
    sim_drive(1000000, 1000, -1, 0, NULL);
    out = run_scan(QUICK_SCAN);
    CHECK(strstr(out, "Read Error(LBA 1000)") != NULL);

    /* a size of 0 is no finish; a missing device does not open */
    sim_drive(0, -1, -1, 0, NULL);
    out = run_scan(QUICK_SCAN);
    CHECK(strstr(out, "Status   : Open file error fail\n") != NULL);
    /* /dev/sdx was never added to the simulator, so its open fails, yet the header still names it. */
    snprintf(DEVName, sizeof DEVName, "/dev/sdx");
    out = run_scan(FULL_SCAN);
    CHECK(strstr(out, "\t\t\t  <Belmaric Drivesentry_Lite_ver 1.11.0>\n\n\t\t\t *** SSD Drive: /dev/sdx ***\n") != NULL);
    CHECK(strstr(out, "Status   : Open file error fail\n") != NULL);
}

static void erase(void)
{
    const char *out;
    size_t len;
    FILE *f = fopen("image.bin", "wb");
    /* Static, so the 512000 bytes start as zeros and stay off the stack. */
    static unsigned char data[1000 * 512];

    fwrite(data, 1, sizeof data, f);
    fclose(f);
    sim_drive(1000, -1, -1, 0, "image.bin");
    out = run_scan(DRIVE_ERASE);
    CHECK(strstr(out, "\t[Drive Erase]\n") != NULL);
    CHECK(strstr(out, "Status   : Finish\n") != NULL);
    const unsigned char *img = (const unsigned char *)ds_slurp("image.bin", &len);
    CHECK_EQ(len, sizeof data);
    int all = 1;
    for (size_t i = 0; i < len; i++)
        all &= img[i] == 0xFF;
    CHECK(all);

    /* The image now holds 0xFF from the erase above; a write error at LBA 700 must turn Finish
       into a write failure. */
    sim_drive(1000, -1, 700, 0, "image.bin");
    out = run_scan(DRIVE_ERASE);
    CHECK(strstr(out, "Status   : Write file fail\n") != NULL);
    /* the data not flushed: no "Finish" */
    sim_drive(1000, -1, -1, EIO, "image.bin");
    out = run_scan(DRIVE_ERASE);
    CHECK(strstr(out, "Status   : Write file fail\n") != NULL);

    /* a device that became busy after the questions: refused as it opens,
     * nothing written; the reading scans do not ask for it alone */
    static const struct {
        int err;
        const char *line;
    } busy[] = {
        {EBUSY, "/dev/sdq is mounted or in use by another program: Drive Erase refused.\n"},
        {ENOTBLK, "/dev/sdq is not a block device: Drive Erase refused.\n"},
    };
    /* The image is restored to zeros, so the memcmp below can prove that nothing was written. */
    ds_spit("image.bin", (const char *)data, sizeof data);
    for (size_t i = 0; i < sizeof busy / sizeof busy[0]; i++) {
        /* busy_ops stays in scope while it is installed; the plain layer is put back after the
           loop. */
        ds_drive_ops busy_ops = ds_sim_ops;
        int status;

        busy_ops.open = busy_open;
        busy_errno = busy[i].err;
        ds_drive_use(&busy_ops);
        sim_drive(1000, -1, -1, 0, "image.bin");
        ds_capture_begin("scan.txt");
        /* strcmp requires that the refusal line is the only text printed. */
        CHECK_CASE(!EraseTargetFree(), busy[i].line);
        ds_capture_end();
        CHECK_CASE(strcmp(ds_slurp("scan.txt", &len), busy[i].line) == 0, busy[i].line);
        ds_capture_begin("scan.txt");
        status = DiskScan(DRIVE_ERASE, ".");
        ds_capture_end();
        out = ds_slurp("scan.txt", &len);
        CHECK_CASE(status == ST_REFUSED, busy[i].line);
        CHECK_CASE(strstr(out, busy[i].line) != NULL, busy[i].line);
        /* No Status line means the scan stopped before any step ran. */
        CHECK_CASE(strstr(out, "Status") == NULL, busy[i].line);
        CHECK_CASE(memcmp(ds_slurp("image.bin", &len), data, sizeof data) == 0, busy[i].line);
        /* The same layer lets a full scan finish, because only the exclusive open fails. */
        CHECK_CASE(strstr(run_scan(FULL_SCAN), "Status   : Finish\n") != NULL, busy[i].line);
    }
    ds_drive_use(&ds_sim_ops);
    sim_drive(1000, -1, -1, 0, "image.bin");
    CHECK(EraseTargetFree());
}

/* A drive that gives up at a bad sector and moves only the bytes before it:
 * the scans report that sector, the erase fails; the sectors after it were
 * neither read nor erased. */
static void short_transfers(void)
{
    /* In the quick-scan case, 1050 lies inside the sampled read that starts at sector 1000, and
       the report names 1050, not the start of the read. */
    static const struct {
        const char *name;
        int kind;
        unsigned long long sectors;
        long long short_lba;
        int status;
        const char *line;
    } cases[] = {
        {"full scan, short before sector 300", FULL_SCAN, 1000, 300, ST_READ_ERROR,
         "\n\t\tStatus   : Read Error(LBA 300)\n\n"},
        {"quick scan, short inside a sampled read", QUICK_SCAN, 1000000, 1050, ST_READ_ERROR,
         "\n\t\tStatus   : Read Error(LBA 1050)\n\n"},
        {"full scan, short in the last sector", FULL_SCAN, 1000, 999, ST_READ_ERROR,
         "\n\t\tStatus   : Read Error(LBA 999)\n\n"},
        {"erase, short before sector 300", DRIVE_ERASE, 1000, 300, ST_WRITE_FAIL,
         "\n\t\tStatus   : Write file fail\n"},
        {"erase, short in the last sector", DRIVE_ERASE, 1000, 999, ST_WRITE_FAIL,
         "\n\t\tStatus   : Write file fail\n"},
    };
    static unsigned char zeros[1000 * 512];

    ds_drive_use(&ds_sim_ops);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        size_t len;
        const char *out;
        int status;

        /* Each case starts from a zeroed image, since an erase may have changed it. Only the
           1000-sector cases use the image file. */
        ds_spit("short.bin", (const char *)zeros, sizeof zeros);
        sim_drive_short(cases[i].sectors, cases[i].short_lba, cases[i].sectors == 1000 ? "short.bin" : NULL);
        ds_capture_begin("scan.txt");
        status = DiskScan(cases[i].kind, ".");
        ds_capture_end();
        out = ds_slurp("scan.txt", &len);
        CHECK_CASE(status == cases[i].status, cases[i].name);
        CHECK_CASE(strstr(out, cases[i].line) != NULL, cases[i].name);
        /* Prints what the scan said from its Status word onward, to help diagnose a mismatch. */
        if (strstr(out, cases[i].line) == NULL)
            fprintf(stderr, "  got: %s\n", strstr(out, "Status") ? strstr(out, "Status") : out);
    }
}

/* Data Compare's read-backs as the file system serves them: a fault to
 * inject, and whether each one came from the drive or from the page cache. */
static int readback_errno, readback_short, readbacks, readbacks_from_cache;

/* Resolves the descriptor through /proc/self/fd. readlink does not terminate the text, hence the
   size minus 1 and the explicit '\0'. */
static int is_compare_file(int fd)
{
    char link[64], path[4096];
    ssize_t n;

    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    /* the compare's file, named or not, is the one in its folder "rb" */
    return strstr(path, "/rb/") != NULL;
}

/* whether any page of the range is in the page cache */
static int in_cache(int fd, size_t n, off_t off)
{
    /* Rounds the offset down to a page. With 4096-byte pages, off 5000 and n 100 give start 4096,
       len 1004 and 1 page. Bit 0 of each mincore entry marks a resident page. A failed malloc,
       mmap or mincore counts as not cached. */
    long page = sysconf(_SC_PAGESIZE);
    off_t start = off - off % page;
    size_t len = (size_t)(off - start) + n, pages = (len + (size_t)page - 1) / (size_t)page;
    unsigned char *vec = malloc(pages);
    void *map = mmap(NULL, len, PROT_READ, MAP_SHARED, fd, start);
    int any = 0;

    if (map != MAP_FAILED && vec != NULL && mincore(map, len, vec) == 0)
        for (size_t i = 0; i < pages; i++)
            any |= vec[i] & 1;
    if (map != MAP_FAILED)
        munmap(map, len);
    free(vec);
    return any;
}

/* Defined in the test program, this takes the place of the C library's pread, so the compare's
   read-backs pass through here. */
ssize_t pread(int fd, void *buf, size_t n, off_t off)
{
    if (is_compare_file(fd)) {
        readbacks++;
        if (readback_errno) {
            errno = readback_errno;
            return -1;
        }
        /* O_DIRECT reads bypass the page cache, so only other reads are tested; n > 0 avoids
           mapping zero bytes. */
        if (!(fcntl(fd, F_GETFL) & O_DIRECT) && n > 0 && in_cache(fd, n, off))
            readbacks_from_cache++;
        if (readback_short)
            n /= 2;
    }
    /* Goes straight to the system call, because calling pread here would call this function again. */
    return syscall(SYS_pread64, fd, buf, n, off);
}

/* A read-back that fails, comes back short or comes from the page cache
 * (where a drive that corrupts data still passes) is no "Finish". */
static void data_compare_readback(void)
{
    static const struct {
        const char *name;
        int err, half;
        int status;
        const char *line;
    } cases[] = {
        {"every read-back fails (EIO)", EIO, 0, ST_COMPARE_FAIL, "\n\t\tStatus   : Compare fail\n"},
        {"every read-back comes back half", 0, 1, ST_COMPARE_FAIL, "\n\t\tStatus   : Compare fail\n"},
        {"a sound drive: read back from the drive", 0, 0, ST_FINISH, "\n\t\tStatus   : Finish\n"},
    };

    /* The folder name must match the "/rb/" test in is_compare_file. */
    mkdir("rb", 0755);
    ds_compare_limit = 10000000;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        size_t len;
        const char *out;
        int status;

        readback_errno = cases[i].err;
        readback_short = cases[i].half;
        readbacks = readbacks_from_cache = 0;
        ds_capture_begin("dc.txt");
        status = DiskScan(DATA_COMPARE, "rb");
        ds_capture_end();
        /* Cleared right after the scan, so no later read is faulted. */
        readback_errno = readback_short = 0;
        out = ds_slurp("dc.txt", &len);
        CHECK_CASE(status == cases[i].status, cases[i].name);
        CHECK_CASE(strstr(out, cases[i].line) != NULL, cases[i].name);
        if (strstr(out, cases[i].line) == NULL)
            fprintf(stderr, "  got: %s\n", strstr(out, "Status") ? strstr(out, "Status") : out);
        CHECK_CASE(readbacks > 0, cases[i].name);
        CHECK_CASE(readbacks_from_cache == 0, cases[i].name);
        if (readbacks_from_cache)
            fprintf(stderr, "  %d of %d read-backs from the page cache\n", readbacks_from_cache, readbacks);
        /* The compare's file must be gone after every case, whether it passed or failed. */
        CHECK_CASE(access("rb/DataCompare.log", F_OK) != 0, cases[i].name);
    }
}

static void data_compare(void)
{
    size_t len;
    const char *out;

    mkdir("part", 0755);
    ds_compare_limit = 200000;
    /* a leftover file and a planted link both go; the link's target stays */
    ds_spit("target.txt", "keep", 4);
    /* The planted link must be removed while its target keeps "keep". */
    CHECK(symlink("../target.txt", "part/DataCompare.log") == 0);
    ds_capture_begin("dc.txt");
    CHECK_EQ(DiskScan(DATA_COMPARE, "part"), 0);
    ds_capture_end();
    out = ds_slurp("dc.txt", &len);
    CHECK(strstr(out, "\t[Data Compare]\n") != NULL);
    CHECK(strstr(out, "Status   : Finish\n") != NULL);
    CHECK(access("part/DataCompare.log", F_OK) != 0);
    CHECK_STR(ds_slurp("target.txt", &len), "keep");
    /* a folder that cannot take the file */
    ds_capture_begin("dc.txt");
    /* A folder that does not exist makes DiskScan return 4 and report an open error. */
    CHECK_EQ(DiskScan(DATA_COMPARE, "no/such/folder"), 4);
    ds_capture_end();
    CHECK(strstr(ds_slurp("dc.txt", &len), "Status   : Open file error fail\n") != NULL);
}

/* Where the file system has no file without a name, the compare's named
 * file goes when a stop ends the compare part way. */
static void data_compare_stopped(void)
{
    static const struct {
        const char *name;
        int sig;
    } stops[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}, {"the terminal closed", SIGHUP}};

    mkdir("named", 0755);
    for (size_t i = 0; i < sizeof stops / sizeof stops[0]; i++) {
        /* 10 ms per try, up to 6000 tries, which gives the 60 s limit. */
        const struct timespec pause = {0, 10 * 1000 * 1000};
        struct stat st;
        int status = 0, begun = 0;
        pid_t pid;

        /* Flushing before fork keeps buffered output from being printed twice. */
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        if (pid == 0) {
            /* The child exits with 2 if it cannot silence stdout or set the fault. */
            if (freopen("/dev/null", "w", stdout) == NULL || fail_file_access(FAULT_TMPFILE) != 0)
                _exit(2);
            /* A limit of 1 << 40 keeps the compare running until the signal arrives. */
            ds_compare_limit = 1ULL << 40;
            DataCompare("named");
            _exit(0);
        }
        /* under way: the file holds data (up to 60 s) */
        for (int t = 0; pid > 0 && t < 6000 && !begun; t++) {
            begun = stat("named/DataCompare.log", &st) == 0 && st.st_size > 0;
            if (!begun)
                nanosleep(&pause, NULL);
        }
        CHECK_CASE(begun, stops[i].name);
        if (pid > 0)
            kill(pid, stops[i].sig);
        /* The child must die from the signal it was sent, not exit on its own. */
        CHECK_CASE(pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status)
                       && WTERMSIG(status) == stops[i].sig,
                   stops[i].name);
        CHECK_CASE(access("named/DataCompare.log", F_OK) != 0, stops[i].name);
        /* Removed in any case, so the next stop starts without a leftover file. */
        unlink("named/DataCompare.log");
    }
}

static void free_space(void)
{
    char mount[4096];
    unsigned long long free_bytes = 0;
    char text[600];
    const char *root = getenv("TIDEWELL_ROOT");

    /* the last entry of the mount table wins */
    mkdir("proc", 0755);
    /* /dev/sdq1 is listed twice, and its last entry, the real root, must win. /dev/sdq2 is mounted
       only at a path that does not exist, and /dev/sdq3 is not listed at all. */
    snprintf(text, sizeof text, "/dev/sdq1 /nonexistent ext4 rw 0 0\n/dev/sdq1 %s ext4 rw 0 0\n"
                                "/dev/sdq2 /nonexistent ext4 rw 0 0\n", root);
    ds_spit("proc/mounts", text, strlen(text));
    CHECK(GetFreeSpace("/dev/sdq1", mount, &free_bytes));
    CHECK_STR(mount, root);
    CHECK(free_bytes > 0);
    CHECK(!GetFreeSpace("/dev/sdq2", mount, &free_bytes));
    CHECK(!GetFreeSpace("/dev/sdq3", mount, &free_bytes));
}

int main(void)
{
    /* Everything after this works in ds_test_dir's folder, which is removed at the end. */
    const char *dir = ds_test_dir();

    ds_stamp_renew();
    ds_drive_use(&ds_sim_ops);
    confirmation();
    progress_bar();
    scans();
    erase();
    short_transfers();
    data_compare();
    data_compare_readback();
    data_compare_stopped();
    free_space();
    ds_rm_dir(dir);
    DS_TEST_END();
}
