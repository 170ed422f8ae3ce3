/* Sensor graph ("Multigraph"), capture ("Save Graph") and scope ("Scope")
 * windows. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "graph.h"
#include "tapcal.h"

/* Frame geometry from block 7, shared by the Multigraph and Save Graph: cell counts and the raw
   and compensated full scales. read_geometry refills it each time one of those windows opens. */
int graph_cols, graph_rows, graph_raw_fs, graph_comp_fs;

/* Reads block 7 into the frame geometry; 0 when the read fails or the
 * geometry has no cells (the cell sizes divide by the counts). */
static int read_geometry(void)
{
    /* The buffer comes from ctl_block_buffer and is filled by ctl_read_block.
       sensor_geometry_from_block7 runs only on a successful read, so a failed read leaves the
       previous geometry in place. */
    uint8_t *b = ctl_block_buffer(7);
    if (!ctl_read_block(7, b))
        return 0;
    sensor_geometry_from_block7(b, &graph_cols, &graph_rows, &graph_raw_fs, &graph_comp_fs);
    return graph_cols > 0 && graph_rows > 0;
}

/* A ZYFA report mode for the graph windows; a refused one is told (the
 * stream the window waits for would not come). Nothing is sent once the port
 * has closed. */
static int graph_report_mode(int mode)
{
    if (ctl_kind == CTL_KIND_NONE)
        return 0;
    if (zyfa_set_report_mode(mode))
        return 1;
    ui_show_message("Set Report Mode Failed", GTK_MESSAGE_WARNING, 1000);
    return 0;
}

/* When a counter is given, the text is scrambled in place before it is written, and the counter
   carries over between calls. Save Graph passes capture_chars so both of its tables share one
   running count. The Multigraph's CSV passes NULL and is written as plain text. */
static void write_text(FILE *f, char *text, size_t len, unsigned long *scramble_count)
{
    if (scramble_count)
        sensor_cse_scramble(text, len, scramble_count);
    fwrite(text, 1, len, f);
}

/* ================= Windows of the graph and the scope ================= */

/* What the Multigraph and the Scope window share: a child window with a
 * homogeneous grid, the drawing area in an etched frame over 4 x 4 cells, a
 * column of controls beside it, an off-screen image repainted by a 250 ms
 * tick (slot 14) and an entry in the window registry. */
typedef struct tool_win {
    /* Pointers to each window's own globals, so the shared code can read and clear the module's
       variables, such as graph_window or scope_area, through one struct. */
    GtkWidget **window, **area;
    cairo_surface_t **image;
    void (*new_image)(void);
    void (*close)(void);
    win_record record;
} tool_win;

