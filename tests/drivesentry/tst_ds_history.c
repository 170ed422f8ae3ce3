/* Health, remaining lifetime and workload, and their history in Workload.ini. */
#include "dstest.h"
#include "dsclock.h"
#include "discovery.h"
#include "health.h"
#include "report.h"

#include "dscapture.h"
#include "dsfault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

static time_t fake_now;
static time_t fake_clock(void)
{
    return fake_now;
}

static time_t at(int y, int mo, int d, int h, int mi)
{
    struct tm tm = {0};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

static unsigned char page[512];

/* Drive i as a SMART answer gives it: the sectors written (attribute 241)
 * and the erase count (164); a negative count is one the answer lacks. */
static void put_drive(int i, const char *node, const char *serial, double sectors, long long erase, int rated,
                      int hours)
{
    DevInfo *d = &devInfo[i];

    memset(d, 0, sizeof *d);
    memset(&workloadStatus[i], 0, sizeof workloadStatus[i]);
    memset(&lifetimeStatus[i], 0, sizeof lifetimeStatus[i]);
    snprintf(d->node, sizeof d->node, "%s", node);
    snprintf(d->serial, sizeof d->serial, "%s", serial);
    snprintf(d->smartVer, sizeof d->smartVer, "2.0");
    d->family[0] = 1;
    d->ratedPE = rated;
    d->powerOnHours = (unsigned long long)hours;
    if (sectors >= 0) {
        d->sectorsWritten = (unsigned long long)sectors;
        d->attrs[d->attrCount++] = (SmartAttr){241, (long long)sectors, "Total Sectors of Write\t"};
    }
    if (erase >= 0) {
        d->avgErase = (unsigned long long)erase;
        d->attrs[d->attrCount++] = (SmartAttr){164, erase, "Avg.erase Count\t"};
    }
}

/* One computation of drive 0 at time t. */
static void run(const char *serial, time_t t, double sectors, unsigned long long erase, int rated, int hours)
{
    fake_now = t;
    ds_stamp_renew();
    put_drive(0, "", serial, sectors, (long long)erase, rated, hours);
    ds_compute_drive(0, page);
}

#define WL(t, d, w, tot)                                                                                     \
    do {                                                                                                     \
        CHECK(workloadStatus[0].today == (t));                                                               \
        CHECK(workloadStatus[0].daily == (d));                                                               \
        CHECK(workloadStatus[0].week == (w));                                                                \
        CHECK(workloadStatus[0].total == (tot));                                                             \
    } while (0)
#define LT(l, p)                                                                                             \
    do {                                                                                                     \
        CHECK_EQ(lifetimeStatus[0].lifetime, (l));                                                           \
        CHECK_EQ(lifetimeStatus[0].percentage, (p));                                                         \
    } while (0)

static int key_int(const char *serial, const char *key)
{
    return read_profile_int(serial, key, -999, "Workload.ini");
}

static void lifetime_and_workload(void)
{
    unlink("Workload.ini");
    /* a new drive: start keys, workload 0, lifetime H x 3600 / E x (R - E) */
    run("N1", at(2025, 3, 10, 9, 0), 1000, 1000, 3000, 10000);
    WL(0, 0, 0, 1000);
    LT(72000000, 77);
    CHECK_EQ(key_int("N1", "overlifetime0"), 0);
    CHECK_EQ(key_int("N1", "ChangeDay"), 0);
    CHECK(read_profile_u64("N1", "startTime0", 0, "Workload.ini") == ds_cal_seconds(fake_now));

    /* the same day: the lifetime comes from the file whatever the counters say */
    run("N1", at(2025, 3, 10, 18, 0), 1500, 1200, 3000, 20);
    LT(72000000, 77);
    WL(500, 500, 500, 1500);

    /* the first run of a new day: two passes, the second after the day change */
    run("N1", at(2025, 3, 11, 9, 0), 3000, 1300, 3000, 10024);
    /* pass 1 put 3000 - 1000 into slot 0; pass 2 puts 0 into slot 1 */
    WL(0, 1000, 2000, 3000);
    CHECK_EQ(key_int("N1", "ChangeDay"), 1);
    CHECK_EQ(key_int("N1", "TotalDayCnt0"), 1);
    CHECK_EQ(key_int("N1", "DifDayCnt0"), 1);
    CHECK_EQ(key_int("N1", "WorkLoadOfDay00"), 2000);
    CHECK_EQ(key_int("N1", "DailyWorkLoadComp0"), 1000);
    /* growth 300 in 86400 s of the 360-day calendar: 288 s per count x 1700 */
    CHECK_EQ(key_int("N1", "incAvgErs0"), 300);
    LT(489600, 0);

    /* daily values over the week, then an 8-day gap empties the list */
    for (int d = 12; d <= 18; d++)
        run("N1", at(2025, 3, d, 9, 0), 3000 + 100.0 * (d - 11), 1300, 3000, 10024);
    CHECK(workloadStatus[0].week > 0);
    run("N1", at(2025, 3, 26, 9, 0), 5000, 1300, 3000, 10024);
    CHECK_EQ(key_int("N1", "DifDayCnt0"), 8);
    for (int i = 0; i < 7; i++) {
        char key[20];
        snprintf(key, sizeof key, "WorkLoadOfDay0%d", i);
        CHECK_EQ(key_int("N1", key), 0);
    }
    CHECK(workloadStatus[0].week == 0);

    /* the counters going back restart the measurements */
    run("N1", at(2025, 3, 27, 9, 0), 10, 1300, 3000, 10024);
    WL(0, 0, 0, 10);
    CHECK_EQ(key_int("N1", "iniTotalWorkLoad0"), 10);
    run("N1", at(2025, 3, 28, 9, 0), 20, 5, 3000, 10024);
    CHECK_EQ(key_int("N1", "iniAvgErs0"), 5);
    CHECK(read_profile_u64("N1", "startTime0", 0, "Workload.ini") == ds_cal_seconds(fake_now));

    /* erase count 0: the cap itself, 100 % and not over; above the cap: overlifetime 1 */
    run("Z0", at(2025, 3, 10, 9, 0), 0, 0, 3000, 10);
    LT(LIFETIME_CAP, 100);
    CHECK_EQ(key_int("Z0", "overlifetime0"), 0);
    run("Z1", at(2025, 3, 10, 9, 0), 0, 30, 3000, 1200);
    LT(LIFETIME_CAP, 100);
    CHECK_EQ(key_int("Z1", "overlifetime0"), 1);

    /* no lifetime computation once the erase count passed the rating */
    run("Z2", at(2025, 3, 10, 9, 0), 0, 3001, 3000, 10);
    CHECK_EQ(key_int("Z2", "lifetime0"), -999);
}

typedef struct health_case {
    const char *name;
    int flag;
    const char *ver;
    unsigned p408;
    unsigned char b412[4];
    unsigned long long erase;
    int rated;
    long long protect;
    const char *status;
    int pct, code;
} health_case;

static const health_case health_cases[] = {
    {"P/E branch OK", 0, "2.0", 3000, {0}, 30, 3000, 0, "OK", 99, 1},
    {"P/E branch, erase near the rating", 0, "2.1", 3000, {0}, 2000, 2000, 0, "WARNING", 30, 2},
    {"P/E branch WARNING band", 0, "2.0", 3000, {0}, 2400, 3000, 0, "WARNING", 20, 2},
    {"P/E branch ALERT band", 0, "2.0", 3000, {0}, 2900, 3000, 0, "ALERT", 4, 3},
    {"P/E branch past the rating", 0, "2.0", 3000, {0}, 9000, 3000, 0, "ALERT", 0, 3},
    {"P/E 0 gives 100", 0, "2.0", 0, {0}, 30, 3000, 0, "OK", 100, 1},
    {"other family: bytes 412-415", 0, "2.2", 3000, {100, 100, 50, 50}, 30, 3000, 0, "OK", 50, 1},
    {"bytes 412-415 with A < B", 0, "2.2", 3000, {10, 10, 50, 50}, 30, 3000, 0, "OK", 100, 1},
    {"bytes 412-415 with A = 0", 0, "2.2", 3000, {0, 0, 0, 0}, 30, 3000, 0, "OK", 100, 1},
    {"flag 13 always P/E", 13, "2.2", 1000, {100, 100, 50, 50}, 500, 3000, 0, "OK", 50, 1},
    {"flag 11 takes P/E", 11, "2.2", 1000, {100, 100, 50, 50}, 500, 3000, 0, "OK", 50, 1},
    {"flag 9 takes 412-415", 9, "3.0", 1000, {200, 0, 20, 0}, 500, 3000, 0, "ALERT", 10, 3},
    {"protect mode 7", 0, "2.0", 3000, {0}, 30, 3000, 7, "ALERT", 10, 3},
};

static void health_table(void)
{
    for (size_t i = 0; i < sizeof health_cases / sizeof health_cases[0]; i++) {
        const health_case *c = &health_cases[i];
        unsigned char p[512] = {0};

        memset(&devInfo[0], 0, sizeof devInfo[0]);
        devInfo[0].family[c->flag] = 1;
        snprintf(devInfo[0].smartVer, sizeof devInfo[0].smartVer, "%s", c->ver);
        p[408] = (unsigned char)(c->p408 & 0xFF);
        p[409] = (unsigned char)(c->p408 >> 8);
        memcpy(p + 412, c->b412, 4);
        HealthStatusCalculate(0, p, c->erase, c->rated, c->protect);
        CHECK_CASE(strcmp(healthStatus[0].status, c->status) == 0, c->name);
        CHECK_CASE(healthStatus[0].percentage == (float)c->pct, c->name);
        CHECK_CASE(healthStatus[0].code == c->code, c->name);
    }
}

static void days(void)
{
    CHECK_EQ(DiffDays(2024, 2, 28, 2024, 3, 1), 2);
    CHECK_EQ(DiffDays(2023, 2, 28, 2023, 3, 1), 1);
    CHECK_EQ(DiffDays(2024, 12, 31, 2025, 1, 1), 1);
    CHECK_EQ(DiffDays(1900, 2, 28, 1900, 3, 1), 1);
    CHECK_EQ(DiffDays(2000, 2, 28, 2000, 3, 1), 2);
    CHECK_EQ(GetDays(2025, 2, 29), -1);
    CHECK_EQ(GetDays(2025, 13, 1), -1);
    CHECK_EQ(GetDays(0, 1, 1), -1);
    CHECK_EQ(GetDays(1, 1, 1), 1);
}

/* Two drives across a month end and a year end write our golden file. */
static void golden_scenario(void)
{
    static const struct {
        int y, mo, d, h, mi;
        double s1, s2;
        int e1, e2;
    } steps[] = {
        {2024, 12, 27, 10, 0, 1000000, 50000, 100, 10},   {2024, 12, 27, 16, 30, 1200000, 50000, 100, 10},
        {2024, 12, 28, 8, 5, 1900000, 60000, 102, 10},    {2024, 12, 30, 9, 0, 2500000, 80000, 103, 11},
        {2024, 12, 31, 23, 0, 2600000, 80000, 103, 11},   {2025, 1, 1, 23, 30, 3600000, 95000, 105, 11},
        {2025, 1, 2, 7, 0, 3700000, 95000, 105, 12},      {2025, 1, 5, 12, 0, 5200000, 120000, 110, 12},
        {2025, 1, 14, 12, 0, 9100000, 300000, 130, 15},   {2025, 1, 14, 13, 0, 9200000, 300000, 131, 15},
        {2025, 1, 31, 9, 0, 11000000, 310000, 140, 15},   {2025, 2, 1, 9, 0, 11800000, 320000, 141, 15},
    };
    char golden[512];
    size_t got_len, want_len;
    static char got[16384];

    unlink("Workload.ini");
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        time_t t = at(steps[i].y, steps[i].mo, steps[i].d, steps[i].h, steps[i].mi);
        run("SER-A   ", t, steps[i].s1, (unsigned)steps[i].e1, 3000, 500 + 24 * (int)i);
        run("SER-B", t, steps[i].s2, (unsigned)steps[i].e2, 60000, 100 + 24 * (int)i);
    }
    const char *text = ds_slurp("Workload.ini", &got_len);
    memcpy(got, text, got_len);
    snprintf(golden, sizeof golden, "%s/golden/workload-scenario.ini", getenv("DS_SOURCE_DIR"));
    const char *want = ds_slurp(golden, &want_len);
    CHECK(got_len == want_len && memcmp(got, want, got_len) == 0);
    if (getenv("DS_WRITE_GOLDEN"))
        ds_spit(golden, got, got_len);
}

