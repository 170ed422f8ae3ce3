/* Frequency Report dialog and Frequency Scan window. */
#include <string.h>

#include "freq.h"
#include "graph.h"
#include "tapcal.h"

/* Reads and writes the controller's 16-bit frequency code, by libusb vendor requests for TEMBRA
   USB and by HID feature reports otherwise. The Report dialog shows the current frequency in a
   list and writes the chosen one on Apply. The Scan window steps through the usable codes: for
   each it soft-resets, writes the code, waits, reads a corner baseline, switches to report mode 2,
   drops 100 reports and keeps the largest noise of the next freq_samples_per reports. It then
   proposes a code for Apply, or with Loop starts another pass; closing without Apply writes back
   the opening code. */
int freq_read_register(int *value)
{
    if (ctl_is_tembra_usb()) {
        /* The reply's bytes 1 and 2 hold the code low byte first: 0x34 then 0x12 give 0x1234. */
        if (!usb_vendor_in(18, 0, 2, NULL, 3))
            return 0;
        *value = ctl_usb_rx_buf[1] | ctl_usb_rx_buf[2] << 8;
        return 1;
    }
    /* On HID the value is first selected by one feature report and then read back in an 8-byte
       feature report, with the same byte layout as on USB. */
    if (!tembra_hid_send(TEMBRA_SELECT_VALUE, 0, 2) || !hid_get_feature(TEMBRA_COMMAND_REPORT, 8))
        return 0;
    *value = ctl_rx_buf[1] | ctl_rx_buf[2] << 8;
    return 1;
}

int freq_write_register(int code)
{
    if (ctl_is_tembra_usb()) {
        /* The code is sent low byte first, as the read returns it: 0x1234 goes out as 0x34, 0x12. */
        uint8_t d[2] = {(uint8_t)code, (uint8_t)(code >> 8)};
        return usb_vendor_out(19, 0, 2, d, 2, 5000);
    }
    /* An 8-byte feature report whose bytes after the code stay zero. */
    uint8_t b[8] = {TEMBRA_COMMAND_REPORT, TEMBRA_SET_VALUE, 0, 2, (uint8_t)code, (uint8_t)(code >> 8)};
    return hid_set_feature(b, 8);
}

static int is_tembra(void) { return ctl_is_tembra_hid() || ctl_is_tembra_usb(); }

/* ================= Frequency Report ================= */

GtkWidget *freq_report_dialog, *freq_report_list, *freq_report_apply;

/* Apply is offered only while a list entry is chosen and freq_code_usable accepts its code. */
static void report_update_apply(void)
{
    int i = gtk_combo_box_get_active(GTK_COMBO_BOX(freq_report_list));
    gtk_widget_set_sensitive(freq_report_apply, i >= 0 && freq_code_usable(freq_code_of(i)));
}

static void on_report_changed(GtkComboBox *c, gpointer u) { report_update_apply(); }

/* The dialog closes whether the write succeeded or not. */
static void on_report_apply(GtkButton *b, gpointer u)
{
    int i = gtk_combo_box_get_active(GTK_COMBO_BOX(freq_report_list));
    if (i >= 0 && !freq_write_register(freq_code_of(i)))
        ui_show_message("Set Freq Failed", GTK_MESSAGE_WARNING, 0);
    freq_close_report_dialog();
}

static void on_report_quit(GtkButton *b, gpointer u) { freq_close_report_dialog(); }

static gboolean on_report_key(GtkWidget *w, GdkEventKey *e, gpointer u)
{
    if (e->keyval == GDK_KEY_Escape) {
        freq_close_report_dialog();
        return TRUE;
    }
    return FALSE;
}

/* Forgets the dialog when something other than freq_close_report_dialog destroys it, so a later
   open is not refused; freq_close_report_dialog clears the pointer first, so its own destroy
   matches nothing here. */
static void on_report_destroy(GtkWidget *w, gpointer u)
{
    if (freq_report_dialog == w)
        freq_report_dialog = NULL;
}

void freq_close_report_dialog(void)
{
    GtkWidget *w = freq_report_dialog;
    freq_report_dialog = NULL;
    if (w)
        gtk_widget_destroy(w);
}

