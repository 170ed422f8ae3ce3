#include "drivesentry.h"

#include "discovery.h"
#include "disktest.h"
#include "dsclock.h"
#include "dsfile.h"
#include "dsroot.h"
#include "inifile.h"
#include "report.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define PROGRAM_NAME "Drivesentry"

static long long timeout_time, timeout_time_reg;
static volatile sig_atomic_t check_due;

/* Other processes named Drivesentry (not the caller): their count, each
 * one signalled with SIGKILL when kill_them is set. */
static int others_named(int kill_them)
{
    DIR *proc = opendir("/proc");
    struct dirent *e;
    pid_t self = getpid();
    int count = 0;

    if (proc == NULL)
        return 0;
    while ((e = readdir(proc)) != NULL) {
        char path[300], comm[64];
        FILE *f;
        pid_t pid;

        if (!isdigit((unsigned char)e->d_name[0]))
            continue;
        pid = (pid_t)atoi(e->d_name);
        if (pid == self)
            continue;
        snprintf(path, sizeof path, "/proc/%s/comm", e->d_name);
        f = fopen(path, "r");
        if (f == NULL)
            continue;
        if (fgets(comm, sizeof comm, f) != NULL) {
            comm[strcspn(comm, "\n")] = '\0';
            if (strcmp(comm, PROGRAM_NAME) == 0) {
                count++;
                if (kill_them)
                    kill(pid, SIGKILL);
            }
        }
        fclose(f);
    }
    closedir(proc);
    return count;
}

void quitExecution(void)
{
    printf("\nDrivesentry has been quit.\n");
    fflush(stdout);
    others_named(1);
    exit(0);
}

/* The process list goes through process.temp in the working folder and is
 * read back through the descriptor it was written by, so nothing put under
 * the name in between is read. A process.temp that is refused (a link, a
 * FIFO, a second name of another file) or cannot be made (a read-only
 * folder) is never read: the processes are counted by name instead. */
int CheckProcess(void)
{
    char path[PATH_MAX], line[100];
    FILE *f;
    int count = 0, status = -1;
    pid_t pid;
    int fd;

    ds_path(path, sizeof path, "process.temp");
    fflush(stdout);
    fd = ds_open_regular(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644, NULL);
    if (fd < 0)
        return 1 + others_named(0);
    pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        execl("/bin/sh", "sh", "-c", "ps -A | grep " PROGRAM_NAME, (char *)NULL);
        _exit(127);
    }
    if (pid > 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    f = lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, "r") : NULL;
    if (f == NULL) {
        close(fd);
        fd = -1;
    }
    while (f != NULL && fgets(line, sizeof line, f) != NULL) {
        size_t len = strlen(line);
        if (strstr(line, PROGRAM_NAME) != NULL)
            count++;
        /* the rest of an over-long line belongs to the same line */
        while (len > 0 && line[len - 1] != '\n' && fgets(line, sizeof line, f) != NULL)
            len = strlen(line);
    }
    /* a list that could not be made, written (a full disk) or read back is
     * no proof that no other instance runs: the processes are counted by
     * name, this one with them. A list made names this process too, so one
     * without any line of the name was not made (no ps: grep alone ends as
     * for a list without the name). */
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1 || f == NULL || ferror(f) || count == 0)
        count = 1 + others_named(0);
    if (f != NULL)
        fclose(f);
    return count;
}

/* Setting.ini that is there but cannot be read is said once per check;
 * nothing of the check is then done on made-up settings. */
static void say_unreadable_settings(void)
{
    if (ds_settings() == NULL)
        printf("Read Setting.ini failed !!\n");
}

/* Uploads of every drive (or "Disconnected" when off); 0 when any failed
 * or the settings could not be read. */
static int upload_all(void)
{
    const ini_doc *settings = ds_settings();
    int ok = settings != NULL;

    if (settings != NULL && ini_doc_read_int(settings, "FTPSetting", "EnableFTPConnection", 0) == 1) {
        for (int i = 0; i < phycnt; i++) {
            if (!JsonFileFormat(i)) {
                snprintf(devInfo[i].ftpStatus, sizeof devInfo[i].ftpStatus, "Disconnected");
                ok = 0;
                continue;
            }
            if (!FTPTransferFile(i))
                ok = 0;
        }
    } else {
        for (int i = 0; i < phycnt; i++)
            snprintf(devInfo[i].ftpStatus, sizeof devInfo[i].ftpStatus, "Disconnected");
    }
    return ok;
}

