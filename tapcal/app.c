/* Start-up, command-line modes, timer slots, listener table and About. */
#include <errno.h>
#include <string.h>
#include <time.h>

#include "tapcal.h"

/* Each flag is set to 1 by app_parse_options when its own option appears on the command line, and
   is reset to 0 at the start of every parse. */
int app_flag_multigraph, app_flag_linearize, app_flag_sensitivity, app_flag_extsensitivity, app_flag_frequency,
    app_flag_ct;
/* When several mode options are given, the last one wins, because every match overwrites the mode. */
int app_run_mode = RUN_INTERACTIVE;
int app_exit_status;
/* Set to 1 when a calibration starts and cleared only when the controller reports it complete;
   app_main returns it as the exit status when nothing else failed. */
int app_cal_pending;
int app_gtk_minor;

/* Holds one GLib source id per slot, with 0 meaning the slot is empty. A callback that ends its
   source by returning FALSE must zero its own slot first, or a later tmr_stop would remove an id
   that is already gone. */
guint tmr_slots[TMR_SLOTS];
int lsn_stop_flag;

/* The active value is passed to the callback as its third argument. */
static struct {
    lsn_callback callback;
    int active;
} lsn_table[LSN_SLOTS];

/* ---- timer slots ---- */

/* A slot holds one source: one still in it when the slot is started again
 * is removed first, or it would run on with its id lost to tmr_stop. */
guint tmr_start(int slot, guint interval_ms, GSourceFunc callback)
{
    if (slot < 0 || slot >= TMR_SLOTS)
        return 0;
    /* Stopping the slot first means a running source is never orphaned, as the comment above says. */
    tmr_stop(slot);
    tmr_slots[slot] = g_timeout_add(interval_ms, callback, NULL);
    char name[32];
    snprintf(name, sizeof name, "timer slot %d", slot);
    g_source_set_name_by_id(tmr_slots[slot], name);
    return tmr_slots[slot];
}

void tmr_stop(int slot)
{
    if (slot < 0 || slot >= TMR_SLOTS)
        return;
    if (tmr_slots[slot])
        g_source_remove(tmr_slots[slot]);
    tmr_slots[slot] = 0;
}

/* Only forgets the ids and removes no source, so it is used at start-up before any timer runs. */
void tmr_reset_all(void) { memset(tmr_slots, 0, sizeof tmr_slots); }

