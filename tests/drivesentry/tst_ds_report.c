/* Console report, log entry and JSON report of fixture drives against our
 * golden files; units, escapes and file names. */
#include "discovery.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "dstest.h"
#include "report.h"

#include <glob.h>
#include <json-c/json.h>
#include <math.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

/* The time the code under test reads as now, through fake_clock: main sets it, reports() moves it
   on by 60 seconds, json() sets it back, and shared_serials() moves it nine hours between its two
   runs, so report stamps and names stay the same from run to run. */
static time_t fake_now;
/* Handed to ds_set_clock in main, so every time the code under test reads comes from fake_now
   instead of the system clock. */
static time_t fake_clock(void)
{
    return fake_now;
}

/* Builds one simulated drive at /dev/sd<letter> from a fixture and registers it. ds_sim_init must
   come first, because it sets up the drive that the identify page, SMART page and sector count are
   then written into. */
static void add(char letter, const ds_fixture *f)
{
    ds_sim_drive d;
    /* "/dev/sd" plus one letter and the terminator needs 9 bytes, so 16 leaves room. */
    char node[16];

    snprintf(node, sizeof node, "/dev/sd%c", letter);
    ds_sim_init(&d, node);
    ds_fx_identify(f, d.identify);
    ds_fx_smart(f, d.smart);
    d.sectors = f->sectors;
    ds_sim_add(&d);
}

/* Compares two byte runs by length and content, so embedded NUL bytes count and runs of different
   lengths never match; memcmp only runs once the lengths agree. */
static int len_equals(const char *a, size_t alen, const char *b, size_t blen)
{
    return alen == blen && memcmp(a, b, alen) == 0;
}

/* Returns one static buffer, so each call overwrites the path from the previous call; check_golden
   uses each result before the next call. */
static const char *golden_path(const char *name)
{
    static char path[512];
    snprintf(path, sizeof path, "%s/golden/%s", getenv("DS_SOURCE_DIR"), name);
    return path;
}

/* got (a file) equals the golden file; DS_WRITE_GOLDEN=1 rewrites it. */
static void check_golden(const char *file, const char *golden)
{
    /* A private copy of the produced file, taken before the golden file is read with ds_slurp, so
       the comparison below holds the produced bytes themselves. */
    static char got[65536];
    size_t got_len, want_len;
    const char *text = ds_slurp(file, &got_len);

    memcpy(got, text, got_len);
    /* Only the presence of DS_WRITE_GOLDEN is tested, so any value rewrites the golden file; the
       compare that follows then reads back the bytes just written. */
    if (getenv("DS_WRITE_GOLDEN"))
        ds_spit(golden_path(golden), got, got_len);
    const char *want = ds_slurp(golden_path(golden), &want_len);
    /* Passes only when the lengths match and every byte matches; the golden file's name labels the
       case. */
    CHECK_CASE(got_len == want_len && memcmp(got, want, got_len) == 0, golden);
}

/* The last JSON report written, read through its open descriptor (its name
 * is gone once it is written). */
static const char *written_report(void)
{
    /* /proc/self/fd/N opens the file that the descriptor still holds, whatever has become of its
       name; 64 bytes is more than enough for the prefix plus any int. */
    static char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", ds_json_report_fd());
    return path;
}

/* Two drives, sda from the default fixture and sdc from the small one (letter b is not used here),
   so FindDevice should find two drives. */
static void setup_drives(void)
{
    ds_fixture f;

    ds_sim_reset();
    ds_fx_default(&f);
    add('a', &f);
    /* 900 MiB, every kept attribute (14), erase count near its rating */
    ds_fx_default(&f);
    f.serial = "S900";
    f.model = "SMALL";
    f.firmware = "ZQQ00009";
    /* 2048 sectors make one MiB (512 bytes each), so 900 * 2048 = 1,843,200 sectors = 900 MiB, the
       size that units() expects to print as "900.00MB". */
    f.sectors = 900ULL * 2048;
    f.pe = 100;
    f.p408 = 100;
    /* Set to zero so the 14 ids below replace the default attributes instead of being added after
       them. */
    f.attr_count = 0;
    static const int ids[] = {9, 12, 163, 164, 166, 167, 168, 171, 172, 175, 192, 194, 231, 241};
    for (int i = 0; i < 14; i++)
        f.attrs[f.attr_count++] = (ds_fx_attr){ids[i], (unsigned long long)(ids[i] == 164 ? 80 : ids[i] * 1000ULL)};
    add('c', &f);
}

