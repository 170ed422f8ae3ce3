/* Frequency Report dialog and Frequency Scan window (TEMBRA). */
#ifndef TAPCAL_FREQ_H
#define TAPCAL_FREQ_H

#include <gtk/gtk.h>

#include "sensor.h"

#define LSN_FREQ 7

/* The frequency register (register 0, two bytes). */
int freq_read_register(int *value);
int freq_write_register(int code);

/* Frequency Report. */
extern GtkWidget *freq_report_dialog, *freq_report_list, *freq_report_apply;
void freq_open_report_dialog(void);
void freq_close_report_dialog(void);

/* Frequency Scan. */
extern GtkWidget *freq_scan_window, *freq_scan_view, *freq_scan_entry, *freq_scan_start, *freq_scan_apply,
    *freq_scan_cancel, *freq_scan_loop, *freq_scan_quick;
extern GtkListStore *freq_scan_store;
extern int freq_max_noise[FREQ_USABLE];
extern char freq_noise_text[FREQ_USABLE][32];
extern int freq_index, freq_samples, freq_samples_per, freq_skip, freq_pass, freq_full_pass, freq_running,
    freq_done, freq_proposal, freq_report_id;
extern int32_t freq_base[8];
/* Settling time after a frequency change (2000 ms). */
extern unsigned freq_settle_ms;
void freq_open_scan_window(void);
void freq_close_scan_window(void);
void freq_scan_report(const uint8_t *bytes, int length, int active);

#endif
