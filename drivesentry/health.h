/* Health, remaining lifetime and write workload of a drive, with its history. */
#ifndef HEALTH_H
#define HEALTH_H

#include "devinfo.h"
#include "inifile.h"

#include <stddef.h>

#define LIFETIME_CAP (3 * 31104000) /* three 360-day years, seconds */

/* Day number of a date, -1 for an impossible one. */
long GetDays(int year, int month, int day);
/* Days between two dates; -1 when either is impossible. */
long DiffDays(int y1, int m1, int d1, int y2, int m2, int d2);

void HealthStatusCalculate(int index, const unsigned char *page, unsigned long long avgErase, int ratedPE,
                           long long protectMode);
/* The drive's section in Workload.ini: its serial as it is, with "]" and line
 * ends (which the section syntax cannot hold) made "_"; "_" without a serial. */
void ds_history_section(const char *serial, char *out, size_t size);
/* The section of the drive at index: the one discovery gave it, else that of
 * its serial. */
void ds_drive_section(int index, char *out, size_t size);
/* History of the drive at index (its section: ds_drive_section) in hist. */
void LifeTimeCalculate(ini_doc *hist, int index, unsigned long long avgErase, int ratedPE,
                       unsigned long long powerOnHours);
void WorkLoadCalculate(ini_doc *hist, int index, double sectorsWritten);

/* 1 when the drive's SMART answer carried attribute id. */
int ds_attr_present(int index, int id);

/* Workload, then lifetime (while the erase count is within the rating), in
 * Workload.ini under its lock with one replacement (none, and a message, when
 * the file could not be read, a write was refused or the file could not be
 * replaced; for the first two the figures are those of a new start); then
 * health. A counter the answer lacks (241, 164) leaves its part of the
 * history as it is, and its figures are those the history holds. */
void ds_compute_drive(int index, const unsigned char *page);

#endif
