/* Controller Info window and Terminal window. */
#include <string.h>

#include "frame.h"
#include "tapcal.h"

/* ---- Controller Info ---- */

char info_type[INFO_TEXT_SIZE], info_product[INFO_TEXT_SIZE], info_features[INFO_TEXT_SIZE],
    info_errors[INFO_TEXT_SIZE], info_port[INFO_TEXT_SIZE];
/* The Info window now open, or NULL. It is set only once the window is built, and cleared before
   any destroy, so that on_info_destroy and a second close find nothing left to do. */
GtkWidget *info_window;

/* Each text is cut to INFO_TEXT_SIZE - 1 bytes. The window reads these buffers only when it is
   built, so they must be set before info_open_window; a window already open keeps its old labels. */
void info_set_texts(const char *type, const char *product, const char *features, const char *errors, const char *port)
{
    g_strlcpy(info_type, type, sizeof info_type);
    g_strlcpy(info_product, product, sizeof info_product);
    g_strlcpy(info_features, features, sizeof info_features);
    g_strlcpy(info_errors, errors, sizeof info_errors);
    g_strlcpy(info_port, port, sizeof info_port);
}

void info_close(void)
{
    if (info_window) {
        /* The global is cleared before the destroy, so the "destroy" handler that runs inside
           gtk_widget_destroy finds no match. */
        GtkWidget *w = info_window;
        info_window = NULL;
        gtk_widget_destroy(w);
    }
}

static gboolean info_timed_close(gpointer unused)
{
    /* The source ends here by returning FALSE, so its slot is emptied rather than left naming a
       source that is gone. */
    tmr_slots[TMR_AUTOCLOSE] = 0;
    info_close();
    return FALSE;
}

static void on_info_destroy(GtkWidget *w, gpointer unused)
{
    /* A destroy that came from elsewhere, such as the window manager, forgets the window only if
       it is still the current one. An older window's late destroy leaves a newer window in place. */
    if (info_window == w)
        info_window = NULL;
}

static void on_info_ok(GtkButton *b, gpointer unused) { info_close(); }

static GtkWidget *left_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    return l;
}

/* When close_after_ms is 0, no timed close is set. Otherwise any earlier timer is stopped first,
   so that only one timed close is pending. */
void info_open_window(unsigned close_after_ms)
{
    g_debug("Controller Info shown");
    /* Opening again replaces any open window, which then shows the current texts. */
    info_close();
    if (close_after_ms) {
        tmr_stop(TMR_AUTOCLOSE);
        tmr_start(TMR_AUTOCLOSE, close_after_ms, info_timed_close);
    }
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), "Controller Info");
    gtk_container_set_border_width(GTK_CONTAINER(w), 5);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 20);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 20);
    /* With homogeneous columns the frames span both columns, and OK in column 1 takes the right
       half of its row. */
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_container_add(GTK_CONTAINER(w), grid);
    GtkWidget *reports = gtk_frame_new("Reports");
    GtkWidget *rbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(rbox), left_label(info_type), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(rbox), left_label(info_product), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(rbox), left_label(info_features), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(rbox), left_label(info_errors), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(reports), rbox);
    gtk_grid_attach(GTK_GRID(grid), reports, 0, 0, 2, 1);
    GtkWidget *port = gtk_frame_new("Comm Port");
    gtk_container_add(GTK_CONTAINER(port), left_label(info_port));
    gtk_grid_attach(GTK_GRID(grid), port, 0, 1, 2, 1);
    GtkWidget *ok = gtk_button_new_with_label("OK");
    gtk_grid_attach(GTK_GRID(grid), ok, 1, 2, 1, 1);
    g_signal_connect(ok, "clicked", G_CALLBACK(on_info_ok), NULL);
    g_signal_connect(w, "destroy", G_CALLBACK(on_info_destroy), NULL);
    info_window = w;
    gtk_widget_show_all(w);
}

/* ---- Terminal ---- */

char term_lines[TERM_LINES][TERM_LINE_SIZE];
/* term_cur is the ring slot being written, term_first the oldest shown slot, and term_shown the
   count of finished lines after it. term_need_redraw is read by term_redraw_tick. */
int term_cur, term_first, term_shown, term_visible, term_line_height = 10, term_need_redraw;
/* Nonzero while on_term_draw runs. It keeps a draw from starting inside another, and it holds back
   the redraw tick. */