/* Capacity is given in bytes and workload in sectors. 1023 MiB plus 5 bytes still prints as
   "1023.00MB", while exactly 1024 MiB becomes "1.00GB". 2047 * 1024 sectors is 1023.5 MiB, and
   1536 GiB stays "1536.0GB", since no unit above GB is expected. */
static void units(void)
{
    static const struct {
        unsigned long long bytes;
        const char *text;
    } caps[] = {{512ULL << 30, "512.00GB"}, {900ULL << 20, "900.00MB"}, {(1023ULL << 20) + 5, "1023.00MB"},
                {1024ULL << 20, "1.00GB"}, {(1536ULL << 20), "1.50GB"}};
    static const struct {
        double sectors;
        const char *text;
    } loads[] = {{0, "0.0MB"}, {2048, "1.0MB"}, {2047.0 * 1024, "1023.5MB"}, {2048.0 * 1024, "1.0GB"},
                 {2048.0 * 1024 * 1536, "1536.0GB"}};
    char text[32];

    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; i++) {
        ds_capacity_text(caps[i].bytes, text, sizeof text);
        CHECK_STR(text, caps[i].text);
    }
    for (size_t i = 0; i < sizeof loads / sizeof loads[0]; i++) {
        ds_workload_text(loads[i].sectors, text, sizeof text);
        CHECK_STR(text, loads[i].text);
    }
}

static void reports(void)
{
    char logpath[512];
    const char *root = getenv("TIDEWELL_ROOT");

    setup_drives();
    /* printLog and saveLog below read devInfo slots 0 and 1, so both drives must have been found. */
    CHECK(FindDevice());
    CHECK_EQ(phycnt, 2);
    /* Two different FTP states, so the golden console text shows both. */
    snprintf(devInfo[0].ftpStatus, sizeof devInfo[0].ftpStatus, "Connected");
    snprintf(devInfo[1].ftpStatus, sizeof devInfo[1].ftpStatus, "Disconnected");

    ds_capture_begin("console.txt");
    printLog(0);
    printLog(1);
    ds_capture_end();
    check_golden("console.txt", "report-console.txt");

    /* the log goes to the login's folder under the root: root's here */
    setenv("SUDO_USER", "root", 1);
    snprintf(logpath, sizeof logpath, "%s/root", root);
    /* The result is ignored: the folder may already exist from an earlier run, and that is fine. */
    mkdir(logpath, 0755);
    strcat(logpath, "/Drivesentry.log");
    { const char *st = "[FTPSetting]\nGroup=Bar/7\nPlatform=TW-1\n"; ds_spit("Setting.ini", st, strlen(st)); }
    /* Two entries 60 seconds apart; the golden log holds whatever both calls leave, so their
       stamps and order are checked too. */
    saveLog(openLog());
    fake_now += 60;
    saveLog(openLog());
    check_golden(logpath, "report-log.txt");

    /* a log name that is not a bare name is refused */
    static const char *bad[] = {"../x.log", "/tmp/x.log", "..", ".", "a/b"};
    /* Each bad name goes into LogFileName in [Others]. openLog must return NULL and print exactly
       the failure line, and nothing else may be captured. */
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        char setting[128];
        size_t len;
        snprintf(setting, sizeof setting, "[Others]\nLogFileName=%s\n", bad[i]);
        ds_spit("Setting.ini", setting, strlen(setting));
        ds_capture_begin("out.txt");
        FILE *log = openLog();
        ds_capture_end();
        CHECK_CASE(log == NULL, bad[i]);
        /* Closed only when a bad name was accepted, so the check that fails does not also leave a
           file open. */
        if (log)
            fclose(log);
        CHECK_CASE(strcmp(ds_slurp("out.txt", &len), "Save file failed !!\n") == 0, bad[i]);
    }
    unlink("Setting.ini");
}

