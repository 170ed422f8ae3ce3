/* Sensor graph, capture and scope windows (ZYFA matrix, TEMBRA corners). */
#ifndef TAPCAL_GRAPH_H
#define TAPCAL_GRAPH_H

#include <gtk/gtk.h>

#include "sensor.h"

#define LSN_GRAPH 1

/* Frame geometry and full scales from block 7 (full scales 0 at start). */
extern int graph_cols, graph_rows, graph_raw_fs, graph_comp_fs;

/* Multigraph. */
extern GtkWidget *graph_window, *graph_area, *graph_frame, *graph_counts_label, *graph_size_label;
extern GtkWidget *graph_raw_button, *graph_comp_button, *graph_snapshot_button, *graph_3d_check,
    *graph_stretch_check, *graph_rotation_combo;
extern cairo_surface_t *graph_image;
extern int graph_mode;
extern sensor_parser graph_parser;
extern int16_t graph_work[SENSOR_CELLS], graph_saved[SENSOR_CELLS], graph_display[SENSOR_CELLS];
void graph_open_multigraph(void);
void graph_close_multigraph(void);
void graph_parse_report(const uint8_t *bytes, int length, int active);

/* The drawing routines, into any cairo context: the flat heat map of w x h
 * and the 3-D bar field for a frame width W. */
void graph_draw_flat(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int stretch, int mode);
void graph_draw_3d(cairo_t *cr, int W, int h, const int16_t *d, int dr, int dc, int mode);
/* Full scale in use for a data mode (0 counts as 1). */
int graph_full_scale(int mode);
int graph_heat_of(int value, int mode);

/* The 3-D field's geometry for a frame width W and dr x dc cells: each
 * bar's faces (top, front and side, four corners each, as x, y pairs) for
 * the cell in row j and column i holding value v. */
struct graph_bars {
    int m, t, rdx, dr;
    double dx, span, cw, hb, hs, f;
};
void graph_bars_layout(struct graph_bars *b, int W, int dr, int dc, int mode);
void graph_bar_faces(const struct graph_bars *b, int i, int j, int v, int topf[8], int front[8], int side[8]);

/* Save Graph. */
extern GtkWidget *capture_window, *capture_button;
extern int capture_frames, capture_running, capture_mode;
extern unsigned long capture_chars;
void graph_open_capture(void);
void graph_close_capture(void);

/* Scope. */
extern GtkWidget *scope_window, *scope_area, *scope_scale_combo, *scope_comp_check, *scope_labels[4];
extern cairo_surface_t *scope_image;
extern int scope_index, scope_scale, scope_report_id;
extern int32_t scope_base[8], scope_live[8];
extern double scope_plotted[4];
extern int scope_last_x[4], scope_last_y[4];
extern const int scope_trace_colours[4];
void scope_open_window(void);
void scope_close(void);
void scope_parse_report(const uint8_t *bytes, int length, int active);
void scope_draw_background(cairo_t *cr, int w, int h, int comp);
int scope_read_baseline(void);
/* The four-corner baseline of a TEMBRA controller (hidraw report 144, libusb
 * request 11) into eight values; 0 when the read fails. */
int graph_read_corner_baseline(int32_t *base);

#endif
