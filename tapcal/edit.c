/* The linearization editors ("Edit Controller Linearization", block 2, and
 * "Edit Cable Linearization", block 4) and the saving of the calibration
 * data (".cal") and the event log (".txt"). */
#include <string.h>

#include "datafile.h"
#include "linfit.h"
#include "tapcal.h"

/* Keeps one editor at a time over a controller block held in ctl_block_buffer: block 2 as 50
   bytes, block 4 as 60. edit_open reads the block, builds hex entries indexed by byte offset,
   draws the 5×5 grid of ideal and corrected points, and runs a nested main loop until edit_close
   leaves it. Typed entries are parsed back into the buffer on focus-out and before Read File, Save
   File and Write. The same file saves block 1 as a .cal file and, on ZYFA only, the block 82 reply
   as an event log. */
GtkWidget *edit_window, *edit_area, *edit_entries[60], *edit_write_button, *edit_cancel_button;
int edit_block, edit_length;
static int edit_nested;

static uint8_t *edit_buffer(void) { return ctl_block_buffer(edit_block); }

/* Turns a 50-byte block of signed (x, y) byte pairs into pixel grids for a W×H area. Targets are
   on a 2048 scale and offsets on a 1024 scale, so with W = 400 an x byte of 10 moves the point
   10*400/1024 = 3 pixels right; a positive y byte moves it up, since screen y grows downward. Grid
   row r reads block point 5*(4-r)+c, so grid row 0 takes points 20 to 24. */
void edit_grid_points(const uint8_t *block, int W, int H, int ideal[25][2], int corrected[25][2])
{
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            int i = 5 * r + c, p = 5 * (4 - r) + c;
            ideal[i][0] = lin_target_x(i) * W / 2048;
            ideal[i][1] = lin_target_y(i) * H / 2048;
            /* The int8_t cast makes a byte 0xF6 an offset of -10, not 246. */
            int bx = (int8_t)block[2 * p], by = (int8_t)block[2 * p + 1];
            corrected[i][0] = ideal[i][0] + bx * W / 1024;
            corrected[i][1] = ideal[i][1] - by * H / 1024;
        }
}

/* Each byte that has an entry is shown as two uppercase hex digits; entries are NULL after
   edit_close, and for block 2 only offsets 0 to 49 are used. */
static void edit_show_entries(void)
{
    uint8_t *b = edit_buffer();
    char text[8];
    for (int i = 0; i < edit_length; i++)
        if (edit_entries[i]) {
            snprintf(text, sizeof text, "%02X", b[i]);
            gtk_entry_set_text(GTK_ENTRY(edit_entries[i]), text);
        }
}

/* Reads up to two hex digits: "7" becomes 0x07, while text sscanf cannot read, such as an empty
   entry or "zz", leaves the byte as it was. */
static void edit_take_entries(void)
{
    uint8_t *b = edit_buffer();
    for (int i = 0; i < edit_length; i++) {
        unsigned v;
        if (edit_entries[i] && sscanf(gtk_entry_get_text(GTK_ENTRY(edit_entries[i])), "%02X", &v) == 1)
            b[i] = (uint8_t)v;
    }
}

static void edit_redraw(void)
{
    if (edit_area)
        gtk_widget_queue_draw(edit_area);
}

/* Joins each of the 25 points to its right and lower neighbour, giving 20 horizontal and 20
   vertical lines. */
static void grid_lines(cairo_t *cr, int pts[25][2], int colour)
{
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            int i = 5 * r + c;
            if (c < 4)
                draw_line(cr, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], colour);
            if (r < 4)
                draw_line(cr, pts[i][0], pts[i][1], pts[i + 5][0], pts[i + 5][1], colour);
        }
}

/* Everything is drawn from the buffer on each draw, so a change to the bytes shows once
   edit_redraw queues a draw; the corrected grid is drawn over the ideal one. */
static gboolean on_edit_draw(GtkWidget *w, cairo_t *cr, gpointer unused)
{
    int W = gtk_widget_get_allocated_width(w), H = gtk_widget_get_allocated_height(w);
    int ideal[25][2], corrected[25][2];
    draw_rectangle(cr, 1, 0, 0, W, H, 17);
    edit_grid_points(edit_buffer(), W, H, ideal, corrected);
    grid_lines(cr, ideal, 0);
    grid_lines(cr, corrected, 15);
    return TRUE;
}

/* Every global is cleared before the window is destroyed, so focus-out or draw handlers run during
   the destroy find no entries and no area. edit_nested lets only the first close after edit_open
   leave the nested loop that edit_open started. */