static gboolean on_tool_draw(GtkWidget *w, cairo_t *cr, gpointer data)
{
    const tool_win *t = data;
    /* A draw can come before any configure event, so the image is made on first use. */
    if (!*t->image)
        t->new_image();
    cairo_set_source_surface(cr, *t->image, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

static gboolean on_tool_configure(GtkWidget *w, GdkEventConfigure *e, gpointer data)
{
    ((const tool_win *)data)->new_image();
    return TRUE;
}

static gboolean tool_event(tool_win *t, GdkEvent *event)
{
    /* A click raises the window in the registry. Escape closes it and stops the event; any other
       event passes on with FALSE. */
    if (event->type == GDK_BUTTON_PRESS)
        win_raise(&t->record);
    else if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) {
        t->close();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_tool_event(GtkWidget *w, GdkEvent *e, gpointer data) { return tool_event(data, e); }

static void on_tool_destroy(GtkWidget *w, gpointer data)
{
    const tool_win *t = data;
    /* tool_window_close clears *t->window before it destroys the widget. The destroy signal it
       sets off therefore finds no match and does not run close a second time. Only a destroy from
       outside, such as the window manager, reaches close here. */
    if (*t->window == w)
        t->close();
}

/* Makes the window and its area; returns the column for the controls. */
static GtkWidget *tool_window_new(tool_win *t, const char *title, GtkWidget **frame)
{
    /* The drawing frame takes grid columns 0 to 3 and the control column takes column 4. Because
       the grid is homogeneous, the drawing gets four fifths of the width. */
    ui_new_child_window(t->window);
    gtk_window_set_title(GTK_WINDOW(*t->window), title);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_add(GTK_CONTAINER(*t->window), grid);
    *t->area = gtk_drawing_area_new();
    *frame = gtk_frame_new(NULL);
    gtk_frame_set_shadow_type(GTK_FRAME(*frame), GTK_SHADOW_ETCHED_IN);
    gtk_container_add(GTK_CONTAINER(*frame), *t->area);
    gtk_grid_attach(GTK_GRID(grid), *frame, 0, 0, 4, 4);
    GtkWidget *col = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_grid_attach(GTK_GRID(grid), col, 4, 0, 1, 4);
    return col;
}

/* Shows the window, registers it under its title and starts its tick. */
static void tool_window_show(tool_win *t, gboolean (*event)(GtkWidget *, GdkEvent *), GSourceFunc tick)
{
    /* The signals get t itself as user data, so t must outlive the window; both tool_win values
       are static. */
    g_signal_connect(*t->area, "draw", G_CALLBACK(on_tool_draw), t);
    g_signal_connect(*t->area, "configure-event", G_CALLBACK(on_tool_configure), t);
    gtk_widget_add_events(*t->window, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(*t->window, "event", G_CALLBACK(on_tool_event), t);
    g_signal_connect(*t->window, "destroy", G_CALLBACK(on_tool_destroy), t);
    gtk_widget_show_all(*t->window);
    t->record.widget = *t->window;
    t->record.close = t->close;
    t->record.event = event;
    g_strlcpy(t->record.title, gtk_window_get_title(GTK_WINDOW(*t->window)), sizeof t->record.title);
    win_register(&t->record);
    win_raise(&t->record);
    /* The Multigraph and the Scope share the TMR_GRAPH slot and the LSN_GRAPH listener. Starting
       one window's tick stops whatever tick was running. */
    tmr_stop(TMR_GRAPH);
    tmr_start(TMR_GRAPH, 250, tick);
}

/* Takes the window away: its tick, its listener, its widgets and image. */
static void tool_window_close(tool_win *t)
{
    tmr_stop(TMR_GRAPH);
    lsn_remove(LSN_GRAPH);
    /* The globals are cleared before gtk_widget_destroy, so on_tool_destroy and any handler that
       tests graph_area or scope_area see the window as already gone. */
    GtkWidget *w = *t->window;
    *t->window = NULL;
    *t->area = NULL;
    if (w)
        gtk_widget_destroy(w);
    if (*t->image)
        cairo_surface_destroy(*t->image);
    *t->image = NULL;
    win_unregister(&t->record);
}

/* ================= Multigraph ================= */

GtkWidget *graph_window, *graph_area, *graph_frame, *graph_counts_label, *graph_size_label;
GtkWidget *graph_raw_button, *graph_comp_button, *graph_snapshot_button, *graph_3d_check, *graph_stretch_check,
    *graph_rotation_combo;
cairo_surface_t *graph_image;
int graph_mode;
sensor_parser graph_parser;
/* graph_work is the matrix the parser fills. graph_saved is the copy taken for a snapshot.
   graph_display is graph_work rotated for drawing. All three index a cell as row * SENSOR_DIM +
   column. */
int16_t graph_work[SENSOR_CELLS], graph_saved[SENSOR_CELLS], graph_display[SENSOR_CELLS];
static void graph_new_image(void);
static tool_win graph_tool = {.window = &graph_window, .area = &graph_area, .image = &graph_image,
                              .new_image = graph_new_image, .close = graph_close_multigraph};

int graph_full_scale(int mode)
{
    /* A full scale of 0 from block 7 becomes 1, because callers divide by it. graph_bar_faces, for
       example, divides v * hs by f. */
    int fs = mode == SENSOR_MODE_COMP ? graph_comp_fs : graph_raw_fs;
    return fs ? fs : 1;
}

int graph_heat_of(int value, int mode)
{
    /* Compensated values are signed, so their magnitude is doubled against the compensated full
       scale. For example, -300 with comp full scale 1000 is looked up as 600 of 1000. Raw values
       go in as they are. */
    if (mode == SENSOR_MODE_COMP)
        return draw_heat_index(fabs((double)value) * 2, graph_full_scale(mode));
    return draw_heat_index(value, graph_full_scale(mode));
}

/* The Multigraph's colours as cairo sources made once, the 257 heat
 * colours and the palette: a 3-D field of 255 x 255 cells sets some 260000
 * sources, and cairo_set_source_rgb makes a new pattern for each. */
static cairo_pattern_t *heat_source(int heat)
{
    static cairo_pattern_t *ramp[257];
    /* Out-of-range heats are clamped to 0 or 256. Each of the 257 entries is created on first use
       and then reused for every later call. */
    heat = heat < 0 ? 0 : heat > 256 ? 256 : heat;
    if (!ramp[heat]) {
        GdkRGBA c;
        gdk_rgba_parse(&c, draw_heat_colour(heat));
        ramp[heat] = cairo_pattern_create_rgb(c.red, c.green, c.blue);
    }
    return ramp[heat];
}

static cairo_pattern_t *palette_source(int colour)
{
    static cairo_pattern_t *pal[DRAW_COLOURS];
    /* An index outside the palette falls back to colour 0. A palette string that gdk_rgba_parse
       rejects becomes black. */
    colour = colour < 0 || colour >= DRAW_COLOURS ? 0 : colour;
    if (!pal[colour]) {
        GdkRGBA c;
        if (!gdk_rgba_parse(&c, draw_palette[colour]))
            gdk_rgba_parse(&c, "#000000");
        pal[colour] = cairo_pattern_create_rgb(c.red, c.green, c.blue);
    }
    return pal[colour];
}

static void quad_path(cairo_t *cr, const int *p)
{
    /* p holds four x,y corners in drawing order, closed back to the first. */
    cairo_move_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[2], p[3]);
    cairo_line_to(cr, p[4], p[5]);
    cairo_line_to(cr, p[6], p[7]);
    cairo_close_path(cr);
}

/* A heat polygon as draw_heat_polygon draws it: outline of 0.5 (the line
 * width the caller has set) in a palette colour, then filled in a heat
 * colour. */
static void heat_poly(cairo_t *cr, int heat, const int *p, int outline)
{
    quad_path(cr, p);
    cairo_set_source(cr, palette_source(outline));
    cairo_stroke_preserve(cr);
    cairo_set_source(cr, heat_source(heat));
    cairo_fill(cr);
}

void graph_draw_flat(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int stretch, int mode)
{
    /* The background is filled before the size check, so an empty field still clears the image. */
    draw_rectangle(cr, 1, 0, 0, w, h, 2);
    if (dr < 1 || dc < 1)
        return;
    /* The 0.5 outline width is set here for heat_poly, and the caller's width is restored at the
       end. */
    double old_width = draw_swap_line_width(cr, 0.5);
    int cw, ch;
    /* With Stretch, cells fill each axis on their own. For example, 400 x 300 with dc = 20 and dr
       = 10 gives 20 x 30 cells. Without it, cells are square and sized by the axis with more
       cells, so the same field gives 20 x 20 and leaves the bottom rows of the area empty. */
    if (stretch) {
        cw = (int)lround((double)w / dc);
        ch = (int)lround((double)h / dr);
    } else {
        cw = ch = (int)lround(dr < dc ? (double)w / dc : (double)h / dr);
    }
    for (int i = 0; i < dr; i++)
        for (int j = 0; j < dc; j++) {
            int p[8] = {j * cw, i * ch, (j + 1) * cw, i * ch, (j + 1) * cw, (i + 1) * ch, j * cw, (i + 1) * ch};
            /* The source row stride is SENSOR_DIM, not dc, so d must be laid out like
               graph_display. */
            heat_poly(cr, graph_heat_of(d[i * SENSOR_DIM + j], mode), p, 5);
        }
    draw_swap_line_width(cr, old_width);
}

void graph_bars_layout(struct graph_bars *b, int W, int dr, int dc, int mode)
{
    b->dr = dr;
    /* m is the larger cell count. Each row shifts the next one back by dx, half a cell of the
       width, and span is what is left for the cells themselves. For example, W = 600 and dr = dc =
       10 gives dx = 30 and span = 300. Then cw = 27, hb = 81, hs = 64.8, and t = rdx = 30. */
    b->m = dr > dc ? dr : dc;
    b->dx = ((double)W / b->m) * 0.5;
    b->span = W - b->dx * dr;
    /* If the row shifts leave less than half of W, dx shrinks by a tenth per pass until span
       reaches W / 2 again. */
    while (b->span < W * 0.5) {
        b->dx *= 0.9;
        b->span = W - b->dx * dr;
    }
    b->cw = b->span * 0.9 / b->m;
    b->hb = dr * b->cw * 0.3;
    b->hs = b->hb * 0.8;
    b->t = (int)lround(b->span / b->m);
    b->rdx = (int)lround(b->dx);
    b->f = graph_full_scale(mode);
}

void graph_bar_faces(const struct graph_bars *b, int i, int j, int v, int topf[8], int front[8], int side[8])
{
    /* Row j = 0 is shifted furthest right, by (dr - 1) * dx. Each later row moves one dx left and
       span / m further down. Together these give the receding slant of the field. */
    double x0 = (b->dr - 1 - j) * b->dx + i * b->cw + b->span * 0.05;
    int left = (int)lround(x0), right = (int)lround(x0 + b->cw);
    int bottom = (int)lround(b->span * j / b->m + b->hb);
    /* A value equal to the full scale raises the top by hs above the bottom. Negative values push
       the top below the bottom. */
    int top = (int)lround(b->span * j / b->m + b->hb - v * b->hs / b->f);
    int t = b->t, rdx = b->rdx;
    /* The top face is the front edge moved by (rdx, -t). The side face joins the front's right
       edge to that moved edge. */
    const int tp[8] = {left, top, left + rdx, top - t, right + rdx, top - t, right, top};
    const int fr[8] = {left, top, right, top, right, bottom, left, bottom};
    const int sd[8] = {right, top, right + rdx, top - t, right + rdx, bottom - t, right, bottom};
    memcpy(topf, tp, sizeof tp);
    memcpy(front, fr, sizeof fr);
    memcpy(side, sd, sizeof sd);
}

/* Each bar is its three faces as heat polygons outlined in colour 0: the top
 * face, the front face, the side face, in this order. Without smoothing a
 * pixel is painted when its centre lies inside what is drawn, and that
 * lets the bar be drawn in four steps instead of six, pixel for pixel the
 * same:
 * - the front face's outline lies on whole-pixel lines and reaches a
 *   quarter of a pixel either side of them (its corners too): it covers no
 *   pixel centre and draws nothing;
 * - the side face's outline reaches no further left than a quarter of a
 *   pixel from its left edge, x = right (the joins at its corners are
 *   bounded by the edges' offset lines): it covers no pixel centre of the
 *   front face, all of which lie left of x = right, so the front face may
 *   be filled after it, in one fill with the side face (both in heat entry
 *   256; the two share no pixel centre).
 * tst_tapcal_graph compares the field with its polygons drawn one by one. */
void graph_draw_3d(cairo_t *cr, int W, int h, const int16_t *d, int dr, int dc, int mode)
{
    draw_rectangle(cr, 1, 0, 0, W, h, 2);
    if (dr < 1 || dc < 1)
        return;
    double old_width = draw_swap_line_width(cr, 0.5);
    /* the faces have whole-pixel corners: no smoothing needed, and a field
     * of thousands of bars draws several times faster without it */
    cairo_antialias_t old_aa = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    struct graph_bars b;
    graph_bars_layout(&b, W, dr, dc, mode);
    /* Columns run in the outer loop and rows in the inner one, so each row's bars, drawn later and
       lower, are painted over the rows behind them. */
    for (int i = 0; i < dc; i++)
        for (int j = 0; j < dr; j++) {
            int v = d[j * SENSOR_DIM + i], topf[8], front[8], side[8];
            graph_bar_faces(&b, i, j, v, topf, front, side);
            heat_poly(cr, graph_heat_of(v, mode), topf, 0);
            /* The side outline is stroked on its own in colour 0 before the joint fill. Its stroke
               falls inside the side face's pixels, so the fill that follows covers it there. */
            quad_path(cr, side);
            cairo_set_source(cr, palette_source(0));
            cairo_stroke(cr);
            quad_path(cr, front);
            quad_path(cr, side);
            cairo_set_source(cr, heat_source(256));
            cairo_fill(cr);
        }
    /* The caller's antialiasing and line width are restored, so later drawing on the same context
       is not affected. */
    cairo_set_antialias(cr, old_aa);
    draw_swap_line_width(cr, old_width);
}

static void graph_new_image(void)
{
    if (graph_image)
        cairo_surface_destroy(graph_image);
    int w = gtk_widget_get_allocated_width(graph_area), h = gtk_widget_get_allocated_height(graph_area);
    /* A zero-size allocation still gets a 1 x 1 surface, so the draw handler always has a surface
       to paint. */
    graph_image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w > 0 ? w : 1, h > 0 ? h : 1);
}

static void graph_render(void)
{
    if (!graph_area)
        return;
    /* With no active rotation entry the combo gives -1, which yields -90 and is clamped to 0
       below. */
    int rotation = 90 * gtk_combo_box_get_active(GTK_COMBO_BOX(graph_rotation_combo));
    int threed = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(graph_3d_check));
    int stretch = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(graph_stretch_check));
    int dr, dc;
    sensor_rotate(graph_work, graph_rows, graph_cols, rotation < 0 ? 0 : rotation, graph_display, &dr, &dc);
    if (!graph_image)
        graph_new_image();
    cairo_t *cr = cairo_create(graph_image);
    int w = cairo_image_surface_get_width(graph_image), h = cairo_image_surface_get_height(graph_image);
    if (threed)
        graph_draw_3d(cr, gtk_widget_get_allocated_width(graph_frame), h, graph_display, dr, dc, graph_mode);
    else
        graph_draw_flat(cr, w, h, graph_display, dr, dc, stretch, graph_mode);
    cairo_destroy(cr);
    char text[64];
    /* Low and high are shown, then reset: low to a value above any int16_t, high to 0. These are
       the usual start values for a running minimum and maximum. */
    snprintf(text, sizeof text, "Low=%d\nHigh=%d", graph_parser.low, graph_parser.high);
    gtk_label_set_text(GTK_LABEL(graph_counts_label), text);
    graph_parser.low = 65536;
    graph_parser.high = 0;
}

