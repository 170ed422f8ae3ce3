/* Draw windows, two-point calibration and four-point prove under a real main
 * loop: the simulator behind umockdev hidraw nodes (run under
 * umockdev-wrapper) or behind the USB layer; drawings probed as pixels of
 * the windows' images at the positions the windows compute. */
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "ctlids.h"
#include "graph.h"
#include "hidio.h"
#include "linfit.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"
#include "tcheck.h"
#include "tloop.h"
#include "usbio.h"

extern lin_capture lin_cap;

static int prove_open_at_message = -1;

static void note_prove_start(const char *text)
{
    if (strstr(text, "Starting 4pt Prove"))
        prove_open_at_message = prove_window != NULL;
}

/* GTK's warnings and criticals, counted as they are written. */
static int gtk_warnings;
static GLogWriterOutput count_gtk_warnings(GLogLevelFlags level, const GLogField *fields, gsize n, gpointer unused)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
        for (gsize i = 0; i < n; i++)
            if (strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
                strcmp((const char *)fields[i].value, "Gtk") == 0)
                gtk_warnings++;
    return g_log_writer_default(level, fields, n, NULL);
}

/* With TAPCAL_SHOTS set, the image is kept there as NAME.png to look at. */
static void keep(cairo_surface_t *s, const char *name)
{
    const char *dir = g_getenv("TAPCAL_SHOTS");
    if (!dir || !s)
        return;
    char *path = g_strdup_printf("%s/%s.png", dir, name);
    cairo_surface_write_to_png(s, path);
    g_free(path);
}

/* The widget drawn by its own draw handler into a fresh image. */
static cairo_surface_t *render(GtkWidget *w)
{
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cr = cairo_create(s);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    return s;
}

static void plug(int family, uint16_t product)
{
    ctl_close_port(0);
    tsim_reset();
    if (family)
        tsim_plug(family, product);
    message_count = 0;
}

static void connect(int family, uint16_t product)
{
    plug(family, product);
    ctl_find_controller(0, 0, NULL);
    info_close();
    message_count = 0;
}

static void send_button(GtkWidget *widget, int x, int y)
{
    GdkEvent *e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = g_object_ref(gtk_widget_get_window(widget));
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
    e->button.send_event = TRUE;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_propagate_event(widget, e); /* the area first, then the windows above it */
    gdk_event_free(e);
}

/* ---- draw windows ---- */

static int draw_ready(void) { return draw_image != NULL; }
static int mtdraw_ready(void) { return mtdraw_image != NULL; }
static int input_drained(void) { return tsim_input_pending() == 0; }

static int red_near(cairo_surface_t *s, int x, int y)
{
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            if (pixel(s, x + dx, y + dy) == 0xFF0000)
                return 1;
    return 0;
}

static void test_single_draw(void)
{
    TCASE("single-touch window: kinds");
    usbio_set_backend(tsim_usb_backend());
    connect(TSIM_TEMBRA_USB, 0x0002);
    CHECK(ctl_kind == CTL_KIND_TEMBRA_USB);
    draw_open_window(0);
    CHECK(draw_area == NULL && win_count() == 0);

    TCASE("single-touch window: kind 3, Y grows upwards");
    connect(TSIM_TEMBRA_USB, 0x0001);
    draw_open_window(0);
    CHECK(draw_area != NULL && ui_left_in_use && lsn_is_active(LSN_DRAW));
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[Draw] - Tapcal/Quenwick v0.4");
    CHECK(wait_for(draw_ready, 5000));
    int w = cairo_image_surface_get_width(draw_image), h = cairo_image_surface_get_height(draw_image);
    CHECK(pixel(draw_image, w / 2 + 3, h / 2 + 3) == 0x000000); /* black canvas */
    CHECK(pixel(draw_image, w / 8, h / 2 + 3) == 0x00FF00);     /* a grid line in colour 7 */
    uint8_t f[11];
    tsim_frame_tembra_usb(f, 1, 32768, 65535);
    tsim_push_input(f, 11);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(draw_image, w / 2, 4)); /* the touch-down cross at the top edge */
    tsim_frame_tembra_usb(f, 0, 32768, 65535);
    tsim_push_input(f, 11);
    tsim_frame_tembra_usb(f, 1, 16384, 0);
    tsim_push_input(f, 11);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(draw_image, w / 4, h - 5)); /* Y = 0: the bottom edge */
    for (int i = 0; i <= 40; i++) {
        tsim_frame_tembra_usb(f, i < 40, 16384 + i * 600, 8000 + i * 1000);
        tsim_push_input(f, 11);
    }
    CHECK(wait_for(input_drained, 5000));
    settle();
    keep(draw_image, "draw-single");

    TCASE("single-touch window: Space clears, Escape closes, through the main window");
    send_key(ui_main_window, GDK_KEY_space);
    cairo_surface_destroy(render(draw_area)); /* the draw handler rebuilds the image */
    CHECK(!red_near(draw_image, w / 4, h - 5));
    send_key(ui_main_window, GDK_KEY_Escape);
    CHECK(draw_area == NULL && !lsn_is_active(LSN_DRAW) && win_count() == 0 && !ui_left_in_use);
    ctl_close_port(0);
    usbio_set_backend(NULL);

    TCASE("single-touch window: TEMBRA hidraw full screen");
    connect(TSIM_TEMBRA_HID, 0x0003);
    draw_open_window(1);
    CHECK(draw_window != NULL);
    CHECK(wait_for(draw_ready, 5000));
    w = cairo_image_surface_get_width(draw_image);
    h = cairo_image_surface_get_height(draw_image);
    CHECK(w == 1920 && h == 1080);
    uint8_t t[17];
    tsim_frame_tembra_hid(t, 1, 8192, 8192);
    tsim_push_input(t, 17);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(draw_image, w / 2, h / 2));
    win_close_all();
    CHECK(draw_window == NULL && win_count() == 0);
}