void edit_close(void)
{
    GtkWidget *w = edit_window;
    edit_window = edit_area = edit_write_button = edit_cancel_button = NULL;
    memset(edit_entries, 0, sizeof edit_entries);
    if (w)
        gtk_widget_destroy(w);
    if (edit_nested) {
        edit_nested = 0;
        app_leave_nested_loop();
    }
}

/* Without its leading '*' the pattern also names the file kind in the Read File warning. */
static const char *edit_pattern(void) { return edit_block == 2 ? "*.bk2" : "*.bk4"; }

/* Taking and then showing again normalizes the entry: "a" shows as "0A", and unreadable text goes
   back to the byte. FALSE lets GTK finish its own focus handling. */
static gboolean on_focus_out(GtkWidget *w, GdkEvent *e, gpointer unused)
{
    edit_take_entries();
    edit_show_entries();
    edit_redraw();
    return FALSE;
}

static void on_clear(GtkButton *b, gpointer unused)
{
    /* All edit_length bytes are zeroed, so in block 4 the Mfg Data bytes are cleared too. */
    memset(edit_buffer(), 0, (size_t)edit_length);
    edit_show_entries();
    edit_redraw();
}

static void on_read_file(GtkButton *b, gpointer unused)
{
    FILE *f = ui_choose_open_file(edit_window, edit_pattern());
    if (!f)
        return;
    /* what was typed and not yet taken is part of the block the file
     * leaves as it is */
    edit_take_entries();
    /* count receives how many values the file gave; it is shown only for a short file. */
    int count = 0, kind = data_read_block_file(f, edit_buffer(), edit_length, &count);
    fclose(f);
    edit_show_entries();
    edit_redraw();
    /* a file that is no whole block of this editor's kind is told: the
     * block keeps what the file did not give */
    char text[128];
    switch (kind) {
    case BLOCK_FILE_EMPTY:
        ui_show_message("File Empty\r\nBlock Not Changed", GTK_MESSAGE_WARNING, 0);
        break;
    case BLOCK_FILE_SHORT:
        snprintf(text, sizeof text, "File Too Short\r\n%d of %d Values Read", count, edit_length);
        ui_show_message(text, GTK_MESSAGE_WARNING, 0);
        break;
    case BLOCK_FILE_FOREIGN:
        snprintf(text, sizeof text, "Not a %s File\r\nBlock Not Changed", edit_pattern() + 1);
        ui_show_message(text, GTK_MESSAGE_WARNING, 0);
        break;
    case BLOCK_FILE_UNREADABLE:
        ui_show_message("File Read Failed\r\nBlock Not Changed", GTK_MESSAGE_WARNING, 0);
        break;
    default:
        break;
    }
}

static void on_save_file(GtkButton *b, gpointer unused)
{
    FILE *f = ui_choose_save_file(edit_window, edit_pattern());
    if (!f)
        return;
    /* Typed values are taken first, so the file holds what the entries show. */
    edit_take_entries();
    data_write_block_text(f, edit_buffer(), edit_length);
    ui_finish_save(f);
}

static void on_write(GtkButton *b, gpointer unused)
{
    /* Both buttons stay insensitive while the block is written and come back only if the editor is
       still open afterwards. */
    gtk_widget_set_sensitive(edit_write_button, FALSE);
    gtk_widget_set_sensitive(edit_cancel_button, FALSE);
    edit_take_entries();
    /* A refused write (told by the write) keeps the editor and its edits,
     * for another Write or Save File; a port that closed meanwhile has
     * closed the editor. */
    if (ctl_write_block(edit_block, NULL) || !edit_window) {
        edit_close();
        return;
    }
    gtk_widget_set_sensitive(edit_write_button, TRUE);
    gtk_widget_set_sensitive(edit_cancel_button, TRUE);
}

static void on_cancel(GtkButton *b, gpointer unused) { edit_close(); }

/* TRUE stops GTK's own destroy; edit_close destroys the window and also leaves the nested loop. */
static gboolean on_delete(GtkWidget *w, GdkEvent *e, gpointer unused)
{
    edit_close();
    return TRUE;
}

/* Two characters hold one byte in hex; the entry is stored at its byte offset i. */
static GtkWidget *new_entry(int i)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), 2);
    gtk_entry_set_max_length(GTK_ENTRY(e), 2);
    g_signal_connect(e, "focus-out-event", G_CALLBACK(on_focus_out), NULL);
    edit_entries[i] = e;
    return e;
}

/* Entry 10*r + 2*k + y is byte y of point 5*r + k, so the X frame (y = 0) holds the even offsets
   of bytes 0 to 49 and the Y frame the odd ones; point row r goes to grid row 5 - r, which puts
   points 0 to 4 at the bottom. */
