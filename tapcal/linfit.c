/* Linearization capture and fit, free of GTK. */
#include "linfit.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Target i sits at column i % 5 and row i / 5 of this grid on the 0..2047 scale: target 7 is at
   (1023, 511). */
const int lin_grid[5] = {102, 511, 1023, 1535, 1945};

int lin_target_x(int i)
{
    return lin_grid[i % 5];
}

int lin_target_y(int i)
{
    return lin_grid[i / 5];
}

void lin_capture_reset(lin_capture *c)
{
    memset(c, 0, sizeof *c);
    c->size = LIN_RING;
    c->used = LIN_USED;
    c->offset = LIN_OFFSET;
    for (int i = 0; i < LIN_TARGETS; i++)
        c->colour[i] = LIN_WAITING;
    c->colour[0] = LIN_CURRENT;
}

static void restart(lin_capture *c)
{
    c->count = 0;
    c->pos = 0;
}

static void store(lin_capture *c, int x, int y)
{
    c->ring_x[c->pos] = x;
    c->ring_y[c->pos] = y;
    /* pos is the next slot to fill; once the ring has wrapped it is also the oldest sample. */
    c->pos = (c->pos + 1) % c->size;
}

/* A touch must stay down until the ring has taken more than size samples (colour LIN_ENOUGH); a
   lift before then, or no touch to start, marks the target lost and starts over. Once full the
   ring keeps rolling, and the lift computes the target's point. */
int lin_capture_step(lin_capture *c, int touching, int x, int y)
{
    if (c->current >= LIN_TARGETS)
        return LIN_STEP_NONE;
    int t = c->current;
    if (c->count == 0) {
        c->full = 0;
        if (!touching) {
            restart(c);
            c->colour[t] = LIN_LOST;
            return LIN_STEP_REDRAW;
        }
        store(c, x, y);
        c->count = 1;
        return LIN_STEP_NONE;
    }
    if (touching) {
        store(c, x, y);
        if (!c->full) {
            c->count++;
            if (c->count > c->size) {
                c->colour[t] = LIN_ENOUGH;
                c->full = 1;
                return LIN_STEP_REDRAW;
            }
        }
        return LIN_STEP_NONE;
    }
    if (!c->full) {
        restart(c);
        c->colour[t] = LIN_LOST;
        return LIN_STEP_REDRAW;
    }
    int minx = 0, maxx = 0, miny = 0, maxy = 0;
    long sumx = 0, sumy = 0;
    /* The average covers used samples starting offset slots after the oldest stored one, wrapping
       round the ring. */
    for (int k = 0; k < c->used; k++) {
        int idx = (c->pos + c->offset + k) % c->size;
        int sx = c->ring_x[idx], sy = c->ring_y[idx];
        if (k == 0 || sx < minx)
            minx = sx;
        if (k == 0 || sx > maxx)
            maxx = sx;
        if (k == 0 || sy < miny)
            miny = sy;
        if (k == 0 || sy > maxy)
            maxy = sy;
        /* The spread is checked as each sample comes in, so one sample taking either axis past
           LIN_SPREAD rejects the whole touch. */
        if (maxx - minx > LIN_SPREAD || maxy - miny > LIN_SPREAD) {
            restart(c);
            c->colour[t] = LIN_UNSTEADY;
            return LIN_STEP_REDRAW;
        }
        sumx += sx;
        sumy += sy;
    }
    /* A trimmed mean: one lowest and one highest drop out, so used must exceed 2. With 100, 101,
       102, 110 and used 4: (413 - 100 - 110) / 2 = 101. */
    c->cap_x[t] = (int)((sumx - minx - maxx) / (c->used - 2));
    c->cap_y[t] = (int)((sumy - miny - maxy) / (c->used - 2));
    restart(c);
    c->colour[t] = LIN_WAITING;
    c->current++;
    if (c->current >= LIN_TARGETS)
        return LIN_STEP_DONE;
    c->colour[c->current] = LIN_CURRENT;
    return LIN_STEP_REDRAW;
}

void lin_capture_back(lin_capture *c)
{
    /* Nothing to undo on the first target or after the last; the earlier capture stays until that
       target is touched again. */
    if (c->current <= 0 || c->current >= LIN_TARGETS)
        return;
    c->colour[c->current] = LIN_WAITING;
    c->current--;
    c->colour[c->current] = LIN_CURRENT;
    restart(c);
    c->full = 0;
}

static const int order12[25] = {24, 19, 14, 9, 4, 23, 18, 13, 8, 3, 22, 17, 12,
                                7,  2,  21, 16, 11, 6, 1, 20, 15, 10, 5, 0};
static const int order9[25] = {4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 14, 13, 12, 11, 10, 19, 18, 17, 16, 15, 24, 23, 22, 21, 20};
static const int order3[25] = {20, 21, 22, 23, 24, 15, 16, 17, 18, 19, 10, 11, 12, 13, 14, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4};
static const int order6[25] = {0, 5, 10, 15, 20, 1, 6, 11, 16, 21, 2, 7, 12, 17, 22, 3, 8, 13, 18, 23, 4, 9, 14, 19, 24};

