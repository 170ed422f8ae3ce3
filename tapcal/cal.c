/* Two-point calibration: the interactive window ("2pt Cal", full screen or
 * in the main window's pane) and the command-line window for the top or
 * bottom screen of a stacked display. */
#include "tapcal.h"

GtkWidget *cal_window, *cal_area, *cli_cal_window, *cli_cal_area;
/* The target state picks the highlighted cross: 0 is the first point, 1 the second, and any other
   value highlights none. The command-line state starts at 5, so no cross is lit until the
   controller reports a state. */
int cal_target_state, cli_cal_target_state = 5, cal_fullscreen, cli_cal_top, cal_followup;
win_record cal_record, cli_cal_record;

/* The first point sits at the bottom-left, the second at the top-right, each 1/8 in from the
   edges: 800x600 gives (100,525) and (700,75). */
void cal_targets(int w, int h, int *t)
{
    t[0] = w / 8;
    t[1] = 7 * h / 8;
    t[2] = 7 * w / 8;
    t[3] = h / 8;
}

void cli_cal_targets(int w, int h, int top, int *t)
{
    /* For a stacked display the top screen takes the upper 1080/1440 of the height and the bottom
       screen the rest; o is the band's top and b its height. With h=1440: top gives y 945 and 135,
       bottom (o=1080, b=360) gives y 1395 and 1125. */
    int o = top ? 0 : h * 1080 / 1440, b = top ? h * 1080 / 1440 : h / 4;
    t[0] = w / 8;
    t[1] = o + b - b / 8;
    t[2] = 7 * w / 8;
    t[3] = o + b / 8;
}

/* The inactive cross is drawn in the background colour, so only the cross for the current state
   shows. Cross arms are 1/50 of the width and height. */
static void draw_targets(cairo_t *cr, int w, int h, const int *t, int state, int background, int active)
{
    draw_rectangle(cr, 1, 0, 0, w, h, background);
    draw_cross(cr, t[0], t[1], w / 50, h / 50, state == 0 ? active : background);
    draw_cross(cr, t[2], t[3], w / 50, h / 50, state == 1 ? active : background);
}

static gboolean on_cal_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w), t[4];
    cal_targets(width, height, t);
    int zyfa = ctl_is_zyfa();
    draw_targets(cr, width, height, t, cal_target_state, zyfa ? 15 : 0, zyfa ? 3 : 5);
    return TRUE;
}

static gboolean on_cli_cal_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w), t[4];
    cli_cal_targets(width, height, cli_cal_top, t);
    draw_targets(cr, width, height, t, cli_cal_target_state, 15, 3);
    return TRUE;
}

/* The start switched the TEMBRA stream off: back to what the windows open
 * need (the touch stream, and the Scope's corners while it is open). */
static void restore_streams(void)
{
    /* Only a TEMBRA HID controller had its streams switched off by send_start, so only it needs
       them back. */
    if (ctl_is_tembra_hid())
        ctl_set_report_mode(ui_report_mode_needed());
}

static int zyfa_cal_state(void)
{
    /* Byte 2 of the status report is the calibration state; a failed read gives 0, which the step
       treats as a failure. */
    return hid_get_feature(ZYFA_STATUS_REPORT, ZYFA_STATUS_LENGTH) ? ctl_rx_buf[2] : 0;
}

static int read_cal_state(void)
{
    int state = 0;
    if (ctl_is_zyfa())
        return zyfa_cal_state();
    if ((ctl_is_tembra_usb() || ctl_is_tembra_hid()) && tembra_read_state(&state))
        return state;
    return 0;
}

/* Sends the start command; 0 when it did not reach the controller (the
 * controller would then report its idle state, which is no calibration). */
static int send_start(void)
{
    if (ctl_is_tembra_usb())
        return usb_vendor_out(USB_REQ_CALIBRATE, 1, 0, NULL, 0, 0);
    if (ctl_is_zyfa())
        return zyfa_send(ZYFA_CALIBRATE, 1);
    if (ctl_is_tembra_hid()) {
        /* The stream flags are cleared before the command so the poll stops reading the stream
           during calibration. */
        ctl_stream = ctl_ext_stream = 0;
        return tembra_hid_send(TEMBRA_CALIBRATE, 1, 0);
    }
    return 0;
}

