/* Multigraph drawing and the quick frequency scan (see run-bench); the
 * argument "draw" or "scan" runs one of the two. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "freq.h"
#include "graph.h"
#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "usbio.h"

#define DRAWS 15

static int16_t frame[SENSOR_CELLS];

static int cmp(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Median time in ms of drawing an n x n frame into a 1280 x 690 image. */
static double draw_ms(int n, int threed)
{
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 690);
    cairo_t *cr = cairo_create(s);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            frame[i * SENSOR_DIM + j] = (int16_t)((i * 37 + j * 91) % 2560);
    double t[DRAWS];
    for (int k = 0; k < DRAWS; k++) {
        gint64 a = g_get_monotonic_time();
        if (threed)
            graph_draw_3d(cr, 1024, 690, frame, n, n, SENSOR_MODE_RAW);
        else
            graph_draw_flat(cr, 1024, 690, frame, n, n, 0, SENSOR_MODE_RAW);
        cairo_surface_flush(s);
        t[k] = (g_get_monotonic_time() - a) / 1000.0;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    qsort(t, DRAWS, sizeof t[0], cmp);
    return t[DRAWS / 2];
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

static void draw_figures(void)
{
    printf("BASELINE tapcal-graph-tick tapcal-graph\n");
    static const struct {
        const char *name;
        int n, threed;
        const char *goal;
    } cases[] = {{"flat_64", 64, 0, "goal value < 10 ms"}, {"3d_64", 64, 1, "goal value < 30 ms"},
                 {"flat_255", 255, 0, "goal value < 200 ms"}, {"3d_255", 255, 1, "(shown for scale)"}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        printf("BENCH tapcal-graph-tick.%s 250.000 ms\n", cases[i].name);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        printf("BENCH tapcal-graph.%s %.3f ms n=%d %s\n", cases[i].name, draw_ms(cases[i].n, cases[i].threed),
               DRAWS, cases[i].goal);
    fflush(stdout);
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
