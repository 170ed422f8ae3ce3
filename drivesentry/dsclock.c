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
