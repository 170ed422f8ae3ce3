/* The TEMBRA firmware download, timed: a whole HEX image into a simulated
 * TEMBRA controller that answers at once, through the loader window's steps
 * (512 chunks every 10 ms, the reboot, 3000 ms, Find Controller, block 2
 * written back). Once with the simulator behind the hidraw layer in this
 * process, once behind umockdev's hidraw nodes (run under umockdev-wrapper).
 * Baseline, in the same run: the same chain of timer steps (512 x 10 ms,
 * then 3000 ms) that sends nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"

static const char *image_path;
static const hidio_ops *inner;
static hidio_ops timed;
static gint64 t_start, t_reboot, t_end;
static int warnings;

/* The reboot to EEPROM (command 18 with 5) ends the chunks. */
static int timed_set(int fd, const uint8_t *b, size_t len)
{
    if (len >= 3 && b[0] == 0x10 && b[1] == 0x12 && b[2] == 5 && !t_reboot)
        t_reboot = g_get_monotonic_time();
    return inner->set_feature(fd, b, len);
}

static void use_backend(const hidio_ops *ops)
{
    inner = ops;
    timed = *ops;
    timed.set_feature = timed_set;
    hidio_set_backend(&timed);
}

static int count_warning(const char *text, int type, int ms)
{
    warnings++;
    fprintf(stderr, "message: %s\n", text);
    return GTK_RESPONSE_OK;
}

static char *choose(const char *title, const char *proposed) { return g_strdup(image_path); }

static gboolean select_file(gpointer unused)
{
    t_start = g_get_monotonic_time();
    ldr_load_hex_file();
    return FALSE;
}

/* Goals against the timer chain alone of the same run (the design times as
 * this machine keeps them): the 512 chunks within 1.15 times their timer
 * steps, the whole download within that and the 3000 ms reboot wait.
 * The goals hold for a controller that answers at once; through umockdev
 * each request is a round trip to the simulator's thread: shown, not held
 * to the goal. */
static void print(const char *stack, int at_once, double chunks_ms, double total_ms)
{
    if (at_once) {
        printf("BENCH %s.tembra_chunks %.1f ms goal ratio <= 1.15 x (512 steps of 10 ms)\n", stack, chunks_ms);
        printf("BENCH %s.tembra_download %.1f ms goal ratio <= 1.09 x ((1.15 x 5120 + 3000) / (5120 + 3000))\n",
               stack, total_ms);
    } else {
        printf("BENCH %s.tembra_chunks %.1f ms (umockdev hidraw nodes, no goal)\n", stack, chunks_ms);
        printf("BENCH %s.tembra_download %.1f ms (umockdev hidraw nodes, no goal)\n", stack, total_ms);
    }
}

static int run_download(const char *stack, const hidio_ops *ops, int at_once)
{
    use_backend(ops);
    tsim_reset();
    tsim_plug(TSIM_TEMBRA_HID, 0x0003);
    ctl_find_controller(1, 0, NULL);
    info_close();
    if (ctl_kind != CTL_KIND_TEMBRA_HID) {
        fprintf(stderr, "%s: no controller found\n", stack);
        return 0;
    }
    t_start = t_reboot = 0;
    warnings = 0;
    g_timeout_add(50, select_file, NULL);
    ldr_open_window(); /* returns when the loader closes */
    t_end = g_get_monotonic_time();
    int chunks = tsim_transcript_has("HS 72 20 20 09");
    int whole = chunks == 512 && t_reboot && !warnings;
    if (!whole)
        fprintf(stderr, "%s: %d chunks, %d messages: not a whole download\n", stack, chunks, warnings);
    info_close();
    ctl_close_port(1);
    hidio_set_backend(NULL);
    print(stack, at_once, whole ? (t_reboot - t_start) / 1000.0 : 0, whole ? (t_end - t_start) / 1000.0 : 0);
    return whole;
}

/* ---- the timer chain alone ---- */

static int chain_left;
static GMainLoop *chain_loop;

static gboolean chain_end(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    t_end = g_get_monotonic_time();
    g_main_loop_quit(chain_loop);
    return FALSE;
}

static gboolean chain_step(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    if (--chain_left > 0) {
        tmr_start(TMR_LOADER, 10, chain_step);
        return FALSE;
    }
    t_reboot = g_get_monotonic_time();
    tmr_start(TMR_LOADER, 3000, chain_end);
    return FALSE;
}

static void run_chain(const char *stack)
{
    chain_left = 512;
    chain_loop = g_main_loop_new(NULL, FALSE);
    t_start = g_get_monotonic_time();
    tmr_start(TMR_LOADER, 10, chain_step);
    g_main_loop_run(chain_loop);
    g_main_loop_unref(chain_loop);
    printf("BENCH %s.tembra_chunks %.1f ms\n", stack, (t_reboot - t_start) / 1000.0);
    printf("BENCH %s.tembra_download %.1f ms\n", stack, (t_end - t_start) / 1000.0);
}

static int status;

static gboolean run_all(gpointer unused)
{
    printf("BASELINE tapcal-ldr-timers tapcal-ldr\n");
    printf("BASELINE tapcal-ldr-timers tapcal-ldr-hidraw\n");
    /* three runs, each against the timer chain alone (the table takes the medians) */
    for (int i = 0; i < 3; i++) {
        run_chain("tapcal-ldr-timers");
        if (!run_download("tapcal-ldr", tsim_hid_backend(), 1))
            status = 1;
    }
    if (!run_download("tapcal-ldr-hidraw", hidio_linux_backend(), 0))
        status = 1;
    gtk_main_quit();
    return FALSE;
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc < 2) {
        fprintf(stderr, "usage: bench_tapcal_download WHOLE.hex\n");
        return 1;
    }
    image_path = argv[1];
    draw_set_default_options();
    if (!tsim_umockdev_setup(20))
        return 1;
    lsn_reset();
    tmr_reset_all();
    ui_build_main_window();
    ui_message_hook = count_warning;
    ui_chooser_hook = choose;
    /* the loader runs a nested main loop: the runs go inside one */
    g_idle_add(run_all, NULL);
    gtk_main();
    tsim_umockdev_teardown();
    return status;
}
