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
/* Two values of the 360-day calendar compared as the times they stand for:
 * the calendar writes a 31st as the next month's 1st (a 31st at 12:00 gives
 * a value past the 1st at 08:00), so a value that may be a 31st is later
 * than now only when it is, read as that 31st, too. */
int ds_cal_later(unsigned long long start, unsigned long long now);
/* The calendar seconds from start to now, a 1st read as the 31st before
 * when that makes it no later than now; 0 when start is later. */
unsigned long long ds_cal_elapsed(unsigned long long start, unsigned long long now);
/* The current local time on the 360-day calendar (the disk tests' own time). */
unsigned long long TimeToSecond(void);

#define yearSec 31104000ULL
#define monthSec 2592000ULL
#define daySec 86400ULL
#define hourSec 3600ULL
#define minSec 60ULL

#endif