static void json(void)
{
    size_t len;

    setup_drives();
    CHECK(FindDevice());
    /* reports() moved fake_now on by 60 seconds, so it is set again; the time part of the report
       name checked below depends on it. */
    fake_now = 1709629650; /* 2024-03-05 09:07:30 UTC */
    { const char *st = "[FTPSetting]\nGroup=Bar/7\nPlatform=TW-1\n"; ds_spit("Setting.ini", st, strlen(st)); }
    CHECK(JsonFileFormat(0));
    CHECK(strstr(ds_json_file, "/S1_240305_0907.json") != NULL);
    /* ds_json_file names the report, yet no file is left under that name, so the golden compare
       reads it through its descriptor. */
    CHECK(access(ds_json_file, F_OK) != 0);
    check_golden(written_report(), "report-S1.json");
    CHECK(JsonFileFormat(1));
    check_golden(written_report(), "report-S900.json");
    json_object *o = json_object_from_file(written_report());
    json_object *dev = NULL, *smart = NULL, *info = NULL, *si = NULL;
    CHECK(o != NULL);
    CHECK(json_object_object_get_ex(o, "SSDInfo", &info));
    CHECK(json_object_object_get_ex(info, "Device", &dev));
    CHECK(json_object_object_get_ex(info, "SMARTInfo", &si));
    CHECK(json_object_object_get_ex(si, "SMART", &smart));
    /* The small drive was given 14 attributes, but its report's SMART array must hold 11 entries. */
    CHECK_EQ(json_object_array_length(smart), 11);
    json_object_put(o);

    /* quotes and backslashes in model, group and platform parse back */
    ds_fixture f;
    ds_sim_reset();
    ds_fx_default(&f);
    /* The serial's blanks at either end are dropped from the report name, and each of ';', '/' and
       '"' becomes '_', giving "a_b_c_d". */
    f.model = "Q\"uo\\te {x}, \"y\"";
    f.serial = " a;b/c\"d ";
    add('b', &f);
    CHECK(FindDevice());
    { const char *st = "[FTPSetting]\nGroup=G\\\"}, \"\nPlatform=P/\\n\n"; ds_spit("Setting.ini", st, strlen(st)); }
    CHECK(JsonFileFormat(0));
    CHECK(strstr(ds_json_file, "/a_b_c_d_240305_0907.json") != NULL);
    o = json_object_from_file(written_report());
    CHECK(o != NULL);
    if (o && json_object_object_get_ex(o, "SSDInfo", &info) && json_object_object_get_ex(info, "Device", &dev)) {
        json_object *v;
        CHECK(json_object_object_get_ex(dev, "Model", &v));
        /* The model comes back with the blanks that pad it to the drive's field width. */
        CHECK_STR(json_object_get_string(v), "Q\"uo\\te {x}, \"y\"                        ");
        CHECK(json_object_object_get_ex(dev, "Group", &v));
        CHECK_STR(json_object_get_string(v), "G\\\"}, \"");
        CHECK(json_object_object_get_ex(dev, "Platform", &v));
        CHECK_STR(json_object_get_string(v), "P/\\n");
        CHECK(json_object_object_get_ex(dev, "UpdateDate", &v));
        CHECK_STR(json_object_get_string(v), "2024/03/05");
    }
    json_object_put(o);
    /* no slash escapes in the text */
    CHECK(strstr(ds_slurp(written_report(), &len), "\"2024/03/05\"") != NULL);
    unlink("Setting.ini");
}

