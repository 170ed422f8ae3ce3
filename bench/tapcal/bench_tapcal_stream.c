/* Input stream benchmarks: the simulator offers 200 reports/s; they travel
 * through the real hidraw code (umockdev nodes, run under umockdev-wrapper)
 * and the 5 ms poll into the open Terminal window, and into a full-screen
 * MultiDraw with ten moving contacts. Baseline: the same streams with the
 * simulator behind the hidraw layer in this process. Also the two-point
 * calibration's poll spacing, measured at the simulator, against its
 * nominal 1000 ms and 100 ms. Each stream runs three times, in turn with
 * its baseline, and the calibration three times (the table takes the
 * medians). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"

/* Latency samples in milliseconds. Only the first MAX_SAMPLES reports are kept for the p99, while
   delivered keeps counting past the cap, so the delivered ratio stays exact on long runs. */
#define MAX_SAMPLES 100000
static double samples[MAX_SAMPLES];
static int nsamples, delivered;
static gint64 started;

/* run() registers this at slot 1 and last_listener at slot 31. Each sample is the time from the
   latest stamp here to the call of last_listener, in microseconds divided by 1000. */
static void first_listener(const uint8_t *b, int len, int active) { started = g_get_monotonic_time(); }
static void last_listener(const uint8_t *b, int len, int active)
{
    delivered++;
    if (nsamples < MAX_SAMPLES)
        samples[nsamples++] = (double)(g_get_monotonic_time() - started) / 1000.0;
}

/* Returns -1, 0 or 1 by comparison rather than subtraction, which a double cannot return as an
   int. For example, x = 2.5 and y = 1.0 gives x > y, which is 1. */
