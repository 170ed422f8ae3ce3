/* Drivesentry's clock: one function gives the time, tests replace it. */
#ifndef DSCLOCK_H
#define DSCLOCK_H

#include <time.h>

typedef time_t (*ds_clock_fn)(void);

/* Replaces the clock (NULL: the system clock). */
void ds_set_clock(ds_clock_fn fn);
time_t ds_clock(void);

/* The program's current-time stamp: taken at start and at each background check,
 * renewed by the log and JSON writers. */
extern time_t ds_stamp;
void ds_stamp_renew(void);

/* Seconds on the 360-day calendar (30-day months) of the local time t. */
unsigned long long ds_cal_seconds(time_t t);
/* Local date of t: four-digit year, month 1-12, day 1-31. */
void ds_local_date(time_t t, int *year, int *month, int *day);
/* The current local time on the 360-day calendar (the disk tests' own time). */
unsigned long long TimeToSecond(void);

#define yearSec 31104000ULL
#define monthSec 2592000ULL
#define daySec 86400ULL
#define hourSec 3600ULL
#define minSec 60ULL

#endif