/* Runs fn in a child process that may make files no larger than limit
 * bytes (a disk with no more room); what it printed goes into out. */
static void with_room(unsigned long long limit, void (*fn)(void), char *out, size_t size)
{
    int pipefd[2];
    pid_t pid;
    size_t n = 0;
    ssize_t r;

    out[0] = '\0';
    if (pipe(pipefd) != 0)
        return;
    /* Flushed before fork, so output still buffered in the parent is not printed a second time by
       the child. */
    fflush(stdout);
    fflush(stderr);
    pid = fork();
    if (pid == 0) {
        /* Soft and hard limits are both set to limit, so the child cannot raise its limit again. */
        struct rlimit rl = {limit, limit};

        close(pipefd[0]);
        /* The child's standard output goes into the pipe, which the parent reads into out. */
        dup2(pipefd[1], 1);
        /* With SIGXFSZ ignored, a write past the limit fails with an error and the child keeps
           running, instead of being killed. */
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(2);
        fn();
        fflush(stdout);
        /* _exit skips exit handlers and flushing the stdio buffers copied from the parent; the
           child's own output was already flushed just above. */
        _exit(0);
    }
    close(pipefd[1]);
    /* Reads until end of file or until out is full, keeping one byte for the terminator. The pipe
       is drained before waitpid, so a child that prints more than the pipe holds cannot block. */
    while (n + 1 < size && (r = read(pipefd[0], out + n, size - 1 - n)) > 0)
        n += (size_t)r;
    out[n] = '\0';
    close(pipefd[0]);
    /* Reaps the child; its exit status is not looked at, only what it printed. */
    waitpid(pid, NULL, 0);
}

static void log_entry(void)
{
    saveLog(openLog());
}

static void json_report(void)
{
    /* "written" is printed only on success, so a report that gets written makes out differ from
       the failure line. */
    if (JsonFileFormat(0))
        printf("written\n");
}

/* JSON files in the working folder; remove: take them away */
static int json_files(int remove)
{
    glob_t g;
    /* Any glob failure, including no match at all, counts as zero files. */
    int n = glob("*.json", 0, NULL, &g) == 0 ? (int)g.gl_pathc : 0;

    for (int i = 0; remove && i < n; i++)
        unlink(g.gl_pathv[i]);
    globfree(&g);
    return n;
}

/* A disk with no room left: the log keeps whole entries only and the JSON
 * report leaves no cut file; the failure is said. */
static void no_room(void)
{
    /* room is added to the size of the log as it stands. The JSON report is a new file, so its
       room is the whole limit. */
    static const struct {
        const char *name;
        int json;
        unsigned long long room; /* bytes the file may still grow */
    } cases[] = {
        {"log: room for part of the entry", 0, 100},
        {"log: no room at all", 0, 0},
        {"JSON: room for 400 bytes", 1, 400},
        {"JSON: no room at all", 1, 0},
    };
    char logpath[512], out[4096];
    static char before[65536];
    size_t before_len, len;

    setup_drives();
    CHECK(FindDevice());
    setenv("SUDO_USER", "root", 1);
    snprintf(logpath, sizeof logpath, "%s/root/room.log", getenv("TIDEWELL_ROOT"));
    { const char *st = "[Others]\nLogFileName=room.log\n"; ds_spit("Setting.ini", st, strlen(st)); }
    /* Clears out earlier JSON reports, so that the count after each case starts from zero. */
    json_files(1);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        /* Each case starts from an empty log holding one entry, whose bytes are kept in before. */
        unlink(logpath);
        saveLog(openLog());
        {
            const char *text = ds_slurp(logpath, &before_len);
            memcpy(before, text, before_len);
        }
        /* For example, if one entry is L bytes, the first case lets the log grow to L + 100 bytes:
           too little for a second whole entry. */
        with_room(cases[i].json ? cases[i].room : before_len + cases[i].room, cases[i].json ? json_report : log_entry,
                  out, sizeof out);
        CHECK_CASE(strcmp(out, "Save file failed !!\n") == 0, cases[i].name);
        if (strcmp(out, "Save file failed !!\n") != 0)
            fprintf(stderr, "  said: \"%s\"\n", out);
        /* The first two calls only count; the third call, made when files are left, removes them,
           so the next case starts clean. */
        CHECK_CASE(json_files(0) == 0, cases[i].name);
        if (json_files(0) != 0)
            fprintf(stderr, "  %d JSON file(s) left\n", json_files(1));
        /* the log as it was; the next entry comes whole after it */
        {
            const char *now = ds_slurp(logpath, &len);
            /* A failed entry must leave the log byte for byte as it was. */
            CHECK_CASE(len_equals(now, len, before, before_len), cases[i].name);
        }
        saveLog(openLog());
        ds_slurp(logpath, &len);
        /* Written with no limit, a second entry makes the log exactly twice the first, which shows
           that no partial bytes were left in between. */
        CHECK_CASE(len == 2 * before_len, cases[i].name);
    }
    unlink("Setting.ini");
}