static void zyfa_with_block7(int b5, int b6, int b7, int b8, int byte20)
{
    plug(TSIM_ZYFA, 0x0712);
    tsim_set_identify(20, (uint8_t)byte20);
    uint8_t *b = tsim_zyfa_block(7);
    b[5] = (uint8_t)b5;
    b[6] = (uint8_t)b6;
    b[7] = (uint8_t)b7;
    b[8] = (uint8_t)b8;
    ctl_find_controller(0, 0, NULL);
    info_close();
    message_count = 0;
}

static void test_multi_draw(void)
{
    TCASE("multi-touch window: grid from block 7, and fallbacks");
    static const struct {
        int b5, b6, b7, b8, cols, rows;
    } grids[] = {{0, 0, 40, 30, 40, 30}, {20, 12, 0, 0, 20, 12}, {0, 0, 0, 0, 64, 64}, {3, 30, 0, 0, 64, 64},
                 {0, 0, 30, 3, 64, 64}};
    for (size_t c = 0; c < sizeof grids / sizeof grids[0]; c++) {
        zyfa_with_block7(grids[c].b5, grids[c].b6, grids[c].b7, grids[c].b8, 0);
        mtdraw_open_window(0);
        CHECK(mtdraw_cols == grids[c].cols && mtdraw_rows == grids[c].rows);
        CHECK(wait_for(mtdraw_ready, 5000));
        mtdraw_close();
    }
    draw_open_window(0); /* ZYFA: no single-touch window */
    CHECK(draw_area == NULL);

    TCASE("multi-touch window: format 1 bottom quarter, status box, EXIT");
    zyfa_with_block7(0, 0, 64, 64, 1);
    CHECK(ctl_zyfa_mode & 0x2000);
    mtdraw_open_window(1);
    CHECK(wait_for(mtdraw_ready, 5000));
    int w = cairo_image_surface_get_width(mtdraw_image), h = cairo_image_surface_get_height(mtdraw_image);
    CHECK(w == 1920 && h == 1080);
    CHECK(pixel(mtdraw_image, 5, 5) == 0xFFFFFF || pixel(mtdraw_image, 5, 5) == 0x404040);
    CHECK_STR(mtdraw_status_text(), "CLEAR ");
    uint8_t r[64];
    const int bottom[1][4] = {{7 | 0x10, 3, 16383, 0}};
    tsim_frame_zyfa(r, 1, 1, 1, bottom, 1);
    tsim_push_input(r, 64);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(mtdraw_image, w / 2, h * 3 / 4));
    CHECK_STR(mtdraw_status_text(), "1 touch");
    keep(mtdraw_image, "draw-multi");
    int box[4];
    mtdraw_status_box(box);
    CHECK(box[0] == (int)((64 - 5 + 0.5) * w / 64 + 0.5) && box[1] == (int)(0.5 * h / 64 + 0.5));
    /* a touch in the status box clears the traces */
    const int lift[1][4] = {{0x10 | 4, 3, 16383, 0}};
    tsim_frame_zyfa(r, 1, 1, 2, lift, 1);
    tsim_push_input(r, 64);
    int sx = (box[0] + box[2]) / 2, sy = (box[1] + box[3]) / 2;
    const int status_touch[1][4] = {{7, 4, sx * 32767 / w + 1, (sy * 32767 / h + 1) * 4 / 3}};
    tsim_frame_zyfa(r, 1, 1, 3, status_touch, 1);
    tsim_push_input(r, 64);
    CHECK(wait_for(input_drained, 5000));
    cairo_surface_destroy(render(mtdraw_area));
    CHECK(!red_near(mtdraw_image, w / 2, h * 3 / 4));
    /* EXIT: a button press in the box arms, a second one closes, and the
     * press ends with the window: nothing of GTK handles it further */
    for (int pane = 0; pane < 2; pane++) {
        if (pane) {
            TCASE("multi-touch window in the pane: EXIT");
            mtdraw_open_window(0);
            CHECK(wait_for(mtdraw_ready, 5000));
        }
        gtk_warnings = 0;
        int ex[4];
        mtdraw_exit_box(ex);
        send_button(mtdraw_area, (ex[0] + ex[2]) / 2, (ex[1] + ex[3]) / 2);
        CHECK(mtdraw_exit_armed && mtdraw_area != NULL);
        settle();
        CHECK(pixel(mtdraw_image, ex[0] + 3, ex[1] + 3) == 0xC0C0C0); /* the raised EXIT box */
        send_button(mtdraw_area, (ex[0] + ex[2]) / 2, (ex[1] + ex[3]) / 2);
        CHECK(mtdraw_area == NULL && win_count() == 0 && !lsn_is_active(LSN_DRAW));
        settle();
        CHECK(gtk_warnings == 0);
    }

    TCASE("multi-touch window: count over 100, resize, Clear button");
    zyfa_with_block7(0, 0, 64, 64, 0);
    mtdraw_open_window(0);
    CHECK(wait_for(mtdraw_ready, 5000));
    w = cairo_image_surface_get_width(mtdraw_image);
    h = cairo_image_surface_get_height(mtdraw_image);
    const int mid[1][4] = {{7, 9, 16383, 16383}};
    CHECK(!red_near(mtdraw_image, w / 2, h / 2));
    tsim_frame_zyfa(r, 0, 101, 0, mid, 1);
    tsim_push_input(r, 64);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(!red_near(mtdraw_image, w / 2, h / 2));
    tsim_frame_zyfa(r, 0, 1, 0, mid, 1);
    tsim_push_input(r, 64);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(mtdraw_image, w / 2, h / 2));
    GdkEvent *cfg = gdk_event_new(GDK_CONFIGURE);
    cfg->configure.window = g_object_ref(gtk_widget_get_window(mtdraw_area));
    gboolean handled;
    g_signal_emit_by_name(mtdraw_area, "configure-event", cfg, &handled);
    gdk_event_free(cfg);
    cairo_surface_destroy(render(mtdraw_area));
    CHECK(!red_near(mtdraw_image, w / 2, h / 2)); /* resizing clears */
    const int up[1][4] = {{4, 9, 16383, 16383}};
    uint8_t l[64];
    tsim_frame_zyfa(l, 0, 1, 0, up, 1);
    tsim_push_input(l, 64);
    tsim_push_input(r, 64);
    CHECK(wait_for(input_drained, 5000));
    settle();
    CHECK(red_near(mtdraw_image, w / 2, h / 2));
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(ui_tool_buttons[7])))); /* Clear */
    cairo_surface_destroy(render(mtdraw_area));
    CHECK(!red_near(mtdraw_image, w / 2, h / 2));
    send_key(ui_main_window, GDK_KEY_Escape);
    CHECK(mtdraw_area == NULL);
}