static int term_drawing;
char term_linebuf[TERM_LINE_SIZE];
GtkWidget *term_window, *term_area;
win_record term_record;

/* frame assembly */
static frame_asm term_asm;
/* term_touching is set after a Tembra touch frame, so that later ones print '.' and a release
   prints 'U'. term_expected and term_seen count the Zyfa records that the current line waits for
   and has gathered. */
static int term_touching, term_expected, term_seen;
static void linebuf_clear(void);

/* Unlike term_clear, this also drops the line buffer, any half-assembled frame and the touch
   state, and it restores the line height. */
void term_reset(void)
{
    memset(term_lines, 0, sizeof term_lines);
    term_cur = term_first = term_shown = 0;
    term_line_height = 10;
    linebuf_clear();
    frame_reset(&term_asm);
    term_touching = term_expected = term_seen = 0;
    term_need_redraw = 1;
}

void term_clear(void)
{
    memset(term_lines, 0, sizeof term_lines);
    term_cur = term_first = term_shown = 0;
    term_need_redraw = 1;
    if (term_area)
        gtk_widget_queue_draw(term_area);
}

void term_append(const char *text)
{
    char *line = term_lines[term_cur];
    if (strlen(line) + strlen(text) < 79)
        strcat(line, text);
}

/* The finished lines that fit an area of height h. The line being written
 * takes a place of the ring too, so at most TERM_LINES - 1 finished lines
 * are kept; and one at least, so that the newest line is always there. */
static int term_fit(int h)
{
    /* Rows that fit, less 4 when there are more than 4. For example, height 300 with 10-pixel
       lines gives 30 - 4 = 26. Height 30 gives 3, which stays 3. Height 5 gives 0, which becomes
       1. */
    int v = h / term_line_height;
    if (v > 4)
        v -= 4;
    if (v > TERM_LINES - 1)
        v = TERM_LINES - 1;
    return v < 1 ? 1 : v;
}

static void term_compute_visible(void)
{
    /* With no area, the height is taken as TERM_LINES rows of 10 pixels. */
    term_visible = term_fit(term_area ? gtk_widget_get_allocated_height(term_area) : TERM_LINES * 10);
}

void term_new_line(void)
{
    term_compute_visible();
    term_cur = (term_cur + 1) % TERM_LINES;
    term_lines[term_cur][0] = 0;
    term_shown++;
    /* the oldest lines go until the newest ones fit (more than one when the
     * window was made smaller) */
    while (term_shown > term_visible) {
        /* A dropped slot is emptied so that the draw loop skips it, and so that it is blank when
           the ring reuses it. */
        term_lines[term_first][0] = 0;
        term_first = (term_first + 1) % TERM_LINES;
        term_shown--;
    }
    term_need_redraw = 1;
}

/* The first shown line that the area of height h shows: the newest lines
 * when the window was made smaller than its lines. */
static int term_first_on_screen(int h)
{
    int skip = term_shown - term_fit(h);
    return skip > 0 ? skip : 0;
}

/* The line-building buffer takes only what fits; a line that outgrew it
 * would be too long for the terminal (79 characters or more) and is not
 * printed, as an unbounded buffer's text would not be. */
static int term_linebuf_overflow;

static void linebuf_clear(void)
{
    term_linebuf[0] = 0;
    term_linebuf_overflow = 0;
}

static void linebuf_add(const char *text)
{
    /* The first piece that does not fit marks the line as overflowed. Later pieces may still fit,
       but term_end_frame then prints none of the line. */
    if (strlen(term_linebuf) + strlen(text) < sizeof term_linebuf)
        strcat(term_linebuf, text);
    else
        term_linebuf_overflow = 1;
}

/* Adds " number" to the buffer and prints the buffer on the current line unless it overflowed. It
   then starts a new line and clears term_expected, so only a frame that carries a count starts the
   next line. The buffer itself is cleared only by such a frame. */
void term_end_frame(int number)
{
    char n[16];
    snprintf(n, sizeof n, " %d", number);
    linebuf_add(n);
    if (!term_linebuf_overflow)
        term_append(term_linebuf);
    term_new_line();
    term_expected = 0;
}

