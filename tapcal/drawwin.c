/* Draw windows: the single-touch "Draw" window (TEMBRA kinds 1 and 3) and
 * the multi-touch "MultiDraw" window (ZYFA), in the left pane or full
 * screen, drawing every reported touch into an off-screen image. */
#include <math.h>
#include <string.h>

#include "mtparse.h"
#include "tapcal.h"

/* ---- single-touch window ---- */

GtkWidget *draw_window, *draw_area;
/* The off-screen image holds the guides and every stroke so far, and the widget's draw handler
   only copies it; it is NULL while the window is closed, which makes the report handlers return at
   once. */
cairo_surface_t *draw_image;
static cairo_t *draw_cr;
/* Set to 1 so that the next draw rebuilds the image, wiping all strokes. */
static int draw_redraw;
int draw_fullscreen;
win_record draw_record;
static st_parser draw_st;
/* Last drawn pixel, plus the touch state of this point and the one before: a touching point after
   a lifted one starts a new stroke. */
static int draw_last_x, draw_last_y, draw_touch, draw_prev_touch;

/* Draws the guide sets the options enable: the grid in palette entry 7, the dots and crosses in
   entry 5. */
static void single_guides(cairo_t *cr, int w, int h)
{
    if (draw_option_grid_lines()) {
        for (int i = 0; i < 8; i++) {
            /* Eight divisions; the loop stops before the far edges, which are drawn at w - 1 and h
               - 1 so that they stay inside the image. */
            draw_line(cr, i * w / 8, 0, i * w / 8, h, 7);
            draw_line(cr, 0, i * h / 8, w, i * h / 8, 7);
        }
        draw_line(cr, w - 1, 0, w - 1, h, 7);
        draw_line(cr, 0, h - 1, w, h - 1, 7);
    }
    if (draw_option_dots()) {
        /* Positions are in a 0..2047 space scaled to the image, e.g. 767 on an 800-wide image
           gives x 299. */
        static const int xs[4] = {255, 767, 1279, 1791}, ys[4] = {256, 768, 1280, 1792};
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                draw_marker_dot(cr, w, h, xs[i] * w / 2048, ys[j] * h / 2048);
    }
    if (draw_option_crosses()) {
        /* A 5 by 5 set of crosses, each arm a hundredth of the image size. */
        static const int v[5] = {102, 511, 1023, 1535, 1945};
        for (int r = 4; r >= 0; r--)
            for (int c = 0; c < 5; c++)
                draw_cross(cr, v[c] * w / 2048, v[r] * h / 2048, w / 100, h / 100, 5);
    }
}

static void draw_point(void *ctx, int touching, int X, int Y)
{
    if (!draw_image)
        return;
    int w = cairo_image_surface_get_width(draw_image), h = cairo_image_surface_get_height(draw_image);
    int x, y;
    /* TEMBRA HID coordinates run 0..16383 and keep their direction; the other kinds run 0..65535
       with Y flipped, so Y 0 lands on the bottom row. X 8192 (HID) or 32768 (others) on an
       800-wide image both give x 400. */
    if (ctl_is_tembra_hid()) {
        x = (int)((long)X * w / 16384);
        y = (int)((long)Y * h / 16384);
    } else {
        x = (int)((long)X * w / 65536);
        y = (int)((long)(65535 - Y) * h / 65536);
    }
    /* Only the upper bound is clamped: a full-scale coordinate would otherwise land one pixel past
       the image. */
    if (x > w - 1)
        x = w - 1;
    if (y > h - 1)
        y = h - 1;
    draw_touch = touching;
    double old = draw_swap_line_width(draw_cr, 3.0);
    /* A lift joins the last point to here and marks the spot with a small circle; a new touch
       marks a cross in entry 3 and starts the stroke without a line; a continued touch extends the
       stroke. */
    if (!touching) {
        draw_line(draw_cr, draw_last_x, draw_last_y, x, y, 5);
        draw_circle(draw_cr, 0, x - 1, y - 1, x + 1, y + 1, 7);
    } else if (!draw_prev_touch) {
        draw_cross(draw_cr, x, y, 4, 4, 3);
        draw_last_x = x;
        draw_last_y = y;
    } else {
        draw_line(draw_cr, draw_last_x, draw_last_y, x, y, 5);
        draw_last_x = x;
        draw_last_y = y;
    }
    draw_swap_line_width(draw_cr, old);
    /* Stored after drawing, so the next point is compared with this one. */
    draw_prev_touch = draw_touch;
    if (draw_area)
        gtk_widget_queue_draw(draw_area);
}