/* ---- draw windows and their controller ---- */

static int draw_port_closed(void) { return ctl_kind == CTL_KIND_NONE; }

/* A draw window reads one controller's stream in that controller's format
 * and grid: it closes with the port, and opened again it takes the grid of
 * the controller now connected. */
static void test_draw_loses_port(void)
{
    static const struct {
        const char *name;
        int multi, how; /* how: 0 Close Port, 1 unplugged, 2 another controller found */
        int to;         /* the controller found afterwards */
    } rows[] = {
        {"Draw (TEMBRA): Close Port", 0, 0, TSIM_TEMBRA_HID},
        {"Draw (TEMBRA): unplugged", 0, 1, TSIM_TEMBRA_HID},
        {"Draw (TEMBRA): a ZYFA found", 0, 2, TSIM_ZYFA},
        {"MultiDraw (ZYFA 40 x 30): Close Port", 1, 0, TSIM_ZYFA},
        {"MultiDraw (ZYFA 40 x 30): unplugged", 1, 1, TSIM_ZYFA},
        {"MultiDraw (ZYFA 40 x 30): a ZYFA of 20 x 12 found", 1, 2, TSIM_ZYFA},
        {"MultiDraw (ZYFA 40 x 30): a TEMBRA found", 1, 2, TSIM_TEMBRA_HID},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        if (rows[i].multi) {
            zyfa_with_block7(0, 0, 40, 30, 0);
            mtdraw_open_window(0);
            CHECK(mtdraw_area != NULL && mtdraw_cols == 40);
        } else {
            connect(TSIM_TEMBRA_HID, 0x0003);
            draw_open_window(0);
            CHECK(draw_area != NULL);
        }
        if (rows[i].how == 0) {
            ctl_close_port(1);
        } else if (rows[i].how == 1) {
            tsim_unplug();
            CHECK(wait_for(draw_port_closed, 5000));
        } else if (rows[i].to == TSIM_ZYFA) {
            zyfa_with_block7(20, 12, 0, 0, 0);
        } else {
            plug(rows[i].to, 0x0003);
            ctl_find_controller(0, 0, NULL);
            info_close();
        }
        CHECK(draw_area == NULL && mtdraw_area == NULL);
        CHECK(!lsn_is_active(LSN_DRAW) && win_count() == 0 && ui_left_in_use == 0);
        if (rows[i].how == 2 && rows[i].to == TSIM_ZYFA) {
            mtdraw_open_window(0);
            CHECK(mtdraw_cols == 20 && mtdraw_rows == 12);
        }
        if (draw_area)
            draw_close();
        if (mtdraw_area)
            mtdraw_close();
    }
}

/* ---- calibration ---- */

static int cal_closed(void) { return cal_area == NULL; }
static int cal_windows_closed(void) { return cal_area == NULL && cli_cal_area == NULL; }
static int states_seen[16], nstates;
static gboolean watch_state(gpointer unused)
{
    if (cal_area && (nstates == 0 || states_seen[nstates - 1] != cal_target_state) && nstates < 16)
        states_seen[nstates++] = cal_target_state;
    return TRUE;
}

