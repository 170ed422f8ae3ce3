/* Firmware loaders: the TEMBRA loader writes an Intel HEX image into page 9
 * chunk by chunk; the ZYFA loader reboots to the ROM loader and sends a raw
 * binary image in pages that are committed one by one. Both run as a chain
 * of steps in timer slot 15. */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "datafile.h"
#include "tapcal.h"

GtkWidget *ldr_window, *ldr_label, *ldr_select_button, *ldr_cancel_button, *ldr_preserve_check;
uint8_t *ldr_image;
int ldr_total, ldr_remaining, ldr_position, ldr_page_offset, ldr_page, ldr_page_size;
static int ldr_map_pending, ldr_preserve, ldr_nested;
/* From the accepted file to the loader's own close: the steps that leave the
 * controller with a whole image and found again are under way. */
static int ldr_downloading;
static uint8_t ldr_block2[64];
/* The controller that block 2 was read from (ldr_identity). */
#define LDR_IDENTITY_SIZE 9
static uint8_t ldr_block2_owner[LDR_IDENTITY_SIZE];
static int ldr_block2_owner_known;

static const uint8_t ldr_map_block[27] = {0x0F, 0x02, 0x06, 0x00, 0x00, 0x40, 0x72, 0x40, 0x72,
                                          0xC0, 0x73, 0x40, 0x73, 0xC0, 0x74, 0x40, 0x74, 0xC0,
                                          0x75, 0xC0, 0x7F, 0x40, 0x00, 0x57, 0x00, 0x00, 0x00};

static void ldr_set_label(const char *text)
{
    if (ldr_label)
        gtk_label_set_text(GTK_LABEL(ldr_label), text);
}

static void ldr_set_percent(void)
{
    char text[64];
    snprintf(text, sizeof text, "%d%% Complete",
             (int)((int64_t)(ldr_total - ldr_remaining) * 100 / (ldr_total ? ldr_total : 1)));
    ldr_set_label(text);
}

void ldr_close(void)
{
    tmr_stop(TMR_LOADER);
    ldr_downloading = 0;
    g_free(ldr_image);
    ldr_image = NULL;
    if (ldr_window) {
        GtkWidget *w = ldr_window;
        ldr_window = ldr_label = ldr_select_button = ldr_cancel_button = ldr_preserve_check = NULL;
        gtk_widget_destroy(w);
    }
    if (ldr_nested) {
        ldr_nested = 0;
        app_leave_nested_loop();
    }
}

/* A download stopped part way leaves the controller with a half-written
 * image: the close box and Cancel do nothing until the steps have ended. */
static gboolean on_delete(GtkWidget *w, GdkEvent *e, gpointer unused)
{
    if (!ldr_downloading)
        ldr_close();
    return TRUE;
}

static void on_cancel(GtkButton *b, gpointer unused)
{
    if (!ldr_downloading)
        ldr_close();
}

/* Ends a failed download: the message, the loader closed, the controller
 * back to its EEPROM image and found again after 3000 ms. */
static void ldr_fail(const char *text)
{
    ui_show_message(text, GTK_MESSAGE_WARNING, 1000);
    ldr_close();
    ctl_reboot_eeprom(3000);
}

/* A file the loader cannot take: the warning, and the loader closed. */
static void ldr_size_error(void)
{
    ui_show_message("File Size Error", GTK_MESSAGE_WARNING, 1000);
    ldr_close();
}

static void ldr_start_download(void)
{
    ldr_downloading = 1;
    if (ldr_select_button)
        gtk_widget_set_sensitive(ldr_select_button, FALSE);
    if (ldr_cancel_button)
        gtk_widget_set_sensitive(ldr_cancel_button, FALSE);
    if (ldr_preserve_check)
        gtk_widget_set_sensitive(ldr_preserve_check, FALSE);
}

/* ---- TEMBRA ---- */

/* What tells a TEMBRA controller from another one across a firmware load:
 * its kind, product id, type letters and CDE code (the version and the
 * checksum of the identify change with the image). 0 when it cannot be read. */
static int ldr_identity(uint8_t id[LDR_IDENTITY_SIZE])
{
    const uint8_t *r;
    if (ctl_is_tembra_hid() && hid_get_feature(TEMBRA_IDENTIFY_REPORT, TEMBRA_IDENTIFY_LENGTH))
        r = ctl_rx_buf;
    else if (ctl_is_tembra_usb() && usb_vendor_in(10, 0, 0, NULL, ctl_kind == CTL_KIND_TEMBRA_USB ? 10 : 24))
        r = ctl_usb_rx_buf;
    else
        return 0;
    uint8_t id_now[LDR_IDENTITY_SIZE] = {(uint8_t)ctl_kind, (uint8_t)ctl_product, (uint8_t)(ctl_product >> 8),
                                         r[1], r[2], r[18], r[19], r[20], r[21]};
    memcpy(id, id_now, sizeof id_now);
    return 1;
}