/* Every way the window is closed by the technician (Escape, Window >
 * Close and Close All, another window taking the pane) ends the calibration
 * on the controller too: without the soft reset it would take the next two
 * touches as calibration points. */
static void cal_cancel(void)
{
    /* Closing first clears cal_area, so the cal_give_up that ctl_soft_reset calls finds no window
       and shows no "Cal Failed" for a cancel. */
    cal_close();
    ui_soft_reset();
}

/* Called after a soft reset; it does nothing when no calibration window is open. */
void cal_give_up(void)
{
    if (!cal_area && !cli_cal_area)
        return;
    if (cal_area)
        cal_close();
    if (cli_cal_area)
        cli_cal_close();
    ui_show_message("Cal Failed", GTK_MESSAGE_WARNING, 1000);
}

static gboolean cal_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_BUTTON_PRESS) {
        win_raise(&cal_record);
    } else if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape) {
        cal_cancel();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_cal_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return cal_event(w, e); }

void cal_open_window(int full_screen)
{
    cal_fullscreen = full_screen;
    if (full_screen) {
        ui_new_fullscreen_window(&cal_window, &cal_area, &cal_record);
        /* Only the full-screen window takes key presses; the embedded area gets clicks only, so
           Escape cancels only in full screen. */
        gtk_widget_add_events(cal_window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
        g_signal_connect(cal_window, "event", G_CALLBACK(on_cal_event), NULL);
    } else {
        cal_window = NULL;
        ui_embed_left_area(&cal_area, &cal_record);
        gtk_widget_add_events(cal_area, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(cal_area, "event", G_CALLBACK(on_cal_event), NULL);
    }
    g_signal_connect(cal_area, "draw", G_CALLBACK(on_cal_draw), NULL);
    cal_record.widget = full_screen ? cal_window : cal_area;
    /* Every close through the window list goes through cal_cancel and so also resets the
       controller. */
    cal_record.close = cal_cancel;
    cal_record.event = cal_event;
    g_strlcpy(cal_record.title, "2pt Cal", sizeof cal_record.title);
    win_register(&cal_record);
    /* app_cal_pending, set by cal_start, stays 1 here. */
    if (!send_start()) {
        /* the calibration stays pending: it never ran */
        cal_close();
        restore_streams();
        ui_show_message("Cal Failed", GTK_MESSAGE_WARNING, 1000);
        return;
    }
    tmr_stop(TMR_CAL);
    /* The first poll comes after 1 s and later ones after 100 ms. */
    tmr_start(TMR_CAL, 1000, cal_step);
}

static void cal_start(int full_screen, int followup)
{
    app_cal_pending = 1;
    cal_followup = followup;
    /* A start while the window is open only changes the follow-up and leaves the running
       calibration alone. */
    if (!cal_area)
        cal_open_window(full_screen);
}

void cal_start_top(void) { cal_start(1, CAL_FOLLOW_NONE); }
void cal_start_bottom(void) { cal_start(0, CAL_FOLLOW_NONE); }
void cal_start_then_draw(void) { cal_start(1, CAL_FOLLOW_DRAW); }
void cal_start_with_followup(int step) { cal_start(1, step); }

void cal_close(void)
{
    tmr_stop(TMR_CAL);
    lsn_remove(LSN_CAL);
    /* The globals are cleared before the widgets are destroyed, so a second close finds nothing to
       destroy. */
    GtkWidget *area = cal_area, *window = cal_window;
    cal_area = NULL;
    cal_window = NULL;
    if (area)
        gtk_widget_destroy(area);
    /* A full-screen window is destroyed whole; an embedded area hands the left pane back. */
    if (cal_fullscreen && window)
        gtk_widget_destroy(window);
    if (!cal_fullscreen && area)
        ui_release_left_area(&cal_record);
    win_unregister(&cal_record);
}

gboolean cal_step(gpointer unused)
{
    /* Each run ends its source by returning FALSE, so the slot is zeroed and only re-armed while
       the calibration goes on. */
    tmr_slots[TMR_CAL] = 0;
    int state = read_cal_state();
    /* State 1 lights the first cross and 2 the second, and polling continues. Any other state ends
       the calibration: 3 is complete, anything else (0 included) is a failure. */
    if (state == 2 || state == 1) {
        cal_target_state = state == 2 ? 1 : 0;
        tmr_start(TMR_CAL, 100, cal_step);
        if (cal_area)
            gtk_widget_queue_draw(cal_area);
        return FALSE;
    }
    cal_close();
    restore_streams();
    if (state != 3) {
        ui_show_message("Cal Failed", GTK_MESSAGE_WARNING, 1000);
        return FALSE;
    }
    app_cal_pending = 0;
    if (cal_followup == CAL_FOLLOW_PROVE) {
        ui_show_message("Cal Complete, Starting 4pt Prove", GTK_MESSAGE_INFO, 1000);
        prove_open_window();
    } else if (cal_followup == CAL_FOLLOW_DRAW) {
        ui_show_message("Cal Complete, Starting Draw Check", GTK_MESSAGE_INFO, 1000);
        /* ZYFA controllers get the multi-touch draw window, and the others the plain one. */
        if (ctl_is_zyfa())
            mtdraw_open_window(1);
        else
            draw_open_window(1);
    } else {
        ui_show_message("Cal Complete", GTK_MESSAGE_INFO, 1000);
    }
    return FALSE;
}

/* ---- command-line window ---- */

static void cli_cal_cancel(void)
{
    cli_cal_close();
    ui_soft_reset();
}

static gboolean cli_cal_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_BUTTON_PRESS) {
        win_raise(&cli_cal_record);
    } else if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape) {
        cli_cal_cancel();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_cli_cal_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return cli_cal_event(w, e); }