static void test_calibration(void)
{
    static const struct {
        int family;
        uint16_t product;
        int seq[6], n;
        const char *message;
    } runs[] = {
        {TSIM_ZYFA, 0x0712, {1, 1, 2, 2, 3}, 5, "Cal Complete"},
        {TSIM_ZYFA, 0x0712, {0}, 1, "Cal Failed"},
        {TSIM_ZYFA, 0x0712, {-1}, 1, "Cal Failed"},
        {TSIM_TEMBRA_HID, 0x0003, {1, 2, 3}, 3, "Cal Complete"},
        {TSIM_TEMBRA_HID, 0x0003, {1, 7}, 2, "Cal Failed"},
        {TSIM_TEMBRA_USB, 0x0001, {2, 3}, 2, "Cal Complete"},
    };
    usbio_set_backend(tsim_usb_backend());
    for (size_t c = 0; c < sizeof runs / sizeof runs[0]; c++) {
        TCASE(runs[c].message);
        connect(runs[c].family, runs[c].product);
        tsim_status_sequence(runs[c].seq, runs[c].n);
        cal_target_state = 0;
        nstates = 0;
        guint watch = g_timeout_add(5, watch_state, NULL);
        cal_start_top();
        CHECK(cal_window != NULL && app_cal_pending == 1);
        CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[2pt Cal] - Tapcal/Quenwick v0.4");
        if (runs[c].family == TSIM_TEMBRA_HID)
            CHECK(ctl_stream == 0 && ctl_ext_stream == 0);
        settle();
        /* the target of state 0, drawn by the window: colours by family */
        int zyfa = runs[c].family == TSIM_ZYFA;
        cairo_surface_t *s = render(cal_area);
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        CHECK(w == 1920 && h == 1080);
        CHECK(pixel(s, w / 8 + w / 50 - 2, 7 * h / 8) == (zyfa ? 0xFF0000u : 0xFFFF00u));
        CHECK(pixel(s, w / 8 + w / 50 + 4, 7 * h / 8) == (zyfa ? 0xFFFFFFu : 0x000000u));
        CHECK(pixel(s, 7 * w / 8 + 5, h / 8) == (zyfa ? 0xFFFFFFu : 0x000000u)); /* target 2 in the background */
        cairo_surface_destroy(s);
        CHECK(wait_for(cal_closed, 10000));
        g_source_remove(watch);
        CHECK(message_seen(runs[c].message));
        CHECK(app_cal_pending == (strcmp(runs[c].message, "Cal Complete") != 0));
        if (runs[c].family == TSIM_TEMBRA_HID)
            CHECK(ctl_stream == 1 && ctl_ext_stream == 0);
        double t[16];
        int n = tsim_status_read_times(t, 16);
        CHECK(n >= 2);
        if (n >= 2)
            CHECK(t[1] - t[0] >= 0.99); /* the first poll after 1000 ms */
        for (int i = 2; i < n; i++)
            CHECK(t[i] - t[i - 1] >= 0.099); /* then every 100 ms */
        if (c == 0) {
            CHECK(nstates >= 2 && states_seen[0] == 0 && states_seen[nstates - 1] == 1);
            CHECK(n == 6);
        }
        if (runs[c].family == TSIM_TEMBRA_USB)
            CHECK(tsim_transcript_has("UO 4 1 0") == 1);
    }

    /* A start command the controller refuses: the calibration never ran. */
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        uint8_t start[3];
        int cli;
    } refused[] = {
        {"start refused: ZYFA", TSIM_ZYFA, 0x0712, {0x03, 0x04, 0x01}, 0},
        {"start refused: TEMBRA hidraw", TSIM_TEMBRA_HID, 0x0003, {0x10, 0x11, 0x01}, 0},
        {"start refused: TEMBRA USB", TSIM_TEMBRA_USB, 0x0001, {0}, 0},
        {"start refused: ZYFA, command-line window", TSIM_ZYFA, 0x0712, {0x03, 0x04, 0x01}, 1},
    };
    for (size_t c = 0; c < sizeof refused / sizeof refused[0]; c++) {
        TCASE(refused[c].name);
        connect(refused[c].family, refused[c].product);
        app_cal_pending = 0;
        if (refused[c].family == TSIM_TEMBRA_USB)
            tsim_fail_next(1, EIO); /* the start is the next request */
        else
            tsim_fail_matching(refused[c].start, 3, EIO, 1);
        if (refused[c].cli)
            cli_cal_start_top();
        else
            cal_start_top();
        CHECK(wait_for(cal_windows_closed, 5000));
        spin(1200); /* past the first status poll */
        CHECK(message_seen("Cal Failed") == 1);
        CHECK(message_seen("Cal Complete") == 0);
        CHECK(app_cal_pending == 1); /* a command-line run ends with 1 */
        CHECK(win_count() == 0 && tmr_slots[TMR_CAL] == 0);
        if (refused[c].family == TSIM_TEMBRA_HID)
            CHECK(ctl_stream == 1 && ctl_ext_stream == 0);
        if (refused[c].cli)
            cli_cal_close();
    }
    app_cal_pending = 0;

    TCASE("target state persists; Escape resets and says nothing");
    connect(TSIM_ZYFA, 0x0712);
    const int hold[1] = {2};
    tsim_status_sequence(hold, 1);
    cal_start_bottom(); /* in the pane */
    CHECK(cal_window == NULL && cal_area != NULL && ui_left_in_use);
    CHECK(cal_target_state == 1); /* from the last run */
    tsim_transcript_clear();
    send_key(ui_main_window, GDK_KEY_Escape);
    CHECK(cal_area == NULL && win_count() == 0 && tmr_slots[TMR_CAL] == 0 && !ui_left_in_use);
    CHECK(tsim_transcript_has("HS 8 03 07 01") == 1);
    CHECK(message_count == 0 && app_cal_pending == 1);
    app_cal_pending = 0;

    TCASE("prove follows the calibration after its message");
    connect(TSIM_TEMBRA_HID, 0x0003);
    const int ok[2] = {1, 3};
    tsim_status_sequence(ok, 2);
    prove_open_at_message = -1;
    cal_start_with_followup(CAL_FOLLOW_PROVE);
    CHECK(wait_for(cal_closed, 10000));
    CHECK(message_seen("Cal Complete, Starting 4pt Prove"));
    CHECK(prove_open_at_message == 0 && prove_window != NULL);
    prove_close();

    TCASE("draw check follows the calibration");
    connect(TSIM_ZYFA, 0x0712);
    tsim_status_sequence(ok, 2);
    cal_start_then_draw();
    CHECK(wait_for(cal_closed, 10000));
    CHECK(message_seen("Cal Complete, Starting Draw Check"));
    CHECK(mtdraw_window != NULL);
    mtdraw_close();

    TCASE("command-line window, bottom band");
    connect(TSIM_ZYFA, 0x0712);
    const int first[1] = {1};
    tsim_status_sequence(first, 1);
    cli_cal_start_bottom();
    CHECK(cli_cal_window != NULL && app_cal_pending == 1 && cli_cal_target_state == 5);
    cairo_surface_t *s = render(cli_cal_area);
    int t4[4];
    cli_cal_targets(1920, 1080, 0, t4);
    CHECK(pixel(s, t4[0] + 5, t4[1]) == 0xFFFFFF); /* state 5: no target yet */
    cairo_surface_destroy(s);
    int cli_target_zero(void);
    CHECK(wait_for(cli_target_zero, 5000));
    s = render(cli_cal_area);
    CHECK(pixel(s, t4[0] + 5, t4[1]) == 0xFF0000 && t4[1] == 1047);
    cairo_surface_destroy(s);
    cli_cal_close();
    app_cal_pending = 0;
    usbio_set_backend(NULL);
}