/* Histories no computation writes restart the measurement without a crash. */
static void corrupt_history(void)
{
    static const char *bad[] = {
        "[C1]\nstartTodayTime0=1\niniTotalWorkLoad0=0\niniYear0=2025\niniMonth0=3\niniDay0=1\nlastYear0=2025\n"
        "lastMonth0=3\nlastDay0=1\nTotalDayCnt0=-1\nDifDayCnt0=0\n",
        "[C1]\nstartTodayTime0=1\niniTotalWorkLoad0=0\niniYear0=2025\niniMonth0=2\niniDay0=31\nlastYear0=2025\n"
        "lastMonth0=3\nlastDay0=1\nTotalDayCnt0=3\nDifDayCnt0=1\n",
        "[C1]\nstartTodayTime0=1\niniTotalWorkLoad0=0\niniYear0=0\niniMonth0=0\niniDay0=0\nlastYear0=-4\n"
        "lastMonth0=99\nlastDay0=1\nTotalDayCnt0=2147483647\nDifDayCnt0=-7\n",
        "[C1]\nstartTime0=5\niniAvgErs0=-100\nChangeDay=1\nstartTodayTime0=1\niniTotalWorkLoad0=0\n",
        "[C1]\nstartTime0=5\nlifetime0=-3\npercentage0=900\nstartTodayTime0=1\niniTotalWorkLoad0=500\n"
        "iniTodayWorkLoad0=500\n"
        "iniYear0=2025\niniMonth0=3\niniDay0=10\nlastYear0=2025\nlastMonth0=3\nlastDay0=10\n",
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        ds_spit("Workload.ini", bad[i], strlen(bad[i]));
        run("C1", at(2025, 3, 10, 12, 0), 500, 100, 3000, 1000);
        CHECK_CASE(workloadStatus[0].today == 0 && workloadStatus[0].week == 0, bad[i]);
        CHECK_CASE(lifetimeStatus[0].lifetime >= 0 && lifetimeStatus[0].lifetime <= LIFETIME_CAP, bad[i]);
        CHECK_CASE(lifetimeStatus[0].percentage >= 0 && lifetimeStatus[0].percentage <= 100, bad[i]);
        CHECK_CASE(key_int("C1", "iniYear0") == 2025 && key_int("C1", "iniDay0") == 10, bad[i]);
        /* the next day computes normally from the new start */
        run("C1", at(2025, 3, 11, 12, 0), 800, 100, 3000, 1000);
        CHECK_CASE(key_int("C1", "TotalDayCnt0") == 1, bad[i]);
        CHECK_CASE(workloadStatus[0].daily == 150, bad[i]);
    }
}