/* The first capture's quadrant, split at 1022, picks the orientation: (1500, 200) gives 9, (1500,
   1500) gives 12. */
int lin_orientation(int x0, int y0)
{
    if (x0 > 1022 && y0 > 1022)
        return 12;
    if (x0 > 1022)
        return 9;
    if (y0 > 1022)
        return 3;
    return 6;
}

const int *lin_order(int orientation)
{
    switch (orientation) {
    case 12:
        return order12;
    case 9:
        return order9;
    case 3:
        return order3;
    default:
        return order6;
    }
}

/* Cell corners: top-left, bottom-left, top-right, bottom-right. */
static void corners(int cell, int *tl, int *bl, int *tr, int *br)
{
    /* Maps cell 0..15 of the 4 x 4 grid to its top-left point in the 5 x 5 grid: cell 6 gives p =
       7, corners 7, 12, 8 and 13. */
    int p = 5 * (cell / 4) + cell % 4;
    *tl = p;
    *bl = p + 5;
    *tr = p + 1;
    *br = p + 6;
}

static int cell_of(int x, int y)
{
    /* Cells are 512 wide and held to 0..3, so 2047 falls in column 3 and a negative value in
       column 0; (1600, 600) is cell 7. */
    int col = x / 512, row = y / 512;
    if (col < 0)
        col = 0;
    if (col > 3)
        col = 3;
    if (row < 0)
        row = 0;
    if (row > 3)
        row = 3;
    return 4 * row + col;
}

int lin_scale_points(lin_fit *f)
{
    /* A zero range would divide by zero. Otherwise min..max maps onto 0..2047: a point half way
       along a range of 1000 gives 500 * 2047 / 1000 = 1023. */
    if (f->range_x == 0 || f->range_y == 0) {
        f->failed = 1;
        return -1;
    }
    for (int i = 0; i < LIN_TARGETS; i++) {
        f->sx[i] = (int)((long)(f->px[i] - f->min_x) * 2047 / f->range_x);
        f->sy[i] = (int)((long)(f->py[i] - f->min_y) * 2047 / f->range_y);
    }
    return 0;
}

int lin_cell_deltas(lin_fit *f)
{
    for (int c = 0; c < 16; c++) {
        int tl, bl, tr, br;
        corners(c, &tl, &bl, &tr, &br);
        /* Right and left edge heights, bottom and top widths; each must be at least 1, keeping the
           points in order and the later divisors above 0. */
        f->edge[c][0] = f->sy[br] - f->sy[tr];
        f->edge[c][1] = f->sx[br] - f->sx[bl];
        f->edge[c][2] = f->sy[bl] - f->sy[tl];
        f->edge[c][3] = f->sx[tr] - f->sx[tl];
        for (int e = 0; e < 4; e++)
            if (f->edge[c][e] < 1) {
                f->failed = 1;
                return -1;
            }
    }
    for (int i = 0; i < LIN_TARGETS; i++) {
        f->dx[i] = f->sx[i] - lin_target_x(i);
        f->dy[i] = f->sy[i] - lin_target_y(i);
    }
    return 0;
}

/* Two passes: a first guess from one side edge moves the point back, which may pick a new cell;
   then the offsets of both side edges at y and of top and bottom at x are blended across the cell.
   -1 when a cell's edges are not all at least 1 or its interpolated ends coincide. */
int lin_correct_point(const lin_fit *f, int x, int y, int *dx, int *dy)
{
    int c = cell_of(x, y);
    int tl, bl, tr, br;
    corners(c, &tl, &bl, &tr, &br);
    const int *E = f->edge[c];
    double dx0, dy0;
    if (E[0] < 1 || E[1] < 1 || E[2] < 1 || E[3] < 1)
        return -1;
    /* The first guess uses the right edge when x is nearer the right target column than the left
       one, else the left edge. */
    if (lin_target_x(br) - x < x - lin_target_x(bl))
        dx0 = trunc(((double)(f->sy[br] - y) * f->dx[tr] + (double)(y - f->sy[tr]) * f->dx[br]) / E[0]);
    else
        dx0 = trunc(((double)(f->sy[bl] - y) * f->dx[tl] + (double)(y - f->sy[tl]) * f->dx[bl]) / E[2]);
    if (lin_target_y(bl) - y < y - lin_target_y(tl))
        dy0 = trunc(((double)(f->sx[br] - x) * f->dy[bl] + (double)(x - f->sx[bl]) * f->dy[br]) / E[1]);
    else
        dy0 = trunc(((double)(f->sx[tr] - x) * f->dy[tl] + (double)(x - f->sx[tl]) * f->dy[tr]) / E[3]);
    int x1 = x - (int)dx0, y1 = y - (int)dy0;
    /* The moved point is held to 0..2047 before its cell is looked up again. */
    x1 = x1 < 0 ? 0 : x1 > 2047 ? 2047 : x1;
    y1 = y1 < 0 ? 0 : y1 > 2047 ? 2047 : y1;
    int c1 = cell_of(x1, y1);
    if (c1 != c) {
        c = c1;
        corners(c, &tl, &bl, &tr, &br);
        E = f->edge[c];
        if (E[0] < 1 || E[1] < 1 || E[2] < 1 || E[3] < 1)
            return -1;
    }
    int dxl = (int)trunc(((double)(f->sy[bl] - y) * f->dx[tl] + (double)(y - f->sy[tl]) * f->dx[bl]) / E[2]);
    int dxr = (int)trunc(((double)(f->sy[br] - y) * f->dx[tr] + (double)(y - f->sy[tr]) * f->dx[br]) / E[0]);
    int dyt = (int)trunc(((double)(f->sx[tr] - x) * f->dy[tl] + (double)(x - f->sx[tl]) * f->dy[tr]) / E[3]);
    int dyb = (int)trunc(((double)(f->sx[br] - x) * f->dy[bl] + (double)(x - f->sx[bl]) * f->dy[br]) / E[1]);
    int xl = lin_target_x(bl) + dxl, xr = lin_target_x(br) + dxr;
    int yt = lin_target_y(tl) + dyt, yb = lin_target_y(bl) + dyb;
    if (xr == xl || yb == yt)
        return -1;
    *dx = (int)trunc(((double)(xr - x) * dxl + (double)(x - xl) * dxr) / (xr - xl));
    *dy = (int)trunc(((double)(yb - y) * dyt + (double)(y - yt) * dyb) / (yb - yt));
    return 0;
}

