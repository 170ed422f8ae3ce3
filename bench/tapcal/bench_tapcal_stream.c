/* Input stream benchmark: the simulator offers 200 reports/s; they travel
 * through the real hidraw code (umockdev nodes, run under umockdev-wrapper)
 * and the 5 ms poll into the open Terminal window. Baseline: the same
 * stream with the simulator behind the hidraw layer in this process. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"

#define MAX_SAMPLES 100000
static double samples[MAX_SAMPLES];
static int nsamples, delivered;
static gint64 started;

static void first_listener(const uint8_t *b, int len, int active) { started = g_get_monotonic_time(); }
static void last_listener(const uint8_t *b, int len, int active)
{
    delivered++;
    if (nsamples < MAX_SAMPLES)
        samples[nsamples++] = (double)(g_get_monotonic_time() - started) / 1000.0;
}

static int cmp(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static gboolean stop_loop(gpointer loop)
{
    g_main_loop_quit(loop);
    return FALSE;
}

static void run(const char *stack, double seconds)
{
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    tsim_set_identify(20, 2);
    ui_message_hook = NULL;
    ctl_find_controller(1, 0, NULL);
    info_close();
    if (ctl_kind != CTL_KIND_ZYFA) {
        fprintf(stderr, "%s: no controller found\n", stack);
        return;
    }
    term_open_window();
    lsn_add(1, first_listener);
    lsn_add(31, last_listener);
    nsamples = delivered = 0;
    uint8_t r[64] = {118};
    r[1] = 3;
    r[2] = 1;
    r[3] = 0x00;
    r[4] = 0x04;
    r[7] = 0x00;
    r[8] = 0x04;
    r[61] = 1;
    int rate = 200, count = (int)(rate * seconds);
    tsim_transcript_clear();
    tsim_record_polls(1);
    tsim_stream(r, 64, rate, count);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    g_timeout_add((guint)(seconds * 1000) + 200, stop_loop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    int offered = tsim_stream_offered();
    int polls = tsim_transcript_has("HG 118 64");
    qsort(samples, (size_t)nsamples, sizeof samples[0], cmp);
    double p99 = nsamples ? samples[(int)(0.99 * (nsamples - 1))] : 0;
    printf("BENCH %s.delivered_ratio %.3f ratio goal >=0.9 of the offered 200 reports/s\n", stack,
           offered ? (double)delivered / offered : 0.0);
    printf("BENCH %s.dispatch_p99 %.3f ms goal <1 ms\n", stack, p99);
    printf("BENCH %s.poll_rate %.1f polls/s goal about 200 (5 ms timer)\n", stack, polls / (seconds + 0.2));
    lsn_remove(1);
    lsn_remove(31);
    term_close();
    ctl_close_port(1);
}

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    gtk_init(&argc, &argv);
    draw_set_default_options();
    if (!tsim_umockdev_setup(20))
        return 1;
    lsn_reset();
    tmr_reset_all();
    ui_build_main_window();
    printf("BASELINE tapcal-direct tapcal\n");
    hidio_set_backend(tsim_hid_backend());
    run("tapcal-direct", seconds);
    hidio_set_backend(NULL);
    run("tapcal", seconds);
    tsim_umockdev_teardown();
    return 0;
}
