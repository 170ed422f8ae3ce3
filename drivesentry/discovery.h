/* Finding the supported drives: IDENTIFY, firmware family and SMART page. */
#ifndef DISCOVERY_H
#define DISCOVERY_H

#include "devinfo.h"

int FindDevice(void);
int ListDevice(int index, int fd);
int SupportFirmwareVersion(int index, const char *revision);
int SMART_Enable(int fd);
int SMART(int fd, int index);
void SmartLogParser(int index, const unsigned char *page);
int PECYCLECalculate(int index, const unsigned char *page);
void FlashType(int index, const unsigned char *page, int ratedPE);

/* The history section and report name of the drive at index, each its own
 * among the drives before it in the table: the serial's, unless the drive
 * has no serial or an earlier drive has the same; then the serial followed
 * by "_" and the node name ("DUP_sdb", "_sdc"), which a drive keeps while
 * the history holds a section of that name (its twin away). */
void ds_drive_keys(int index);

/* Clears the drive, health, lifetime and workload tables. */
void ds_clear_tables(void);

#endif
