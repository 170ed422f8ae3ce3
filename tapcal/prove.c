/* Four-point prove: four touches on targets, each judged by its smoothed
 * position against a tolerance, in a full-screen window ("4pt Prove"). */
#include <math.h>
#include <string.h>

#include "frame.h"
#include "tapcal.h"

/* prove_area doubles as the "run open" flag: prove_redraw, prove_parse_reports and
   prove_frame_done test it, and prove_close clears it. */
GtkWidget *prove_window, *prove_area;
/* prove_states holds one state per target, used both to pick the mark and as the colour passed to
   draw_cross; prove_current is the target being touched (0..3, then 4 once the run is over);
   prove_samples counts move samples of the current touch. */
int prove_states[4], prove_current, prove_samples;
/* The tolerance is a percentage of the 2048-unit span: 1.5 allows about 30.7 units off a target on
   each axis. */
double prove_tolerance = 1.5, prove_smooth_x, prove_smooth_y;
/* -1 means no marker; on_prove_draw shows one only while touching and with x not negative. */
int prove_marker_x = -1, prove_marker_y = -1;
win_record prove_record;
/* Target centres in a 2048 x 2048 space, scaled to the window's pixels in on_prove_draw. */
const int prove_targets[4][2] = {{255, 256}, {1791, 256}, {255, 1792}, {1791, 1792}};
/* prove_prev_touching turns the touch bit into press, move and lift events; prove_redraw_count
   throttles redraws while a state stays the same. */
static int prove_touching, prove_prev_touching, prove_redraw_count;
static frame_asm prove_asm;

static void prove_redraw(void)
{
    if (prove_area)
        gtk_widget_queue_draw(prove_area);
}

/* A changed state redraws at once; an unchanged one redraws on every tenth call, so the moving
   marker is still repainted. Targets outside 0..3 are ignored. */
void prove_set_state(int target, int state)
{
    if (target < 0 || target > 3)
        return;
    if (prove_states[target] != state) {
        prove_states[target] = state;
        prove_redraw_count = 0;
        prove_redraw();
    } else if (++prove_redraw_count % 10 == 0) {
        prove_redraw();
    }
}

/* Event 1 is a press, 0 a move, and any other value a lift. Once prove_current is past 3, every
   event is dropped. */
void prove_check_corner(int event, double x, double y)
{
    if (prove_current > 3)
        return;
    if (event == 1) {
        /* A press restarts the average from its first point, so the previous touch does not leak
           in. */
        prove_smooth_x = x;
        prove_smooth_y = y;
        prove_samples = 0;
        return;
    }
    if (event == 0) {
        prove_samples++;
        /* Exponential average that gives a new sample a weight of 1/8: from 256, a sample at 264
           moves it to 257. */
        prove_smooth_x = (x + 7 * prove_smooth_x) / 8;
        prove_smooth_y = (y + 7 * prove_smooth_y) / 8;
        /* The error is a percentage of the 2048 span: an average 40 units off gives 40*100/2048 ≈
           1.95, which is past the 1.5 tolerance. */
        double ex = fabs((prove_smooth_x - prove_targets[prove_current][0]) * 100 / 2048);
        double ey = fabs((prove_smooth_y - prove_targets[prove_current][1]) * 100 / 2048);
        /* The state follows the latest average: 3 while it is out of tolerance, 7 once it is in
           tolerance after more than 9 moves, otherwise 5. */
        if (ex > prove_tolerance || ey > prove_tolerance)
            prove_set_state(prove_current, 3);
        else if (prove_samples > 9)
            prove_set_state(prove_current, 7);
        else
            prove_set_state(prove_current, 5);
        return;
    }
    /* lift */
    if (prove_samples <= 9) {
        /* A lift after 9 or fewer moves does not count: the target goes back to 5 and waits for a
           new touch. */
        prove_set_state(prove_current, 5);
        return;
    }
    /* A target that ended at 7 passes (8, drawn as a check mark); anything else fails (4, drawn as
       an X). */
    prove_set_state(prove_current, prove_states[prove_current] == 7 ? 8 : 4);
    prove_samples = 0;
    prove_current++;
    if (prove_current <= 3) {
        /* The next target changes from its waiting 11 to the active 5. */
        prove_set_state(prove_current, 5);
        return;
    }
    /* The run succeeds only if all four targets ended at 8. */
    int all = 1;
    for (int i = 0; i < 4; i++)
        all &= prove_states[i] == 8;
    prove_close();
    if (all)
        ui_show_message("Prove Complete", GTK_MESSAGE_INFO, 3000);
    else
        ui_show_message("Prove Failed", GTK_MESSAGE_WARNING, 3000);
}