static void term_tembra_frame(const uint8_t *f, int touching)
{
    char line[32];
    /* X and Y are little-endian 16-bit values in bytes 3–4 and 5–6. %02X is a minimum width, so
       values over 0xFF print more digits. */
    int x = f[3] | f[4] << 8, y = f[5] | f[6] << 8;
    if (touching) {
        snprintf(line, sizeof line, "%c %02X %02X", term_touching ? '.' : 'D', x, y);
        term_append(line);
        term_new_line();
        term_touching = 1;
    } else {
        /* A release prints 'U' only after a touch. Frames without touches that follow print
           nothing. */
        if (term_touching) {
            snprintf(line, sizeof line, "U %02X %02X", x, y);
            term_append(line);
            term_new_line();
        }
        term_touching = 0;
    }
}

static int zyfa_format(void)
{
    /* The bits are tested in this order and the first one set wins; with none set, layout 4 is
       used. */
    if (ctl_zyfa_mode & 0x20000)
        return 0;
    if (ctl_zyfa_mode & 0x2000)
        return 1;
    if (ctl_zyfa_mode & 0x400000)
        return 2;
    if (ctl_zyfa_mode & 0x40000)
        return 3;
    return 4;
}

static void term_zyfa_frame(const uint8_t *f, int format)
{
    static const struct {
        int records, size, first, count_at, numbered;
    } layouts[5] = {{4, 15, 0, 61, 1}, {6, 10, 1, 61, 1}, {7, 8, 1, 57, 1}, {10, 6, 1, 61, 1}, {10, 6, 1, 61, 0}};
    const int count = f[layouts[format].count_at];
    /* A count of 101 or more discards the whole frame, its records included. */
    if (count >= 101)
        return;
    /* A nonzero count starts a new line and throws away any unfinished one. A count of 0 carries
       on the line already begun. */
    if (count > 0) {
        term_expected = count;
        term_seen = 0;
        linebuf_clear();
    }
    for (int r = 0; r < layouts[format].records; r++) {
        const uint8_t *rec = f + layouts[format].first + r * layouts[format].size;
        int flags, id, x, y, present;
        /* Layout 0 keeps flags in byte 1 and Y in bytes 7–8, and any nonzero flags mean the record
           is present. The other layouts start at byte 0 and need flag bit 2. */
        if (format == 0) {
            flags = rec[1];
            id = rec[2];
            x = rec[3] | rec[4] << 8;
            y = rec[7] | rec[8] << 8;
            present = flags != 0;
        } else {
            flags = rec[0];
            id = rec[1];
            x = rec[2] | rec[3] << 8;
            y = rec[4] | rec[5] << 8;
            present = (flags & 4) != 0;
        }
        if (!present)
            continue;
        term_seen++;
        char text[40];
        /* 'D' needs both low flag bits set. For example, id 1, flags 7, X 0x123 and Y 0x45 give
           "1D.123.045 ". */
        snprintf(text, sizeof text, "%d%c.%03X.%03X ", id, (flags & 3) == 3 ? 'D' : 'U', x, y);
        linebuf_add(text);
    }
    /* The line ends once the count is reached, which may take several frames. For example, a count
       of 10 with 4-record frames that are full ends on the third frame. */
    if (term_expected && term_seen == term_expected)
        term_end_frame(layouts[format].numbered ? (f[62] | f[63] << 8) : 0);
}

static int term_frame_done(void *ctx, const uint8_t *frame, int size)
{
    /* A Tembra HID frame is a touch when byte 2 is 3. A Tembra USB frame is a touch when both top
       bits of byte 2 are set. */
    if (ctl_is_tembra_hid())
        term_tembra_frame(frame, frame[2] == 3);
    else if (ctl_is_tembra_usb())
        term_tembra_frame(frame, (frame[2] & 0xC0) == 0xC0);
    else if (ctl_is_zyfa())
        term_zyfa_frame(frame, zyfa_format());
    return lsn_is_active(LSN_TERMINAL);
}

void term_format_report(const uint8_t *bytes, int length, int active)
{
    /* Frames are assembled only while the terminal listens, in the stream format of the current
       controller kind and port. */
    if (lsn_is_active(LSN_TERMINAL))
        frame_feed(&term_asm, frame_stream_of(ctl_kind, ctl_port_type), bytes, length, term_frame_done, NULL);
}