/* Opens only for TEMBRA controllers, one dialog at a time. The dialog is shown before the register
   is read: a failed read closes it with a timed warning, and a code that names no frequency closes
   it without a message. */
void freq_open_report_dialog(void)
{
    if (!is_tembra() || freq_report_dialog)
        return;
    GtkWidget *d = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    freq_report_dialog = d;
    gtk_window_set_title(GTK_WINDOW(d), "Frequency Report");
    gtk_widget_set_size_request(d, 200, -1);
    gtk_container_set_border_width(GTK_CONTAINER(d), 5);
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_add(GTK_CONTAINER(d), grid);
    freq_report_list = gtk_combo_box_text_new();
    for (int i = 0; i < FREQ_ENTRIES; i++) {
        char t[32];
        snprintf(t, sizeof t, "%d Hz", freq_table_hz[i]);
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(freq_report_list), t);
    }
    freq_report_apply = gtk_button_new_with_label("Apply");
    GtkWidget *quit = gtk_button_new_with_label("Quit");
    gtk_grid_attach(GTK_GRID(grid), freq_report_list, 0, 0, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), freq_report_apply, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), quit, 1, 1, 1, 1);
    g_signal_connect(freq_report_list, "changed", G_CALLBACK(on_report_changed), NULL);
    g_signal_connect(freq_report_apply, "clicked", G_CALLBACK(on_report_apply), NULL);
    g_signal_connect(quit, "clicked", G_CALLBACK(on_report_quit), NULL);
    g_signal_connect(d, "key-press-event", G_CALLBACK(on_report_key), NULL);
    g_signal_connect(d, "destroy", G_CALLBACK(on_report_destroy), NULL);
    gtk_widget_show_all(d);
    int value = 0;
    if (!freq_read_register(&value)) {
        freq_close_report_dialog();
        ui_show_message("Read Freq Failed", GTK_MESSAGE_WARNING, 1000);
        return;
    }
    int index = freq_index_of_register(value);
    if (index < 0) {
        /* a value that names no frequency */
        freq_close_report_dialog();
        return;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(freq_report_list), index);
    report_update_apply();
}

/* ================= Frequency Scan ================= */

GtkWidget *freq_scan_window, *freq_scan_view, *freq_scan_entry, *freq_scan_start, *freq_scan_apply,
    *freq_scan_cancel, *freq_scan_loop, *freq_scan_quick;
GtkListStore *freq_scan_store;
/* Largest noise seen per usable frequency, kept across Loop passes and cleared only by Start or by
   opening the window. */
int freq_max_noise[FREQ_USABLE];
/* List text per frequency, left empty for frequencies the first pass has not yet reached. */
char freq_noise_text[FREQ_USABLE][32];
/* freq_skip counts reports still to drop after a switch, freq_running gates freq_scan_report, and
   freq_full_pass is set once a pass has covered every frequency. */
int freq_index, freq_samples, freq_samples_per = 100, freq_skip, freq_pass = 1, freq_full_pass, freq_running,
    freq_done, freq_proposal, freq_report_id;
/* Corner baseline read at each frequency; each sample's noise is measured against it. */
int32_t freq_base[8];
unsigned freq_settle_ms = 2000;
/* Row activation handler, connected once by scan_finish and cleared by Apply and by close. */
static gulong row_handler;
/* The register as the window found it, and whether a scan has written
 * another code that no Apply has made the controller's own. */
static int freq_opening_code, freq_changed;

/* Rebuilds all FREQ_USABLE rows from the names and freq_noise_text. */
static void scan_fill_list(void)
{
    gtk_list_store_clear(freq_scan_store);
    for (int i = 0; i < FREQ_USABLE; i++) {
        char name[32];
        freq_usable_name(i, name, sizeof name);
        GtkTreeIter it;
        gtk_list_store_append(freq_scan_store, &it);
        gtk_list_store_set(freq_scan_store, &it, 0, name, 1, freq_noise_text[i], -1);
    }
}

/* Formats without %d leave pass unused. */
static void scan_entry(const char *fmt, const char *name, int pass)
{
    char t[128];
    snprintf(t, sizeof t, fmt, name, pass);
    gtk_entry_set_text(GTK_ENTRY(freq_scan_entry), t);
}

