#include "health.h"

#include "dsclock.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

long GetDays(int year, int month, int day)
{
    static const int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long y, days;

    if (year <= 0 || month < 1 || month > 12 || day < 1)
        return -1;
    if (day > mdays[month - 1] + (month == 2 && leap(year)))
        return -1;
    y = year - 1;
    days = y * 365 + y / 4 + y / 400 - y / 100;
    for (int m = 1; m < month; m++)
        days += mdays[m - 1] + (m == 2 && leap(year));
    return days + day;
}

long DiffDays(int y1, int m1, int d1, int y2, int m2, int d2)
{
    long a = GetDays(y1, m1, d1);
    long b = GetDays(y2, m2, d2);

    if (a < 0 || b < 0)
        return -1;
    return a > b ? a - b : b - a;
}

void HealthStatusCalculate(int index, const unsigned char *page, unsigned long long avgErase, int ratedPE,
                           long long protectMode)
{
    HealthStatus *h = &healthStatus[index];
    const DevInfo *d = &devInfo[index];
    long long pct = 100;
    int other_family = 0;

    for (int f = 0; f < FAMILY_FLAGS; f++)
        if (f != 11 && f != 13 && d->family[f])
            other_family = 1;
    if (other_family && strcmp(d->smartVer, "2.0") != 0 && strcmp(d->smartVer, "2.1") != 0) {
        int a = page[412] + page[413];
        int b = page[414] + page[415];
        pct = (a >= b && a != 0) ? (long long)b * 100 / a : 100;
    } else {
        unsigned p = (unsigned)page[408] | (unsigned)page[409] << 8;
        /* an erase count at or past P leaves nothing (and its product with
         * 100 could pass 64 bits) */
        pct = p == 0 ? 100 : avgErase >= p ? 0 : 100 - (long long)(avgErase * 100 / p);
    }
    if (pct < 0)
        pct = 0;
    if (pct > 30 && pct <= 100) {
        if (avgErase > (unsigned long long)(long long)(ratedPE * 0.95)) {
            strcpy(h->status, "WARNING");
            h->code = 2;
            pct = 30;
        } else {
            strcpy(h->status, "OK");
            h->code = 1;
        }
    } else if (pct > 10 && pct <= 30) {
        strcpy(h->status, "WARNING");
        h->code = 2;
    } else if (pct >= 0 && pct <= 10) {
        strcpy(h->status, "ALERT");
        h->code = 3;
    } else {
        strcpy(h->status, "OK");
        h->code = 1;
    }
    h->percentage = (float)pct;
    if (protectMode == 7) {
        strcpy(h->status, "ALERT");
        h->code = 3;
        h->percentage = 10;
    }
}

static void put_u64(ini_doc *hist, const char *sec, const char *key, unsigned long long v)
{
    char text[32];
    snprintf(text, sizeof text, "%llu", v);
    ini_doc_write_string(hist, sec, key, text);
}

static void put_int(ini_doc *hist, const char *sec, const char *key, int v)
{
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    ini_doc_write_string(hist, sec, key, text);
}

static void put_f(ini_doc *hist, const char *sec, const char *key, double v)
{
    char text[400];
    snprintf(text, sizeof text, "%f", v);
    ini_doc_write_string(hist, sec, key, text);
}

static void put_f0(ini_doc *hist, const char *sec, const char *key, double v)
{
    char text[400];
    snprintf(text, sizeof text, "%.0f", v);
    ini_doc_write_string(hist, sec, key, text);
}

void ds_history_section(const char *serial, char *out, size_t size)
{
    size_t n = 0;

    if (size == 0)
        return;
    for (; serial[n] != '\0' && n + 1 < size; n++)
        out[n] = serial[n] == ']' || serial[n] == '\r' || serial[n] == '\n' ? '_' : serial[n];
    if (n == 0 && size > 1)
        out[n++] = '_';
    out[n] = '\0';
}

void ds_drive_section(int index, char *out, size_t size)
{
    if (devInfo[index].section[0] != '\0')
        snprintf(out, size, "%s", devInfo[index].section);
    else
        ds_history_section(devInfo[index].serial, out, size);
}

static double remaining_from_hours(unsigned long long e, int r, double hours)
{
    if (e == 0)
        return LIFETIME_CAP;
    return hours * 3600.0 / (double)e * (double)((long long)r - (long long)e);
}

