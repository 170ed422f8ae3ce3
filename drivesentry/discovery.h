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

/* Clears the drive, health, lifetime and workload tables. */
void ds_clear_tables(void);

#endif
