/* The background checker's step: CheckTime re-arms the alarm, SIGALRM runs
 * a check outside the handler, an invalid CheckTime stops it. */
#include "discovery.h"
#include "drivesentry.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfault.h"
#include "dsfixture.h"
#include "dstest.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

static int log_entries(const char *path)
{
    size_t len;
    const char *text = ds_slurp(path, &len);
    int n = 0;
    for (const char *p = text; (p = strstr(p, "<Belmaric Drivesentry_Lite_ver")) != NULL; p++)
        n++;
    return n;
}

/* Runs fn in a child (stdout to the file out) that first calls prepare;
 * fn's result is the child's exit status. */
static int in_child(int (*prepare)(int), int arg, int (*fn)(void), const char *out)
{
    pid_t pid;
    int status;

    fflush(stdout);
    fflush(stderr);
    pid = fork();
    if (pid == 0) {
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);

        dup2(fd, 1);
        close(fd);
        if (prepare != NULL && prepare(arg) != 0)
            _exit(100);
        status = fn();
        fflush(stdout);
        _exit(status);
    }
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

static int step(void)
{
    return ds_checker_step();
}

static int check(void)
{
    ds_periodic_check();
    return 0;
}

/* How Setting.ini fails to be read. */
static const struct settings_fault {
    const char *name;
    int fault;
} settings_faults[] = {
    {"the read fails (EIO)", FAULT_READ},
    {"the open is refused (EACCES)", FAULT_OPEN},
};
#define SETTINGS_FAULTS (sizeof settings_faults / sizeof settings_faults[0])

/* Setting.ini there but unreadable: the checker keeps its armed period
 * rather than stopping as for a CheckTime of 0, and a check says it read no
 * settings (no log, no upload on made-up ones). */
static void unreadable_settings(const char *logpath)
{
    const struct settings_fault *cases = settings_faults;
    const char *setting = "[Others]\nCheckTime=1\nAutoSaveLog=1\nLogFileName=check.log\n";
    size_t len;

    ds_spit("Setting.ini", setting, strlen(setting));
    ds_capture_begin("out.txt");
    CHECK(ds_checker_step());
    ds_capture_end();
    for (size_t i = 0; i < SETTINGS_FAULTS; i++) {
        int entries = log_entries(logpath);

        CHECK_CASE(in_child(fail_file_access, cases[i].fault, step, "child.txt") == 1, cases[i].name);
        CHECK_CASE(strcmp(ds_slurp("child.txt", &len), "Read Setting.ini failed !!\n") == 0, cases[i].name);
        if (strcmp(ds_slurp("child.txt", &len), "Read Setting.ini failed !!\n") != 0)
            fprintf(stderr, "  said: \"%s\"\n", ds_slurp("child.txt", &len));
        CHECK_CASE(in_child(fail_file_access, cases[i].fault, check, "child.txt") == 0, cases[i].name);
        CHECK_CASE(strstr(ds_slurp("child.txt", &len), "Read Setting.ini failed !!\n") != NULL, cases[i].name);
        CHECK_CASE(log_entries(logpath) == entries, cases[i].name);
    }
    alarm(0);
}

/* Setting.ini there but unreadable before any period is armed: the checker
 * says it could not read the settings and waits for them, rather than
 * taking the failed read for an invalid CheckTime and quitting. */
static void unreadable_settings_at_start(void)
{
    const struct settings_fault *cases = settings_faults;
    size_t len;

    for (size_t i = 0; i < SETTINGS_FAULTS; i++) {
        CHECK_CASE(in_child(fail_file_access, cases[i].fault, step, "child.txt") == 1, cases[i].name);
        CHECK_CASE(strcmp(ds_slurp("child.txt", &len), "Read Setting.ini failed !!\n") == 0, cases[i].name);
    }
}

/* A process named as the program, running under that name when this
 * returns, until *hold is closed. */