static void graph_on_frame(sensor_parser *p, void *ctx)
{
    /* A snapshot copies the current frame before the save dialog, so the saved file holds exactly
       the frame in which the request was served. The request flags are cleared here so it is
       served only once. */
    if (p->snapshot_pending) {
        memcpy(graph_saved, graph_work, sizeof graph_saved);
        p->snapshot_pending = p->snapshot_request = 0;
        FILE *f = ui_choose_save_file(graph_window, "*.csv");
        if (f) {
            size_t len;
            char *t = sensor_csv_text(graph_saved, graph_rows, graph_cols, graph_mode, graph_raw_fs, graph_comp_fs,
                                      &len);
            if (t)
                write_text(f, t, len, NULL);
            free(t);
            ui_finish_save(f);
        }
        /* The window can be gone by the time the save dialog returns; then nothing is drawn. */
        if (!graph_window)
            return;
    }
    graph_render();
}

void graph_parse_report(const uint8_t *bytes, int length, int active)
{
    /* Reports are dropped once the window has closed, even if the listener is still in place. */
    if (graph_window)
        sensor_feed_report(&graph_parser, bytes, length);
}

/* 0 when the controller refused the mode: the window goes on as it was. */
static int graph_set_mode(int mode)
{
    /* The compensated mode asks for report mode 12 and the others ask for 4. On refusal, the
       previous mode, matrix and counts are left as they were. */
    if (!graph_report_mode(mode == SENSOR_MODE_COMP ? 12 : 4))
        return 0;
    graph_mode = mode;
    /* The matrix is cleared so cells from the old mode are not drawn against the new mode's full
       scale. */
    memset(graph_work, 0, sizeof graph_work);
    graph_parser.low = 65536;
    graph_parser.high = 0;
    return 1;
}