/* Follows SSDInfo, Device and then name, and returns NULL if the root or any step is missing. */
static json_object *device_field(json_object *root, const char *name)
{
    json_object *info, *dev, *v;

    if (root && json_object_object_get_ex(root, "SSDInfo", &info) && json_object_object_get_ex(info, "Device", &dev)
        && json_object_object_get_ex(dev, name, &v))
        return v;
    return NULL;
}

/* The JSON report of drive 0 parsed strictly (UTF-8 checked); NULL when it
 * does not parse. */
static json_object *strict_json(void)
{
    size_t len;
    const char *text;
    struct json_tokener *tok = json_tokener_new();
    json_object *o;

    if (!JsonFileFormat(0))
        return NULL;
    text = ds_slurp(written_report(), &len);
    /* With strict parsing and UTF-8 checking, bytes that are not valid UTF-8 make the parse fail
       instead of passing into the strings. */
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_VALIDATE_UTF8);
    /* The length is given explicitly, so parsing stops at the end of the slurped text. */
    o = json_tokener_parse_ex(tok, text, (int)len);
    if (json_tokener_get_error(tok) != json_tokener_success) {
        fprintf(stderr, "  JSON: %s\n", json_tokener_error_desc(json_tokener_get_error(tok)));
        json_object_put(o);
        o = NULL;
    }
    json_tokener_free(tok);
    return o;
}

/* Whatever bytes the drive or the settings hold, the JSON report is UTF-8:
 * a byte that is no part of well-formed UTF-8 becomes U+FFFD. */
static void json_utf8(void)
{
    /* smart_major becomes the first character of SMARTVer, which is followed by ".0". The last
       case ends with a sequence that must come through byte for byte. */
    static const struct {
        const char *name;
        const char *serial, *model, *group;
        char smart_major;
        const char *field, *want;
    } cases[] = {
        {"serial of 0xFF bytes (unprogrammed)", "\xff\xff\xff\xff", NULL, NULL, '2', "SerialNo",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"Latin-1 model", NULL, "Mod\xe8le \xe9t\xe9", NULL, '2', "Model",
         "Mod\xef\xbf\xbdle \xef\xbf\xbdt\xef\xbf\xbd"},
        {"SMART version bytes 0xFF", NULL, NULL, NULL, '\xff', "SMARTVer", "\xef\xbf\xbd.0"},
        {"Latin-1 group in Setting.ini", NULL, NULL, "Caf\xe9", '2', "Group", "Caf\xef\xbf\xbd"},
        {"cut and overlong sequences", NULL, "\xc3 \xe2\x82 \xc0\xaf \xed\xa0\x80 \xc3\xa9", NULL, '2', "Model",
         "\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd "
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xc3\xa9"},
    };

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_fixture f;
        json_object *o, *v;
        char setting[128];

        ds_sim_reset();
        ds_fx_default(&f);
        if (cases[i].serial)
            f.serial = cases[i].serial;
        if (cases[i].model)
            f.model = cases[i].model;
        f.smart_major = cases[i].smart_major;
        add('a', &f);
        /* Cases without their own group still write a Group line, with "G". */
        snprintf(setting, sizeof setting, "[FTPSetting]\nGroup=%s\n", cases[i].group ? cases[i].group : "G");
        ds_spit("Setting.ini", setting, strlen(setting));
        CHECK_CASE(FindDevice(), cases[i].name);
        o = strict_json();
        CHECK_CASE(o != NULL, cases[i].name);
        /* After matching want, strspn counts the spaces that follow. If that count equals the
           length of what is left, nothing but blanks comes after the wanted text. */
        v = device_field(o, cases[i].field);
        /* the field as wanted, then only the drive's blank padding */
        CHECK_CASE(v != NULL && strncmp(json_object_get_string(v), cases[i].want, strlen(cases[i].want)) == 0
                       && strspn(json_object_get_string(v) + strlen(cases[i].want), " ")
                              == strlen(json_object_get_string(v) + strlen(cases[i].want)),
                   cases[i].name);
        json_object_put(o);
    }
    unlink("Setting.ini");
}