/* A restart (a counter going back) leaves the drive's workload as that of a drive seen for
 * the first time at that moment: nothing of the days before stays. */
static void restart_like_fresh(void)
{
    typedef struct {
        int mo, d, h;
        double s;
    } step;
    static const struct {
        const char *name;
        step steps[8];
        int fresh_from; /* the restart: the fresh drive runs the steps from here */
    } cases[] = {
        {"counter goes back",
         {{3, 1, 9, 1000}, {3, 2, 9, 3000}, {3, 3, 9, 4000}, {3, 4, 9, 7000}, {3, 5, 9, 500}, {3, 5, 15, 800},
          {3, 6, 9, 1800}, {0}},
         4},
        {"counter goes back on a 31st, on into the next month",
         {{1, 28, 9, 1000}, {1, 29, 9, 3000}, {1, 30, 9, 4000}, {1, 31, 10, 200}, {2, 1, 8, 900}, {2, 1, 15, 1500},
          {2, 2, 9, 2100}, {0}},
         3},
    };
    static const char *keys[] = {"TotalDayCnt0", "DifDayCnt0", "WorkLoadOfDay00", "WorkLoadOfDay01",
                                 "WorkLoadOfDay02", "WorkLoadOfDay03", "WorkLoadOfDay04", "WorkLoadOfDay05",
                                 "WorkLoadOfDay06"};

    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        unlink("Workload.ini");
        for (int i = 0; cases[c].steps[i].mo != 0; i++) {
            const step *st = &cases[c].steps[i];
            WorkloadStatus restarted, fresh;

            run("R1", at(2025, st->mo, st->d, st->h, 0), st->s, 100, 3000, 1000);
            restarted = workloadStatus[0];
            if (i < cases[c].fresh_from)
                continue;
            run("F1", at(2025, st->mo, st->d, st->h, 0), st->s, 100, 3000, 1000);
            fresh = workloadStatus[0];
            CHECK_CASE(restarted.today == fresh.today, cases[c].name);
            CHECK_CASE(restarted.daily == fresh.daily, cases[c].name);
            CHECK_CASE(restarted.week == fresh.week, cases[c].name);
            for (size_t k = 0; k < sizeof keys / sizeof keys[0]; k++)
                CHECK_CASE(key_int("R1", keys[k]) == key_int("F1", keys[k]), keys[k]);
        }
    }
}