/* Writes the preserved block 2 back into the controller it was read from.
 * The copy is not let go until it is written: when it cannot be, the
 * technician may write again (the controller plugged back or the right one
 * found meanwhile) or keep it as a .bk2 file. */
static void ldr_restore_block2(void)
{
    for (;;) {
        const char *why;
        int search = 1;
        uint8_t id[LDR_IDENTITY_SIZE];
        if (ctl_kind == CTL_KIND_NONE) {
            why = "Controller Not Found";
        } else if (!ldr_block2_owner_known || !ldr_identity(id) || memcmp(id, ldr_block2_owner, sizeof id) != 0) {
            /* another controller plugged during the reboot gets nothing of
             * the one the block was read from */
            why = "Controller Changed";
        } else if (ctl_write_block(2, ldr_block2)) {
            return;
        } else {
            why = "Write Block Failed"; /* told by the write */
            search = 0;
        }
        ldr_set_label("Linearization Not Written");
        char text[160];
        snprintf(text, sizeof text, "%s\r\nLinearization Not Written\r\nWrite Again?", why);
        if (ui_show_message(text, GTK_MESSAGE_QUESTION, 0) == GTK_RESPONSE_YES) {
            if (search) {
                if (ctl_kind != CTL_KIND_NONE)
                    ctl_close_port(1);
                ctl_find_controller(0, 0, NULL);
            }
            continue;
        }
        if (ui_show_message("Save Linearization as a .bk2 File?", GTK_MESSAGE_QUESTION, 0) != GTK_RESPONSE_YES)
            return; /* let go: the technician's choice */
        FILE *f = ui_choose_save_file(ldr_window, "*.bk2");
        if (f) {
            data_write_block_text(f, ldr_block2, 50);
            if (ui_finish_save(f))
                return;
        }
    }
}

/* How long the loader looks for the controller after the reboot that ends a
 * download with the linearization to write back (one may take 4.5 s and
 * more), and how often. */
#define LDR_SEARCH_MS 15000
#define LDR_SEARCH_STEP_MS 500
static gint64 ldr_search_until;

static gboolean tembra_after_reboot(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    if (ldr_preserve && !ctl_reconnect_quiet() && g_get_monotonic_time() < ldr_search_until) {
        ldr_set_label("Waiting for Controller");
        tmr_start(TMR_LOADER, LDR_SEARCH_STEP_MS, tembra_after_reboot);
        return FALSE;
    }
    ctl_find_controller(0, 0, NULL);
    if (ldr_preserve)
        ldr_restore_block2();
    ldr_close();
    return FALSE;
}

static gboolean tembra_step(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    if (ldr_map_pending) {
        ldr_map_pending = 0;
        uint8_t data[27];
        memcpy(data, ldr_map_block, sizeof data);
        if (!usb_vendor_out(3, 7, 0, data, 27, 0)) {
            ldr_fail("Init Map Block Failed");
            return FALSE;
        }
    }
    ldr_set_percent();
    int n = ldr_remaining < 64 ? ldr_remaining : 64;
    if (!ctl_write_range(9, ldr_position, n, ldr_image + ldr_position)) {
        ldr_fail("Download Failed");
        return FALSE;
    }
    ldr_position += n;
    ldr_remaining -= n;
    if (ldr_remaining > 0) {
        tmr_start(TMR_LOADER, 10, tembra_step);
        return FALSE;
    }
    ldr_set_label("Reboot to EEPROM");
    ctl_reboot_eeprom(0);
    ldr_search_until = g_get_monotonic_time() + (gint64)LDR_SEARCH_MS * 1000;
    tmr_start(TMR_LOADER, 3000, tembra_after_reboot);
    return FALSE;
}

/* The largest image file either loader reads. */
#define LDR_FILE_MAX (64 * 1024 * 1024)

/* Reads a chosen file whole and closes it: 1 read (data and length), 0 the
 * file could not be read, -1 it is larger than LDR_FILE_MAX (nothing is
 * read from a file whose size says so). */