void LifeTimeCalculate(ini_doc *hist, int index, unsigned long long avgErase, int ratedPE,
                       unsigned long long powerOnHours)
{
    char sec[sizeof devInfo[index].section];
    LifetimeStatus *l = &lifetimeStatus[index];
    unsigned long long now = ds_cal_seconds(ds_stamp);
    unsigned long long start;
    double remaining;
    int restart = 1;
    /* at least one hour; any count of the drive's 56 bits is a finite double */
    double hours = powerOnHours == 0 ? 1 : (double)powerOnHours;

    ds_drive_section(index, sec, sizeof sec);
    put_u64(hist, sec, "currTime0", now);
    put_int(hist, sec, "curAvgErs0", (int)avgErase);
    start = ini_doc_read_u64(hist, sec, "startTime0", 0);
    if (start != 0 && !ds_cal_later(start, now)) {
        if (ini_doc_read_int(hist, sec, "ChangeDay", 0) == 0) {
            int lt = ini_doc_read_int(hist, sec, "lifetime0", 0);
            int pc = ini_doc_read_int(hist, sec, "percentage0", 0);
            int over = ini_doc_read_int(hist, sec, "overlifetime0", 0);
            /* a value no computation writes: measure afresh */
            if (lt >= 0 && lt <= LIFETIME_CAP && pc >= 0 && pc <= 100 && (over == 0 || over == 1)) {
                l->lifetime = lt;
                l->percentage = pc;
                return;
            }
        } else {
            double duration = (double)ds_cal_elapsed(start, now);
            int ini;
            long long growth;

            put_f(hist, sec, "duration0", duration);
            ini = ini_doc_read_int(hist, sec, "iniAvgErs0", 0);
            growth = (long long)avgErase - (long long)ini;
            if (ini >= 0 && growth >= 0) {
                put_int(hist, sec, "incAvgErs0", (int)growth);
                if ((unsigned long long)ratedPE < avgErase)
                    remaining = 0;
                else if (growth == 0)
                    remaining = remaining_from_hours(avgErase, ratedPE, hours);
                else
                    remaining = duration / (double)growth * (double)((long long)ratedPE - (long long)avgErase);
                restart = 0;
            }
        }
    }
    if (restart) {
        put_u64(hist, sec, "startTime0", now);
        put_int(hist, sec, "iniAvgErs0", (int)avgErase);
        remaining = remaining_from_hours(avgErase, ratedPE, hours);
    }
    if (remaining > LIFETIME_CAP) {
        l->lifetime = LIFETIME_CAP;
        l->percentage = 100;
        put_int(hist, sec, "lifetime0", l->lifetime);
        put_int(hist, sec, "percentage0", l->percentage);
        put_int(hist, sec, "overlifetime0", 1);
    } else {
        l->lifetime = (int)remaining;
        l->percentage = (int)(remaining / LIFETIME_CAP * 100);
        put_int(hist, sec, "lifetime0", l->lifetime);
        put_int(hist, sec, "percentage0", l->percentage);
        put_int(hist, sec, "overlifetime0", 0);
    }
}

/* A sector count of the history: 0 when missing or without digits (as the
 * library's reads give), -1 when it is no count (negative, not finite). */
static double read_count(const ini_doc *hist, const char *sec, const char *key)
{
    char text[64], *end;
    double v;

    if (!ini_doc_read_string(hist, sec, key, text, sizeof text, NULL))
        return 0;
    v = strtod(text, &end);
    if (end == text)
        return 0;
    return isfinite(v) && v >= 0 ? v : -1;
}

static const char *const day_slots[7] = {"WorkLoadOfDay00", "WorkLoadOfDay01", "WorkLoadOfDay02",
                                         "WorkLoadOfDay03", "WorkLoadOfDay04", "WorkLoadOfDay05",
                                         "WorkLoadOfDay06"};

/* The workload measurement starts afresh now: nothing of the days before
 * stays, as for a drive seen for the first time. */
static void start_workload(ini_doc *hist, const char *sec, WorkloadStatus *w, unsigned long long now, double s,
                           int y, int m, int d)
{
    put_u64(hist, sec, "startTodayTime0", now);
    put_f0(hist, sec, "iniTodayWorkLoad0", s);
    put_f0(hist, sec, "iniTotalWorkLoad0", s);
    put_int(hist, sec, "iniYear0", y);
    put_int(hist, sec, "iniMonth0", m);
    put_int(hist, sec, "iniDay0", d);
    put_int(hist, sec, "lastYear0", y);
    put_int(hist, sec, "lastMonth0", m);
    put_int(hist, sec, "lastDay0", d);
    ini_doc_write_string(hist, sec, "TotalDayCnt0", "0");
    ini_doc_write_string(hist, sec, "DifDayCnt0", "0");
    for (int i = 0; i < 7; i++)
        ini_doc_write_string(hist, sec, day_slots[i], "0");
    memset(w, 0, sizeof *w);
    w->total = s;
}