static void cli_cal_start(int top)
{
    /* The screen is recorded even when the window is already open, so the next redraw uses it, but
       the calibration is not restarted. */
    cli_cal_top = top;
    if (cli_cal_area)
        return;
    cli_cal_target_state = 5;
    ui_new_fullscreen_window(&cli_cal_window, &cli_cal_area, &cli_cal_record);
    gtk_widget_add_events(cli_cal_window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(cli_cal_window, "event", G_CALLBACK(on_cli_cal_event), NULL);
    g_signal_connect(cli_cal_area, "draw", G_CALLBACK(on_cli_cal_draw), NULL);
    cli_cal_record.widget = cli_cal_window;
    cli_cal_record.close = cli_cal_cancel;
    cli_cal_record.event = cli_cal_event;
    g_strlcpy(cli_cal_record.title, "2pt Cal", sizeof cli_cal_record.title);
    win_register(&cli_cal_record);
    /* Setting this before the send means a failed send leaves 1, and the command line then exits
       with status 1. */
    app_cal_pending = 1;
    /* The command-line calibration speaks only ZYFA, which app_run_command_line has already
       checked. */
    if (!zyfa_send(ZYFA_CALIBRATE, 1)) {
        cli_cal_close();
        ui_show_message("Cal Failed", GTK_MESSAGE_WARNING, 1000);
        return;
    }
    tmr_stop(TMR_CAL);
    tmr_start(TMR_CAL, 1000, cli_cal_step);
}

void cli_cal_start_top(void) { cli_cal_start(1); }
void cli_cal_start_bottom(void) { cli_cal_start(0); }

void cli_cal_close(void)
{
    tmr_stop(TMR_CAL);
    lsn_remove(LSN_CAL);
    GtkWidget *area = cli_cal_area, *window = cli_cal_window;
    cli_cal_area = NULL;
    cli_cal_window = NULL;
    if (area)
        gtk_widget_destroy(area);
    if (window)
        gtk_widget_destroy(window);
    win_unregister(&cli_cal_record);
}

gboolean cli_cal_step(gpointer unused)
{
    tmr_slots[TMR_CAL] = 0;
    int state = zyfa_cal_state();
    if (state == 1 || state == 2) {
        /* Maps state 1 to cross 0 and state 2 to cross 1. */
        cli_cal_target_state = state - 1;
        tmr_start(TMR_CAL, 100, cli_cal_step);
        if (cli_cal_area)
            gtk_widget_queue_draw(cli_cal_area);
        return FALSE;
    }
    cli_cal_close();
    if (state == 3) {
        /* Clearing pending lets a successful command line exit with 0. */
        app_cal_pending = 0;
        ui_show_message("Cal Complete", GTK_MESSAGE_WARNING, 1000);
    } else {
        ui_show_message("Cal Failed", GTK_MESSAGE_WARNING, 1000);
    }
    return FALSE;
}