static int ldr_read_file(FILE *f, uint8_t **data, size_t *length)
{
    struct stat st;
    int ok = fstat(fileno(f), &st) == 0;
    if (ok && S_ISREG(st.st_mode) && st.st_size > LDR_FILE_MAX) {
        fclose(f);
        return -1;
    }
    size_t cap = ok && S_ISREG(st.st_mode) ? (size_t)st.st_size + 1 : 1 << 17, n = 0, got;
    uint8_t *buf = g_malloc(cap);
    while (ok && (got = fread(buf + n, 1, cap - n, f)) > 0) {
        n += got;
        if (n > LDR_FILE_MAX)
            break;
        if (n == cap) {
            cap = cap * 2 > LDR_FILE_MAX + 1 ? LDR_FILE_MAX + 1 : cap * 2;
            buf = g_realloc(buf, cap);
        }
    }
    ok = ok && !ferror(f);
    fclose(f);
    if (!ok || n > LDR_FILE_MAX) {
        g_free(buf);
        return ok ? -1 : 0;
    }
    *data = buf;
    *length = n;
    return 1;
}

void ldr_load_hex_file(void)
{
    FILE *f = ui_choose_open_file(ldr_window, "*.hex");
    if (!f) {
        ldr_size_error();
        return;
    }
    size_t length;
    uint8_t *text;
    if (ldr_read_file(f, &text, &length) != 1) {
        ldr_size_error();
        return;
    }
    g_free(ldr_image);
    ldr_image = g_malloc(HEX_IMAGE_SIZE);
    int r = hex_parse((const char *)text, length, ldr_image);
    g_free(text);
    if (r != HEX_OK) {
        /* Nothing is sent from an image that is not whole and checked. */
        g_free(ldr_image);
        ldr_image = NULL;
        ui_show_message(hex_error_text(r), GTK_MESSAGE_WARNING, 1000);
        if (r == HEX_SIZE_ERROR)
            ldr_close();
        return;
    }
    ldr_total = ldr_remaining = HEX_IMAGE_SIZE;
    ldr_position = 0;
    ldr_preserve = ldr_preserve_check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ldr_preserve_check));
    ldr_map_pending = ctl_kind == CTL_KIND_TEMBRA_USB;
    ldr_start_download();
    hid_stop_polling();
    tmr_start(TMR_LOADER, 10, tembra_step);
}

static void on_select_hex(GtkButton *b, gpointer unused) { ldr_load_hex_file(); }

static GtkWidget *ldr_new_window(const char *title, int row_spacing, GtkWidget **grid)
{
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), title);
    gtk_widget_set_size_request(w, 200, -1);
    gtk_container_set_border_width(GTK_CONTAINER(w), 5);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(*grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(*grid), row_spacing);
    gtk_container_add(GTK_CONTAINER(w), *grid);
    GtkWidget *frame = gtk_frame_new("Status");
    ldr_label = gtk_label_new("Select File to Start ");
    gtk_label_set_width_chars(GTK_LABEL(ldr_label), 40);
    gtk_container_add(GTK_CONTAINER(frame), ldr_label);
    gtk_grid_attach(GTK_GRID(*grid), frame, 0, 0, 2, 1);
    ldr_select_button = gtk_button_new_with_label("Select File");
    ldr_cancel_button = gtk_button_new_with_label("Cancel");
    gtk_grid_attach(GTK_GRID(*grid), ldr_select_button, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(*grid), ldr_cancel_button, 1, 1, 1, 1);
    g_signal_connect(ldr_cancel_button, "clicked", G_CALLBACK(on_cancel), NULL);
    g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), NULL);
    return w;
}

static void ldr_run(GtkWidget *w)
{
    ldr_window = w;
    gtk_window_set_modal(GTK_WINDOW(w), TRUE);
    if (ui_main_window)
        gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(ui_main_window));
    gtk_widget_show_all(w);
    ldr_nested = 1;
    gtk_main();
}

void ldr_open_tembra_window(void)
{
    if (ctl_is_zyfa() || ctl_kind == CTL_KIND_NONE || ldr_window)
        return;
    if (ctl_kind != CTL_KIND_TEMBRA_USB && !ctl_read_block(2, ldr_block2))
        return;
    ldr_block2_owner_known = ldr_identity(ldr_block2_owner);
    GtkWidget *grid;
    GtkWidget *w = ldr_new_window("TEMBRA Loader", 5, &grid);
    ldr_preserve_check = gtk_check_button_new_with_label("Preserve Linearization Data");
    int kind4 = ctl_kind == CTL_KIND_TEMBRA_USB;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ldr_preserve_check), !kind4);
    gtk_widget_set_sensitive(ldr_preserve_check, !kind4);
    gtk_grid_attach(GTK_GRID(grid), ldr_preserve_check, 0, 2, 2, 1);
    g_signal_connect(ldr_select_button, "clicked", G_CALLBACK(on_select_hex), NULL);
    ldr_run(w);
}

/* ---- ZYFA ---- */

/* Commits carry the page number in 16 bits. */
#define ZYFA_LAST_PAGE 0xFFFF

