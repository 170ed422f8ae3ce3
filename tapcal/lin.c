/* Linearization: 25 targets touched in turn in a full-screen window
 * ("Linearize"), a 5 x 5 correction table written as block 2, then the
 * two-point calibration with the prove. The capture and the fit are in
 * linfit.c. */
#include <string.h>

#include "frame.h"
#include "linfit.h"
#include "tapcal.h"

/* A non-NULL lin_area marks a run as open: opening, report parsing and the frame callback all test
   it. */
GtkWidget *lin_window, *lin_area;
win_record lin_record;
lin_capture lin_cap;
lin_fit lin_result;
int lin_failed;
/* Assembles whole frames from report bytes; it is reset on each open so no bytes from an earlier
   run carry over. */
static frame_asm lin_asm;

static void lin_redraw(void)
{
    if (lin_area)
        gtk_widget_queue_draw(lin_area);
}

/* The fit after the 25th target: the block is written only from a fit that
 * worked. */
void lin_finish(void)
{
    char text[80];
    /* The fit sets the orientation before it can fail, so the failure message can still name it. */
    lin_failed = lin_fit_run(&lin_result, lin_cap.cap_x, lin_cap.cap_y) != 0;
    if (!lin_failed) {
        uint8_t *b2 = ctl_block_buffer(2);
        /* Fifty bytes, two per target, go into the block 2 buffer before the write. */
        memcpy(b2, lin_result.block, 50);
        if (!ctl_write_block(2, NULL))
            lin_failed = 1;
    }
    if (lin_failed) {
        snprintf(text, sizeof text, "Lin @%d:00 Failed", lin_result.orientation);
        ui_show_message(text, GTK_MESSAGE_WARNING, 3000);
        return;
    }
    tmr_sleep_ms(100);
    /* the new table works after the reset: without it, no "Done" */
    if (!ui_soft_reset())
        return;
    snprintf(text, sizeof text, "Linearize @%d:00 Done, Starting 2pt Cal", lin_result.orientation);
    ui_show_message(text, GTK_MESSAGE_INFO, 3000);
    cal_start_with_followup(CAL_FOLLOW_PROVE);
}

void lin_step(int touching, int x, int y)
{
    int r = lin_capture_step(&lin_cap, touching, x, y);
    if (r == LIN_STEP_DONE) {
        /* The run closes before the fit so its listener is gone and the full-screen window is down
           before the messages and the calibration appear. */
        lin_close();
        lin_finish();
    } else if (r == LIN_STEP_REDRAW) {
        lin_redraw();
    }
}

static int lin_frame_done(void *ctx, const uint8_t *f, int size)
{
    /* TEMBRA USB reports a touch when both top bits of byte 2 are set; the other kinds when byte 2
       is 3. */
    int touching = ctl_is_tembra_usb() ? (f[2] & 0xC0) == 0xC0 : f[2] == 3;
    /* Each coordinate is a 16-bit little-endian word shifted right 3: bytes 0xF8, 0x3F give 16376,
       then 2047. */
    int x = (f[7] | f[8] << 8) >> 3, y = (f[9] | f[10] << 8) >> 3;
    lin_step(touching, x, y);
    /* 0 once lin_step has closed the run on the 25th target. */
    return lin_area != NULL;
}

void lin_parse_reports(const uint8_t *bytes, int length, int active)
{
    if (lin_area)
        frame_feed(&lin_asm, frame_tembra_stream_of(ctl_kind, ctl_port_type), bytes, length, lin_frame_done, NULL);
}

static gboolean on_lin_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    int W = gtk_widget_get_allocated_width(w), H = gtk_widget_get_allocated_height(w);
    draw_rectangle(cr, 1, 0, 0, W, H, 0);
    double old = draw_swap_line_width(cr, 2.0);
    /* Target positions are on the 0..2047 scale and scale to the window: with W = 1920 the middle
       column 1023 lands at x 959. */
    for (int i = 0; i < LIN_TARGETS; i++)
        draw_cross(cr, lin_target_x(i) * W / 2048, lin_target_y(i) * H / 2048, W / 50, H / 50, lin_cap.colour[i]);
    draw_swap_line_width(cr, old);
    return TRUE;
}

/* Escape, Window > Close and Close All end the run alike. */
static void lin_cancel(void)
{
    lin_close();
    ui_soft_reset();
    ui_show_message("Linearization Canceled", GTK_MESSAGE_WARNING, 3000);
}

/* Also serves as the window record's event hook; Backspace steps back to the previous target. */
static gboolean lin_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_BUTTON_PRESS) {
        win_raise(&lin_record);
    } else if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape) {
        lin_cancel();
        return TRUE;
    } else if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_BackSpace) {
        lin_capture_back(&lin_cap);
        lin_redraw();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_lin_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return lin_event(w, e); }

void lin_open_window(void)
{
    /* Only one run at a time, and none for a ZYFA controller or with no controller. */
    if (ctl_is_zyfa() || ctl_kind == CTL_KIND_NONE || lin_area)
        return;
    lin_failed = 0;
    frame_reset(&lin_asm);
    lin_capture_reset(&lin_cap);
    ui_new_fullscreen_window(&lin_window, &lin_area, &lin_record);
    gtk_widget_add_events(lin_window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(lin_window, "event", G_CALLBACK(on_lin_event), NULL);
    g_signal_connect(lin_area, "draw", G_CALLBACK(on_lin_draw), NULL);
    lin_record.widget = lin_window;
    lin_record.close = lin_cancel;
    lin_record.event = lin_event;
    g_strlcpy(lin_record.title, "Linearize", sizeof lin_record.title);
    win_register(&lin_record);
    win_raise(&lin_record);
    /* The listener goes on last, once capture and frame state are reset and the window exists. */
    lsn_add(LSN_LIN, lin_parse_reports);
    ui_touch_run_changed();
}

void lin_close(void)
{
    lsn_remove(LSN_LIN);
    /* The globals are cleared before the destroy so anything run during it finds the run closed; a
       second close, with no window left, only unregisters again. */
    GtkWidget *w = lin_window;
    lin_window = NULL;
    lin_area = NULL;
    if (w)
        gtk_widget_destroy(w);
    win_unregister(&lin_record);
    if (w)
        ui_touch_run_changed();
}