static void on_raw(GtkButton *b, gpointer u) { graph_set_mode(SENSOR_MODE_RAW); }
static void on_comp(GtkButton *b, gpointer u) { graph_set_mode(SENSOR_MODE_COMP); }
/* Only the request is set here. The parser turns it into snapshot_pending, and graph_on_frame
   serves it on the next frame. */
static void on_snapshot(GtkButton *b, gpointer u) { graph_parser.snapshot_request = 1; }

static gboolean graph_tick(gpointer unused)
{
    /* The tick only queues a draw of the image. Rendering happens per frame, in graph_on_frame. */
    if (graph_area)
        gtk_widget_queue_draw(graph_area);
    return TRUE;
}

static gboolean graph_event(GtkWidget *w, GdkEvent *e) { return tool_event(&graph_tool, e); }

static GtkWidget *framed(const char *title, GtkWidget *child)
{
    GtkWidget *f = gtk_frame_new(title);
    gtk_container_add(GTK_CONTAINER(f), child);
    return f;
}

void graph_open_multigraph(void)
{
    /* A second open while the window exists does nothing, and so does an open whose geometry read
       fails or has no cells. */
    if (graph_window || !read_geometry())
        return;
    /* The parser is zeroed before its fields are set, so no state from an earlier window carries
       over. It writes into graph_work at the block 7 size. */
    memset(&graph_parser, 0, sizeof graph_parser);
    graph_parser.matrix = graph_work;
    graph_parser.rows = graph_rows;
    graph_parser.cols = graph_cols;
    graph_parser.track = 1;
    graph_parser.on_frame = graph_on_frame;
    graph_mode = SENSOR_MODE_NONE;
    GtkWidget *col = tool_window_new(&graph_tool, "Multigraph", &graph_frame);
    graph_raw_button = gtk_button_new_with_label("Raw");
    graph_comp_button = gtk_button_new_with_label("Comp");
    graph_snapshot_button = gtk_button_new_with_label("Snapshot");
    graph_3d_check = gtk_check_button_new_with_label("3D");
    graph_stretch_check = gtk_check_button_new_with_label("Stretch");
    graph_rotation_combo = gtk_combo_box_text_new();
    static const char *rot[4] = {"0", "90", "180", "270"};
    for (int i = 0; i < 4; i++)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(graph_rotation_combo), rot[i]);
    gtk_combo_box_set_active(GTK_COMBO_BOX(graph_rotation_combo), 0);
    char size[64];
    snprintf(size, sizeof size, "%d x %d", graph_rows, graph_cols);
    graph_size_label = gtk_label_new(size);
    graph_counts_label = gtk_label_new("Low= 0000\nHigh= 0000");
    GtkWidget *items[] = {graph_raw_button, graph_comp_button, graph_snapshot_button, graph_3d_check,
                          graph_stretch_check, graph_rotation_combo, framed("Matrix Size", graph_size_label),
                          framed("Counts", graph_counts_label)};
    for (size_t i = 0; i < sizeof items / sizeof items[0]; i++)
        gtk_box_pack_start(GTK_BOX(col), items[i], FALSE, FALSE, 0);
    g_signal_connect(graph_raw_button, "clicked", G_CALLBACK(on_raw), NULL);
    g_signal_connect(graph_comp_button, "clicked", G_CALLBACK(on_comp), NULL);
    g_signal_connect(graph_snapshot_button, "clicked", G_CALLBACK(on_snapshot), NULL);
    /* The window is shown and the listener added before the report mode is set, so the first
       frames of the new mode have a window and a parser to reach. */
    tool_window_show(&graph_tool, graph_event, graph_tick);
    lsn_add(LSN_GRAPH, graph_parse_report);
    if (!graph_set_mode(SENSOR_MODE_RAW))
        graph_close_multigraph(); /* no sensor data would come */
}