int cli_target_zero(void) { return cli_cal_target_state == 0; }

/* ---- runs that end: the calibration, Linearize and 4pt Prove ---- */

static GtkWidget *menu_item(const char *label)
{
    for (int i = 0; i < ui_menu_count; i++)
        if (strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(ui_menu_items[i].item)), label) == 0)
            return ui_menu_items[i].item;
    return NULL;
}

static void activate(const char *label)
{
    GtkWidget *item = menu_item(label);
    CHECK(item != NULL);
    if (item)
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
}

/* The transcript line index of the first request starting with prefix, or -1. */
static int request_at(const char *prefix)
{
    char line[1200];
    for (int i = 0; tsim_transcript_line(i, line, sizeof line); i++)
        if (strncmp(line, prefix, strlen(prefix)) == 0)
            return i;
    return -1;
}

static void swap_to_idle_zyfa(void)
{
    /* another controller in its place, idle: its status says done */
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
}

/* The calibration in the main window's pane leaves the menus usable: a
 * search, Close Port or an unplug fail it at once, with the soft reset while
 * the port is still there; no poll reads another controller's status as
 * its own. */
static void test_calibration_loses_port(void)
{
    static const struct {
        const char *name;
        int how; /* 0 Find with another controller plugged, 1 Close Port, 2 unplugged */
    } rows[] = {
        {"2pt Cal in the pane: Find with another controller plugged", 0},
        {"2pt Cal in the pane: Close Port", 1},
        {"2pt Cal in the pane: unplugged", 2},
    };
    static const int hold[1] = {1};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_ZYFA, 0x0712);
        tsim_status_sequence(hold, 1);
        app_cal_pending = 0;
        activate("Calibrate Bottom Screen");
        CHECK(cal_area != NULL && cal_window == NULL && app_cal_pending == 1);
        if (rows[i].how == 0)
            swap_to_idle_zyfa();
        tsim_transcript_clear();
        if (rows[i].how == 0) {
            activate("Find Controller");
            info_close();
        } else if (rows[i].how == 1) {
            activate("Close Port");
        } else {
            tsim_unplug();
            CHECK(wait_for(draw_port_closed, 5000));
        }
        CHECK(wait_for(cal_closed, 5000));
        CHECK(message_seen("Cal Complete") == 0);
        CHECK(message_seen("Cal Failed") == 1);
        CHECK(tmr_slots[TMR_CAL] == 0 && win_count() == 0 && !ui_left_in_use);
        CHECK(app_cal_pending == 1);
        if (rows[i].how != 2) {
            /* the reset first, then the port's closing request (report mode 7) */
            int reset = request_at("HS 8 03 07 01"), closing = request_at("HS 8 03 05 00 00 07");
            CHECK(reset >= 0 && closing > reset);
        }
        if (rows[i].how == 0)
            CHECK(ctl_kind == CTL_KIND_ZYFA);
    }
    app_cal_pending = 0;
    ctl_close_port(0);
}

/* Window > Close and Close All end a run as its Escape does: the
 * calibration with the soft reset, Linearize and 4pt Prove with the soft
 * reset and their "Canceled". */
static void test_runs_closed_from_menu(void)
{
    static const struct {
        const char *name, *item;
        int run; /* 0 calibration in the pane, 1 full screen, 2 Linearize, 3 4pt Prove */
        const char *message;
    } rows[] = {
        {"2pt Cal in the pane: Window > Close", "Close", 0, NULL},
        {"2pt Cal in the pane: Window > Close All", "Close All", 0, NULL},
        {"2pt Cal full screen: Window > Close All", "Close All", 1, NULL},
        {"Linearize: Window > Close", "Close", 2, "Linearization Canceled"},
        {"4pt Prove: Window > Close All", "Close All", 3, "4pt Prove Canceled"},
    };
    static const int hold[1] = {2};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        int tembra = rows[i].run >= 2;
        connect(tembra ? TSIM_TEMBRA_HID : TSIM_ZYFA, tembra ? 0x0003 : 0x0712);
        tsim_status_sequence(hold, 1);
        switch (rows[i].run) {
        case 0: cal_start_bottom(); break;
        case 1: cal_start_top(); break;
        case 2: lin_open_window(); break;
        default: prove_open_window(); break;
        }
        CHECK(win_count() == 1);
        tsim_transcript_clear();
        activate(rows[i].item);
        CHECK(win_count() == 0 && cal_area == NULL && lin_window == NULL && prove_window == NULL);
        CHECK(tmr_slots[TMR_CAL] == 0);
        CHECK(tsim_transcript_has(tembra ? "HS 8 10 12 01" : "HS 8 03 07 01") == 1);
        if (rows[i].message)
            CHECK(message_seen(rows[i].message) == 1);
        else
            CHECK(message_count == 0);
        CHECK(!ui_left_in_use);
    }
    app_cal_pending = 0;
    ctl_close_port(0);
}

/* ---- one window per pane ---- */

static void open_pane_draw(void) { activate("Draw"); }
static void open_pane_cal(void) { activate("Calibrate Bottom Screen"); }

/* Draw and the calibration share the left pane: the second one takes it
 * and the first closes as its own Close would, so that nothing runs where
 * nobody sees it. */