void draw_parse_report(const uint8_t *bytes, int length, int active)
{
    if (!draw_image)
        return;
    /* The parser keeps assembly state across reports (draw_clear resets it) and hands the points
       it finds to draw_point. */
    st_feed(&draw_st, bytes, length, !ctl_is_tembra_hid(), draw_point, NULL);
}

/* Destroys any old context and surface before making new ones; a size of zero or less becomes 1,
   so a widget not yet allocated still gets a surface. */
static void rebuild_image(cairo_surface_t **image, cairo_t **cr, int w, int h)
{
    if (*cr)
        cairo_destroy(*cr);
    if (*image)
        cairo_surface_destroy(*image);
    *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w > 0 ? w : 1, h > 0 ? h : 1);
    *cr = cairo_create(*image);
}

/* Leaves both pointers NULL, which the report handlers test to tell that the window is closed. */
static void free_image(cairo_surface_t **image, cairo_t **cr)
{
    if (*cr)
        cairo_destroy(*cr);
    if (*image)
        cairo_surface_destroy(*image);
    *cr = NULL;
    *image = NULL;
}

/* What the two draw windows share: an off-screen image rebuilt on a redraw
 * request with the window's background and guide marks, and the closing. */
typedef struct touch_win {
    /* Pointers to one window's globals, so the same routines open, draw, clear and close both
       windows. */
    GtkWidget **window, **area;
    cairo_surface_t **image;
    cairo_t **cr;
    int *redraw, *fullscreen;
    /* Palette index the image is filled with: 0 for Draw, 15 for MultiDraw. */
    int background;
    /* Draws the window's guide marks into a freshly filled image. */
    void (*guides)(cairo_t *cr, int w, int h);
    win_record *record;
} touch_win;

static gboolean touch_win_draw(const touch_win *t, GtkWidget *w, cairo_t *cr)
{
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    /* The image is rebuilt at the widget's current size only on the first draw or after a redraw
       request, so strokes build up between requests. */
    if (!*t->image || *t->redraw) {
        rebuild_image(t->image, t->cr, width, height);
        draw_rectangle(*t->cr, 1, 0, 0, width, height, t->background);
        t->guides(*t->cr, width, height);
        *t->redraw = 0;
    }
    /* SOURCE replaces the widget's pixels with the image instead of blending over them. */
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, *t->image, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

static void touch_win_redraw(const touch_win *t)
{
    *t->redraw = 1;
    if (*t->area)
        gtk_widget_queue_draw(*t->area);
}

static void touch_win_close(const touch_win *t)
{
    /* The listener is removed first, so no report arrives for an image about to be freed. */
    lsn_remove(LSN_DRAW);
    free_image(t->image, t->cr);
    /* The globals are cleared before the widgets are destroyed, so handlers that run during
       destruction see the window as closed. */
    GtkWidget *area = *t->area, *window = *t->window;
    *t->area = NULL;
    *t->window = NULL;
    if (area)
        gtk_widget_destroy(area);
    /* A full-screen window is destroyed whole; an embedded area gives the left pane back. */
    if (*t->fullscreen) {
        if (window)
            gtk_widget_destroy(window);
    } else if (area) {
        ui_release_left_area(t->record);
    }
    win_unregister(t->record);
    /* Only a full-screen window that existed reports the change, as touch_win_open does only for
       full screen. */
    if (*t->fullscreen && window)
        ui_touch_run_changed();
}

/* Draw: black background and the single-touch guides. */
static const touch_win draw_win = {&draw_window, &draw_area, &draw_image, &draw_cr, &draw_redraw, &draw_fullscreen,
                                   0, single_guides, &draw_record};

static gboolean on_draw_draw(GtkWidget *w, cairo_t *cr, gpointer unused) { return touch_win_draw(&draw_win, w, cr); }

void draw_clear(void)
{
    /* Drops any partly assembled report and forgets the last touch, so the next point begins a new
       stroke. */
    frame_reset(&draw_st.assembly);
    touch_win_redraw(&draw_win);
    draw_prev_touch = 0;
}

void draw_close(void) { touch_win_close(&draw_win); }

static gboolean draw_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_KEY_PRESS) {
        /* Space clears and lets the event go on; Escape closes the window and stops the event,
           since the widget is gone. */
        if (e->key.keyval == GDK_KEY_space) {
            draw_clear();
        } else if (e->key.keyval == GDK_KEY_Escape) {
            draw_close();
            return TRUE;
        }
    } else if (e->type == GDK_BUTTON_PRESS) {
        win_raise(&draw_record);
    } else if (e->type == GDK_CONFIGURE) {
        /* A size change rebuilds the image on the next draw. */
        draw_redraw = 1;
    }
    return FALSE;
}