void graph_close_multigraph(void)
{
    if (!graph_window)
        return;
    tool_window_close(&graph_tool);
    /* Report mode 6 is sent only if this window set a mode. A Multigraph closed because its first
       mode was refused sends nothing. */
    if (graph_mode != SENSOR_MODE_NONE)
        graph_report_mode(6);
    graph_mode = SENSOR_MODE_NONE;
}

/* ================= Save Graph ================= */

GtkWidget *capture_window, *capture_button;
/* Save Graph state: the frame count of the current capture, whether reports are being fed, and
   which mode the frames belong to. */
int capture_frames, capture_running, capture_mode;
/* Scramble counter for the saved file. It is reset on each open and carried across both tables of
   one file. */
unsigned long capture_chars;
static sensor_parser capture_parser;
static int16_t capture_work[SENSOR_CELLS], capture_raw[SENSOR_CELLS], capture_comp[SENSOR_CELLS];

static void capture_write(FILE *f)
{
    size_t len;
    /* The raw table is written first with mode argument 1, then the compensated table with 2, both
       in one file. */
    char *t = sensor_csv_text(capture_raw, graph_rows, graph_cols, 1, graph_raw_fs, graph_comp_fs, &len);
    if (t)
        write_text(f, t, len, &capture_chars);
    free(t);
    t = sensor_csv_text(capture_comp, graph_rows, graph_cols, 2, graph_raw_fs, graph_comp_fs, &len);
    if (t)
        write_text(f, t, len, &capture_chars);
    free(t);
}

