/* The background checker's step: CheckTime re-arms the alarm, SIGALRM runs
 * a check outside the handler, an invalid CheckTime stops it. */
#include "discovery.h"
#include "drivesentry.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "dstest.h"

#include <signal.h>

static int log_entries(const char *path)
{
    size_t len;
    const char *text = ds_slurp(path, &len);
    int n = 0;
    for (const char *p = text; (p = strstr(p, "<Belmaric Drivesentry_Lite_ver")) != NULL; p++)
        n++;
    return n;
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
    ds_rm_dir(dir);
    DS_TEST_END();
}
