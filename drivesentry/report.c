#include "report.h"

#include "devinfo.h"
#include "dsclock.h"
#include "dscurl.h"
#include "dsfile.h"
#include "dsroot.h"
#include "inifile.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

const char *toolVer = "1.11.0";
char ds_json_file[4096];
/* The last JSON report written, open until its upload: the upload reads it
 * through this descriptor, never again by its name in the working folder. */
static int json_fd = -1;

const char *ds_setting_file(void)
{
    static char path[PATH_MAX];
    return ds_path(path, sizeof path, "Setting.ini");
}

const ini_doc *ds_settings(void)
{
    static ini_doc doc;

    /* missing or refused (a link, a FIFO, ...): every value its default */
    return ini_doc_load(&doc, ds_setting_file()) == -2 ? NULL : &doc;
}

void ds_capacity_text(unsigned long long bytes, char *out, size_t size)
{
    unsigned long long mib = bytes >> 20;

    if (mib < 1024)
        snprintf(out, size, "%.2fMB", (double)mib);
    else
        snprintf(out, size, "%.2fGB", (double)mib / 1024.0);
}

static double workload_mib(double sectors)
{
    return sectors * 512.0 / 1048576.0;
}

void ds_workload_text(double sectors, char *out, size_t size)
{
    double mib = workload_mib(sectors);

    if (mib < 1024)
        snprintf(out, size, "%.1fMB", mib);
    else
        snprintf(out, size, "%.1fGB", mib / 1024.0);
}

/* One SMART line; lead is "\t\t" on the console and "\t" in the log. */
static void smart_line(FILE *out, const char *lead, const SmartAttr *a)
{
    switch (a->id) {
    case 12: case 167: case 168: case 171: case 172: case 175: case 241:
        fprintf(out, "%s%d\t%s        %lld\n", lead, a->id, a->name, a->raw);
        break;
    case 166:
        fprintf(out, "%s%d     %s%lld\n", lead, a->id, a->name, a->raw);
        break;
    case 192:
        fprintf(out, "%s%d\t%s%lld\n", lead, a->id, a->name, a->raw);
        break;
    default:
        fprintf(out, "%s%d\t%s\t        %lld\n", lead, a->id, a->name, a->raw);
        break;
    }
}

/* The report lines of drive n: lead "\t\t" on the console and "\t" in the
 * log, section titles one tab less. The console parts its sections with an
 * empty line and adds the health warning; the log adds the SMART version and,
 * after the workload, the [Setting] block of its group and platform. */
static void report_drive(FILE *out, int n, const char *lead, const char *group, const char *platform)
{
    const DevInfo *d = &devInfo[n];
    const char *title = lead + 1;
    const int console = group == NULL;
    const char *gap = console ? "\n" : "";
    const struct {
        const char *label;
        double sectors;
    } loads[4] = {
        {"Today\t\t\t", workloadStatus[n].today},
        {"Daily\t\t\t", workloadStatus[n].daily},
        {"Week\t\t\t", workloadStatus[n].week},
        {"Total\t\t\t", workloadStatus[n].total},
    };
    char text[32];

    fprintf(out, "%s[Disk Information]\n", title);
    fprintf(out, "%sModel Name\t\t:\t%s\n", lead, d->model);
    fprintf(out, "%sFirmware Version\t:\t%s\n", lead, d->firmware);
    fprintf(out, "%sSerial Number\t\t:\t%s\n", lead, d->serial);
    ds_capacity_text(d->capacity, text, sizeof text);
    fprintf(out, "%sTotal Capacity\t\t:\t%s\n", lead, text);
    fprintf(out, "%sSupported Feature\t:\t%s\n", lead, d->feature);
    fprintf(out, "%sSecurity Status\t\t:\t%s\n", lead, d->security);
    fprintf(out, "%sSATA Capability\t\t:\t%s\n", lead, d->sata);
    if (!console)
        fprintf(out, "%sSMART Version\t\t:\t%s\n", lead, d->smartVer);
    fprintf(out, "%sFlash Type\t\t:\t%s\n", lead, d->flash);
    fprintf(out, "%s%s[Health Status]\n", gap, title);
    fprintf(out, "%sHealth Percentage\t:\t%.0f%%\n", lead, healthStatus[n].percentage);
    fprintf(out, "%sHealth Status\t\t:\t%s\n", lead, healthStatus[n].status);
    if (console && healthStatus[n].code == 2)
        fprintf(out, "\n%sYour SSD is reaching its life expectancy. Please back up your data for continuity.\n",
                lead);
    else if (console && healthStatus[n].code == 3)
        fprintf(out, "\n%sYour SSD health is in critical condition. Please  back up your data immediately.\n",
                lead);
    fprintf(out, "%s%s[Workload Status]\n", gap, title);
    for (int i = 0; i < 4; i++) {
        ds_workload_text(loads[i].sectors, text, sizeof text);
        fprintf(out, "%s%s:\t%s\n", lead, loads[i].label, text);
    }
    if (!console) {
        fprintf(out, "[Setting]\n");
        fprintf(out, "\tGroup\t\t\t:\t%s\n", group);
        fprintf(out, "\tPlatform\t\t:\t%s\n", platform);
        fprintf(out, "\tFTP Connection\t\t:\t%s\n", d->ftpStatus);
    }
    fprintf(out, "%s%s[S.M.A.R.T]\n", gap, title);
    fprintf(out, "%s       -ID-     -Attribute Name-\t      -Value-\n", title);
    for (int i = 0; i < d->attrCount; i++)
        smart_line(out, lead, &d->attrs[i]);
    fprintf(out, "\n");
}

