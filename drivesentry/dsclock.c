#include "dsclock.h"

static ds_clock_fn clock_fn;
time_t ds_stamp;

void ds_set_clock(ds_clock_fn fn)
{
    clock_fn = fn;
}

time_t ds_clock(void)
{
    return clock_fn ? clock_fn() : time(NULL);
}

void ds_stamp_renew(void)
{
    ds_stamp = ds_clock();
}

unsigned long long ds_cal_seconds(time_t t)
{
    struct tm tm;

    localtime_r(&t, &tm);
    return (unsigned long long)(tm.tm_year + 1900) * yearSec + (unsigned long long)(tm.tm_mon + 1) * monthSec
        + (unsigned long long)tm.tm_mday * daySec + (unsigned long long)tm.tm_hour * hourSec
        + (unsigned long long)tm.tm_min * minSec + (unsigned long long)tm.tm_sec;
}

void ds_local_date(time_t t, int *year, int *month, int *day)
{
    struct tm tm;

    localtime_r(&t, &tm);
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
}

unsigned long long TimeToSecond(void)
{
    return ds_cal_seconds(ds_clock());
}

/* The day number of a 360-day calendar value, and whether that day may also
 * be the 31st of the month before (a 31st is written as the next month's
 * 1st: "2025-01-31" and "2025-02-01" give one value). */
static int may_be_a_31st(unsigned long long cal)
{
    unsigned long long day = cal / daySec;
    unsigned long long months;
    int month;

    /* day = year x 360 + month x 30 + day of month */
    if (day % 30 != 1)
        return 0;
    months = (day - 1) / 30; /* year x 12 + month, month 1-12 */
    if (months == 0)
        return 0;
    month = (int)((months - 1) % 12) + 1;
    /* the month before has a 31st */
    switch (month == 1 ? 12 : month - 1) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 1;
    default:
        return 0;
    }
}

int ds_cal_later(unsigned long long start, unsigned long long now)
{
    if (start <= now)
        return 0;
    /* read as the 31st before, a 1st may still be no later than now */
    return !(may_be_a_31st(start) && start - daySec <= now);
}

unsigned long long ds_cal_elapsed(unsigned long long start, unsigned long long now)
{
    if (start <= now)
        return now - start;
    if (may_be_a_31st(start) && start - daySec <= now)
        return now - (start - daySec);
    return 0;
}