/* A drive first seen in the afternoon, again that evening and the next
 * morning, 10 MiB written between its checks: at the next morning its week
 * holds both days' writes, the days are counted from its first one, and its
 * lifetime is measured over the 20 hours since, whatever day it was first
 * seen on (the 360-day calendar folds a 31st onto the next month's 1st). */
static void first_seen_at_month_end(void)
{
    static const struct {
        const char *name;
        int y, mo, d;          /* the first day */
        int ny, nmo, nd;       /* the next day */
    } cases[] = {
        {"first seen 30 Jan", 2025, 1, 30, 2025, 1, 31},
        {"first seen 31 Jan", 2025, 1, 31, 2025, 2, 1},
        {"first seen 31 Dec", 2024, 12, 31, 2025, 1, 1},
        {"first seen 30 Apr", 2025, 4, 30, 2025, 5, 1},
        {"first seen 28 Feb", 2025, 2, 28, 2025, 3, 1},
    };
    const double mib10 = 10 * 2048;

    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        const char *name = cases[c].name;
        time_t first = at(cases[c].y, cases[c].mo, cases[c].d, 12, 0);
        unsigned long long start_cal = ds_cal_seconds(first);
        double duration;

        unlink("Workload.ini");
        run("M1", first, 100000, 100, 3000, 1000);
        run("M1", at(cases[c].y, cases[c].mo, cases[c].d, 20, 0), 100000 + mib10, 100, 3000, 1000);
        run("M1", at(cases[c].ny, cases[c].nmo, cases[c].nd, 8, 0), 100000 + 2 * mib10, 101, 3000, 1000);
        CHECK_CASE(workloadStatus[0].week == 2 * mib10, name);
        CHECK_CASE(workloadStatus[0].daily == mib10, name);
        CHECK_CASE(workloadStatus[0].today == 0, name);
        CHECK_CASE(key_int("M1", "TotalDayCnt0") == 1, name);
        CHECK_CASE(key_int("M1", "iniDay0") == cases[c].d, name);
        CHECK_CASE(read_profile_u64("M1", "startTodayTime0", 0, "Workload.ini") == start_cal, name);
        CHECK_CASE(read_profile_u64("M1", "startTime0", 0, "Workload.ini") == start_cal, name);
        duration = read_profile_double("M1", "duration0", -1, "Workload.ini");
        /* 28 Feb to 1 Mar is three days on the calendar */
        CHECK_CASE(duration == (cases[c].mo == 2 ? 3 * 86400 - 4 * 3600 : 20 * 3600), name);
        if (workloadStatus[0].week != 2 * mib10 || key_int("M1", "TotalDayCnt0") != 1)
            fprintf(stderr, "  %s: week %.0f, days %d, duration %.0f\n", name, workloadStatus[0].week,
                    key_int("M1", "TotalDayCnt0"), duration);
    }
}