static GtkWidget *coeff_frame(const char *title, int y)
{
    GtkWidget *frame = gtk_frame_new(title), *g = gtk_grid_new();
    gtk_container_add(GTK_CONTAINER(frame), g);
    for (int r = 0; r < 5; r++)
        for (int k = 0; k < 5; k++)
            gtk_grid_attach(GTK_GRID(g), new_entry(10 * r + 2 * k + y), k, 5 - r, 1, 1);
    return frame;
}

static GtkWidget *button(GtkWidget *box, const char *label, GCallback cb)
{
    GtkWidget *b = gtk_button_new_with_label(label);
    g_signal_connect(b, "clicked", cb, NULL);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    return b;
}

static void edit_open(int block, const char *title)
{
    /* Nothing opens on ZYFA, with no controller, or while an editor is open; a failed block read
       opens nothing either. */
    if (ctl_is_zyfa() || ctl_kind == CTL_KIND_NONE || edit_window)
        return;
    if (!ctl_read_block(block, NULL))
        return;
    edit_block = block;
    /* 25 points of two bytes make 50; block 4 carries ten more bytes, shown as Mfg Data. */
    edit_length = block == 2 ? 50 : 60;
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    edit_window = w;
    gtk_window_set_title(GTK_WINDOW(w), title);
    gtk_container_set_border_width(GTK_CONTAINER(w), 10);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(w), ui_screen_width / 3, ui_screen_width / 3);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_container_add(GTK_CONTAINER(w), grid);
    gtk_grid_attach(GTK_GRID(grid), coeff_frame("X coeffs", 0), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), coeff_frame("Y coeffs", 1), 1, 0, 1, 1);
    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    edit_write_button = button(buttons, "Write ", G_CALLBACK(on_write));
    button(buttons, "Clear Block", G_CALLBACK(on_clear));
    button(buttons, "Save File", G_CALLBACK(on_save_file));
    button(buttons, "Read File", G_CALLBACK(on_read_file));
    edit_cancel_button = button(buttons, "Cancel", G_CALLBACK(on_cancel));
    /* Write is offered only while app_flag_linearize is set; the other buttons always work. */
    gtk_widget_set_sensitive(edit_write_button, app_flag_linearize != 0);
    gtk_grid_attach(GTK_GRID(grid), buttons, 2, 0, 1, 1);
    int row = 1;
    if (block == 4) {
        GtkWidget *frame = gtk_frame_new("Mfg Data"), *g = gtk_grid_new();
        gtk_container_add(GTK_CONTAINER(frame), g);
        for (int i = 50; i < 60; i++)
            gtk_grid_attach(GTK_GRID(g), new_entry(i), i - 50, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), frame, 0, row++, 3, 1);
    }
    GtkWidget *frame = gtk_frame_new(NULL);
    edit_area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(edit_area, TRUE);
    gtk_widget_set_vexpand(edit_area, TRUE);
    gtk_widget_set_size_request(edit_area, 100, 100);
    g_signal_connect(edit_area, "draw", G_CALLBACK(on_edit_draw), NULL);
    gtk_container_add(GTK_CONTAINER(frame), edit_area);
    gtk_grid_attach(GTK_GRID(grid), frame, 0, row, 3, 1);
    g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), NULL);
    /* Entries are filled only now, once all of them exist. */
    edit_show_entries();
    gtk_window_set_modal(GTK_WINDOW(w), TRUE);
    if (ui_main_window)
        gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(ui_main_window));
    gtk_widget_show_all(w);
    /* Set before gtk_main so that edit_close leaves this nested loop; edit_open returns only after
       that. */
    edit_nested = 1;
    gtk_main();
}

void data_open_controller_lin_editor(void) { edit_open(2, "Edit Controller Linearization"); }
void data_open_cable_lin_editor(void) { edit_open(4, "Edit Cable Linearization"); }

void data_save_cal(void)
{
    /* Block 1 is read from the controller before any dialog, so a failed read asks for no file. */
    if (!ctl_read_block(1, NULL))
        return;
    FILE *f = ui_choose_save_file(NULL, "*.cal");
    if (!f)
        return;
    data_write_cal(f, ctl_block_buffer(1));
    ui_finish_save(f);
}

void data_save_event_log(void)
{
    if (!ctl_is_zyfa() || !ctl_read_block(82, NULL))
        return;
    uint8_t reply[512];
    /* The 512-byte reply is copied out of ctl_rx_buf before the file dialog, and the log is
       written from that copy. */
    memcpy(reply, ctl_rx_buf, sizeof reply);
    FILE *f = ui_choose_save_file(NULL, "*.txt");
    if (!f)
        return;
    data_write_event_log(f, reply);
    ui_finish_save(f);
}