static void test_one_window_per_pane(void)
{
    static const struct {
        const char *name;
        void (*first)(void), (*second)(void);
    } rows[] = {
        {"Draw, then Calibrate Bottom Screen", open_pane_draw, open_pane_cal},
        {"Calibrate Bottom Screen, then Draw", open_pane_cal, open_pane_draw},
    };
    static const int hold[1] = {2};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_ZYFA, 0x0712);
        tsim_status_sequence(hold, 1);
        gtk_warnings = 0;
        rows[i].first();
        CHECK(win_count() == 1 && ui_left_in_use);
        tsim_transcript_clear();
        rows[i].second();
        CHECK(gtk_warnings == 0);
        CHECK(win_count() == 1);
        int cal_second = rows[i].second == open_pane_cal;
        GtkWidget *shown = gtk_bin_get_child(GTK_BIN(ui_left_frame));
        CHECK(shown != NULL && shown == (cal_second ? cal_area : mtdraw_area));
        if (cal_second) {
            CHECK(mtdraw_area == NULL && !lsn_is_active(LSN_DRAW) && cal_area != NULL);
            CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[2pt Cal] - Tapcal/Quenwick v0.4");
        } else {
            /* the calibration ended as its Close ends it */
            CHECK(cal_area == NULL && tmr_slots[TMR_CAL] == 0 && mtdraw_area != NULL);
            CHECK(tsim_transcript_has("HS 8 03 07 01") == 1);
        }
        win_close_all();
        CHECK(!ui_left_in_use && gtk_bin_get_child(GTK_BIN(ui_left_frame)) == NULL);
    }
    app_cal_pending = 0;
    ctl_close_port(0);
}

/* ---- draw windows beside the Scope ---- */

static int scope_running(void) { return scope_index >= 40; }
static int term_shown_on_screen(void) { return term_area && gtk_widget_get_allocated_height(term_area) == 300; }

static int red_pixels(cairo_surface_t *s)
{
    int n = 0, w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            n += pixel(s, x, y) == 0xFF0000;
    return n;
}

/* The Scope's reports carry the four corners' values: bytes that start a
 * touch packet among them are no touch for the draw window or the Terminal. */
static void test_draw_beside_scope(void)
{
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        uint32_t value; /* every corner value: its bytes, read as a packet, touch */
    } rows[] = {
        {"Draw, Terminal and Scope on TEMBRA hidraw, no touch", TSIM_TEMBRA_HID, 0x0003, 0x03030303u},
        {"Draw, Terminal and Scope on TEMBRA USB, no touch", TSIM_TEMBRA_USB, 0x0001, 0xC0C00101u},
    };
    usbio_set_backend(tsim_usb_backend());
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].product);
        int32_t corners[8];
        for (int k = 0; k < 8; k++)
            corners[k] = (int32_t)rows[i].value;
        tsim_corner_baseline(corners);
        tsim_corner_stream(1);
        draw_open_window(0);
        CHECK(wait_for(draw_ready, 5000));
        term_open_window();
        gtk_widget_set_size_request(term_window, 600, 300); /* 26 lines */
        gtk_window_resize(GTK_WINDOW(term_window), 600, 300);
        CHECK(wait_for(term_shown_on_screen, 5000));
        scope_open_window();
        CHECK(scope_window != NULL && draw_area != NULL);
        CHECK(wait_for(scope_running, 10000));
        settle();
        CHECK(red_pixels(draw_image) == 0);
        char text[256];
        term_snapshot(text, sizeof text);
        CHECK_STR(text, "");
        win_close_all();
        CHECK(win_count() == 0);
    }
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

/* ---- windows closed by the window manager ---- */

/* The window manager's close (the close box, or its close key for the
 * full-screen windows, which have no title bar): a delete event for the
 * window, delivered as GTK delivers one. */
static void close_box(GtkWidget *window)
{
    GdkEvent *e = gdk_event_new(GDK_DELETE);
    e->any.window = g_object_ref(gtk_widget_get_window(window));
    e->any.send_event = TRUE;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

static void open_cal_full(void) { cal_start_top(); }
static void open_cli_cal(void) { cli_cal_start_top(); }
static void open_mtdraw_full(void) { mtdraw_open_window(1); }
static void open_draw_full(void) { draw_open_window(1); }
static void open_lin(void) { lin_open_window(); }
static void open_prove(void) { prove_open_window(); }

/* A full-screen window closed by the window manager closes as its Escape
 * closes it: nothing of it goes on behind, a calibration or a run ends on
 * the controller with the soft reset. */
static void test_closed_by_window_manager(void)
{
    static const struct {
        const char *name;
        int family;
        void (*open)(void);
        GtkWidget **window;
        const char *reset, *message;
    } rows[] = {
        {"2pt Cal full screen (ZYFA): closed by the window manager", TSIM_ZYFA, open_cal_full, &cal_window,
         "HS 8 03 07 01", NULL},
        {"command-line 2pt Cal (ZYFA): closed by the window manager", TSIM_ZYFA, open_cli_cal, &cli_cal_window,
         "HS 8 03 07 01", NULL},
        {"MultiDraw full screen (ZYFA): closed by the window manager", TSIM_ZYFA, open_mtdraw_full, &mtdraw_window,
         NULL, NULL},
        {"Draw full screen (TEMBRA hidraw): closed by the window manager", TSIM_TEMBRA_HID, open_draw_full,
         &draw_window, NULL, NULL},
        {"Linearize (TEMBRA hidraw): closed by the window manager", TSIM_TEMBRA_HID, open_lin, &lin_window,
         "HS 8 10 12 01", "Linearization Canceled"},
        {"4pt Prove (TEMBRA hidraw): closed by the window manager", TSIM_TEMBRA_HID, open_prove, &prove_window,
         "HS 8 10 12 01", "4pt Prove Canceled"},
    };
    static const int hold[1] = {1};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].family == TSIM_ZYFA ? 0x0712 : 0x0003);
        tsim_status_sequence(hold, 1);
        rows[i].open();
        GtkWidget *w = *rows[i].window;
        CHECK(w != NULL && win_count() == 1);
        if (!w)
            continue;
        tsim_transcript_clear();
        gtk_warnings = 0;
        close_box(w);
        CHECK(*rows[i].window == NULL && win_count() == 0);
        CHECK(!lsn_is_active(LSN_DRAW) && !lsn_is_active(LSN_LIN) && tmr_slots[TMR_CAL] == 0);
        if (rows[i].reset)
            CHECK(tsim_transcript_has(rows[i].reset) == 1);
        if (rows[i].message)
            CHECK(message_seen(rows[i].message) == 1);
        else
            CHECK(message_count == 0);
        CHECK(gtk_warnings == 0);
    }
    app_cal_pending = 0;
    ctl_close_port(0);
}