/* Killed with signal 9 in the middle of updates, the history is the old or
 * the new file, never a cut one. */
static void killed_writer(void)
{
    static const char *serials[6] = {"K1", "K2", "K3", "K4", "K5", "K6"};
    int pipefd[2];
    pid_t pid;
    int status;
    char byte;
    size_t len;

    unlink("Workload.ini");
    if (pipe(pipefd) != 0)
        exit(2);
    pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        for (int i = 0; i < 1000; i++) {
            for (int k = 0; k < 6; k++)
                run(serials[k], at(2025, 1, 1, 0, 0) + (time_t)i * 43200, 1000.0 * i, (unsigned)i, 3000, i);
            if (write(pipefd[1], "x", 1) != 1)
                _exit(3);
        }
        _exit(0);
    }
    close(pipefd[1]);
    /* let a pseudo-random number of updates pass, then kill mid-stream */
    srand((unsigned)getpid());
    for (int n = 1 + rand() % 40; n > 0; n--)
        if (read(pipefd[0], &byte, 1) != 1)
            break;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(pipefd[0]);
    CHECK(WIFSIGNALED(status));

    const char *text = ds_slurp("Workload.ini", &len);
    CHECK(len > 0 && text[len - 1] == '\n');
    for (int k = 0; k < 6; k++) {
        CHECK(key_int(serials[k], "overlifetime0") != -999);
        CHECK(key_int(serials[k], "curTodayTime0") != -999);
        CHECK(key_int(serials[k], "iniYear0") == 2025);
    }
}