static void capture_on_frame(sensor_parser *p, void *ctx)
{
    capture_frames++;
    /* Frames are counted from the Save click. At frame 3, with a snapshot pending, the raw frame
       is kept and the controller switched to compensated reports. At frame 5 the compensated frame
       is kept and the capture ends. */
    if (capture_frames == 3 && p->snapshot_pending) {
        memcpy(capture_raw, capture_work, sizeof capture_raw);
        capture_mode = SENSOR_MODE_COMP;
        /* refused, the next frames would be raw ones saved as compensated */
        if (!graph_report_mode(12))
            graph_close_capture();
    } else if (capture_frames == 5 && p->snapshot_pending) {
        /* The listener and feeding stop before the save dialog, so no further frame can reach this
           handler while the dialog is open. */
        lsn_remove(LSN_GRAPH);
        capture_running = 0;
        /* Report mode 6 is sent here because capture_running is already 0, so graph_close_capture
           will not send it again. */
        graph_report_mode(6);
        memcpy(capture_comp, capture_work, sizeof capture_comp);
        FILE *f = ui_choose_save_file(capture_window, "*.cse");
        if (f) {
            capture_write(f);
            ui_finish_save(f);
        }
        graph_close_capture();
    }
}

static void capture_parse_report(const uint8_t *bytes, int length, int active)
{
    if (capture_window && capture_running)
        sensor_feed_report(&capture_parser, bytes, length);
}

static void on_capture_save(GtkButton *b, gpointer u)
{
    /* The button stays disabled afterwards, so each window takes at most one capture. */
    gtk_widget_set_sensitive(capture_button, FALSE);
    capture_frames = 0;
    capture_parser.snapshot_pending = 0;
    sensor_parser_reset(&capture_parser);
    if (!graph_report_mode(4)) {
        graph_close_capture();
        return;
    }
    capture_running = 1;
    capture_mode = SENSOR_MODE_RAW;
    /* The request is armed at the start, so the parser can mark frames as pending a snapshot from
       the first one counted. */
    capture_parser.snapshot_request = 1; /* armed */
    lsn_add(LSN_GRAPH, capture_parse_report);
}

static gboolean on_capture_key(GtkWidget *w, GdkEventKey *e, gpointer u)
{
    if (e->keyval == GDK_KEY_Escape) {
        graph_close_capture();
        return TRUE;
    }
    return FALSE;
}

static void on_capture_destroy(GtkWidget *w, gpointer u)
{
    if (capture_window == w)
        graph_close_capture();
}

void graph_open_capture(void)
{
    /* Only ZYFA controllers are served, and an open requires a readable geometry with cells. */
    if (capture_window || !ctl_is_zyfa() || !read_geometry())
        return;
    memset(&capture_parser, 0, sizeof capture_parser);
    capture_parser.matrix = capture_work;
    capture_parser.rows = graph_rows;
    capture_parser.cols = graph_cols;
    capture_parser.on_frame = capture_on_frame;
    capture_frames = capture_running = 0;
    capture_mode = SENSOR_MODE_NONE;
    capture_chars = 0;
    capture_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(capture_window), "Save Graph");
    gtk_window_set_position(GTK_WINDOW(capture_window), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(capture_window), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(capture_window), 5);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    char size[64];
    snprintf(size, sizeof size, "   %d x %d    ", graph_rows, graph_cols);
    gtk_box_pack_start(GTK_BOX(box), framed("Matrix Size", gtk_label_new(size)), FALSE, FALSE, 0);
    capture_button = gtk_button_new_with_label("Save to File");
    gtk_box_pack_start(GTK_BOX(box), capture_button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(capture_window), box);
    g_signal_connect(capture_button, "clicked", G_CALLBACK(on_capture_save), NULL);
    g_signal_connect(capture_window, "key-press-event", G_CALLBACK(on_capture_key), NULL);
    g_signal_connect(capture_window, "destroy", G_CALLBACK(on_capture_destroy), NULL);
    gtk_widget_show_all(capture_window);
    /* The window is modal and runs a nested main loop. This call returns only after
       graph_close_capture leaves the loop. */
    gtk_main();
}