static gboolean on_draw_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return draw_event(w, e); }

static gboolean on_area_configure(GtkWidget *w, GdkEvent *e, int *redraw)
{
    *redraw = 1;
    return FALSE;
}

static void make_window(int full_screen, GtkWidget **window, GtkWidget **area, GCallback event, GCallback draw,
                        int *redraw, win_record *record)
{
    /* Full screen: the window takes key and button events; embedded: the area in the left pane
       takes them. The area's configure and draw handlers are connected in both cases. */
    if (full_screen) {
        ui_new_fullscreen_window(window, area, record);
        gtk_widget_add_events(*window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
        g_signal_connect(*window, "event", event, NULL);
    } else {
        *window = NULL;
        ui_embed_left_area(area, record);
    }
    gtk_widget_add_events(*area, GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK);
    if (!full_screen)
        g_signal_connect(*area, "event", event, NULL);
    /* The handler gets the window's redraw flag as its data, so one handler serves both windows. */
    g_signal_connect(*area, "configure-event", G_CALLBACK(on_area_configure), redraw);
    g_signal_connect(*area, "draw", draw, NULL);
}

static void touch_win_open(const touch_win *t, int full_screen, const char *title, void (*close)(void),
                           gboolean (*event)(GtkWidget *, GdkEvent *), GCallback on_event, GCallback on_draw,
                           lsn_callback parse)
{
    *t->fullscreen = full_screen;
    *t->redraw = 1;
    make_window(full_screen, t->window, t->area, on_event, on_draw, t->redraw, t->record);
    /* The record points at what is shown: the window in full screen, else the area. */
    t->record->widget = full_screen ? *t->window : *t->area;
    t->record->close = close;
    t->record->event = event;
    g_strlcpy(t->record->title, title, sizeof t->record->title);
    win_register(t->record);
    gtk_widget_queue_draw(*t->area);
    /* Both windows listen under LSN_DRAW, each with its own parse callback. */
    lsn_add(LSN_DRAW, parse);
    if (full_screen)
        ui_touch_run_changed();
}

void draw_open_window(int full_screen)
{
    /* Returns when a Draw window is already open or the controller is not of kind 1 or 3. */
    if (draw_area || !(ctl_kind == CTL_KIND_TEMBRA_HID || ctl_kind == CTL_KIND_TEMBRA_USB_STREAM))
        return;
    /* Parser and stroke state start from zero on each opening. */
    memset(&draw_st, 0, sizeof draw_st);
    draw_touch = draw_prev_touch = 0;
    draw_last_x = draw_last_y = 0;
    touch_win_open(&draw_win, full_screen, "Draw", draw_close, draw_event, G_CALLBACK(on_draw_event),
                   G_CALLBACK(on_draw_draw), draw_parse_report);
}

/* ---- multi-touch window ---- */

GtkWidget *mtdraw_window, *mtdraw_area;
cairo_surface_t *mtdraw_image;
static cairo_t *mtdraw_cr;
static int mtdraw_redraw;
/* Grid size set from the controller in mtdraw_open_window, 64 by 64 otherwise; the exit flag is
   set by the first touch on the EXIT box. */
int mtdraw_fullscreen, mtdraw_cols = 64, mtdraw_rows = 64, mtdraw_exit_armed;
win_record mtdraw_record;
static mt_parser mtdraw_parser;
static int mtdraw_any_down;
/* Last pixel of each contact, where its next line segment starts. */
static int mtdraw_last[MT_CONTACTS][2];
static int col_pos[4], row_pos[4]; /* columns 1, 4, cols-5, cols-2; rows 0, 3, rows-4, rows-1 */
/* Text shown in the status box; "%d touch" fits easily in 32. */
static char mtdraw_status[32] = "CLEAR ";

/* Centre of cell i of n across size pixels, rounded: cell 1 of 64 on 640 pixels gives 15. */
static int grid_pos(int i, int size, int n) { return (int)lround((i + 0.5) * size / n); }

/* The boxes span cell centres: status at columns cols-5..cols-2 of rows 0..3, EXIT at columns 1..4
   of rows rows-4..rows-1. With 64 columns on 640 pixels, the status box runs from x 595 to 625. */
static void remember_boxes(int w, int h)
{
    col_pos[0] = grid_pos(1, w, mtdraw_cols);
    col_pos[1] = grid_pos(4, w, mtdraw_cols);
    col_pos[2] = grid_pos(mtdraw_cols - 5, w, mtdraw_cols);
    col_pos[3] = grid_pos(mtdraw_cols - 2, w, mtdraw_cols);
    row_pos[0] = grid_pos(0, h, mtdraw_rows);
    row_pos[1] = grid_pos(3, h, mtdraw_rows);
    row_pos[2] = grid_pos(mtdraw_rows - 4, h, mtdraw_rows);
    row_pos[3] = grid_pos(mtdraw_rows - 1, h, mtdraw_rows);
}

/* Left, top, right, bottom, as set the last time the guides were drawn. */
void mtdraw_status_box(int *b)
{
    b[0] = col_pos[2];
    b[1] = row_pos[0];
    b[2] = col_pos[3];
    b[3] = row_pos[1];
}

void mtdraw_exit_box(int *b)
{
    b[0] = col_pos[0];
    b[1] = row_pos[2];
    b[2] = col_pos[1];
    b[3] = row_pos[3];
}

const char *mtdraw_status_text(void) { return mtdraw_status; }

/* Points on the edges count as inside. */
static int inside(const int *b, int x, int y) { return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]; }