static void auto_log(void)
{
    const ini_doc *settings = ds_settings();

    if (settings != NULL && ini_doc_read_int(settings, "Others", "AutoSaveLog", 0) == 1)
        saveLog(openLog());
}

void ds_periodic_check(void)
{
    /* the history of this check is computed at its own time */
    ds_stamp_renew();
    if (!FindDevice()) {
        printf("There are not support device!\n");
        printf("\nPress Enter to continue.\n");
        quitExecution();
    }
    say_unreadable_settings();
    if (!upload_all()) {
        printf("\n\n[Belmaric Drivesentri Message]\n");
        printf("WARNING: Uploading failed! Please check the connection setting.\n\n");
    }
    auto_log();
    fflush(stdout);
}

void displayExecution(const char *device)
{
    int found = -1;

    if (!FindDevice())
        printf("There are not support device!\n");
    for (int i = 0; i < phycnt; i++)
        if (strcmp(devInfo[i].node, device) == 0)
            found = i;
    if (found < 0) {
        printf("Device not exist.\n");
        return;
    }
    printLog(found);
    say_unreadable_settings();
    if (!upload_all())
        printf("WARNING: Uploading failed! Please check the connection setting.\n\n");
    auto_log();
    fflush(stdout);
}

static void on_alarm(int sig)
{
    (void)sig;
    check_due = 1;
}

static void BackGroundProcess(long long seconds)
{
    struct sigaction sa;

    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, NULL);
    alarm(seconds > UINT_MAX ? UINT_MAX : (unsigned)seconds);
}

int ds_checker_step(void)
{
    static int unreadable;
    const ini_doc *settings;
    int hours;

    if (check_due) {
        check_due = 0;
        ds_periodic_check();
        alarm(timeout_time > UINT_MAX ? UINT_MAX : (unsigned)timeout_time);
    }
    /* settings that cannot be read for a moment leave the period as it is
     * (armed or not yet; said once), rather than taken for a CheckTime of 0 */
    settings = ds_settings();
    if (settings == NULL) {
        if (!unreadable)
            printf("Read Setting.ini failed !!\n");
        unreadable = 1;
        fflush(stdout);
        return 1;
    }
    unreadable = 0;
    hours = ini_doc_read_int(settings, "Others", "CheckTime", 0);
    if (hours <= 0)
        return 0;
    timeout_time = (long long)hours * 3600;
    if (timeout_time != timeout_time_reg) {
        BackGroundProcess(timeout_time);
        timeout_time_reg = timeout_time;
    }
    return 1;
}

static void background_checker(void)
{
    for (;;) {
        if (!ds_checker_step()) {
            printf("CheckTime value is invalid in Setting.ini.\n");
            quitExecution();
        }
        if (!check_due)
            sleep(1);
    }
}

/* fd, locked for this process alone; -1 (closed) when another process holds
 * it, -2 (closed) when it cannot be locked. */
static int lock_held(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        close(fd);
        return errno == EWOULDBLOCK ? -1 : -2;
    }
    return fd;
}

/* The checker's lock, held for its life: -1 when another process holds it,
 * -2 when there is none to take (its folder missing, something else than a
 * file of this user's under its name), else its descriptor. */
static int take_checker_lock(void)
{
    char path[PATH_MAX];
    struct stat st;
    int fd;

    ds_path(path, sizeof path, "/run/lock/" PROGRAM_NAME ".lock");
    /* a lock another user may open, they may take: readable by its owner
     * alone (also one left readable by all) */
    fd = ds_open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600, &st);
    if (fd < 0)
        return -2;
    /* a lock file another user made could keep every checker out */
    if (st.st_uid != geteuid() || ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
        close(fd);
        return -2;
    }
    return lock_held(fd);
}

/* Where the lock file cannot be had, the program's own file is locked
 * instead: every start can open it, and no other user can put anything in
 * its place. -1 when another process holds it, -2 when it cannot be opened. */