gboolean term_redraw_tick(gpointer unused)
{
    /* Many new lines between ticks make one redraw. A tick that falls during a draw leaves the
       flag set, so the next tick redraws. */
    if (!term_drawing && term_need_redraw) {
        term_need_redraw = 0;
        if (term_area)
            gtk_widget_queue_draw(term_area);
    }
    return TRUE;
}

static gboolean on_term_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    if (term_drawing)
        return TRUE;
    term_drawing = 1;
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    draw_rectangle(cr, 1, 0, 0, width, height, 15);
    draw_set_colour(cr, 11);
    const int from = term_first_on_screen(height);
    /* k runs up to term_shown inclusive, so the line still being written (slot term_cur) is drawn
       last. Empty lines keep their row. */
    for (int k = from; k <= term_shown; k++) {
        const char *line = term_lines[(term_first + k) % TERM_LINES];
        if (!line[0])
            continue;
        draw_text(cr, 2, term_line_height * (k - from + 1), line);
    }
    term_drawing = 0;
    return TRUE;
}

/* Besides its own window's events, this is also called through term_record.event for key presses
   that the main window forwards while the Terminal is in front. */
static gboolean term_event(GtkWidget *w, GdkEvent *event)
{
    if (event->type == GDK_BUTTON_PRESS) {
        win_raise(&term_record);
    } else if (event->type == GDK_KEY_PRESS) {
        if (event->key.keyval == GDK_KEY_space) {
            term_clear();
        } else if (event->key.keyval == GDK_KEY_Escape) {
            term_close();
            /* Returning TRUE stops any further handling of an event whose window is gone. */
            return TRUE;
        }
    }
    return FALSE;
}

static gboolean on_term_event(GtkWidget *w, GdkEvent *event, gpointer unused) { return term_event(w, event); }

static void on_term_destroy(GtkWidget *w, gpointer unused)
{
    /* A destroy from the window manager undoes what term_open_window set up, but only for the
       current window. */
    if (term_window == w) {
        term_window = NULL;
        term_area = NULL;
        lsn_remove(LSN_TERMINAL);
        tmr_stop(TMR_TERMINAL);
        win_unregister(&term_record);
    }
}

void term_open_window(void)
{
    /* Only one Terminal exists; asking again while it is open does nothing. Each new one starts
       from a reset state. */
    if (term_window)
        return;
    term_reset();
    ui_new_child_window(&term_window);
    gtk_window_set_title(GTK_WINDOW(term_window), "Terminal");
    term_area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(term_window), term_area);
    gtk_widget_add_events(term_window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(term_window, "event", G_CALLBACK(on_term_event), NULL);
    g_signal_connect(term_area, "draw", G_CALLBACK(on_term_draw), NULL);
    g_signal_connect(term_window, "destroy", G_CALLBACK(on_term_destroy), NULL);
    gtk_widget_show_all(term_window);
    term_record.widget = term_window;
    term_record.close = term_close;
    term_record.event = term_event;
    g_strlcpy(term_record.title, "Terminal", sizeof term_record.title);
    win_register(&term_record);
    win_raise(&term_record);
    lsn_add(LSN_TERMINAL, term_format_report);
    tmr_stop(TMR_TERMINAL);
    tmr_start(TMR_TERMINAL, 30, term_redraw_tick);
}

void term_close(void)
{
    lsn_remove(LSN_TERMINAL);
    tmr_stop(TMR_TERMINAL);
    GtkWidget *w = term_window;
    /* The globals are cleared before the destroy, so on_term_destroy finds no match and does not
       repeat the teardown. This is safe to call when no window is open. */
    term_window = NULL;
    term_area = NULL;
    if (w)
        gtk_widget_destroy(w);
    win_unregister(&term_record);
}

void term_snapshot(char *out, size_t size)
{
    out[0] = 0;
    /* These are the lines on_term_draw shows, each followed by a newline and cut to size by
       g_strlcat. With no area, every shown line is taken. */
    const int from = term_area ? term_first_on_screen(gtk_widget_get_allocated_height(term_area)) : 0;
    for (int k = from; k <= term_shown; k++) {
        const char *line = term_lines[(term_first + k) % TERM_LINES];
        if (!line[0])
            continue;
        g_strlcat(out, line, size);
        g_strlcat(out, "\n", size);
    }
}
