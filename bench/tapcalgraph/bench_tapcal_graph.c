/* Multigraph drawing and the quick frequency scan (see run-bench); the
 * argument "draw" or "scan" runs one of the two. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "freq.h"
#include "graph.h"
#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "usbio.h"

#define ROUNDS 3
#define W 1024
#define H 690

static int16_t frame[SENSOR_CELLS];

static int cmp(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static double median(double *t, int n)
{
    qsort(t, n, sizeof t[0], cmp);
    return t[n / 2];
}

/* ---- the floor: the least drawing of the same cells ----
 * The background and every cell's faces as plain cairo fills into the same
 * surface, each colour a pattern made once, no outlines: a flat cell is one
 * filled rectangle, a 3-D bar its top face and its front and side faces as
 * one fill, without smoothing as the Multigraph draws them. Whatever the
 * Multigraph takes beyond this goes to its own drawing. */

static cairo_pattern_t *floor_heat[257], *floor_back;

static void floor_colours(void)
{
    for (int i = 0; i < 257; i++) {
        GdkRGBA c;
        gdk_rgba_parse(&c, draw_heat_colour(i));
        floor_heat[i] = cairo_pattern_create_rgb(c.red, c.green, c.blue);
    }
    GdkRGBA c;
    gdk_rgba_parse(&c, draw_palette[2]);
    floor_back = cairo_pattern_create_rgb(c.red, c.green, c.blue);
}

static void floor_background(cairo_t *cr, int w, int h)
{
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, floor_back);
    cairo_fill(cr);
}

static void floor_flat(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int mode)
{
    floor_background(cr, w, h);
    int c = (int)lround(dr < dc ? (double)w / dc : (double)h / dr);
    for (int i = 0; i < dr; i++)
        for (int j = 0; j < dc; j++) {
            cairo_rectangle(cr, j * c, i * c, c, c);
            cairo_set_source(cr, floor_heat[graph_heat_of(d[i * SENSOR_DIM + j], mode)]);
            cairo_fill(cr);
        }
}

static void quad(cairo_t *cr, const int *p)
{
    cairo_move_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[2], p[3]);
    cairo_line_to(cr, p[4], p[5]);
    cairo_line_to(cr, p[6], p[7]);
    cairo_close_path(cr);
}

static void floor_3d(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int mode)
{
    floor_background(cr, w, h);
    cairo_antialias_t old_aa = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    struct graph_bars b;
    graph_bars_layout(&b, w, dr, dc, mode);
    for (int i = 0; i < dc; i++)
        for (int j = 0; j < dr; j++) {
            int v = d[j * SENSOR_DIM + i], topf[8], front[8], side[8];
            graph_bar_faces(&b, i, j, v, topf, front, side);
            quad(cr, topf);
            cairo_set_source(cr, floor_heat[graph_heat_of(v, mode)]);
            cairo_fill(cr);
            quad(cr, front);
            quad(cr, side);
            cairo_set_source(cr, floor_heat[256]);
            cairo_fill(cr);
        }
    cairo_set_antialias(cr, old_aa);
}

/* CPU time of this thread in ms: a drawing that loses the processor to
 * another program half-way is not charged for the wait, so that a short
 * floor and a longer drawing compare alike on a loaded machine. */
static double cpu_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void draw_one(cairo_t *cr, int n, int threed, int floor)
{
    if (floor && threed)
        floor_3d(cr, W, H, frame, n, n, SENSOR_MODE_RAW);
    else if (floor)
        floor_flat(cr, W, H, frame, n, n, SENSOR_MODE_RAW);
    else if (threed)
        graph_draw_3d(cr, W, H, frame, n, n, SENSOR_MODE_RAW);
    else
        graph_draw_flat(cr, W, H, frame, n, n, 0, SENSOR_MODE_RAW);
    cairo_surface_flush(cairo_get_target(cr));
}

/* One round of an n x n frame into a W x H image: the floor and the
 * Multigraph drawing by turns into the same surface, after one drawing of
 * each unmeasured, so that whatever load the machine carries falls on both
 * alike; the medians of each. */