int8_t lin_pack_value(int g)
{
    /* Halved, truncated toward zero and held to a signed byte: 5 gives 2, -300 gives -128. */
    int v = g / 2;
    if (v < -128)
        v = -128;
    if (v > 127)
        v = 127;
    return (int8_t)v;
}

static int fail(lin_fit *f)
{
    f->failed = 1;
    /* A failed fit leaves the block all zero. */
    memset(f->block, 0, sizeof f->block);
    return -1;
}

int lin_fit_run(lin_fit *f, const int *cap_x, const int *cap_y)
{
    memset(f, 0, sizeof *f);
    /* Orientation comes from the first capture, then the captures are put in fit order. */
    f->orientation = lin_orientation(cap_x[0], cap_y[0]);
    const int *order = lin_order(f->orientation);
    for (int i = 0; i < LIN_TARGETS; i++) {
        f->px[i] = cap_x[order[i]];
        f->py[i] = cap_y[order[i]];
    }
    const double k = 102.0 / 1844.0;
    /* The span from point 0 to point 24 is stretched by k at each end: px[0] = 200 and px[24] =
       1900 give ex of about 94.0, so max_x 1994 and min_x 105. */
    double ex = (f->px[24] - f->px[0]) * k, ey = (f->py[24] - f->py[0]) * k;
    f->max_x = (int)trunc(f->px[24] + ex);
    f->min_x = (int)trunc(f->px[0] - ex);
    f->max_y = (int)trunc(f->py[24] + ey);
    f->min_y = (int)trunc(f->py[0] - ey);
    f->range_x = f->max_x - f->min_x;
    f->range_y = f->max_y - f->min_y;
    if (lin_scale_points(f) || lin_cell_deltas(f))
        return fail(f);
    int m = 0;
    /* Up to eight rounds: the corrections found at (0, 0) and (2047, 2047) move the bounds and
       everything is rescaled, ending early when the largest is 0; m keeps the largest of the last
       round. */
    for (int round = 0; round < 8; round++) {
        int c0x, c0y, c1x, c1y;
        if (lin_correct_point(f, 0, 0, &c0x, &c0y) || lin_correct_point(f, 2047, 2047, &c1x, &c1y))
            return fail(f);
        m = abs(c0x);
        if (abs(c0y) > m)
            m = abs(c0y);
        if (abs(c1x) > m)
            m = abs(c1x);
        if (abs(c1y) > m)
            m = abs(c1y);
        if (m == 0)
            break;
        f->min_x += c0x;
        f->min_y += c0y;
        f->max_x += c1x;
        f->max_y += c1y;
        f->range_x = f->max_x - f->min_x;
        f->range_y = f->max_y - f->min_y;
        if (lin_scale_points(f) || lin_cell_deltas(f))
            return fail(f);
    }
    f->last_m = m;
    /* The offsets at every target are worked out before the m check, and any failure there fails
       the fit. */
    for (int i = 0; i < LIN_TARGETS; i++)
        if (lin_correct_point(f, lin_target_x(i), lin_target_y(i), &f->gx[i], &f->gy[i]))
            return fail(f);
    /* The fit fails unless the last round's largest corner correction is at most 2. */
    if (m > 2)
        return fail(f);
    for (int i = 0; i < LIN_TARGETS; i++) {
        /* Two bytes per target, x then y, 50 in all. */
        f->block[2 * i] = (uint8_t)lin_pack_value(f->gx[i]);
        f->block[2 * i + 1] = (uint8_t)lin_pack_value(f->gy[i]);
    }
    return 0;
}