static int prove_frame_done(void *ctx, const uint8_t *f, int size)
{
    /* Bytes 3-4 and 5-6 are little-endian x and y. On TEMBRA over libusb they are divided by 32,
       with y flipped: x 32768 gives 1024, the middle of the 2048 space. Otherwise they are divided
       by 8. */
    int x = f[3] | f[4] << 8, y = f[5] | f[6] << 8;
    double px, py;
    if (ctl_is_tembra_usb()) {
        prove_touching = (f[2] & 0xC0) == 0xC0;
        prove_marker_x = x >> 5;
        prove_marker_y = (65535 - y) >> 5;
        px = x / 32.0;
        py = (65535 - y) / 32.0;
    } else {
        prove_touching = f[2] == 3;
        prove_marker_x = x >> 3;
        prove_marker_y = y >> 3;
        px = x / 8.0;
        py = y / 8.0;
    }
    /* Touch now and before gives a move (0), touch now only gives a press (1), and no touch gives
       a lift (2). Every untouched frame sends a lift, which re-marks the current target 5 while
       prove_samples is 0. */
    int event = prove_touching ? (prove_prev_touching ? 0 : 1) : 2;
    prove_prev_touching = prove_touching;
    if (!prove_touching)
        prove_marker_x = prove_marker_y = -1;
    prove_check_corner(event, px, py);
    /* Returns 0 once prove_check_corner has closed the run within this call, because prove_close
       clears prove_area. */
    return prove_area != NULL;
}

void prove_parse_reports(const uint8_t *bytes, int length, int active)
{
    /* The stream layout is taken from ctl_kind and ctl_port_type on every report. */
    if (prove_area)
        frame_feed(&prove_asm, frame_tembra_stream_of(ctl_kind, ctl_port_type), bytes, length, prove_frame_done, NULL);
}

static gboolean on_prove_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    int W = gtk_widget_get_allocated_width(w), H = gtk_widget_get_allocated_height(w);
    /* Arm lengths are 1/50 of the window, e.g. 38 pixels on a window 1920 pixels wide. */
    int ax = W / 50, ay = H / 50;
    draw_rectangle(cr, 1, 0, 0, W, H, 0);
    double old = draw_swap_line_width(cr, 2.0);
    for (int i = 0; i < 4; i++) {
        /* 2048-space to pixels: 1791 on a window 1920 pixels wide gives 1791*1920/2048 = 1679. */
        int x = prove_targets[i][0] * W / 2048, y = prove_targets[i][1] * H / 2048;
        switch (prove_states[i]) {
        case 4:
            draw_line(cr, x - ax, y - ay, x + ax, y + ay, 3);
            draw_line(cr, x - ax, y + ay, x + ax, y - ay, 3);
            break;
        case 8:
            draw_line(cr, x - ax, y, x - ax, y + ay, 7);
            draw_line(cr, x - ax, y + ay, x + ax, y - ay, 7);
            break;
        default: draw_cross(cr, x, y, ax, ay, prove_states[i]); break;
        }
    }
    if (prove_touching && prove_marker_x >= 0)
        draw_cross(cr, prove_marker_x * W / 2048, prove_marker_y * H / 2048, ax, ay, 15);
    draw_swap_line_width(cr, old);
    return TRUE;
}

/* Escape, Window > Close and Close All end the run alike. */
static void prove_cancel(void)
{
    /* prove_close removes the listener and the window before the soft reset is sent. */
    prove_close();
    ui_soft_reset();
    ui_show_message("4pt Prove Canceled", GTK_MESSAGE_WARNING, 3000);
}

static gboolean prove_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_BUTTON_PRESS) {
        /* A press raises the record in the window registry. Escape is consumed; every other event
           returns FALSE and goes on. */
        win_raise(&prove_record);
    } else if (e->type == GDK_KEY_PRESS && e->key.keyval == GDK_KEY_Escape) {
        prove_cancel();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_prove_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return prove_event(w, e); }

void prove_open_window(void)
{
    /* Refused for ZYFA controllers and while a run is already open. All the state below is reset,
       because the globals keep the last run's values. */
    if (ctl_is_zyfa() || prove_area)
        return;
    prove_touching = prove_prev_touching = 0;
    prove_tolerance = 1.5;
    prove_current = 0;
    prove_samples = 0;
    frame_reset(&prove_asm);
    prove_marker_x = prove_marker_y = -1;
    prove_redraw_count = 0;
    /* Target 0 starts active (5); the others wait (11). */
    prove_states[0] = 5;
    prove_states[1] = prove_states[2] = prove_states[3] = 11;
    ui_new_fullscreen_window(&prove_window, &prove_area, &prove_record);
    gtk_widget_add_events(prove_window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(prove_window, "event", G_CALLBACK(on_prove_event), NULL);
    g_signal_connect(prove_area, "draw", G_CALLBACK(on_prove_draw), NULL);
    prove_record.widget = prove_window;
    /* Window-manager close, Close and Close All all cancel through prove_cancel, with its soft
       reset. */
    prove_record.close = prove_cancel;
    prove_record.event = prove_event;
    g_strlcpy(prove_record.title, "4pt Prove", sizeof prove_record.title);
    win_register(&prove_record);
    win_raise(&prove_record);
    /* From here on, touch reports reach prove_parse_reports; ui_touch_run_changed then switches
       the report mode to the touch stream. */
    lsn_add(LSN_LIN, prove_parse_reports);
    ui_touch_run_changed();
}

void prove_close(void)
{
    /* Also runs with no window open: the listener and registry entry are removed either way, but
       the report mode changes only when a window was closed. */
    lsn_remove(LSN_LIN);
    GtkWidget *w = prove_window;
    /* The globals are cleared before the destroy, so anything arriving during it sees the run as
       closed. */
    prove_window = NULL;
    prove_area = NULL;
    if (w)
        gtk_widget_destroy(w);
    win_unregister(&prove_record);
    if (w)
        ui_touch_run_changed();
}