/* ---- a soft reset beside the calibration ---- */

static void reset_from_menu(void) { activate("Soft Reset"); }
static void reset_from_toolbar(void) { gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(ui_tool_buttons[6])))); }
static int cal_polled(void)
{
    double t[4];
    return tsim_status_read_times(t, 4) >= 2;
}

/* The calibration in the pane leaves the menus and the toolbar usable. A
 * soft reset sent meanwhile gives the calibration up on the controller,
 * whose status then says that the reset is done: the calibration fails, it
 * is not complete. */
static void test_pane_cal_reset(void)
{
    static const struct {
        const char *name;
        void (*reset)(void);
    } rows[] = {
        {"2pt Cal in the pane, then Tools > Soft Reset", reset_from_menu},
        {"2pt Cal in the pane, then the toolbar's Reset", reset_from_toolbar},
    };
    static const int hold[1] = {1};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_ZYFA, 0x0712);
        tsim_status_sequence(hold, 1);
        app_cal_pending = 0;
        activate("Calibrate Bottom Screen");
        CHECK(cal_area != NULL && cal_window == NULL);
        CHECK(wait_for(cal_polled, 5000)); /* under way: the first target shown */
        tsim_transcript_clear();
        rows[i].reset();
        CHECK(tsim_transcript_has("HS 8 03 07 01") == 1);
        CHECK(wait_for(cal_closed, 5000));
        CHECK(message_seen("Cal Complete") == 0 && message_seen("Cal Failed") == 1);
        CHECK(app_cal_pending == 1 && tmr_slots[TMR_CAL] == 0 && win_count() == 0 && !ui_left_in_use);
    }
    app_cal_pending = 0;
    ctl_close_port(0);
}

/* ---- the main window closed ---- */

/* The main window closed by its close box with a window in its pane: the
 * window there closes first, as its own Close closes it (the calibration
 * with its soft reset), so that nothing is left to the program's end that
 * would reach the area gone with the main window. */
static void test_main_window_closed(void)
{
    static const struct {
        const char *name;
        int family;
        void (*open)(void);
        const char *reset;
    } rows[] = {
        {"MultiDraw in the pane (ZYFA): the main window closed", TSIM_ZYFA, open_pane_draw, NULL},
        {"Draw in the pane (TEMBRA hidraw): the main window closed", TSIM_TEMBRA_HID, open_pane_draw, NULL},
        {"2pt Cal in the pane (ZYFA): the main window closed", TSIM_ZYFA, open_pane_cal, "HS 8 03 07 01"},
    };
    static const int hold[1] = {1};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].family == TSIM_ZYFA ? 0x0712 : 0x0003);
        tsim_status_sequence(hold, 1);
        rows[i].open();
        CHECK(win_count() == 1 && ui_left_in_use);
        tsim_transcript_clear();
        gtk_warnings = 0;
        close_box(ui_main_window);
        CHECK(ui_main_window == NULL);
        ctl_close_port(0); /* as the program does once its main loop has ended */
        CHECK(gtk_warnings == 0);
        CHECK(win_count() == 0 && !cal_area && !draw_area && !mtdraw_area && !ui_left_in_use);
        CHECK(!lsn_is_active(LSN_DRAW) && tmr_slots[TMR_CAL] == 0 && message_seen("Cal Complete") == 0);
        if (rows[i].reset)
            CHECK(tsim_transcript_has(rows[i].reset) == 1);
        ui_build_main_window();
    }
    app_cal_pending = 0;
}

/* ---- prove ---- */

static int prove_closed(void) { return prove_window == NULL; }

/* One touch in 2048-space at (x, y): down on the target, `off` moves
 * dx units beside it, `back` moves on it again, then the lift. USB frames
 * carry x * 32 and an inverted y, hidraw frames x * 8 and y * 8. */
static void touch_path(int usb, double x, double y, int off, int back, double dx)
{
    uint8_t f[17];
    const int moves = off + back;
    for (int i = 0; i <= moves + 1; i++) {
        int touching = i <= moves;
        double px = x + (i >= 1 && i <= off ? dx : 0);
        if (usb)
            tsim_frame_tembra_usb(f, touching, (int)(px * 32), 65535 - (int)(y * 32));
        else
            tsim_frame_tembra_hid(f, touching, (int)(px * 8), (int)(y * 8));
        tsim_push_input(f, usb ? 11 : 17);
    }
    wait_for(input_drained, 5000);
    settle();
}

static void touch(int usb, double x, double y, int moves, double dx) { touch_path(usb, x, y, moves, 0, dx); }