static void scan_show_proposal(void)
{
    char name[32];
    freq_usable_name(freq_proposal, name, sizeof name);
    scan_entry("Press Apply to accept %s", name, 0);
}

static int toggle_on(GtkWidget *w) { return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

/* Step 3: measure at the current frequency. */
static void scan_measure(void)
{
    /* Any command in progress is waited out before the baseline is read; a failed baseline read
       closes the window, which then writes back the opening frequency. */
    ctl_wait_while_busy();
    int loop = toggle_on(freq_scan_loop);
    if (!graph_read_corner_baseline(freq_base)) {
        freq_close_scan_window();
        return;
    }
    /* The first 100 reports after the switch are dropped before any sample counts. */
    freq_skip = 100;
    char name[32];
    freq_usable_name(freq_index, name, sizeof name);
    scan_entry(loop ? "Checking %s  (Pass %d)" : "Checking %s", name, freq_pass);
    ctl_set_report_mode(2);
    /* Set last, so freq_scan_report counts reports only once the baseline and the mode are in
       place. */
    freq_running = 1;
}

/* Step 2: set the current frequency, settle, then measure. */
static void scan_set_frequency(void)
{
    /* Counting stops first, so reports that arrive during the reset and the settling wait are
       ignored. */
    freq_running = 0;
    ctl_soft_reset();
    freq_changed = 1; /* a refused write may have reached it too */
    if (!freq_write_register(freq_usable_codes[freq_index])) {
        ui_show_message("Set Freq Failed", GTK_MESSAGE_WARNING, 0);
        freq_close_scan_window();
        return;
    }
    /* The wait blocks for freq_settle_ms, 2000 ms unless changed; measuring goes on afterwards
       only if the scan is still open and not finished. */
    tmr_sleep_ms(freq_settle_ms);
    if (!freq_done && freq_scan_window)
        scan_measure();
}

/* The clicked row's index is found by comparing its name with each usable name; a name that
   matches none leaves freq_proposal as it was. */
static void on_row_activated(GtkTreeView *v, GtkTreePath *path, GtkTreeViewColumn *c, gpointer u)
{
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(freq_scan_store), &it, path)) {
        gchar *name = NULL;
        gtk_tree_model_get(GTK_TREE_MODEL(freq_scan_store), &it, 0, &name, -1);
        for (int i = 0; i < FREQ_USABLE && name; i++) {
            char n[32];
            freq_usable_name(i, n, sizeof n);
            if (strcmp(n, name) == 0)
                freq_proposal = i;
        }
        g_free(name);
    }
    scan_show_proposal();
}

/* Stops reports with mode 0, picks the proposal from the maxima, and makes rows clickable so
   another frequency can be chosen before Apply. */