static int zyfa_commit(void)
{
    uint8_t b[8] = {3, 18, 0, 0, (uint8_t)ldr_page, (uint8_t)(ldr_page >> 8)};
    if (!hid_set_feature(b, 8))
        return 0;
    tmr_sleep_ms(100);
    for (int i = 0; i < 29; i++) {
        if (!hid_get_feature(6, 8)) {
            tmr_sleep_ms(10);
            return 1; /* a failed status read counts as done */
        }
        int st = ctl_rx_buf[2];
        if (st == 3)
            return 1;
        if (st != 1)
            return 0;
        tmr_sleep_ms(100);
    }
    return 0;
}

/* 1 sent, 2 nothing left, 0 failed. */
int ldr_send_chunk(void)
{
    int st;
    ctl_read_status(&st);
    if (ldr_remaining <= 0)
        return 2;
    ldr_set_percent();
    int n = ldr_remaining < 64 ? ldr_remaining : 64;
    if (ldr_page_offset + n > ldr_page_size)
        n = ldr_page_size - ldr_page_offset;
    uint8_t b[72] = {5, 17, 0, 0, (uint8_t)ldr_page_offset, (uint8_t)(ldr_page_offset >> 8), (uint8_t)n};
    memcpy(b + 8, ldr_image + ldr_position, (size_t)n);
    if (!hid_set_feature(b, 72))
        return 0;
    ctl_read_status(&st);
    ldr_position += n;
    ldr_page_offset += n;
    ldr_remaining -= n;
    if (ldr_page_offset >= ldr_page_size || ldr_remaining == 0) {
        if (!zyfa_commit())
            return 0;
        ldr_page++;
        ldr_page_offset = 0;
    }
    return 1;
}

static gboolean zyfa_final(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    ctl_reconnect_quiet();
    ctl_reboot_eeprom(3000);
    ldr_close();
    return FALSE;
}

static gboolean zyfa_step(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    if (!ldr_send_chunk()) {
        ldr_fail("Download Failed");
        return FALSE;
    }
    if (ldr_remaining > 0) {
        tmr_start(TMR_LOADER, 10, zyfa_step);
        return FALSE;
    }
    ldr_set_label("Reboot to EEPROM");
    ctl_reboot_eeprom(0);
    tmr_start(TMR_LOADER, 3000, zyfa_final);
    return FALSE;
}

static gboolean zyfa_continue(gpointer unused)
{
    tmr_slots[TMR_LOADER] = 0;
    ctl_reconnect_quiet();
    hid_stop_polling();
    tmr_start(TMR_LOADER, 10, zyfa_step);
    return FALSE;
}

void ldr_load_bin_file(void)
{
    FILE *f = ui_choose_open_file(ldr_window, "*.bin");
    if (!f) {
        ldr_close();
        return;
    }
    size_t size;
    g_free(ldr_image);
    ldr_image = NULL;
    int r = ldr_read_file(f, &ldr_image, &size);
    if (r == 0) {
        ldr_close();
        return;
    }
    /* Nothing goes to the controller for an image that cannot go in whole:
     * none at all, more than the file limit, or more pages than the page
     * number of a commit reaches. A page size of 0 would send empty chunks
     * and commits for ever. */
    if (r < 0 || size == 0 || ldr_page_size <= 0 || (size - 1) / (size_t)ldr_page_size > ZYFA_LAST_PAGE) {
        ldr_size_error();
        return;
    }
    ldr_total = ldr_remaining = (int)size;
    ldr_position = ldr_page_offset = ldr_page = 0;
    ldr_start_download();
    if (!(ctl_zyfa_mode & 0x800)) {
        ldr_set_label("Reboot to ROM");
        ctl_reboot_rom(0);
        tmr_start(TMR_LOADER, 3000, zyfa_continue);
    } else {
        tmr_start(TMR_LOADER, 100, zyfa_continue);
    }
}

static void on_select_bin(GtkButton *b, gpointer unused) { ldr_load_bin_file(); }

void ldr_open_zyfa_window(void)
{
    if (!ctl_is_zyfa() || ldr_window)
        return;
    if (!hid_get_feature(4, 24))
        return;
    ldr_page_size = ctl_rx_buf[21] * 256;
    GtkWidget *grid;
    GtkWidget *w = ldr_new_window("ZYFA Loader", 10, &grid);
    g_signal_connect(ldr_select_button, "clicked", G_CALLBACK(on_select_bin), NULL);
    ldr_run(w);
}

void ldr_open_window(void)
{
    if (ctl_is_zyfa())
        ldr_open_zyfa_window();
    else
        ldr_open_tembra_window();
}