/* Days off in the first week: the seven-day list keeps the days that are
 * still within the last seven, as it does for the same writes checked every
 * day. A day is active (bit day - 1 of the mask) when the machine runs and
 * writes 1000 sectors between its checks at 9:00 and 18:00; the report is at
 * 9:00 of the report day. */
static void days_off_in_first_week(void)
{
    static const struct {
        const char *name;
        unsigned active;
        int report_day;
        double week;
    } cases[] = {
        {"writes 1-5 March, off 6-9, report 10", 0x1F, 10, 2000},
        {"writes 1-3 March, off 4-8, report 9", 0x07, 9, 1000},
        {"writes 1-6 March, off 7, report 8", 0x3F, 8, 5000},
    };

    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        double s = 1000, gap_week, daily_week;

        unlink("Workload.ini");
        /* GAP runs on active days only, DAILY every day */
        for (int day = 1; day < cases[c].report_day; day++) {
            int active = (cases[c].active >> (day - 1)) & 1;
            double before = s;

            if (active)
                s += 1000;
            if (active) {
                run("GAP", at(2025, 3, day, 9, 0), before, 100, 3000, 1000);
                run("GAP", at(2025, 3, day, 18, 0), s, 100, 3000, 1000);
            }
            run("DAILY", at(2025, 3, day, 9, 0), before, 100, 3000, 1000);
            run("DAILY", at(2025, 3, day, 18, 0), s, 100, 3000, 1000);
        }
        run("GAP", at(2025, 3, cases[c].report_day, 9, 0), s, 100, 3000, 1000);
        gap_week = workloadStatus[0].week;
        run("DAILY", at(2025, 3, cases[c].report_day, 9, 0), s, 100, 3000, 1000);
        daily_week = workloadStatus[0].week;
        CHECK_CASE(daily_week == cases[c].week, cases[c].name);
        CHECK_CASE(gap_week == cases[c].week, cases[c].name);
        if (gap_week != cases[c].week)
            fprintf(stderr, "  week %.0f after the days off, %.0f checked daily, want %.0f\n", gap_week, daily_week,
                    cases[c].week);
    }
}

/* A history that cannot be read is left alone: the file stays byte for
 * byte, the failure is said, and the next computation goes on from it. */
static void unreadable_history(void)
{
    static const struct {
        const char *name;
        int fault;
    } cases[] = {
        {"the read fails (EIO)", FAULT_READ},
        {"the open is refused (EACCES)", FAULT_OPEN},
    };

    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        static char before[16384];
        size_t before_len, after_len, out_len;
        const char *after, *out;
        pid_t pid;
        int status;

        unlink("Workload.ini");
        for (int day = 1; day <= 3; day++) {
            run("DRIVE-A", at(2025, 3, day, 9, 0), 1000.0 * day, 100, 3000, 1000);
            run("DRIVE-B", at(2025, 3, day, 9, 0), 5000.0 * day, 100, 3000, 1000);
        }
        {
            const char *text = ds_slurp("Workload.ini", &before_len);
            memcpy(before, text, before_len);
        }
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        if (pid == 0) {
            int fd = open("child.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);

            dup2(fd, 1);
            close(fd);
            if (fail_file_access(cases[c].fault) != 0)
                _exit(2);
            run("DRIVE-A", at(2025, 3, 4, 9, 0), 4000, 100, 3000, 1000);
            fflush(stdout);
            _exit(0);
        }
        CHECK_CASE(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                   cases[c].name);
        after = ds_slurp("Workload.ini", &after_len);
        CHECK_CASE(after_len == before_len && memcmp(after, before, before_len) == 0, cases[c].name);
        out = ds_slurp("child.txt", &out_len);
        CHECK_CASE(strstr(out, "Read history failed !! (serial \"DRIVE-A\" in Workload.ini)\n") != NULL,
                   cases[c].name);
        if (strstr(out, "Read history failed") == NULL)
            fprintf(stderr, "  said: \"%s\"\n", out);
        /* read again, the history goes on from the third day */
        run("DRIVE-A", at(2025, 3, 4, 9, 0), 4000, 100, 3000, 1000);
        CHECK_CASE(key_int("DRIVE-A", "TotalDayCnt0") == 3, cases[c].name);
        CHECK_CASE(key_int("DRIVE-B", "TotalDayCnt0") == 2, cases[c].name);
        CHECK_CASE(workloadStatus[0].daily == 750, cases[c].name);
    }
}