static int cmp(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Returning FALSE removes the timeout source, so each g_timeout_add fires once and ends its
   g_main_loop_run. */
static gboolean stop_loop(gpointer loop)
{
    g_main_loop_quit(loop);
    return FALSE;
}

/* The goal of a figure of the stack "tapcal"; the baseline's carry none. */
static const char *goal(const char *stack, const char *text) { return strcmp(stack, "tapcal") == 0 ? text : ""; }

/* Each call starts the simulator from reset and finds the controller on port 1. It then streams
   for `seconds` and prints three BENCH lines. At the end it removes both listeners and closes the
   port, so the next call (direct or tapcal) starts from the same state. */
static void run(const char *stack, double seconds)
{
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    tsim_set_identify(20, 2);
    ui_message_hook = NULL;
    ctl_find_controller(1, 0, NULL);
    info_close();
    /* If the simulated controller was not found, this stack prints no BENCH lines for this round. */
    if (ctl_kind != CTL_KIND_ZYFA) {
        fprintf(stderr, "%s: no controller found\n", stack);
        return;
    }
    term_open_window();
    lsn_add(1, first_listener);
    lsn_add(31, last_listener);
    /* The counters are cleared after the controller search and window opening, so only the
       streamed reports are counted. */
    nsamples = delivered = 0;
    uint8_t r[64] = {118};
    r[1] = 3;
    r[2] = 1;
    r[3] = 0x00;
    r[4] = 0x04;
    r[7] = 0x00;
    r[8] = 0x04;
    r[61] = 1;
    /* For example, seconds = 10 / 3 gives 200 × 3.333 = 666.67, which truncates to 666 reports. */
    int rate = 200, count = (int)(rate * seconds);
    tsim_transcript_clear();
    tsim_record_polls(1);
    tsim_stream(r, 64, rate, count);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    /* The loop runs 200 ms past the stream's length so that late reports are still delivered and
       counted. poll_rate divides by the same seconds + 0.2. */
    g_timeout_add((guint)(seconds * 1000) + 200, stop_loop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    int offered = tsim_stream_offered();
    /* The number of recorded polls, counted from the transcript cleared just before streaming. */
    int polls = tsim_transcript_has("HG 118 64");
    qsort(samples, (size_t)nsamples, sizeof samples[0], cmp);
    /* This is the 99th-percentile sample of the sorted array. For nsamples = 666 the index is
       (int)(0.99 × 665) = 658. With no samples the figure is 0. */
    double p99 = nsamples ? samples[(int)(0.99 * (nsamples - 1))] : 0;
    /* The ratio is taken against what the simulator actually offered, not against count. An
       offered count of 0 prints 0. */
    printf("BENCH %s.delivered_ratio %.3f share %s(of the offered 200 reports/s)\n", stack,
           offered ? (double)delivered / offered : 0.0, goal(stack, "goal value >= 0.9 share "));
    printf("BENCH %s.dispatch_p99 %.3f ms %s\n", stack, p99, goal(stack, "goal value < 1 ms"));
    printf("BENCH %s.poll_rate %.1f polls/s (5 ms timer: 200 polls/s)\n", stack, polls / (seconds + 0.2));
    lsn_remove(1);
    lsn_remove(31);
    term_close();
    ctl_close_port(1);
}

/* ---- MultiDraw with ten moving contacts ---- */

static void timed_mtdraw(const uint8_t *b, int len, int active)
{
    /* Only the parse and draw of one report is timed here, not its travel to the handler. */
    gint64 t0 = g_get_monotonic_time();
    mtdraw_parse_report(b, len, active);
    delivered++;
    if (nsamples < MAX_SAMPLES)
        samples[nsamples++] = (double)(g_get_monotonic_time() - t0) / 1000.0;
}

static void run_multidraw(const char *stack, double seconds)
{
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    tsim_set_identify(20, 0); /* format 0: ten records per report */
    ui_message_hook = NULL;
    ctl_find_controller(1, 0, NULL);
    info_close();
    mtdraw_open_window(1);
    lsn_add(LSN_DRAW, timed_mtdraw);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    /* This blocks on the default context, one event at a time, until the first draw has made the
       canvas. Streaming starts only after that. */
    while (!mtdraw_image) /* the canvas is made by the first draw */
        g_main_context_iteration(NULL, TRUE);
    /* Reset here so that anything handled while the canvas was made is not counted. */
    nsamples = delivered = 0;
    uint8_t r[64] = {119};
    /* Ten 6-byte records fill bytes 1 to 60, so r[61] directly follows the last one. Each record
       carries two 16-bit values, low byte first. */
    for (int i = 0; i < 10; i++) {
        uint8_t *rec = r + 1 + i * 6;
        rec[0] = 7;
        rec[1] = (uint8_t)i;
        /* For example, i = 9 gives 27000 = 0x6978, so rec[2] = 0x78 and rec[3] = 0x69. The second
           value is 2000 + 25200 = 27200. */
        rec[2] = (uint8_t)(i * 3000);
        rec[3] = (uint8_t)((i * 3000) >> 8);
        rec[4] = (uint8_t)(2000 + i * 2800);
        rec[5] = (uint8_t)((2000 + i * 2800) >> 8);
    }
    r[61] = 10;
    int rate = 200, count = (int)(rate * seconds);
    tsim_stream(r, 64, rate, count);
    tsim_stream_moving(1);
    g_timeout_add((guint)(seconds * 1000) + 200, stop_loop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    int offered = tsim_stream_offered();
    qsort(samples, (size_t)nsamples, sizeof samples[0], cmp);
    double p99 = nsamples ? samples[(int)(0.99 * (nsamples - 1))] : 0;
    printf("BENCH %s.multidraw_drawn_ratio %.3f share %s(of the offered 200 reports/s, ten moving contacts)\n", stack,
           offered ? (double)delivered / offered : 0.0, goal(stack, "goal value >= 0.9 share "));
    printf("BENCH %s.multidraw_handler_p99 %.3f ms %s\n", stack, p99, goal(stack, "goal value < 1 ms"));
    mtdraw_close();
    ctl_close_port(1);
}

/* ---- calibration poll spacing ---- */

static int answered(const char *t, int type, int ms) { return GTK_RESPONSE_OK; }

static int cal_done(void) { return cal_area == NULL; }

static void run_cal(double seconds)
{
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    ctl_find_controller(1, 0, NULL);
    info_close();
    /* The number of polls is (seconds − 1) × 10, clamped to 5…60. seconds = 10 gives 90, which
       becomes 60; seconds = 1 gives 0, which becomes 5. The upper bound keeps seq[polls] inside
       the 64-entry array. */
    int polls = (int)((seconds - 1) * 10);
    if (polls < 5)
        polls = 5;
    if (polls > 60)
        polls = 60;
    int seq[64];
    for (int i = 0; i < polls; i++)
        seq[i] = i < polls / 2 ? 1 : 2;
    seq[polls] = 3;
    tsim_status_sequence(seq, polls + 1);
    /* Every message is answered OK at once, so no dialog waits for a user during calibration. */
    ui_message_hook = answered;
    cal_start_top();
    while (!cal_done())
        g_main_context_iteration(NULL, TRUE);
    ui_message_hook = NULL;
    double t[128];
    int n = tsim_status_read_times(t, 128);
    /* Times are in seconds. The first gap, t[1] − t[0], is set against the nominal 1000 ms. The
       gaps from t[2] onward, n − 2 of them, give the mean and the maximum against 100 ms. Fewer
       than 2 reads yields 0. */
    double first = n >= 2 ? (t[1] - t[0]) * 1000 : 0, worst = 0, sum = 0;
    for (int i = 2; i < n; i++) {
        double d = (t[i] - t[i - 1]) * 1000;
        sum += d;
        if (d > worst)
            worst = d;
    }
    printf("BASELINE tapcal-cal-nominal tapcal-cal\n");
    printf("BENCH tapcal-cal-nominal.first_poll 1000.000 ms\n");
    printf("BENCH tapcal-cal-nominal.poll_spacing_mean 100.000 ms\n");
    printf("BENCH tapcal-cal-nominal.poll_spacing_max 100.000 ms\n");
    printf("BENCH tapcal-cal.first_poll %.3f ms goal value <= 1052 ms (1.05 x 1000 + 2)\n", first);
    printf("BENCH tapcal-cal.poll_spacing_mean %.3f ms goal value <= 107 ms (1.05 x 100 + 2)\n",
           n > 2 ? sum / (n - 2) : 0);
    printf("BENCH tapcal-cal.poll_spacing_max %.3f ms goal value <= 107 ms (1.05 x 100 + 2)\n", worst);
}

int main(int argc, char **argv)
{
    /* Each of the three rounds gives every stream seconds / 3, so each stream runs for `seconds`
       in total. Calibration gets the full `seconds` on each of its three runs. */
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    gtk_init(&argc, &argv);
    draw_set_default_options();
    /* If the umockdev setup fails, the program exits with status 1 before any run. */
    if (!tsim_umockdev_setup(20))
        return 1;
    lsn_reset();
    tmr_reset_all();
    ui_build_main_window();
    printf("BASELINE tapcal-direct tapcal\n");
    for (int i = 0; i < 3; i++) {
        /* The direct runs put the in-process simulator behind hidio. Passing NULL puts the default
           backend back for the tapcal runs. */
        hidio_set_backend(tsim_hid_backend());
        run("tapcal-direct", seconds / 3);
        run_multidraw("tapcal-direct", seconds / 3);
        hidio_set_backend(NULL);
        run("tapcal", seconds / 3);
        run_multidraw("tapcal", seconds / 3);
    }
    for (int i = 0; i < 3; i++)
        run_cal(seconds);
    tsim_umockdev_teardown();
    return 0;
}