static pid_t named_peer(int *hold)
{
    int p[2], ready[2];
    pid_t pid;
    char byte;

    if (pipe(p) != 0 || pipe(ready) != 0)
        return -1;
    pid = fork();
    if (pid == 0) {
        close(p[1]);
        close(ready[0]);
        prctl(PR_SET_NAME, "Drivesentry", 0, 0, 0);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        while (read(p[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(p[0]);
    close(ready[1]);
    if (pid < 0 || read(ready[0], &byte, 1) != 1)
        pid = -1;
    close(ready[0]);
    *hold = p[1];
    return pid;
}

/* The cases of the single-instance check: room for process.temp, whether
 * the machine has no ps (a folder of grep alone on PATH), a fault of the
 * working folder (-1 none). */
static const struct {
    const char *name;
    int room;
    int no_ps;
    int fault;
} instance_cases[] = {
    {"room for the list", 1 << 20, 0, -1},
    {"no room for the list", 0, 0, -1},
    {"no ps on the machine", 1 << 20, 1, -1},
    {"process.temp cannot be made (read-only folder)", 1 << 20, 0, FAULT_CREATE},
};

static int limit_files(int i)
{
    struct rlimit rl = {(rlim_t)instance_cases[i].room, (rlim_t)instance_cases[i].room};

    signal(SIGXFSZ, SIG_IGN);
    prctl(PR_SET_NAME, "Drivesentry", 0, 0, 0);
    if (instance_cases[i].no_ps) {
        char path[4200];

        snprintf(path, sizeof path, "%s/grep-only", getenv("TIDEWELL_ROOT"));
        setenv("PATH", path, 1);
    }
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
        return -1;
    return instance_cases[i].fault >= 0 ? fail_file_access(instance_cases[i].fault) : 0;
}

static int instances(void)
{
    return CheckProcess() >= 2;
}

/* A second checker finds the first one also when the process list cannot
 * be made (no ps, no process.temp) or written to process.temp (a full disk). */
static void single_instance(void)
{
    int hold = -1;
    pid_t peer = named_peer(&hold);

    mkdir("grep-only", 0755);
    CHECK(symlink(access("/usr/bin/grep", X_OK) == 0 ? "/usr/bin/grep" : "/bin/grep", "grep-only/grep") == 0);
    CHECK(peer > 0);
    for (size_t i = 0; i < sizeof instance_cases / sizeof instance_cases[0]; i++)
        CHECK_CASE(in_child(limit_files, (int)i, instances, "child.txt") == 1, instance_cases[i].name);
    close(hold);
    waitpid(peer, NULL, 0);
}

int main(void)
{
    const char *dir = ds_test_dir();
    char logpath[600];
    ds_fixture f;
    ds_sim_drive d;
    unsigned left;
    const char *setting1 = "[Others]\nCheckTime=1\nAutoSaveLog=1\nLogFileName=check.log\n";
    const char *setting2 = "[Others]\nCheckTime=2\nAutoSaveLog=1\nLogFileName=check.log\n";
    const char *setting0 = "[Others]\nCheckTime=0\n";

    /* the log folder follows the login name: root's, however the test was started */
    setenv("SUDO_USER", "root", 1);
    snprintf(logpath, sizeof logpath, "%s/root", dir);
    mkdir(logpath, 0755);
    strcat(logpath, "/check.log");
    ds_drive_use(&ds_sim_ops);
    ds_stamp_renew();
    ds_fx_default(&f);
    ds_sim_init(&d, "/dev/sda");
    ds_fx_identify(&f, d.identify);
    ds_fx_smart(&f, d.smart);
    d.sectors = f.sectors;
    ds_sim_add(&d);

    ds_spit("Setting.ini", setting1, strlen(setting1));
    unreadable_settings_at_start();
    ds_capture_begin("out.txt");
    CHECK(ds_checker_step());
    left = alarm(0);
    CHECK(left > 3590 && left <= 3600);
    /* an edited CheckTime re-arms at the next step */
    ds_spit("Setting.ini", setting2, strlen(setting2));
    CHECK(ds_checker_step());
    left = alarm(0);
    CHECK(left > 7190 && left <= 7200);
    /* the alarm only marks the check; the step runs it and arms again */
    CHECK(raise(SIGALRM) == 0);
    CHECK_EQ(log_entries(logpath), 0);
    CHECK(ds_checker_step());
    CHECK_EQ(log_entries(logpath), 1);
    left = alarm(0);
    CHECK(left > 7190 && left <= 7200);
    CHECK(ds_checker_step());
    CHECK_EQ(log_entries(logpath), 1);
    ds_spit("Setting.ini", setting0, strlen(setting0));
    CHECK(!ds_checker_step());
    unlink("Setting.ini");
    CHECK(!ds_checker_step());
    ds_capture_end();
    unreadable_settings(logpath);
    single_instance();
    ds_rm_dir(dir);
    DS_TEST_END();
}