/* Drives present at a check, in the order discovery finds them. */
typedef struct present {
    const char *node, *serial;
    double sectors; /* negative: the answer lacks attribute 241 */
} present;

/* One check at time t of the drives given; what it printed is in check.out. */
static void check_drives(const present *list, int n, time_t t)
{
    fake_now = t;
    ds_stamp_renew();
    ds_capture_begin("check.out");
    for (int i = 0; i < n; i++) {
        put_drive(i, list[i].node, list[i].serial, list[i].sectors, 100, 3000, 1000);
        ds_drive_keys(i);
        ds_compute_drive(i, page);
    }
    ds_capture_end();
}

static const char *workload_text(double sectors)
{
    static char text[32];
    ds_workload_text(sectors, text, sizeof text);
    return text;
}

#define MIB 2048.0 /* sectors */

/* Every node from sda to sdz with a serial of full width, checked daily for
 * a week and once more: each drive's history is kept at every check. */
static void many_drives(void)
{
    static const int counts[] = {26, 4};
    static present drives[26];
    static char nodes[26][16], serials[26][24];

    for (size_t c = 0; c < sizeof counts / sizeof counts[0]; c++) {
        int n = counts[c], refused = 0;
        char name[32];

        snprintf(name, sizeof name, "%d drives", n);
        unlink("Workload.ini");
        for (int i = 0; i < n; i++) {
            snprintf(nodes[i], sizeof nodes[i], "/dev/sd%c", 'a' + i);
            snprintf(serials[i], sizeof serials[i], "SN%018d", 987654321 + i);
            drives[i] = (present){nodes[i], serials[i], 98765432109.0 + 1e9 * i};
        }
        for (int day = 1; day <= 8; day++) {
            for (int i = 0; i < n; i++)
                drives[i].sectors += 1024 * MIB;
            check_drives(drives, n, at(2025, 3, day, 9, 0));
            refused += strstr(ds_slurp("check.out", NULL), "Save history failed") != NULL;
        }
        for (int i = 0; i < n; i++)
            drives[i].sectors += 1024 * MIB;
        check_drives(drives, n, at(2025, 3, 8, 18, 0));
        refused += strstr(ds_slurp("check.out", NULL), "Save history failed") != NULL;
        CHECK_CASE(refused == 0, name);
        CHECK_CASE(strcmp(workload_text(workloadStatus[0].today), "1.0GB") == 0, name);
        CHECK_CASE(read_profile_int(serials[n - 1], "lastDay0", 0, "Workload.ini") == 8, name);
        if (refused || workloadStatus[0].today != 1024 * MIB)
            fprintf(stderr, "  [%s] %d refused checks, sda Today %s\n", name, refused,
                    workload_text(workloadStatus[0].today));
    }
}

/* Two drives with one serial keep their own histories when one of them is
 * checked alone. */
static void twin_serials(void)
{
    static const struct {
        const char *name, *second;
    } rows[] = {{"twin serials", "S1"}, {"two serials", "S2"}};
    const double a0 = 40000000, b0 = 1000000;

    for (size_t r = 0; r < sizeof rows / sizeof rows[0]; r++) {
        present both[2] = {{"/dev/sda", "S1", a0}, {"/dev/sdb", rows[r].second, b0}};

        unlink("Workload.ini");
        check_drives(both, 2, at(2025, 3, 10, 10, 0));
        both[0].sectors = a0 + 512 * MIB;
        both[1].sectors = b0 + 50 * MIB;
        check_drives(both, 2, at(2025, 3, 10, 12, 0));
        both[1].sectors = b0 + 100 * MIB;
        check_drives(both + 1, 1, at(2025, 3, 10, 14, 0));
        CHECK_CASE(strcmp(workload_text(workloadStatus[0].today), "100.0MB") == 0, rows[r].name);
        if (workloadStatus[0].today != 100 * MIB)
            fprintf(stderr, "  [%s] sdb alone: Today %s\n", rows[r].name, workload_text(workloadStatus[0].today));
        both[0].sectors = a0 + 1536 * MIB;
        both[1].sectors = b0 + 150 * MIB;
        check_drives(both, 2, at(2025, 3, 10, 16, 0));
        CHECK_CASE(strcmp(workload_text(workloadStatus[0].today), "1.5GB") == 0, rows[r].name);
        CHECK_CASE(strcmp(workload_text(workloadStatus[1].today), "150.0MB") == 0, rows[r].name);
        if (workloadStatus[0].today != 1536 * MIB)
            fprintf(stderr, "  [%s] both again: sda Today %s\n", rows[r].name,
                    workload_text(workloadStatus[0].today));
    }
}