static void scan_finish(void)
{
    freq_running = 0;
    freq_done = 1;
    ctl_set_report_mode(0);
    freq_proposal = freq_propose(freq_max_noise);
    gtk_widget_set_sensitive(freq_scan_start, TRUE);
    gtk_widget_set_sensitive(freq_scan_apply, TRUE);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(freq_scan_view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    gtk_tree_view_set_activate_on_single_click(GTK_TREE_VIEW(freq_scan_view), TRUE);
    if (!row_handler)
        row_handler = g_signal_connect(freq_scan_view, "row-activated", G_CALLBACK(on_row_activated), NULL);
    scan_show_proposal();
}

/* A report counts only while the window is open, its listener is active, a measurement is running,
   the scan is not finished, and the report has at least 35 bytes and the expected id. */
void freq_scan_report(const uint8_t *bytes, int length, int active)
{
    if (!freq_scan_window || !lsn_is_active(LSN_FREQ) || !freq_running || freq_done || length < 35 ||
        bytes[0] != freq_report_id)
        return;
    if (freq_skip > 0) {
        freq_skip--;
        return;
    }
    int32_t live[8];
    /* Corner values begin at byte 3 of the report. */
    sensor_read_corners(bytes + 3, live);
    int noise = freq_report_noise(live, freq_base);
    if (noise > freq_max_noise[freq_index])
        freq_max_noise[freq_index] = noise;
    /* After freq_samples_per counted reports (100 with Quick, 1000 without) the measurement of
       this frequency ends. */
    if (++freq_samples < freq_samples_per)
        return;
    /* Before a full pass, only frequencies up to the current one show a value and the rest stay
       empty. */
    for (int i = 0; i < FREQ_USABLE; i++) {
        if (freq_full_pass || i <= freq_index)
            snprintf(freq_noise_text[i], sizeof freq_noise_text[i], "%d counts", freq_max_noise[i]);
        else
            freq_noise_text[i][0] = 0;
    }
    scan_fill_list();
    freq_samples = 0;
    int loop = toggle_on(freq_scan_loop);
    /* With three usable frequencies and no Loop, measuring 0 and 1 each moves on to the next;
       after 2 the index is put back to 2 and the scan finishes. With Loop on at 2, pass 2 starts
       again at 0 with freq_full_pass set; if Loop is then turned off, the scan finishes as soon as
       the current frequency is measured. */
    int before = freq_index++;
    if (before < FREQ_USABLE - 1) {
        if (loop || !freq_full_pass)
            scan_set_frequency();
        else
            scan_finish();
    } else if (loop) {
        freq_pass++;
        freq_full_pass = 1;
        freq_index = 0;
        scan_set_frequency();
    } else {
        freq_index = before;
        scan_finish();
    }
}

/* Clears all counts and maxima, reads Quick once for the whole scan, locks Quick, Start and Apply,
   registers freq_scan_report as the LSN_FREQ listener and sets the first frequency. */
static void on_scan_start(GtkButton *b, gpointer u)
{
    freq_index = freq_samples = freq_skip = 0;
    freq_full_pass = freq_running = freq_done = 0;
    freq_pass = 1;
    freq_samples_per = toggle_on(freq_scan_quick) ? 100 : 1000;
    memset(freq_max_noise, 0, sizeof freq_max_noise);
    gtk_widget_set_sensitive(freq_scan_quick, FALSE);
    gtk_widget_set_sensitive(freq_scan_start, FALSE);
    gtk_widget_set_sensitive(freq_scan_apply, FALSE);
    ctl_set_report_mode(2);
    lsn_add(LSN_FREQ, freq_scan_report);
    scan_set_frequency();
}

static void on_scan_apply(GtkButton *b, gpointer u)
{
    if (row_handler) {
        g_signal_handler_disconnect(freq_scan_view, row_handler);
        row_handler = 0;
    }
    gtk_entry_set_text(GTK_ENTRY(freq_scan_entry), "Setting Freq...");
    /* A failed write closes the window, and close then writes back the opening code if a scan had
       changed it. */
    if (!freq_write_register(freq_usable_codes[freq_proposal])) {
        ui_show_message("Set Freq Failed", GTK_MESSAGE_WARNING, 0);
        freq_close_scan_window();
        return;
    }
    freq_changed = 0; /* applied: the controller keeps it */
    tmr_sleep_ms(freq_settle_ms);
    freq_close_scan_window();
}

static void on_scan_cancel(GtkButton *b, gpointer u) { freq_close_scan_window(); }

/* A window destroyed by other means, such as the window manager, gets the same cleanup;
   freq_close_scan_window clears the pointer first, so its own destroy does not come back here. */
static void on_scan_destroy(GtkWidget *w, gpointer u)
{
    if (freq_scan_window == w)
        freq_close_scan_window();
}

void freq_open_scan_window(void)
{
    if (freq_scan_window || ctl_is_zyfa())
        return;
    /* Cancel puts back the frequency found here: without it the scan would
     * leave the last one it tried. */
    if (!freq_read_register(&freq_opening_code)) {
        ui_show_message("Read Freq Failed", GTK_MESSAGE_WARNING, 1000);
        return;
    }
    freq_changed = 0;
    /* Scan reports are expected with id 5 for TEMBRA HID on hidraw and with id 2 otherwise. */
    freq_report_id = ctl_kind == CTL_KIND_TEMBRA_HID && ctl_port_type == CTL_PORT_HIDRAW ? 5 : 2;
    freq_pass = 1;
    freq_samples_per = 100;
    freq_index = freq_samples = freq_skip = freq_full_pass = freq_running = freq_done = freq_proposal = 0;
    memset(freq_max_noise, 0, sizeof freq_max_noise);
    memset(freq_noise_text, 0, sizeof freq_noise_text);
    row_handler = 0;
    /* Mode 0 until Start, so no scan reports arrive while the window waits. */
    ctl_set_report_mode(0);
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    freq_scan_window = w;
    gtk_window_set_title(GTK_WINDOW(w), "Frequency Scan");
    gtk_container_set_border_width(GTK_CONTAINER(w), 5);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(w), TRUE);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_add(GTK_CONTAINER(w), grid);
    freq_scan_store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    freq_scan_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(freq_scan_store));
    /* The view keeps its own reference to the store, so dropping this one lets the store go with
       the view. */
    g_object_unref(freq_scan_store);
    /* One text renderer serves both columns, each reading its own model column. */
    GtkCellRenderer *r = gtk_cell_renderer_text_new();
    gtk_tree_view_append_column(GTK_TREE_VIEW(freq_scan_view),
                                gtk_tree_view_column_new_with_attributes("Frequency", r, "text", 0, NULL));
    gtk_tree_view_append_column(GTK_TREE_VIEW(freq_scan_view),
                                gtk_tree_view_column_new_with_attributes("Noise", r, "text", 1, NULL));
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(freq_scan_view)), GTK_SELECTION_NONE);
    freq_scan_entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(freq_scan_entry), 40);
    gtk_entry_set_text(GTK_ENTRY(freq_scan_entry), "Press Start to Scan");
    freq_scan_start = gtk_button_new_with_label("Start");
    freq_scan_apply = gtk_button_new_with_label("Apply");
    gtk_widget_set_sensitive(freq_scan_apply, FALSE);
    freq_scan_cancel = gtk_button_new_with_label("Cancel");
    freq_scan_loop = gtk_check_button_new_with_label("Loop");
    freq_scan_quick = gtk_check_button_new_with_label("Quick");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(freq_scan_quick), TRUE);
    gtk_grid_attach(GTK_GRID(grid), freq_scan_view, 0, 0, 1, 5);
    gtk_grid_attach(GTK_GRID(grid), freq_scan_entry, 0, 5, 1, 1);
    GtkWidget *side[5] = {freq_scan_start, freq_scan_apply, freq_scan_cancel, freq_scan_loop, freq_scan_quick};
    for (int i = 0; i < 5; i++)
        gtk_grid_attach(GTK_GRID(grid), side[i], 1, i, 1, 1);
    scan_fill_list();
    g_signal_connect(freq_scan_start, "clicked", G_CALLBACK(on_scan_start), NULL);
    g_signal_connect(freq_scan_apply, "clicked", G_CALLBACK(on_scan_apply), NULL);
    g_signal_connect(freq_scan_cancel, "clicked", G_CALLBACK(on_scan_cancel), NULL);
    g_signal_connect(w, "destroy", G_CALLBACK(on_scan_destroy), NULL);
    gtk_widget_show_all(w);
    /* Runs a nested main loop; freq_open_scan_window returns only after freq_close_scan_window
       leaves it. */
    gtk_main();
}

/* Tears down in this order: forget the window and stop counting, remove the listener, write back
   the opening code, restore the report mode the rest of the UI needs, soft-reset, destroy the
   window, then leave the nested loop. */
void freq_close_scan_window(void)
{
    GtkWidget *w = freq_scan_window;
    if (!w)
        return;
    freq_scan_window = NULL;
    freq_running = 0;
    lsn_remove(LSN_FREQ);
    /* Cancel, a failure or the window closed: the frequency the scan set last
     * is not the one chosen (nothing is sent once the port has closed) */
    if (freq_changed && ctl_kind != CTL_KIND_NONE && !freq_write_register(freq_opening_code))
        ui_show_message("Set Freq Failed\r\nFrequency Not Restored", GTK_MESSAGE_WARNING, 0);
    freq_changed = 0;
    ctl_set_report_mode(ui_report_mode_needed());
    ctl_soft_reset();
    row_handler = 0;
    gtk_widget_destroy(w);
    freq_scan_view = NULL;
    app_leave_nested_loop();
}