void tmr_sleep_ms(unsigned ms)
{
    /* Splits milliseconds into seconds and nanoseconds: 1500 ms gives {1, 500000000}. */
    struct timespec req = {ms / 1000, (long)(ms % 1000) * 1000000L}, rem;
    /* A sleep cut short by a signal resumes with the time left; any other error ends the sleep
       early. */
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

/* ---- listener table ---- */

void lsn_reset(void) { memset(lsn_table, 0, sizeof lsn_table); }

void lsn_add(int slot, lsn_callback callback)
{
    if (slot < 0 || slot >= LSN_SLOTS)
        return;
    lsn_table[slot].callback = callback;
    lsn_table[slot].active = 1;
}

void lsn_remove(int slot)
{
    if (slot < 0 || slot >= LSN_SLOTS)
        return;
    lsn_table[slot].callback = NULL;
    lsn_table[slot].active = 0;
}

int lsn_is_active(int slot) { return slot >= 0 && slot < LSN_SLOTS ? lsn_table[slot].active : 0; }

/* Listeners get a copy, so one that issues a request (hid_get_feature clears ctl_rx_buf) cannot
   change the bytes the later listeners read. Reports longer than 256 bytes are cut to 256. */
void lsn_dispatch_report(const uint8_t *bytes, int length)
{
    uint8_t copy[256];
    if (length < 1)
        return;
    if (length > (int)sizeof copy)
        length = sizeof copy;
    memcpy(copy, bytes, (size_t)length);
    if (lsn_stop_flag)
        return;
    /* Slots are called in index order, and the stop flag is checked after each one, so a callback
       can end the dispatch. */
    for (int i = 0; i < LSN_SLOTS; i++) {
        if (lsn_table[i].active && lsn_table[i].callback)
            lsn_table[i].callback(copy, length, lsn_table[i].active);
        if (lsn_stop_flag)
            break;
    }
}

/* ---- command line ---- */

void app_parse_options(int argc, char **argv)
{
    /* An option with a flag pointer sets that flag, while one without sets the run mode. Matching
       is exact, and unknown arguments are ignored. */
    static const struct {
        const char *name;
        int *flag;
        int mode;
    } options[] = {
        {"-m", &app_flag_multigraph, -1},
        {"-linearize", &app_flag_linearize, -1},
        {"-sensitivity", &app_flag_sensitivity, -1},
        {"-extendedsensitivity", &app_flag_extsensitivity, -1},
        {"-frequency", &app_flag_frequency, -1},
        {"-ct", &app_flag_ct, -1},
        {"-draw", NULL, RUN_DRAW},
        {"-topcal", NULL, RUN_TOPCAL},
        {"-bottomcal", NULL, RUN_BOTTOMCAL},
        {"-softreset", NULL, RUN_SOFTRESET},
    };
    app_flag_multigraph = app_flag_linearize = app_flag_sensitivity = 0;
    app_flag_extsensitivity = app_flag_frequency = app_flag_ct = 0;
    app_run_mode = RUN_INTERACTIVE;
    for (int a = 1; a < argc; a++) {
        for (size_t o = 0; o < sizeof options / sizeof options[0]; o++) {
            if (strcmp(argv[a], options[o].name) != 0)
                continue;
            if (options[o].flag)
                *options[o].flag = 1;
            else
                app_run_mode = options[o].mode;
        }
    }
}

/* Runs every 250 ms and keeps going while any window is counted. When none is left, it clears its
   own slot and ends gtk_main. */
gboolean app_command_line_quit_check(gpointer unused)
{
    if (win_count() > 0)
        return TRUE;
    tmr_slots[TMR_QUIT_CHECK] = 0;
    gtk_main_quit();
    return FALSE;
}

void app_run_command_line(void)
{
    app_exit_status = 0;
    ui_build_main_window();
    lsn_reset();
    tmr_reset_all();
    /* Without a usable ZYFA controller the command line fails with status 1 before any main loop
       runs. */
    if (!hid_open_controller()) {
        ui_show_message(ctl_hid_held ? CTL_IN_USE_TEXT : "Can't find controller", GTK_MESSAGE_WARNING, 1000);
        app_exit_status = 1;
        return;
    }
    if (!ctl_is_zyfa()) {
        ui_show_message("Can't find ZYFA controller", GTK_MESSAGE_WARNING, 1000);
        app_exit_status = 1;
        return;
    }
    /* Identifies the controller, sets report mode 6, then starts the poll, the same order Find
       Controller uses for ZYFA. */
    zyfa_identify(0);
    zyfa_set_report_mode(6);
    hid_start_polling();
    switch (app_run_mode) {
    case RUN_DRAW:
        mtdraw_open_window(1);
        break;
    case RUN_TOPCAL:
        cli_cal_start_top();
        break;
    case RUN_BOTTOMCAL:
        cli_cal_start_bottom();
        break;
    /* A soft reset opens no window, so it returns without entering the main loop. */
    case RUN_SOFTRESET:
        ui_show_message("Reseting...", GTK_MESSAGE_INFO, 2000);
        /* A reset that could not be sent is a failure; a done-wait that runs
         * out is not (the wait ends silently). */
        if (!ctl_soft_reset())
            app_exit_status = 1;
        return;
    default:
        break;
    }
    /* The modes that open a window run until that window is gone, which the quit check detects. */
    tmr_start(TMR_QUIT_CHECK, 250, app_command_line_quit_check);
    gtk_main();
}

int app_main(int argc, char **argv)
{
    /* Resets flags and mode before gtk_init. */
    app_parse_options(0, NULL);
    gtk_init(&argc, &argv);
    app_gtk_minor = (int)gtk_get_minor_version();
    draw_set_default_options();
    /* Parsing happens after gtk_init, which takes GTK's own options out of argv. */
    app_parse_options(argc, argv);
    if (app_run_mode == RUN_INTERACTIVE) {
        ui_build_main_window();
        lsn_reset();
        tmr_reset_all();
        ctl_find_controller(0, 0, NULL);
        gtk_main();
        ctl_close_port(0);
        win_free_list();
        return app_exit_status;
    }
    app_run_command_line();
    /* Example: a calibration that was started but never reported complete leaves app_cal_pending
       at 1, so a run otherwise at 0 exits with 1. */
    if (app_exit_status == 0)
        app_exit_status = app_cal_pending;
    ctl_close_port(0);
    win_free_list();
    return app_exit_status;
}

void app_show_about(void)
{
    GtkWidget *dialog = gtk_about_dialog_new();
    if (ui_main_window)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(ui_main_window));
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), TAPCAL_NAME);
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), TAPCAL_VERSION);
    /* A logo that fails to load only leaves the dialog without one. The reference is dropped after
       setting, because the dialog holds its own. */
    GdkPixbuf *logo = gdk_pixbuf_new_from_xpm_data(icon_logo_xpm);
    if (logo) {
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo);
        g_object_unref(logo);
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void app_leave_nested_loop(void)
{
    /* gtk_main_quit ends the innermost gtk_main, and at level 1 that is the program's own loop, so
       only a nested level is ended. */
    if (gtk_main_level() >= 2)
        gtk_main_quit();
}