void WorkLoadCalculate(ini_doc *hist, int index, double sectorsWritten)
{
    char sec[sizeof devInfo[index].section];
    WorkloadStatus *w = &workloadStatus[index];
    unsigned long long now = ds_cal_seconds(ds_stamp);
    unsigned long long startToday;
    double s = sectorsWritten, iniTotal;
    int ty, tm, td;
    int newday;
    int passes = 0;

    ds_drive_section(index, sec, sizeof sec);
    ds_local_date(ds_stamp, &ty, &tm, &td);
    put_u64(hist, sec, "curTodayTime0", now);
    w->total = s;
    startToday = ini_doc_read_u64(hist, sec, "startTodayTime0", 0);
    iniTotal = ini_doc_read_double(hist, sec, "iniTotalWorkLoad0", 0);
    ini_doc_write_string(hist, sec, "ChangeDay", "0");
    if (startToday == 0 || ds_cal_later(startToday, now) || iniTotal > s) {
        start_workload(hist, sec, w, now, s, ty, tm, td);
        return;
    }
    do {
        double list[7], iniToday, week = 0, before_today = 0, comp;
        int iy, im, id, ly, lm, ld, n, dd, bad_slot = 0;

        iy = ini_doc_read_int(hist, sec, "iniYear0", 0);
        im = ini_doc_read_int(hist, sec, "iniMonth0", 0);
        id = ini_doc_read_int(hist, sec, "iniDay0", 0);
        ly = ini_doc_read_int(hist, sec, "lastYear0", 0);
        lm = ini_doc_read_int(hist, sec, "lastMonth0", 0);
        ld = ini_doc_read_int(hist, sec, "lastDay0", 0);
        iniToday = read_count(hist, sec, "iniTodayWorkLoad0");
        iniTotal = read_count(hist, sec, "iniTotalWorkLoad0");
        n = ini_doc_read_int(hist, sec, "TotalDayCnt0", 0);
        dd = ini_doc_read_int(hist, sec, "DifDayCnt0", 0);
        /* a day's writes are part of those since the start, and the days
         * before today together are part of those before today's start */
        for (int i = 0; i < 7; i++) {
            list[i] = read_count(hist, sec, day_slots[i]);
            bad_slot |= list[i] < 0 || list[i] > s - iniTotal;
            if (i != (n < 6 ? n : 6))
                before_today += list[i];
        }
        bad_slot |= before_today > iniToday - iniTotal;

        /* a history no computation writes (impossible dates, negative
         * counts, a last date before the start, a day's count that is no
         * count of this drive's writes) starts the measurement anew */
        if (GetDays(iy, im, id) < 0 || GetDays(ly, lm, ld) < 0 || GetDays(ly, lm, ld) < GetDays(iy, im, id)
            || n < 0 || dd < 0 || iniTotal > s || iniToday < 0 || iniTotal < 0 || iniToday < iniTotal || bad_slot) {
            start_workload(hist, sec, w, now, s, ty, tm, td);
            return;
        }

        w->today = s - iniToday > 0 ? s - iniToday : 0;
        w->daily = s - iniTotal > 0 ? s - iniTotal : 0;
        if (n != 0)
            w->daily /= (double)n + 1;
        w->total = s;
        list[n < 6 ? n : 6] = w->today;
        for (int i = 0; i < 7; i++)
            week += list[i];
        w->week = week > 0 ? week : 0;

        newday = ty != ly || tm != lm || td != ld;
        if (newday) {
            ini_doc_write_string(hist, sec, "ChangeDay", "1");
            put_f0(hist, sec, "iniTodayWorkLoad0", s);
            n = (int)DiffDays(iy, im, id, ty, tm, td);
            dd = (int)DiffDays(ly, lm, ld, ty, tm, td);
            put_int(hist, sec, "lastYear0", ty);
            put_int(hist, sec, "lastMonth0", tm);
            put_int(hist, sec, "lastDay0", td);
            put_int(hist, sec, "TotalDayCnt0", n);
            put_int(hist, sec, "DifDayCnt0", dd);
        }
        comp = n == 0 ? 0 : w->week / ((double)n + 1);
        put_f0(hist, sec, "TodayWorkLoad0", w->today);
        put_f0(hist, sec, "DailyWorkLoad0", w->daily);
        put_f0(hist, sec, "TotalWorkLoad0", w->total);
        put_f0(hist, sec, "DailyWorkLoadComp0", comp);
        put_f0(hist, sec, "WeekWorkLoad0", w->week);
        if (newday && n > 6) {
            /* the list ends at day min(n, 6) of the measurement: it moves by
             * the days the new one passes that end, not by the whole gap
             * (days off in the first week keep the days still within seven) */
            int shift = dd < n - 6 ? dd : n - 6;

            for (int k = 0; k < shift && k < 7; k++) {
                memmove(list, list + 1, 6 * sizeof list[0]);
                list[6] = 0;
            }
            list[6] = 0;
        }
        for (int i = 0; i < 7; i++)
            put_f0(hist, sec, day_slots[i], list[i]);
    } while (newday && ++passes < 2);
}