static void draw_round(int n, int threed, int draws, double *floor_ms, double *graph_ms)
{
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t *cr = cairo_create(s);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            frame[i * SENSOR_DIM + j] = (int16_t)((i * 37 + j * 91) % 2560);
    double tf[32], tg[32];
    draw_one(cr, n, threed, 1);
    draw_one(cr, n, threed, 0);
    for (int k = 0; k < draws; k++) {
        double a = cpu_ms();
        draw_one(cr, n, threed, 1);
        double b = cpu_ms();
        draw_one(cr, n, threed, 0);
        tf[k] = b - a;
        tg[k] = cpu_ms() - b;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    *floor_ms = median(tf, draws);
    *graph_ms = median(tg, draws);
}

/* Each Multigraph figure, the CPU time of one drawing, is held to a ratio of
 * the floor of its own round: what one host draws faster or slower, both do.
 * The drawing outlines every polygon it fills (flat: 2 steps a cell, the
 * outline smoothed; 3-D: 4 steps a bar), the floor only fills (1 and 2):
 * some 3.8 and 2.0 times the floor idle and on two loaded cores, so 6 and 4
 * leave room. The 250 ms redraw tick is the figures' baseline, for scale. */
static void draw_figures(void)
{
    static const struct {
        const char *name;
        int n, threed, draws;
        const char *goal;
    } cases[] = {{"flat_64", 64, 0, 15, "goal tapcal-graph-floor <= 6 x"},
                 {"3d_64", 64, 1, 15, "goal tapcal-graph-floor <= 4 x"},
                 {"flat_255", 255, 0, 7, "goal tapcal-graph-floor <= 6 x"},
                 {"3d_255", 255, 1, 5, "goal tapcal-graph-floor <= 4 x"}};
    floor_colours();
    printf("BASELINE tapcal-graph-tick tapcal-graph-floor\n");
    printf("BASELINE tapcal-graph-tick tapcal-graph\n");
    for (int r = 0; r < ROUNDS; r++)
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
            double f, g;
            draw_round(cases[i].n, cases[i].threed, cases[i].draws, &f, &g);
            printf("BENCH tapcal-graph-tick.%s 250.000 ms\n", cases[i].name);
            printf("BENCH tapcal-graph-floor.%s %.3f ms n=%d (the same cells as plain fills; CPU time)\n",
                   cases[i].name, f, cases[i].draws);
            printf("BENCH tapcal-graph.%s %.3f ms n=%d %s (CPU time)\n", cases[i].name, g, cases[i].draws,
                   cases[i].goal);
            fflush(stdout);
        }
}

static gint64 scan_started, scan_finished;
static int scan_clicked;

static gboolean driver(gpointer u)
{
    if (!freq_scan_window)
        return TRUE;
    if (!scan_clicked) {
        scan_clicked = 1;
        scan_started = g_get_monotonic_time();
        gtk_button_clicked(GTK_BUTTON(freq_scan_start));
    } else if (freq_done && !scan_finished) {
        scan_finished = g_get_monotonic_time();
        gtk_button_clicked(GTK_BUTTON(freq_scan_cancel));
    }
    return TRUE;
}

static gboolean run_open(gpointer u)
{
    freq_open_scan_window();
    gtk_main_quit();
    return FALSE;
}

static void scan_figure(void)
{
    /* quick scan: TEMBRA on hidraw, the simulator in this process answering at once */
    hidio_set_backend(tsim_hid_backend());
    tsim_reset();
    tsim_plug(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    lsn_reset();
    tmr_reset_all();
    ctl_find_controller(0, 0, NULL);
    info_close();
    int32_t base[8] = {100000, 0, 200000, 0, 300000, 0, 400000, 0};
    tsim_corner_baseline(base);
    tsim_corner_stream(1);
    guint d = g_timeout_add(5, driver, NULL);
    g_idle_add(run_open, NULL);
    gtk_main();
    g_source_remove(d);
    double design = 5 * (2000 + 200 * 5.0);
    printf("BASELINE tapcal-scan-design tapcal-scan\n");
    printf("BENCH tapcal-scan-design.quick_scan %.3f ms\n", design);
    printf("BENCH tapcal-scan.quick_scan %.3f ms goal ratio <= 1.1 x (design: 5 x (2000 ms + 200 reports x 5 ms))\n",
           scan_finished ? (scan_finished - scan_started) / 1000.0 : -1.0);
    ctl_close_port(0);
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    draw_set_default_options();
    graph_raw_fs = 2560;
    graph_comp_fs = 1024;
    const char *only = argc > 1 ? argv[1] : "";
    if (strcmp(only, "scan") != 0)
        draw_figures();
    if (strcmp(only, "draw") != 0)
        scan_figure();
    return 0;
}
