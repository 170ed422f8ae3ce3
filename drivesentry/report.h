/* Console report, log file, JSON report and its FTP upload. */
#ifndef REPORT_H
#define REPORT_H

#include "inifile.h"

#include <stdio.h>

extern const char *toolVer;

/* Path of "Setting.ini" (working folder, under TIDEWELL_ROOT). */
const char *ds_setting_file(void);
/* "Setting.ini" as it is now (defaults when missing or refused); NULL when
 * it is there but cannot be read. Valid until the next call. */
const ini_doc *ds_settings(void);

/* "512.00GB" / "900.00MB" of a byte count; "0.0MB" / "1.5GB" of a sector count. */
void ds_capacity_text(unsigned long long bytes, char *out, size_t size);
void ds_workload_text(double sectors, char *out, size_t size);

void printLog(int n);

/* Opens the log file "/root/<name>" or "/home/<login>/<name>" for appending
 * (NULL after "Save file failed !!"): a regular file of the login's own with
 * one link, never through a link; one made here is given to the login. */
FILE *openLog(void);
/* Appends the entry of all drives and closes the file. */
void saveLog(FILE *log);

/* Writes drive n's JSON report; 1 and its file name in ds_json_file. The
 * name is removed once the report is written: the report stays open for
 * the upload (ds_json_report_fd) and goes with the program. */
int JsonFileFormat(int n);
extern char ds_json_file[4096];
/* The descriptor of the last JSON report written, -1 when none is open. */
int ds_json_report_fd(void);
/* The JSON text of drive n (malloc'd), before it is written. */
char *ds_json_text(int n);
/* The file-name form of a serial number: blank padding dropped, characters
 * other than letters, digits, ".", "-" and "_" made "_". */
void ds_safe_serial(const char *serial, char *out, size_t size);

/* Uploads the last JSON report written (through its open descriptor, under
 * its file name), closes it, sets drive n's FTP status. */
int FTPTransferFile(int n);

#endif