int ds_attr_present(int index, int id)
{
    const DevInfo *d = &devInfo[index];

    for (int i = 0; i < d->attrCount; i++)
        if (d->attrs[i].id == id)
            return 1;
    return 0;
}

/* The workload figures as the last computation left them in the history. */
static void kept_workload(const ini_doc *hist, int index)
{
    char sec[sizeof devInfo[index].section];
    WorkloadStatus *w = &workloadStatus[index];

    ds_drive_section(index, sec, sizeof sec);
    w->today = read_count(hist, sec, "TodayWorkLoad0");
    w->daily = read_count(hist, sec, "DailyWorkLoad0");
    w->week = read_count(hist, sec, "WeekWorkLoad0");
    w->total = read_count(hist, sec, "TotalWorkLoad0");
    if (w->today < 0 || w->daily < 0 || w->week < 0 || w->total < 0)
        memset(w, 0, sizeof *w);
}

/* The lifetime figures the history holds; 0 when it holds none (no start). */
static int kept_lifetime(const ini_doc *hist, int index)
{
    char sec[sizeof devInfo[index].section];
    LifetimeStatus *l = &lifetimeStatus[index];
    int lt, pc;

    ds_drive_section(index, sec, sizeof sec);
    if (ini_doc_read_u64(hist, sec, "startTime0", 0) == 0)
        return 0;
    lt = ini_doc_read_int(hist, sec, "lifetime0", 0);
    pc = ini_doc_read_int(hist, sec, "percentage0", 0);
    l->lifetime = lt >= 0 && lt <= LIFETIME_CAP ? lt : 0;
    l->percentage = pc >= 0 && pc <= 100 ? pc : 0;
    return 1;
}

/* One computation of the drive's history in hist. A counter the SMART answer
 * lacks is unknown, not 0: its part of the history stays as it is and the
 * figures are those it holds. */
static void compute_history(ini_doc *hist, int index)
{
    const DevInfo *d = &devInfo[index];

    if (ds_attr_present(index, 241))
        WorkLoadCalculate(hist, index, (double)d->sectorsWritten);
    else
        kept_workload(hist, index);
    if (d->avgErase <= (unsigned long long)(d->ratedPE < 0 ? 0 : d->ratedPE)
        && (ds_attr_present(index, 164) || !kept_lifetime(hist, index)))
        LifeTimeCalculate(hist, index, d->avgErase, d->ratedPE, d->powerOnHours);
}

void ds_compute_drive(int index, const unsigned char *page)
{
    DevInfo *d = &devInfo[index];
    const char *file = ds_workload_file();
    static ini_doc hist;
    char sec[sizeof d->section];
    int len, lock = ini_lock(file);

    ds_drive_section(index, sec, sizeof sec);
    len = (int)strlen(sec);
    while (len > 1 && sec[len - 1] == ' ')
        len--;
    ini_doc_load(&hist, file);
    compute_history(&hist, index);
    /* a history that could not be read is not taken for none: it stays as
     * it is, and the figures of this computation are those of a new start */
    if (hist.unreadable) {
        printf("Read history failed !! (serial \"%.*s\" in Workload.ini)\n", len, sec);
    } else if (hist.failed || !ini_doc_save(&hist, file)) {
        /* a history that lost a write (the file at its size limit) stays as
         * it was rather than half updated, and no figure comes from the half
         * updated text: they are those of a new start, as above */
        printf("Save history failed !! (serial \"%.*s\" in Workload.ini)\n", len, sec);
        if (hist.failed) {
            hist.refused = 1;
            memset(&workloadStatus[index], 0, sizeof workloadStatus[index]);
            memset(&lifetimeStatus[index], 0, sizeof lifetimeStatus[index]);
            compute_history(&hist, index);
        }
    }
    ini_unlock(lock);
    HealthStatusCalculate(index, page, d->avgErase, d->ratedPE, d->protectMode);
}