void graph_close_capture(void)
{
    if (!capture_window)
        return;
    /* The listener is removed and mode 6 sent only while a capture is running, so a window closed
       before Save, or after the capture finished, sends nothing. */
    lsn_remove(LSN_GRAPH);
    if (capture_running)
        graph_report_mode(6);
    capture_running = 0;
    GtkWidget *w = capture_window;
    capture_window = NULL;
    capture_button = NULL;
    if (w)
        gtk_widget_destroy(w);
    /* The nested loop started in graph_open_capture is left only when a window was actually torn
       down, once per open. */
    if (w)
        app_leave_nested_loop();
}

/* ================= Scope ================= */

GtkWidget *scope_window, *scope_area, *scope_scale_combo, *scope_comp_check, *scope_labels[4];
cairo_surface_t *scope_image;
/* scope_index is the x position of the next sample. scope_scale is an index into
   scope_scale_spans. scope_report_id is the first byte a report must carry to be plotted. */
int scope_index, scope_scale = SCOPE_DEFAULT_SCALE, scope_report_id;
/* Two int32 values per corner, in UL, UR, LL, LR order. The plotted value for each corner is the
   magnitude of its pair. */
int32_t scope_base[8], scope_live[8];
double scope_plotted[4];
int scope_last_x[4], scope_last_y[4];
const int scope_trace_colours[4] = {3, 7, 5, 13};
static void scope_new_image(void);
static tool_win scope_tool = {.window = &scope_window, .area = &scope_area, .image = &scope_image,
                              .new_image = scope_new_image, .close = scope_close};
/* Set when new points are drawn on the image, so scope_tick queues a draw only after data has
   arrived. */
static int scope_need_redraw;

int graph_read_corner_baseline(int32_t *base)
{
    const uint8_t *p;
    /* The baseline is read over whichever transport the controller uses. The corner data starts 3
       bytes into the USB reply and 8 bytes into the HID feature buffer. On a failed read, base
       keeps its old values. */
    if (ctl_is_tembra_usb()) {
        if (!usb_vendor_in(11, 0, 0, NULL, 35))
            return 0;
        p = ctl_usb_rx_buf + 3;
    } else {
        if (!hid_get_feature(144, 40))
            return 0;
        p = ctl_rx_buf + 8;
    }
    sensor_read_corners(p, base);
    return 1;
}

int scope_read_baseline(void) { return graph_read_corner_baseline(scope_base); }

void scope_draw_background(cairo_t *cr, int w, int h, int comp)
{
    draw_rectangle(cr, 1, 0, 0, w, h, 0);
    for (int i = 0; i < 10; i++) {
        int y = i * h / 10;
        /* The solid zero line sits at the middle for compensated traces, which can go negative,
           and at the ninth of ten lines for raw ones. For example, with h = 400 it is at y = 200
           or y = 360. The other lines are dashed. */
        if (i == (comp ? 5 : 9))
            draw_line(cr, 0, y, w, y, 15);
        else
            draw_dashed_line(cr, 0, y, w, y, 2);
    }
    for (int i = 0; i < 10; i++) {
        int x = i * w / 10;
        draw_dashed_line(cr, x, 0, x, h, 2);
    }
}

/* The check box is read only while its pointer is set; scope_close clears it first. */
static int scope_comp(void) { return scope_comp_check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(scope_comp_check)); }

static void scope_new_image(void)
{
    if (scope_image)
        cairo_surface_destroy(scope_image);
    int w = gtk_widget_get_allocated_width(scope_area), h = gtk_widget_get_allocated_height(scope_area);
    scope_image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w > 0 ? w : 1, h > 0 ? h : 1);
    cairo_t *cr = cairo_create(scope_image);
    scope_draw_background(cr, w, h, scope_comp());
    cairo_destroy(cr);
}