void printLog(int n)
{
    printf("\n");
    printf("\t\t\t<Belmaric Drivesentry_Lite_ver %s>\n", toolVer);
    printf("\n\t\t\t*** SSD Drive: %s ***\n", devInfo[n].node);
    report_drive(stdout, n, "\t\t", NULL, NULL);
    fflush(stdout);
}

/* A log file name is a bare name in the user's folder. */
static int bare_name(const char *name)
{
    return name[0] != '\0' && strchr(name, '/') == NULL && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

/* The login whose folder holds the log. */
struct login {
    char name[256];
    uid_t uid;
    gid_t gid;
};

static int login_from(const struct passwd *pw, struct login *who)
{
    int n;

    if (pw == NULL)
        return 0;
    n = snprintf(who->name, sizeof who->name, "%s", pw->pw_name);
    who->uid = pw->pw_uid;
    who->gid = pw->pw_gid;
    return n > 0 && (size_t)n < sizeof who->name && bare_name(who->name);
}

static int known_login(const char *name, struct login *who)
{
    return name != NULL && bare_name(name) && login_from(getpwnam(name), who);
}

/* The login: the user sudo names, else the login of the terminal, else the
 * effective user; a name that is no bare name or names no user of the system
 * is passed over. */
static int login_of(struct login *who)
{
    return known_login(getenv("SUDO_USER"), who) || known_login(getlogin(), who) ||
           login_from(getpwuid(geteuid()), who);
}

/*
 * Opens the log for appending. Its folder belongs to the user, who may have
 * put a link, a FIFO or a file of someone else in the log's place: the name
 * is not followed if it is a link, and only a regular file with one name
 * (ds_open_regular) that belongs to the user is taken (a process that is not
 * root may also use a file of its own, which it could write anyway). A log
 * made here is given to the user at once.
 */
static FILE *open_user_log(const char *path, const struct login *who)
{
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW;
    const uid_t self = geteuid();
    struct stat st;
    int created = 1;
    int fd = ds_open_regular(path, flags | O_CREAT | O_EXCL, 0666, &st);
    FILE *log;

    if (fd < 0 && errno == EEXIST) {
        created = 0;
        fd = ds_open_regular(path, flags, 0, &st);
    }
    if (fd < 0)
        return NULL;
    if ((created && self == 0 && (fchown(fd, who->uid, who->gid) != 0 || fstat(fd, &st) != 0)) ||
        (st.st_uid != who->uid && (self == 0 || st.st_uid != self))) {
        close(fd);
        return NULL;
    }
    log = fdopen(fd, "a");
    if (log == NULL)
        close(fd);
    return log;
}

FILE *openLog(void)
{
    char name[50], user_path[PATH_MAX], path[PATH_MAX];
    struct login who;
    FILE *log = NULL;
    const ini_doc *settings = ds_settings();

    /* settings that cannot be read name no log */
    if (settings != NULL)
        ini_doc_read_string(settings, "Others", "LogFileName", name, sizeof name, "Drivesentry.log");
    if (settings != NULL && login_of(&who) && bare_name(name)) {
        int n = snprintf(user_path, sizeof user_path, strcmp(who.name, "root") == 0 ? "/%s/%s" : "/home/%s/%s",
                         who.name, name);

        ds_path(path, sizeof path, n > 0 && (size_t)n < sizeof user_path ? user_path : "");
        if (path[0] != '\0')
            log = open_user_log(path, &who);
    }
    if (log == NULL)
        printf("Save file failed !!\n");
    return log;
}

/*
 * Appends the text to the log whole or not at all: a write that fails or
 * stops short (a full disk) takes back what it put, and the entry is on the
 * disk before the log is closed. Closes the log; 1 when the entry is in it.
 */
static int append_whole(FILE *log, const char *text, size_t len)
{
    int fd = fileno(log);
    struct stat st;
    size_t off = 0;
    int ok = fstat(fd, &st) == 0;

    while (ok && off < len) {
        ssize_t w = write(fd, text + off, len - off);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            ok = 0;
        else
            off += (size_t)w;
    }
    if (ok && fsync(fd) != 0)
        ok = 0;
    if (!ok && off > 0 && ftruncate(fd, st.st_size) != 0) {
        /* nothing more to be done: the message says the entry failed */
    }
    if (fclose(log) != 0)
        ok = 0;
    return ok;
}

void saveLog(FILE *log)
{
    char group[128], platform[128];
    struct tm tm;
    const ini_doc *settings = ds_settings();
    char *entry = NULL;
    size_t len = 0;
    FILE *out;

    if (log == NULL)
        return;
    /* the entry is made whole in memory, then written in one go */
    out = settings != NULL ? open_memstream(&entry, &len) : NULL;
    if (out == NULL) {
        fclose(log);
        printf("Save file failed !!\n");
        return;
    }
    ini_doc_read_string(settings, "FTPSetting", "Group", group, sizeof group, "0");
    ini_doc_read_string(settings, "FTPSetting", "Platform", platform, sizeof platform, "0");
    ds_stamp_renew();
    localtime_r(&ds_stamp, &tm);
    fprintf(out, "------------------------------------------------------------------------\n");
    fprintf(out, "------------------------------------------------------------------------\n");
    fprintf(out, "\t\t<Belmaric Drivesentry_Lite_ver %s>\n", toolVer);
    fprintf(out, "\t\t    Date: %d/%02d/%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    fprintf(out, "\t\t    Time: %02d:%02d:%02d\n", tm.tm_hour, tm.tm_min, tm.tm_sec);
    for (int n = 0; n < phycnt; n++) {
        fprintf(out, "\n\t\t*** SSD Drive: %s ***\n", devInfo[n].node);
        report_drive(out, n, "\t", group, platform);
    }
    if (fclose(out) != 0) {
        fclose(log);
        printf("Save file failed !!\n");
    } else if (!append_whole(log, entry, len)) {
        printf("Save file failed !!\n");
    }
    free(entry);
}

/* ---- JSON ---- */

/* Length of the well-formed UTF-8 sequence at s (n bytes left), 0 when
 * none starts there. */
static size_t utf8_sequence(const unsigned char *s, size_t n)
{
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;

    if (s[0] < 0x80)
        return 1;
    if (s[0] >= 0xC2 && s[0] <= 0xDF)
        len = 2;
    else if (s[0] >= 0xE0 && s[0] <= 0xEF)
        len = 3;
    else if (s[0] >= 0xF0 && s[0] <= 0xF4)
        len = 4;
    else
        return 0;
    /* no overlong forms, no surrogates, nothing past U+10FFFF */
    if (s[0] == 0xE0)
        lo = 0xA0;
    else if (s[0] == 0xED)
        hi = 0x9F;
    else if (s[0] == 0xF0)
        lo = 0x90;
    else if (s[0] == 0xF4)
        hi = 0x8F;
    if (n < len || s[1] < lo || s[1] > hi)
        return 0;
    for (size_t i = 2; i < len; i++)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    return len;
}

/* A JSON string of text from the drive or the settings: every byte that is
 * no part of well-formed UTF-8 becomes U+FFFD, so the report stays UTF-8. */
static json_object *text_value(const char *text)
{
    const unsigned char *s = (const unsigned char *)text;
    size_t len = strlen(text), n = 0;
    char *out = malloc(len * 3 + 1);
    json_object *o;

    if (out == NULL)
        return NULL;
    for (size_t i = 0; i < len;) {
        size_t k = utf8_sequence(s + i, len - i);
        if (k == 0) {
            memcpy(out + n, "\xEF\xBF\xBD", 3);
            n += 3;
            i++;
        } else {
            memcpy(out + n, s + i, k);
            n += k;
            i += k;
        }
    }
    o = json_object_new_string_len(out, (int)n);
    free(out);
    return o;
}

static json_object *number(double v)
{
    char text[64];

    snprintf(text, sizeof text, "%.10g", v);
    return json_object_new_double_s(v, text);
}

static double mib_one_decimal(double sectors)
{
    return (double)(long long)((workload_mib(sectors) + 0.05) * 10) / 10;
}

static char *pretty(const char *s)
{
    size_t len = strlen(s);
    char *out = malloc(len * 3 + 1);
    size_t n = 0;
    int in_string = 0, escaped = 0;

    if (out == NULL)
        return NULL;
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        int brk = 0;

        out[n++] = c;
        if (in_string) {
            if (escaped)
                escaped = 0;
            else if (c == '\\')
                escaped = 1;
            else if (c == '"')
                in_string = 0;
            continue;
        }
        if (c == '"') {
            in_string = 1;
            continue;
        }
        if (c == '{')
            brk = 1;
        else if (c == ',' && s[i + 1] == ' ' && s[i + 1] && s[i + 2] == '"')
            brk = 1;
        else if (c == ' ' && i > 0 && s[i - 1] == '}')
            brk = 1;
        else if (s[i + 1] == '}' && s[i + 1] && s[i + 2] == ',')
            brk = 1;
        if (brk) {
            out[n++] = '\r';
            out[n++] = '\n';
        }
    }
    out[n] = '\0';
    return out;
}

char *ds_json_text(int n)
{
    const DevInfo *d = &devInfo[n];
    const ini_doc *settings = ds_settings();
    char group[128], platform[128], text[64], name[64];
    json_object *root, *info, *dev, *smartinfo, *smart;
    struct tm tm;
    char *out;

    /* no report of made-up settings */
    if (settings == NULL)
        return NULL;
    root = json_object_new_object();
    info = json_object_new_object();
    dev = json_object_new_object();
    smartinfo = json_object_new_object();
    smart = json_object_new_array();
    ini_doc_read_string(settings, "FTPSetting", "Group", group, sizeof group, "0");
    ini_doc_read_string(settings, "FTPSetting", "Platform", platform, sizeof platform, "0");
    ds_stamp_renew();
    localtime_r(&ds_stamp, &tm);

    if ((d->capacity >> 20) < 1024)
        snprintf(text, sizeof text, "%.0fMB", (double)(d->capacity >> 20));
    else
        snprintf(text, sizeof text, "%.2fGB", (double)(d->capacity >> 20) / 1024.0);
    json_object_object_add(dev, "Capacity", json_object_new_string(text));
    json_object_object_add(dev, "Today", number(mib_one_decimal(workloadStatus[n].today)));
    json_object_object_add(dev, "Daily", number(mib_one_decimal(workloadStatus[n].daily)));
    json_object_object_add(dev, "Week", number(mib_one_decimal(workloadStatus[n].week)));
    json_object_object_add(dev, "Total", number(mib_one_decimal(workloadStatus[n].total)));
    json_object_object_add(dev, "Feature", text_value(d->feature));
    json_object_object_add(dev, "FlashType", text_value(d->flash));
    json_object_object_add(dev, "FwRev", text_value(d->firmware));
    json_object_object_add(dev, "Group", text_value(group));
    json_object_object_add(dev, "Platform", text_value(platform));
    json_object_object_add(dev, "HealthFlag", json_object_new_int(healthStatus[n].code));
    json_object_object_add(dev, "HealthStatus", number(healthStatus[n].percentage));
    json_object_object_add(dev, "Lifetime", json_object_new_int(lifetimeStatus[n].lifetime / 86400));
    json_object_object_add(dev, "MAC", json_object_new_string("00:00:12:34:56:78"));
    json_object_object_add(dev, "Model", text_value(d->model));
    json_object_object_add(dev, "Photo", json_object_new_string(""));
    json_object_object_add(dev, "PhysicalNo", json_object_new_int(d->physical));
    json_object_object_add(dev, "PowerCycleCount", json_object_new_int64((int64_t)d->powerCycles));
    json_object_object_add(dev, "PowerFailureCount", json_object_new_int64((int64_t)d->powerLoss));
    json_object_object_add(dev, "PowerOnHours", json_object_new_int64((int64_t)d->powerOnHours));
    json_object_object_add(dev, "SMARTToolVer", json_object_new_string(toolVer));
    json_object_object_add(dev, "SMARTVer", text_value(d->smartVer));
    json_object_object_add(dev, "SerialNo", text_value(d->serial));
    snprintf(text, sizeof text, "%d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    json_object_object_add(dev, "UpdateDate", json_object_new_string(text));
    snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    json_object_object_add(dev, "UpdateTime", json_object_new_string(text));

    for (int i = 0; i < d->attrCount && i < 11; i++) {
        json_object *a = json_object_new_object();
        size_t len;

        snprintf(name, sizeof name, "%s", d->attrs[i].name);
        len = strlen(name);
        if (len > 0 && name[len - 1] == '\t')
            name[len - 1] = '\0';
        snprintf(text, sizeof text, "%lld", d->attrs[i].raw);
        json_object_object_add(a, "AttributeName", json_object_new_string(name));
        json_object_object_add(a, "ID", json_object_new_int(d->attrs[i].id));
        json_object_object_add(a, "RawData", json_object_new_string(text));
        json_object_object_add(a, "Status", json_object_new_string("OK"));
        json_object_object_add(a, "Threshold", json_object_new_int(0));
        json_object_object_add(a, "Value", json_object_new_int(100));
        json_object_object_add(a, "Worst", json_object_new_int(0));
        json_object_array_add(smart, a);
    }
    json_object_object_add(smartinfo, "SMART", smart);
    json_object_object_add(info, "Device", dev);
    json_object_object_add(info, "SMARTInfo", smartinfo);
    json_object_object_add(root, "SSDInfo", info);
    out = pretty(json_object_to_json_string_ext(root, JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE));
    json_object_put(root);
    return out;
}

int ds_json_report_fd(void)
{
    return json_fd;
}

int JsonFileFormat(int n)
{
    char serial[64], name[128];
    char *text = ds_json_text(n); /* renews the stamp */
    struct tm tm;
    size_t len, off = 0;
    sigset_t stops, before;
    int fd;

    if (text == NULL) {
        printf("Save file failed !!\n");
        return 0;
    }
    localtime_r(&ds_stamp, &tm);
    if (devInfo[n].reportKey[0] != '\0')
        snprintf(serial, sizeof serial, "%s", devInfo[n].reportKey);
    else
        ds_safe_serial(devInfo[n].serial, serial, sizeof serial);
    snprintf(name, sizeof name, "%s_%d%02d%02d_%02d%02d.json", serial, tm.tm_year + 1900 - 2000, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min);
    ds_path(ds_json_file, sizeof ds_json_file, name);
    if (json_fd >= 0)
        close(json_fd);
    json_fd = -1;
    /* the report has its name only while it is written: a stop (Ctrl-C,
     * SIGTERM) waits until the name is gone again, and the upload reads the
     * report through its descriptor */
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigaddset(&stops, SIGQUIT);
    sigprocmask(SIG_BLOCK, &stops, &before);
    unlink(ds_json_file);
    fd = ds_open_regular(ds_json_file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, NULL);
    if (fd >= 0) {
        len = strlen(text);
        while (off < len) {
            ssize_t w = write(fd, text + off, len - off);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            off += (size_t)w;
        }
        ds_unlink_same(ds_json_file, fd);
    }
    sigprocmask(SIG_SETMASK, &before, NULL);
    free(text);
    /* a report cut short (a full disk) is not sent */
    if (fd >= 0 && off != len) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        printf("Save file failed !!\n");
        return 0;
    }
    json_fd = fd;
    return 1;
}

int FTPTransferFile(int n)
{
    const ini_doc *settings = ds_settings();
    char user[128], ip[128], password[128], url[sizeof ip + sizeof ds_json_file + 32];
    const char *base = strrchr(ds_json_file, '/');
    int port, ok = 0;

    /* settings that cannot be read name no server: no upload */
    if (settings != NULL) {
        ini_doc_read_string(settings, "FTPSetting", "UserName", user, sizeof user, "0");
        ini_doc_read_string(settings, "FTPSetting", "IP", ip, sizeof ip, "0");
        ini_doc_read_string(settings, "FTPSetting", "Password", password, sizeof password, "0");
        port = ini_doc_read_int(settings, "FTPSetting", "port", 21);
        /* the server keeps the report under its own file name */
        snprintf(url, sizeof url, "ftp://%s:%d/%s", ip, port, base != NULL ? base + 1 : ds_json_file);
    }
    for (int run = 0; run < 3 && !ok && json_fd >= 0 && settings != NULL; run++)
        ok = ds_curl_upload(json_fd, url, user, password) == 0;
    memset(password, 0, sizeof password);
    if (json_fd >= 0) {
        close(json_fd);
        json_fd = -1;
    }
    snprintf(devInfo[n].ftpStatus, sizeof devInfo[n].ftpStatus, "%s", ok ? "Connected" : "Disconnected");
    return ok;
}