/* A SMART answer without the sectors written leaves the history as it is:
 * the day after, the figures are those of a history without that check. */
static void missing_written_count(void)
{
    present skipped = {"/dev/sda", "M0", 0}, missing = {"/dev/sda", "M1", 0};
    double week_before = 0;

    unlink("Workload.ini");
    for (int day = 1; day <= 7; day++) {
        skipped.sectors = missing.sectors = 5000000 + 1000 * MIB * day;
        if (day != 6)
            check_drives(&skipped, 1, at(2025, 3, day, 9, 0));
        if (day == 6)
            missing.sectors = -1;
        check_drives(&missing, 1, at(2025, 3, day, 9, 0));
        if (day == 5)
            week_before = workloadStatus[0].week;
        if (day == 6)
            CHECK(workloadStatus[0].week == week_before); /* the figures as last computed */
    }
    check_drives(&skipped, 1, at(2025, 3, 7, 9, 0));
    WorkloadStatus want = workloadStatus[0];
    check_drives(&missing, 1, at(2025, 3, 7, 9, 0));
    CHECK(workloadStatus[0].daily == want.daily);
    CHECK(workloadStatus[0].week == want.week);
    if (workloadStatus[0].daily != want.daily || workloadStatus[0].week != want.week) {
        char daily[32], week[32];
        snprintf(daily, sizeof daily, "%s", workload_text(want.daily));
        snprintf(week, sizeof week, "%s", workload_text(want.week));
        fprintf(stderr, "  day 7: Daily %s (want %s),", workload_text(workloadStatus[0].daily), daily);
        fprintf(stderr, " Week %s (want %s)\n", workload_text(workloadStatus[0].week), week);
    }
}

/* A history at its size limit takes no more: the file stays as it was and
 * the figures are those of a new start, none from a half-updated text. */
static void history_at_limit(void)
{
    static char text[INI_MAX_FILE_SIZE];
    size_t len;
    int fill;

    unlink("Workload.ini");
    for (int day = 1; day <= 3; day++)
        run("FULL", at(2025, 3, day, 9, 0), 1000000.0 * day, 100, 3000, 1000);
    {
        const char *kept = ds_slurp("Workload.ini", &len);
        memcpy(text, kept, len);
    }
    /* a comment takes the file to 8 bytes below the limit */
    fill = INI_MAX_FILE_SIZE - 8 - (int)len;
    text[len] = ';';
    memset(text + len + 1, 'x', (size_t)fill - 2);
    text[len + (size_t)fill - 1] = '\n';
    len += (size_t)fill;
    ds_spit("Workload.ini", text, len);
    ds_capture_begin("check.out");
    run("FULL", at(2025, 3, 4, 9, 0), 4000000, 100, 3000, 1000);
    ds_capture_end();
    CHECK(strstr(ds_slurp("check.out", NULL), "Save history failed !! (serial \"FULL\" in Workload.ini)") != NULL);
    WL(0, 0, 0, 4000000);
    {
        size_t after_len;
        const char *after = ds_slurp("Workload.ini", &after_len);
        CHECK(after_len == len && memcmp(after, text, len) == 0);
    }
    if (workloadStatus[0].daily != 0 || workloadStatus[0].week != 0)
        fprintf(stderr, "  at the limit: Today %.0f, Daily %.0f, Week %.0f sectors\n", workloadStatus[0].today,
                workloadStatus[0].daily, workloadStatus[0].week);
}

int main(void)
{
    const char *dir = ds_test_dir();

    ds_set_clock(fake_clock);
    page[408] = 0xB8; /* 3000 */
    page[409] = 0x0B;
    days();
    health_table();
    lifetime_and_workload();
    golden_scenario();
    corrupt_history();
    restart_like_fresh();
    first_seen_at_month_end();
    days_off_in_first_week();
    unreadable_history();
    killed_writer();
    many_drives();
    twin_serials();
    missing_written_count();
    history_at_limit();
    ds_rm_dir(dir);
    DS_TEST_END();
}