/* Counters with bit 31 set and day slots no computation writes: no figure
 * of the reports is negative, infinite or past what the drive wrote. */
static void absurd_numbers(void)
{
    static const struct {
        const char *name;
        int attr;
        unsigned long long raw;
        const char *slot; /* "WorkLoadOfDay0N=value" in a history of yesterday, or NULL */
        const char *field;
        long long want; /* the field's value; -1: any value from 0 to the total; -2: from 0 to
                         * the writes since the history's start */
    } cases[] = {
        {"power-on hours 0x80000000", 9, 0x80000000ULL, NULL, "PowerOnHours", 2147483648LL},
        {"power-on hours of seven bytes set", 9, 0xFFFFFFFFFFFFFFULL, NULL, "PowerOnHours", 0xFFFFFFFFFFFFFFLL},
        {"power cycles 0x80000000", 12, 0x80000000ULL, NULL, "PowerCycleCount", 2147483648LL},
        {"power losses 0xFFFFFFFF", 192, 0xFFFFFFFFULL, NULL, "PowerFailureCount", 4294967295LL},
        {"day slot 1e300", 0, 0, "WorkLoadOfDay05=1e300", "Week", -1},
        {"day slot 1e308", 0, 0, "WorkLoadOfDay03=1e308", "Week", -1},
        {"day slot past the writes since the start", 0, 0, "WorkLoadOfDay02=9000000", "Week", -1},
        {"days before today past the writes before it", 0, 0, "WorkLoadOfDay01=40000\nWorkLoadOfDay02=40000",
         "Week", -2},
    };

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_fixture f;
        json_object *o, *v, *total;
        char text[1024], line[64];
        size_t len;
        const char *out;

        /* Removed so that only cases with a slot have a history. */
        unlink("Workload.ini");
        ds_sim_reset();
        ds_fx_default(&f);
        /* Only an attribute whose id equals the case's attr gets the case's raw value. */
        for (int a = 0; a < f.attr_count; a++)
            if (f.attrs[a].id == cases[i].attr)
                f.attrs[a].raw = cases[i].raw;
        add('a', &f);
        if (cases[i].slot) {
            /* yesterday's start, 48000 sectors ago */
            snprintf(text, sizeof text,
                     "[S1                  ]\nstartTodayTime0=%llu\niniTotalWorkLoad0=2000000\n"
                     "iniTodayWorkLoad0=2000000\niniYear0=2024\niniMonth0=3\niniDay0=4\nlastYear0=2024\n"
                     "lastMonth0=3\nlastDay0=4\nTotalDayCnt0=0\nDifDayCnt0=0\n%s\n",
                     ds_cal_seconds(fake_now - 86400), cases[i].slot);
            ds_spit("Workload.ini", text, strlen(text));
        }
        CHECK_CASE(FindDevice(), cases[i].name);
        CHECK_CASE(lifetimeStatus[0].lifetime >= 0 && lifetimeStatus[0].lifetime <= 3 * 31104000, cases[i].name);
        CHECK_CASE(lifetimeStatus[0].percentage >= 0 && lifetimeStatus[0].percentage <= 100, cases[i].name);
        for (int k = 0; k < 3; k++) {
            /* k picks today, daily and week in turn; each must be finite, not negative, and no
               greater than the total. */
            double w = k == 0 ? workloadStatus[0].today : k == 1 ? workloadStatus[0].daily : workloadStatus[0].week;
            CHECK_CASE(isfinite(w) && w >= 0 && w <= workloadStatus[0].total, cases[i].name);
        }
        ds_capture_begin("console.txt");
        printLog(0);
        ds_capture_end();
        out = ds_slurp("console.txt", &len);
        /* Copies the console's Week line, from its label up to the line's end, so that its length
           can be checked and it can be searched for "inf". */
        snprintf(line, sizeof line, "%s", strstr(out, "\t\tWeek\t\t\t:\t") ? strstr(out, "\t\tWeek\t\t\t:\t") : "");
        line[strcspn(line, "\n")] = '\0';
        CHECK_CASE(strlen(line) < 30 && strstr(line, "inf") == NULL, cases[i].name);
        o = strict_json();
        CHECK_CASE(o != NULL, cases[i].name);
        v = device_field(o, cases[i].field);
        total = device_field(o, "Total");
        CHECK_CASE(v != NULL, cases[i].name);
        /* A non-negative want must match exactly; -1 and -2 only require a value between 0 and the
           report's Total. */
        if (v && cases[i].want >= 0)
            CHECK_CASE(json_object_get_int64(v) == cases[i].want, cases[i].name);
        if (v && cases[i].want < 0)
            CHECK_CASE(total && json_object_get_double(v) >= 0
                           && json_object_get_double(v) <= json_object_get_double(total), cases[i].name);
        if (cases[i].want == -2) {
            /* Since the history's total was 2000000, the week's writes can be no more than total -
               2000000. */
            CHECK_CASE(workloadStatus[0].week <= workloadStatus[0].total - 2000000, cases[i].name);
            if (workloadStatus[0].week > workloadStatus[0].total - 2000000)
                fprintf(stderr, "  week %.0f of %.0f written since the start\n", workloadStatus[0].week,
                        workloadStatus[0].total - 2000000);
        }
        if (v && (cases[i].want >= 0 ? json_object_get_int64(v) != cases[i].want : json_object_get_double(v) < 0))
            fprintf(stderr, "  \"%s\": %s\n", cases[i].field, json_object_to_json_string(v));
        v = device_field(o, "Lifetime");
        CHECK_CASE(v != NULL && json_object_get_int64(v) >= 0, cases[i].name);
        json_object_put(o);
    }
    unlink("Workload.ini");
}

