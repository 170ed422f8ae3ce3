/* Console report, log entry and JSON report of fixture drives against our
 * golden files; units, escapes and file names. */
#include "discovery.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "dstest.h"
#include "report.h"

#include <json-c/json.h>

static time_t fake_now;
static time_t fake_clock(void)
{
    return fake_now;
}

static void add(char letter, const ds_fixture *f)
{
    ds_sim_drive d;
    char node[16];

    snprintf(node, sizeof node, "/dev/sd%c", letter);
    ds_sim_init(&d, node);
    ds_fx_identify(f, d.identify);
    ds_fx_smart(f, d.smart);
    d.sectors = f->sectors;
    ds_sim_add(&d);
}

static const char *golden_path(const char *name)
{
    static char path[512];
    snprintf(path, sizeof path, "%s/golden/%s", getenv("DS_SOURCE_DIR"), name);
    return path;
}

/* got (a file) equals the golden file; DS_WRITE_GOLDEN=1 rewrites it. */
static void check_golden(const char *file, const char *golden)
{
    static char got[65536];
    size_t got_len, want_len;
    const char *text = ds_slurp(file, &got_len);

    memcpy(got, text, got_len);
    if (getenv("DS_WRITE_GOLDEN"))
        ds_spit(golden_path(golden), got, got_len);
    const char *want = ds_slurp(golden_path(golden), &want_len);
    CHECK_CASE(got_len == want_len && memcmp(got, want, got_len) == 0, golden);
}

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
    f.sectors = 900ULL * 2048;
    f.pe = 100;
    f.p408 = 100;
    f.attr_count = 0;
    static const int ids[] = {9, 12, 163, 164, 166, 167, 168, 171, 172, 175, 192, 194, 231, 241};
    for (int i = 0; i < 14; i++)
        f.attrs[f.attr_count++] = (ds_fx_attr){ids[i], (unsigned long long)(ids[i] == 164 ? 80 : ids[i] * 1000ULL)};
    add('c', &f);
}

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
    CHECK(FindDevice());
    CHECK_EQ(phycnt, 2);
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
    mkdir(logpath, 0755);
    strcat(logpath, "/Drivesentry.log");
    { const char *st = "[FTPSetting]\nGroup=Bar/7\nPlatform=TW-1\n"; ds_spit("Setting.ini", st, strlen(st)); }
    saveLog(openLog());
    fake_now += 60;
    saveLog(openLog());
    check_golden(logpath, "report-log.txt");

    /* a log name that is not a bare name is refused */
    static const char *bad[] = {"../x.log", "/tmp/x.log", "..", ".", "a/b"};
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        char setting[128];
        size_t len;
        snprintf(setting, sizeof setting, "[Others]\nLogFileName=%s\n", bad[i]);
        ds_spit("Setting.ini", setting, strlen(setting));
        ds_capture_begin("out.txt");
        FILE *log = openLog();
        ds_capture_end();
        CHECK_CASE(log == NULL, bad[i]);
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
    fake_now = 1709629650; /* 2024-03-05 09:07:30 UTC */
    { const char *st = "[FTPSetting]\nGroup=Bar/7\nPlatform=TW-1\n"; ds_spit("Setting.ini", st, strlen(st)); }
    CHECK(JsonFileFormat(0));
    CHECK(strstr(ds_json_file, "/S1_240305_0907.json") != NULL);
    check_golden(ds_json_file, "report-S1.json");
    CHECK(JsonFileFormat(1));
    check_golden(ds_json_file, "report-S900.json");
    json_object *o = json_object_from_file(ds_json_file);
    json_object *dev = NULL, *smart = NULL, *info = NULL, *si = NULL;
    CHECK(o != NULL);
    CHECK(json_object_object_get_ex(o, "SSDInfo", &info));
    CHECK(json_object_object_get_ex(info, "Device", &dev));
    CHECK(json_object_object_get_ex(info, "SMARTInfo", &si));
    CHECK(json_object_object_get_ex(si, "SMART", &smart));
    CHECK_EQ(json_object_array_length(smart), 11);
    json_object_put(o);

    /* quotes and backslashes in model, group and platform parse back */
    ds_fixture f;
    ds_sim_reset();
    ds_fx_default(&f);
    f.model = "Q\"uo\\te {x}, \"y\"";
    f.serial = " a;b/c\"d ";
    add('b', &f);
    CHECK(FindDevice());
    { const char *st = "[FTPSetting]\nGroup=G\\\"}, \"\nPlatform=P/\\n\n"; ds_spit("Setting.ini", st, strlen(st)); }
    CHECK(JsonFileFormat(0));
    CHECK(strstr(ds_json_file, "/a_b_c_d_240305_0907.json") != NULL);
    o = json_object_from_file(ds_json_file);
    CHECK(o != NULL);
    if (o && json_object_object_get_ex(o, "SSDInfo", &info) && json_object_object_get_ex(info, "Device", &dev)) {
        json_object *v;
        CHECK(json_object_object_get_ex(dev, "Model", &v));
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
    CHECK(strstr(ds_slurp(ds_json_file, &len), "\"2024/03/05\"") != NULL);
    unlink("Setting.ini");
}

static void safe_serials(void)
{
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

int main(void)
{
    const char *dir = ds_test_dir();

    ds_drive_use(&ds_sim_ops);
    ds_set_clock(fake_clock);
    fake_now = 1709629650; /* 2024-03-05 09:07:30 UTC */
    ds_stamp_renew();
    units();
    safe_serials();
    reports();
    json();
    ds_rm_dir(dir);
    DS_TEST_END();
}
