/* Drivesentry's command line and background checker. */
#ifndef DRIVESENTRY_H
#define DRIVESENTRY_H

/* The program's entry, argc/argv as given to main; returns the exit status. */
int ds_main(int argc, char **argv);

void quitExecution(void);
int CheckProcess(void);
void displayExecution(const char *device);
/* One periodic check: discovery, uploads, log. */
void ds_periodic_check(void);
/* One step of the background checker: the check when its alarm came, then
 * CheckTime read and the alarm re-armed when the period changed. 0 when
 * CheckTime is not positive. */
int ds_checker_step(void);

#endif