static void safe_serials(void)
{
    /* Blanks at either end are dropped and inner blanks become '_'. Letters, digits, '-', '_' and
       '.' are kept, and every other byte becomes '_', so two non-ASCII bytes give "__" and ".."
       stays as it is. */
    static const char *cases[][2] = {
        {"S1                  ", "S1"}, {"  S2", "S2"}, {"a;b/c\"d", "a_b_c_d"}, {"..", ".."},
        {"x y", "x_y"}, {"A-b_c.9", "A-b_c.9"}, {"$(rm)`x`", "__rm__x_"}, {"\xc3\xa9", "__"},
    };
    char out[32];
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_safe_serial(cases[i][0], out, sizeof out);
        CHECK_STR(out, cases[i][1]);
    }
}

/* Drives of one discovery that share a serial number, or have none, each keep
 * their own history and report name; distinct serials keep theirs as they
 * are. sda writes 1 MiB and sdb 2 MiB between the checks at 9:00 and 18:00. */
static void shared_serials(void)
{
    static const struct {
        const char *name;
        const char *serial[2]; /* NULL: no serial */
        const char *report[2]; /* the start of each report's name, NULL: any */
    } cases[] = {
        {"distinct serials", {"D1", "D2"}, {"/D1_240305_", "/D2_240305_"}},
        {"one serial", {"DUP", "DUP"}, {"/DUP_240305_", NULL}},
        {"no serial", {NULL, NULL}, {NULL, NULL}},
    };
    /* Drive k's attribute 241 starts at base[k] and grows by written[k] sectors on the second run:
       2048 and 4096 sectors, which are 1 and 2 MiB. */
    const unsigned long long base[2] = {100000, 50000}, written[2] = {2048, 4096};
    const char *setting = "[FTPSetting]\nGroup=G\n";

    ds_spit("Setting.ini", setting, strlen(setting));
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        const char *name = cases[c].name;
        /* Each copy is as large as ds_json_file, so a full name fits. */
        char reports[2][sizeof ds_json_file];

        /* Each case begins with no history; its two runs share the one file. */
        unlink("Workload.ini");
        for (int run = 0; run < 2; run++) {
            ds_sim_reset();
            for (int k = 0; k < 2; k++) {
                ds_fixture f;

                ds_fx_default(&f);
                /* NULL in the case table leaves the drive with no serial. */
                f.serial = cases[c].serial[k];
                for (int a = 0; a < f.attr_count; a++)
                    if (f.attrs[a].id == 241)
                        f.attrs[a].raw = base[k] + (run ? written[k] : 0);
                add((char)('a' + k), &f);
            }
            fake_now = 1709629650 + run * 9 * 3600; /* 2024-03-05 09:07, then 18:07 */
            /* Called after each change of fake_now, as main does before any test runs. */
            ds_stamp_renew();
            CHECK_CASE(FindDevice() && phycnt == 2, name);
        }
        for (int k = 0; k < 2; k++) {
            /* Today's workload must equal what that drive wrote between the runs; a mixed-up
               history between the two drives would give the other drive's figure or the sum of
               both. */
            CHECK_CASE(workloadStatus[k].today == written[k], name);
            if (workloadStatus[k].today != written[k])
                fprintf(stderr, "  sd%c: today %.0f, not %llu\n", 'a' + k, workloadStatus[k].today, written[k]);
            CHECK_CASE(JsonFileFormat(k), name);
            snprintf(reports[k], sizeof reports[k], "%s", ds_json_file);
            CHECK_CASE(cases[c].report[k] == NULL || strstr(reports[k], cases[c].report[k]) != NULL, name);
        }
        /* The two reports' names must differ, even when the serials are the same or missing. */
        CHECK_CASE(strcmp(reports[0], reports[1]) != 0, name);
        if (strcmp(reports[0], reports[1]) == 0)
            fprintf(stderr, "  both reports are %s\n", strrchr(reports[0], '/'));
        /* a serial of its own keeps its section */
        for (int k = 0; k < 2; k++)
            if (cases[c].report[k] != NULL)
                CHECK_CASE(read_profile_int(devInfo[k].serial, "TotalDayCnt0", -1, "Workload.ini") == 0, name);
    }
    unlink("Setting.ini");
}

int main(void)
{
    const char *dir = ds_test_dir();

    /* The simulated drives and the fake clock are installed before any discovery, and the stamp is
       renewed once fake_now is set. */
    ds_drive_use(&ds_sim_ops);
    ds_set_clock(fake_clock);
    fake_now = 1709629650; /* 2024-03-05 09:07:30 UTC */
    ds_stamp_renew();
    /* The tests run in this order and share fake_now, the simulated drives and the files in the
       test folder; ds_rm_dir removes that folder at the end. */
    units();
    safe_serials();
    reports();
    json();
    no_room();
    json_utf8();
    absurd_numbers();
    shared_serials();
    ds_rm_dir(dir);
    DS_TEST_END();
}