void scope_parse_report(const uint8_t *bytes, int length, int active)
{
    /* Reports shorter than 35 bytes, or with another report id, are ignored. */
    if (!scope_window || length < 35 || bytes[0] != scope_report_id)
        return;
    if (!scope_image)
        scope_new_image();
    int w = cairo_image_surface_get_width(scope_image), h = cairo_image_surface_get_height(scope_image);
    int comp = scope_comp();
    long span = scope_scale_spans[scope_scale];
    sensor_read_corners(bytes + 3, scope_live);
    int y[4];
    for (int c = 0; c < 4; c++) {
        double live = sensor_magnitude(scope_live[2 * c], scope_live[2 * c + 1]);
        double base = sensor_magnitude(scope_base[2 * c], scope_base[2 * c + 1]);
        /* With Comp, each corner plots its live magnitude minus the baseline's magnitude. Without
           Comp, it plots the live magnitude alone. */
        scope_plotted[c] = comp ? live - base : live;
        y[c] = scope_screen_y(scope_plotted[c], h, span, comp);
    }
    cairo_t *cr = cairo_create(scope_image);
    /* A new sweep repaints the background, wiping the previous sweep. It also starts each trace at
       its first point, so no line is drawn from the last sweep's end. */
    if (scope_index == 0) {
        scope_draw_background(cr, w, h, comp);
        for (int c = 0; c < 4; c++) {
            scope_last_x[c] = 0;
            scope_last_y[c] = y[c];
        }
    }
    for (int c = 0; c < 4; c++) {
        draw_line(cr, scope_last_x[c], scope_last_y[c], scope_index, y[c], scope_trace_colours[c]);
        scope_last_x[c] = scope_index;
        scope_last_y[c] = y[c];
    }
    cairo_destroy(cr);
    scope_need_redraw = 1;
    /* The labels are rewritten once every 20 samples, not on each report; values are shown
       truncated to int. */
    if (scope_index % 20 == 0) {
        static const char *colour[4] = {"red", "green", "yellow", "magenta"}, *name[4] = {"UL", "UR", "LL", "LR"};
        for (int c = 0; c < 4; c++) {
            char m[160];
            snprintf(m, sizeof m, "<span background=\"black\" foreground=\"%s\">%s\t%09d</span>", colour[c], name[c],
                     (int)scope_plotted[c]);
            gtk_label_set_markup(GTK_LABEL(scope_labels[c]), m);
        }
    }
    scope_index++;
    /* When the sweep reaches the image width, the baseline is read again and x goes back to 0.
       Each sweep is therefore compensated against the baseline read just before it. */
    if (scope_index >= w) {
        scope_read_baseline();
        scope_index = 0;
    }
}

static void scope_restart(void)
{
    /* Restarting drops the current sweep and gives a fresh background drawn for the current Comp
       setting. */
    scope_index = 0;
    if (scope_area)
        scope_new_image();
    scope_need_redraw = 1;
}

static void on_scope_scale(GtkComboBox *c, gpointer u)
{
    int i = gtk_combo_box_get_active(c);
    /* An index outside the table, such as -1 with no active entry, falls back to the default
       scale. */
    scope_scale = i >= 0 && i < SCOPE_SCALES ? i : SCOPE_DEFAULT_SCALE;
    scope_restart();
}

static void on_scope_comp(GtkToggleButton *b, gpointer u) { scope_restart(); }

static gboolean scope_tick(gpointer unused)
{
    if (scope_area && scope_need_redraw) {
        scope_need_redraw = 0;
        gtk_widget_queue_draw(scope_area);
    }
    return TRUE;
}

static gboolean scope_event(GtkWidget *w, GdkEvent *e) { return tool_event(&scope_tool, e); }

void scope_open_window(void)
{
    if (scope_window)
        return;
    /* HID TEMBRA controllers on a hidraw port send the corner data as report 5; every other
       controller uses report 2. */
    scope_report_id = ctl_kind == CTL_KIND_TEMBRA_HID && ctl_port_type == CTL_PORT_HIDRAW ? 5 : 2;
    scope_index = 0;
    scope_scale = SCOPE_DEFAULT_SCALE;
    GtkWidget *frame;
    GtkWidget *col = tool_window_new(&scope_tool, "Scope", &frame);
    /* Two empty labels push the scale combo down in the column. */
    gtk_box_pack_start(GTK_BOX(col), gtk_label_new(""), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), gtk_label_new(""), FALSE, FALSE, 0);
    scope_scale_combo = gtk_combo_box_text_new();
    for (int i = 0; i < SCOPE_SCALES; i++)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(scope_scale_combo), scope_scale_names[i]);
    gtk_combo_box_set_active(GTK_COMBO_BOX(scope_scale_combo), SCOPE_DEFAULT_SCALE);
    scope_comp_check = gtk_check_button_new_with_label("Comp");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scope_comp_check), TRUE);
    gtk_box_pack_start(GTK_BOX(col), scope_scale_combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), scope_comp_check, FALSE, FALSE, 0);
    static const char *names[4] = {"UL = ", "UR = ", "LL = ", "LR = "};
    for (int i = 0; i < 4; i++) {
        scope_labels[i] = gtk_label_new(names[i]);
        gtk_widget_set_halign(scope_labels[i], GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(col), scope_labels[i], FALSE, FALSE, 0);
    }
    g_signal_connect(scope_scale_combo, "changed", G_CALLBACK(on_scope_scale), NULL);
    g_signal_connect(scope_comp_check, "toggled", G_CALLBACK(on_scope_comp), NULL);
    tool_window_show(&scope_tool, scope_event, scope_tick);
    /* The baseline is read before the listener is added, so the first plotted compensated values
       have a baseline to subtract. */
    scope_read_baseline();
    ctl_set_report_mode(2);
    lsn_add(LSN_GRAPH, scope_parse_report);
}

void scope_close(void)
{
    if (!scope_window)
        return;
    /* Cleared first, so a scope_comp call during the teardown does not read the destroyed check
       box. */
    scope_comp_check = NULL;
    tool_window_close(&scope_tool);
    /* Report mode 1 is restored only while a controller is still connected; with the port closed
       nothing is sent. */
    if (ctl_kind != CTL_KIND_NONE)
        ctl_set_report_mode(1);
}