static void draw_boxes(cairo_t *cr)
{
    int b[4];
    mtdraw_status_box(b);
    draw_raised_box(cr, 1, b[0], b[1], b[2], b[3], 2);
    draw_set_colour(cr, 1);
    /* The text starts a quarter of the box width in, with its baseline at mid-height. */
    draw_text(cr, b[0] + (b[2] - b[0]) / 4, (b[1] + b[3]) / 2, mtdraw_status);
    /* EXIT appears only once it is armed. */
    if (mtdraw_exit_armed) {
        mtdraw_exit_box(b);
        draw_raised_box(cr, 1, b[0], b[1], b[2], b[3], 2);
        draw_set_colour(cr, 1);
        draw_text(cr, b[0] + (b[2] - b[0]) / 4, (b[1] + b[3]) / 2, "EXIT");
    }
}

static void multi_guides(cairo_t *cr, int w, int h)
{
    for (int i = 0; i < mtdraw_cols; i++) {
        int x = grid_pos(i, w, mtdraw_cols);
        draw_line(cr, x, 0, x, h, 1);
    }
    for (int j = 0; j < mtdraw_rows; j++) {
        int y = grid_pos(j, h, mtdraw_rows);
        draw_line(cr, 0, y, w, y, 1);
    }
    remember_boxes(w, h);
    /* s is the width of rows cells, so the three crossed pairs are the diagonals of squares at the
       left, the right and the centre when the cells are square. */
    int s = w * mtdraw_rows / mtdraw_cols;
    draw_line(cr, 0, 0, s, h, 1);
    draw_line(cr, s, 0, 0, h, 1);
    draw_line(cr, w - s, 0, w - 1, h, 1);
    draw_line(cr, w - 1, 0, w - s, h, 1);
    draw_line(cr, w / 2 - s / 2, 0, w / 2 + s / 2, h, 1);
    draw_line(cr, w / 2 + s / 2, 0, w / 2 - s / 2, h, 1);
    draw_cross(cr, w / 8, h * 1791 / 2048, 4, 4, 1);
    draw_cross(cr, w * 1792 / 2048, h * 255 / 2048, 4, 4, 1);
    /* Rebuilding the image resets the status text before the boxes are drawn. */
    g_strlcpy(mtdraw_status, "CLEAR ", sizeof mtdraw_status);
    draw_boxes(cr);
}

