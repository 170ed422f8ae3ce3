/* Linearization capture and fit: the 25-target capture ring and the 5 x 5
 * correction table packed into block 2. Free of GTK. Coordinates are in
 * 2048-unit space. */
#ifndef LINFIT_H
#define LINFIT_H

#include <stdint.h>

#define LIN_TARGETS 25
#define LIN_RING 120
#define LIN_USED 40
#define LIN_OFFSET 40
#define LIN_SPREAD 20

/* Target colours (palette indices). */
enum { LIN_CURRENT = 5, LIN_WAITING = 11, LIN_ENOUGH = 7, LIN_LOST = 3, LIN_UNSTEADY = 13 };

extern const int lin_grid[5];
int lin_target_x(int i);
int lin_target_y(int i);

typedef struct lin_capture {
    int ring_x[LIN_RING], ring_y[LIN_RING];
    int pos, count, full;
    int size, used, offset;
    int current;
    int colour[LIN_TARGETS];
    int cap_x[LIN_TARGETS], cap_y[LIN_TARGETS];
} lin_capture;

/* Results of lin_capture_step. */
enum { LIN_STEP_NONE = 0, LIN_STEP_REDRAW = 1, LIN_STEP_DONE = 2 };

void lin_capture_reset(lin_capture *c);
int lin_capture_step(lin_capture *c, int touching, int x, int y);
/* Steps back one target (the current one waits again, the previous is current). */
void lin_capture_back(lin_capture *c);

typedef struct lin_fit {
    int orientation;
    int px[LIN_TARGETS], py[LIN_TARGETS]; /* captured points in fit order */
    int min_x, min_y, max_x, max_y, range_x, range_y;
    int sx[LIN_TARGETS], sy[LIN_TARGETS];
    int dx[LIN_TARGETS], dy[LIN_TARGETS];
    int edge[16][4]; /* right, bottom, left, top */
    int gx[LIN_TARGETS], gy[LIN_TARGETS];
    int last_m;
    int failed;
    uint8_t block[50];
} lin_fit;

int lin_orientation(int x0, int y0);
const int *lin_order(int orientation);
int lin_scale_points(lin_fit *f);
int lin_cell_deltas(lin_fit *f);
/* 0 on success; -1 when the correction cannot be computed (a zero span). */
int lin_correct_point(const lin_fit *f, int x, int y, int *dx, int *dy);
int8_t lin_pack_value(int g);
/* The whole fit from the captured points (capture order). Returns 0 and
 * fills f->block, or -1 with f->failed set and the block left all zero. */
int lin_fit_run(lin_fit *f, const int *cap_x, const int *cap_y);

#endif