static void test_prove(void)
{
    TCASE("prove: ZYFA opens nothing");
    connect(TSIM_ZYFA, 0x0712);
    prove_open_window();
    CHECK(prove_window == NULL);

    TCASE("prove: four passes");
    connect(TSIM_TEMBRA_HID, 0x0003);
    prove_open_window();
    CHECK(prove_window != NULL && lsn_is_active(LSN_LIN));
    CHECK(prove_states[0] == 5 && prove_states[1] == 11);
    for (int i = 0; i < 4; i++)
        touch(0, prove_targets[i][0], prove_targets[i][1], 12, 0);
    CHECK(wait_for(prove_closed, 5000));
    CHECK(message_seen("Prove Complete"));

    TCASE("prove: 9 moves are not judged, 10 are; a far touch fails");
    connect(TSIM_TEMBRA_HID, 0x0003);
    prove_open_window();
    touch(0, prove_targets[0][0], prove_targets[0][1], 9, 0);
    CHECK(prove_current == 0 && prove_states[0] == 5);
    touch(0, prove_targets[0][0], prove_targets[0][1], 10, 0);
    CHECK(prove_current == 1 && prove_states[0] == 8);
    cairo_surface_t *s = render(prove_area);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int tx = 255 * w / 2048, ty = 256 * h / 2048;
    CHECK(pixel(s, tx - w / 50, ty + h / 100) == 0x00FF00); /* the tick's down stroke */
    cairo_surface_destroy(s);
    touch(0, prove_targets[1][0] - 100, prove_targets[1][1], 20, 0); /* 4.9 % off */
    CHECK(prove_states[1] == 4);
    s = render(prove_area);
    tx = 1791 * w / 2048;
    CHECK(pixel(s, tx, ty) == 0xFF0000); /* the X */
    cairo_surface_destroy(s);
    touch(0, prove_targets[2][0], prove_targets[2][1], 12, 0);
    s = render(prove_area);
    keep(s, "prove");
    cairo_surface_destroy(s);
    touch(0, prove_targets[3][0], prove_targets[3][1], 12, 0);
    CHECK(wait_for(prove_closed, 5000));
    CHECK(message_seen("Prove Failed"));

    TCASE("prove: drift of 1.6 % passes only when it settles by the lift");
    static const struct {
        int back, passes;
    } drift[] = {{0, 0}, {3, 1}};
    usbio_set_backend(tsim_usb_backend());
    for (int c = 0; c < 2; c++) {
        connect(TSIM_TEMBRA_USB, 0x0001);
        prove_open_window();
        touch_path(1, prove_targets[0][0], prove_targets[0][1], 30, drift[c].back, 2048 * 0.016);
        CHECK(prove_current == 1 && prove_states[0] == (drift[c].passes ? 8 : 4));
        tsim_transcript_clear();
        send_key(prove_window, GDK_KEY_Escape);
        CHECK(prove_window == NULL && message_seen("4pt Prove Canceled"));
        CHECK(tsim_transcript_has("UO 7 1 0") == 1);
    }
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

/* ---- touch runs beside the Scope ---- */

static int corner_samples_at_start;
static int corners_flow_again(void) { return tsim_corner_samples() >= corner_samples_at_start + 20; }
static int lin_took_first(void) { return lin_cap.current == 1; }

/* 4pt Prove, Linearize and Full Screen Draw wait for touches while the
 * Scope, behind them, has the controller report its corners instead: each
 * takes the touch stream while it runs, and the Scope's corners come back
 * when it ends. */
static void test_runs_beside_scope(void)
{
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        int run; /* 0 4pt Prove, 1 Linearize (Escape after its first target), 2 Full Screen Draw */
    } rows[] = {
        {"4pt Prove beside the Scope (TEMBRA hidraw)", TSIM_TEMBRA_HID, 0x0003, 0},
        {"Linearize beside the Scope (TEMBRA hidraw)", TSIM_TEMBRA_HID, 0x0003, 1},
        {"Full Screen Draw beside the Scope (TEMBRA hidraw)", TSIM_TEMBRA_HID, 0x0003, 2},
    };
    usbio_set_backend(tsim_usb_backend());
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        int usb = rows[i].family == TSIM_TEMBRA_USB;
        connect(rows[i].family, rows[i].product);
        static const int32_t corners[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
        tsim_corner_baseline(corners);
        tsim_corner_stream(1);
        scope_open_window();
        CHECK(scope_window != NULL);
        if (rows[i].run == 2) {
            draw_open_window(1);
            CHECK(wait_for(draw_ready, 5000));
            uint8_t t[17];
            tsim_frame_tembra_hid(t, 1, 8192, 8192);
            tsim_push_input(t, 17);
            CHECK(wait_for(input_drained, 5000));
            settle();
            CHECK(red_pixels(draw_image) > 0);
            send_key(draw_window, GDK_KEY_Escape);
            CHECK(draw_window == NULL);
        } else if (rows[i].run == 1) {
            lin_open_window();
            CHECK(lin_window != NULL);
            tsim_lin_touch(0, 3, 0, 130, 4);
            CHECK(wait_for(lin_took_first, 5000));
            send_key(lin_window, GDK_KEY_Escape);
            CHECK(lin_window == NULL && message_seen("Linearization Canceled") == 1);
        } else {
            prove_open_window();
            CHECK(prove_window != NULL);
            for (int k = 0; k < 4 && prove_window; k++)
                touch(usb, prove_targets[k][0], prove_targets[k][1], 12, 0);
            CHECK(wait_for(prove_closed, 5000));
            CHECK(message_seen("Prove Complete") == 1);
        }
        /* the Scope, open all along, has its corners again */
        CHECK(scope_window != NULL);
        corner_samples_at_start = tsim_corner_samples();
        CHECK(wait_for(corners_flow_again, 10000));
        win_close_all();
        CHECK(win_count() == 0);
        tsim_corner_stream(0);
    }
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

int main(int argc, char **argv)
{
    g_log_set_writer_func(count_gtk_warnings, NULL, NULL);
    gtk_init(&argc, &argv);
    draw_set_default_options();
    if (!tsim_umockdev_setup(20)) {
        fprintf(stderr, "no umockdev testbed\n");
        return 1;
    }
    tsim_reset();
    lsn_reset();
    tmr_reset_all();
    app_flag_linearize = 1;
    ui_build_main_window();
    ui_message_hook = record_message;
    message_observer = note_prove_start;
    test_single_draw();
    test_multi_draw();
    test_draw_loses_port();
    test_calibration();
    test_calibration_loses_port();
    test_runs_closed_from_menu();
    test_one_window_per_pane();
    test_draw_beside_scope();
    test_closed_by_window_manager();
    test_pane_cal_reset();
    test_main_window_closed();
    test_prove();
    test_runs_beside_scope();
    ctl_close_port(0);
    tsim_umockdev_teardown();
    return tcheck_summary();
}