static void mtdraw_clear_contacts(void)
{
    mt_reset(&mtdraw_parser);
    memset(mtdraw_last, 0, sizeof mtdraw_last);
}

/* A touch-down (or a button press) at x, y: the status box clears, the EXIT
 * box arms and then closes. Returns 0 when the window closed. */
static int mtdraw_touch_down_at(int x, int y)
{
    int b[4];
    mtdraw_status_box(b);
    /* The status box drops all contacts and asks for a rebuilt image, which also wipes the
       strokes. */
    if (inside(b, x, y)) {
        mtdraw_clear_contacts();
        mtdraw_redraw = 1;
        if (mtdraw_area)
            gtk_widget_queue_draw(mtdraw_area);
    }
    mtdraw_exit_box(b);
    /* The first touch on EXIT only arms it, and the box shows at the next draw_boxes call; a touch
       while armed closes the window. */
    if (inside(b, x, y)) {
        if (mtdraw_exit_armed) {
            mtdraw_close();
            return 0;
        }
        mtdraw_exit_armed = 1;
    }
    return 1;
}

static int mt_contact(void *ctx, int index, int X, int Y, int down, int prev)
{
    /* Returns 0 when there is no window to draw in, 1 to go on. */
    if (!mtdraw_image || !mtdraw_area)
        return 0;
    /* Contacts past the tracked count are skipped, but the report goes on. */
    if (index >= MT_CONTACTS)
        return 1;
    static const int colours[10] = {3, 11, 7, 10, 4, 12, 8, 6, 5, 9};
    int w = cairo_image_surface_get_width(mtdraw_image), h = cairo_image_surface_get_height(mtdraw_image);
    /* Coordinates run 0..32767: X 16384 on a 640-wide image gives x 320. */
    int x = (int)((long)X * w / 32767), y = (int)((long)Y * h / 32767);
    if (x > w - 1)
        x = w - 1;
    if (y > h - 1)
        y = h - 1;
    /* A contact's colour repeats every ten indexes. */
    int colour = colours[index % 10];
    double old = draw_swap_line_width(mtdraw_cr, 3.0);
    int go_on = 1;
    /* The same three cases as the single-touch window (lift, new contact, continued contact); only
       a new contact can hit a box. */
    if (!down) {
        draw_line(mtdraw_cr, mtdraw_last[index][0], mtdraw_last[index][1], x, y, colour);
        draw_circle(mtdraw_cr, 0, x - 1, y - 1, x + 1, y + 1, 7);
    } else if (!prev) {
        /* Marks that this report had a contact down, for the status count. */
        mtdraw_any_down = 1;
        draw_cross(mtdraw_cr, x, y, 4, 4, 3);
        cairo_t *cr = mtdraw_cr;
        /* A touch on the armed EXIT closes the window and frees the image, so the function returns
           before using the context again. */
        go_on = mtdraw_touch_down_at(x, y);
        if (go_on) {
            mtdraw_last[index][0] = x;
            mtdraw_last[index][1] = y;
        } else {
            (void)cr;
            return 0; /* closed: the image is gone */
        }
    } else {
        mtdraw_any_down = 1;
        draw_line(mtdraw_cr, mtdraw_last[index][0], mtdraw_last[index][1], x, y, colour);
        mtdraw_last[index][0] = x;
        mtdraw_last[index][1] = y;
    }
    draw_swap_line_width(mtdraw_cr, old);
    gtk_widget_queue_draw(mtdraw_area);
    return go_on;
}

static void mt_report_done(void *ctx, int count)
{
    if (!mtdraw_image)
        return;
    /* The status shows the report's count only if a contact was down in it; the flag is cleared
       for the next report. */
    if (mtdraw_any_down)
        snprintf(mtdraw_status, sizeof mtdraw_status, "%d touch", count);
    else
        g_strlcpy(mtdraw_status, "CLEAR ", sizeof mtdraw_status);
    /* The boxes are drawn onto the image again, so they stay above the strokes drawn since. */
    draw_boxes(mtdraw_cr);
    mtdraw_any_down = 0;
    if (mtdraw_area)
        gtk_widget_queue_draw(mtdraw_area);
}