static int take_program_lock(void)
{
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return -2;
    return lock_held(fd);
}

static void start_checker(void)
{
    pid_t pid;
    int started[2];
    /* taken before the process list is made: of two starts at once, the one
     * that cannot take it is the second, whatever their lists show. Its
     * descriptor stays open: the checker forked below holds it to its end. */
    int lock = take_checker_lock();
    int listed;

    if (lock == -2)
        lock = take_program_lock();
    listed = CheckProcess();

    /* A lock held while no other process of this name runs is no checker's
     * (a process of another user that opened the file while all could): a
     * fresh file takes its name, and this checker holds that one, so the
     * next start is kept out by it whatever the old holder does. */
    if (lock == -1 && listed < 2) {
        char path[PATH_MAX];

        ds_path(path, sizeof path, "/run/lock/" PROGRAM_NAME ".lock");
        if (unlink(path) == 0)
            lock = take_checker_lock();
    }
    /* the list decides only where no lock could be had: with the lock held,
     * the others it names are no checkers (a start that lost, a "d") */
    if (lock < 0 && listed >= 2) {
        printf("\nDrivesentry is running.\n");
        exit(0);
    }
    ds_periodic_check();
    fflush(stdout);
    /* the checker goes on once the start has ended: its first "q" (a
     * CheckTime of 0) must not end the start before its exit status is 0 */
    if (pipe2(started, O_CLOEXEC) != 0)
        started[0] = started[1] = -1;
    pid = fork();
    if (pid > 0)
        exit(0);
    if (started[1] >= 0) {
        char byte;
        ssize_t r;

        close(started[1]);
        /* the end of the file comes as the start's end closes the pipe */
        while (pid == 0 && ((r = read(started[0], &byte, 1)) > 0 || (r < 0 && errno == EINTR))) {
        }
        close(started[0]);
    }
    background_checker();
}

/* 1 when Drive Erase was refused (the exit status), else 0. */
static int disk_test(const char *mode)
{
    char mount[PATH_MAX] = "";
    int kind;

    if (strcmp(mode, "qs") == 0)
        kind = QUICK_SCAN;
    else if (strcmp(mode, "fs") == 0)
        kind = FULL_SCAN;
    else if (strcmp(mode, "de") == 0)
        kind = DRIVE_ERASE;
    else
        kind = DATA_COMPARE;
    if (kind == DATA_COMPARE) {
        unsigned long long free_bytes = 0;
        if (!GetFreeSpace(DEVName, mount, &free_bytes)) {
            printf("Error while checking free space of partition, please check the partition is mounted.\n");
            return 0;
        }
        if (free_bytes <= 5ULL << 30) {
            printf("The partition space is not enough.\n");
            return 0;
        }
    }
    /* refused before the questions; DiskScan looks again as it opens */
    if (kind == DRIVE_ERASE && !EraseTargetFree())
        return 1;
    if (!ConsoleMessage(kind))
        return 0;
    return DiskScan(kind, mount) == ST_REFUSED;
}

int ds_main(int argc, char **argv)
{
    int status = 0;

    ds_stamp_renew();
    if (argc == 2) {
        if (strcmp(argv[1], "q") == 0)
            quitExecution();
        else if (strcmp(argv[1], "s") == 0)
            start_checker();
        else
            printf("There are incorrect input of arguments!\n");
    } else if (argc == 3) {
        const char *mode = argv[1];
        int known = strcmp(mode, "d") == 0 || strcmp(mode, "qs") == 0 || strcmp(mode, "fs") == 0
            || strcmp(mode, "de") == 0 || strcmp(mode, "dc") == 0;

        if (!known || strlen(argv[2]) >= sizeof DEVName) {
            printf("There are incorrect input of arguments!\n");
        } else {
            snprintf(DEVName, sizeof DEVName, "%s", argv[2]);
            if (strcmp(mode, "d") == 0)
                displayExecution(DEVName);
            else
                status = disk_test(mode);
        }
    } else {
        printf("There are incorrect number of arguments!\n");
    }
    fflush(stdout);
    return status;
}