void mtdraw_parse_report(const uint8_t *bytes, int length, int active)
{
    if (!mtdraw_image)
        return;
    /* The sink sends contacts to mt_contact and the end of each report to mt_report_done; the
       format follows the controller's ZYFA mode. */
    static const mt_sink sink = {NULL, mt_contact, mt_report_done};
    mt_feed(&mtdraw_parser, bytes, length, mt_format_of(ctl_zyfa_mode), &sink);
}

static const touch_win mtdraw_win = {&mtdraw_window, &mtdraw_area, &mtdraw_image, &mtdraw_cr, &mtdraw_redraw,
                                     &mtdraw_fullscreen, 15, multi_guides, &mtdraw_record};

static gboolean on_mtdraw_draw(GtkWidget *w, cairo_t *cr, gpointer unused) { return touch_win_draw(&mtdraw_win, w, cr); }

void mtdraw_clear(void)
{
    mtdraw_clear_contacts();
    touch_win_redraw(&mtdraw_win);
}

void mtdraw_close(void) { touch_win_close(&mtdraw_win); }

static gboolean mtdraw_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_KEY_PRESS) {
        if (e->key.keyval == GDK_KEY_space) {
            mtdraw_clear();
            return TRUE;
        }
        if (e->key.keyval == GDK_KEY_Escape) {
            mtdraw_close();
            return TRUE;
        }
    } else if (e->type == GDK_BUTTON_PRESS) {
        win_raise(&mtdraw_record);
        if (mtdraw_area) {
            int x = (int)e->button.x, y = (int)e->button.y;
            /* In full screen the press may come on the window and not the area, so its position is
               translated into the area's coordinates. */
            if (mtdraw_window && e->button.window != gtk_widget_get_window(mtdraw_area)) {
                int ax = 0, ay = 0;
                gtk_widget_translate_coordinates(mtdraw_window, mtdraw_area, x, y, &ax, &ay);
                x = ax;
                y = ay;
            }
            /* A press on the armed EXIT closes the window: the press ends
             * with it, or GTK would go on handling it on the window gone
             * (the full-screen window's own press handling). */
            if (!mtdraw_touch_down_at(x, y))
                return TRUE;
            /* With no contact marked down, this sets the status to CLEAR and redraws the boxes,
               which is how an EXIT armed by a press appears. */
            if (mtdraw_image && mtdraw_area)
                mt_report_done(NULL, 0);
        }
    } else if (e->type == GDK_CONFIGURE) {
        /* A size change rebuilds the image on the next draw. */
        mtdraw_redraw = 1;
    }
    return FALSE;
}

static gboolean on_mtdraw_event(GtkWidget *w, GdkEvent *e, gpointer unused) { return mtdraw_event(w, e); }

void mtdraw_open_window(int full_screen)
{
    /* Returns when the window is already open or the controller is no ZYFA. */
    if (mtdraw_area || !ctl_is_zyfa())
        return;
    /* Each opening starts disarmed at 64 by 64. */
    mtdraw_exit_armed = 0;
    mtdraw_cols = 64;
    mtdraw_rows = 64;
    /* Block 7 gives the grid: bytes 7 and 8 when byte 7 is nonzero, else bytes 5 and 6; a failed
       read keeps 64 by 64. */
    if (ctl_read_block(7, NULL)) {
        const uint8_t *b = ctl_block_buffer(7);
        if (b[7] != 0) {
            mtdraw_cols = b[7];
            mtdraw_rows = b[8];
        } else {
            mtdraw_cols = b[5];
            mtdraw_rows = b[6];
        }
        /* The guide marks divide by the columns and put the boxes at columns
         * cols - 5 and rows rows - 4: a grid too small for them is no grid. */
        if (mtdraw_cols < 5 || mtdraw_rows < 4) {
            mtdraw_cols = 64;
            mtdraw_rows = 64;
        }
    }
    /* The parser and the last positions start clean for each opening. */
    mtdraw_clear_contacts();
    touch_win_open(&mtdraw_win, full_screen, "MultiDraw", mtdraw_close, mtdraw_event, G_CALLBACK(on_mtdraw_event),
                   G_CALLBACK(on_mtdraw_draw), mtdraw_parse_report);
}
