/* Parameter dialogs: touch (extended sensitivity), threshold, noise filter,
 * orientation, palm blob size and constant-touch time-out. Each reads its
 * values when shown and writes them on Apply. */
#include <math.h>
#include <string.h>

#include "tapcal.h"

/* Scale between a four-byte TEMBRA number and the dialog's scale units: value t is written as t *
   PARAM_WORD and read back by dividing and rounding. */
#define PARAM_WORD 1376256.0

/* One top-level window per dialog kind, NULL while closed; param_apply and param_open use it to
   tell whether the dialog is open. */
GtkWidget *param_windows[PARAM_KINDS];
/* Up to five scales per kind in field order, set by param_open and cleared by param_close; a NULL
   entry reads as 0 and ignores writes. */
GtkWidget *param_scales[PARAM_KINDS][5];
GtkWidget *param_flip_checks[3];
GtkWidget *param_orient_list;
/* Set while values are pushed into the touch scales, so on_couple ignores both its own changes and
   the initial read. */
static int param_coupling;
/* Block 99 holds the orientation index big-endian in two bytes; kept here between read and apply. */
static uint8_t param_block99[2];

static const char *const param_titles[PARAM_KINDS] = {"Sensitivity", "Sensitivity", "Noise Filter",
                                                      "Orientation", "Palm",        "ConstantTouch"};

static int tembra_orient_list(void) { return ctl_is_tembra_hid() || ctl_is_tembra_usb(); }

/* Rounds the scale's double to the nearest integer. */
int param_value(int kind, int field)
{
    GtkWidget *s = param_scales[kind][field];
    return s ? (int)lround(gtk_range_get_value(GTK_RANGE(s))) : 0;
}

static void set_value(int kind, int field, double v)
{
    if (param_scales[kind][field])
        gtk_range_set_value(GTK_RANGE(param_scales[kind][field]), v);
}

/* The globals are cleared before the window is destroyed, so handlers that fire during destruction
   find the dialog closed and param_apply does nothing for it. */
void param_close(int kind)
{
    GtkWidget *w = param_windows[kind];
    param_windows[kind] = NULL;
    memset(param_scales[kind], 0, sizeof param_scales[kind]);
    if (kind == PARAM_ORIENTATION) {
        memset(param_flip_checks, 0, sizeof param_flip_checks);
        param_orient_list = NULL;
    }
    if (w)
        gtk_widget_destroy(w);
}

/* Brings the touch dialog's values back into order. */
static void on_couple(GtkRange *r, gpointer unused)
{
    /* Each set_value below emits value-changed and would call this handler again; the flag stops
       that re-entry. */
    if (param_coupling || !param_windows[PARAM_TOUCH])
        return;
    param_coupling = 1;
    int t = param_value(PARAM_TOUCH, 0), l = param_value(PARAM_TOUCH, 1);
    /* ZYFA: touchdown is kept above liftoff and at most twice it; t 100, l 120 raises t to 121,
       and t 300, l 100 raises l to 150. */
    if (ctl_is_zyfa()) {
        if (l >= t)
            set_value(PARAM_TOUCH, 0, l + 1);
        else if (t > 2 * l)
            set_value(PARAM_TOUCH, 1, t / 2);
    } else {
        /* TEMBRA: touchdown above liftoff, palm below liftoff, stray below palm; t 10, l 12, p 20,
           s 25 gives t 13, p 11, s 10. */
        if (l >= t)
            set_value(PARAM_TOUCH, 0, l + 1);
        int p = param_value(PARAM_TOUCH, 2);
        p = p < l ? p : l - 1;
        set_value(PARAM_TOUCH, 2, p);
        /* Palm is read back because the scale clamps what is set to its range, and stray must be
           compared with the value actually shown. */
        p = param_value(PARAM_TOUCH, 2);
        int s = param_value(PARAM_TOUCH, 3);
        set_value(PARAM_TOUCH, 3, s < p ? s : p - 1);
    }
    param_coupling = 0;
}

/* Liftoff is a signed little-endian 16-bit value at bytes 12..13 of block 1. */
static int16_t zyfa_liftoff(const uint8_t *b1) { return (int16_t)(b1[12] | b1[13] << 8); }

static void zyfa_set_liftoff(uint8_t *b1, int v)
{
    b1[12] = (uint8_t)v;
    b1[13] = (uint8_t)(v >> 8);
}

/* Reads the dialog's values; 0 when a read failed. */
static int param_read(int kind)
{
    /* Passing NULL to ctl_read_block fills these same shared buffers. param_apply changes only its
       own fields in them before writing the whole block back, so the other bytes come from this
       read. */
    uint8_t *b1 = ctl_block_buffer(1), *b6 = ctl_block_buffer(6);
    int zyfa = ctl_is_zyfa();
    double tw, lr, pw, sr, sa, v;
    switch (kind) {
    case PARAM_TOUCH:
        if (zyfa) {
            if (!ctl_read_block(1, NULL))
                return 0;
            int l = zyfa_liftoff(b1);
            set_value(kind, 1, l);
            /* Byte 15 holds touchdown as a margin over liftoff in 1/256 steps: l 200 and byte 64
               give 64 * 200 / 256 + 200 = 250. */
            set_value(kind, 0, b1[15] * l / 256.0 + l);
            return 1;
        }
        /* TEMBRA values are big-endian numbers in page block 7; any failed read makes param_open
           close the dialog. */
        if (!ctl_read_number(&tw, 4, 90) || !ctl_read_number(&lr, 2, 106) || !ctl_read_number(&pw, 4, 226) ||
            !ctl_read_number(&sr, 2, 230) || !ctl_read_number(&sa, 2, 80))
            return 0;
        set_value(kind, 0, round(tw / PARAM_WORD));
        /* Liftoff and stray are stored as fractions of 32767 of touchdown and palm: tw = 10 *
           PARAM_WORD and lr 16384 give touchdown 10 and liftoff round(5.0002) = 5. */
        set_value(kind, 1, round(tw / PARAM_WORD * lr / 32767));
        set_value(kind, 2, round(pw / PARAM_WORD));
        set_value(kind, 3, round(pw / PARAM_WORD * sr / 32767));
        set_value(kind, 4, sa);
        return 1;
    case PARAM_THRESHOLD:
        if (zyfa) {
            if (!ctl_read_block(1, NULL))
                return 0;
            set_value(kind, 0, zyfa_liftoff(b1));
            return 1;
        }
        if (!ctl_read_number(&tw, 4, 90))
            return 0;
        set_value(kind, 0, round(tw / PARAM_WORD));
        return 1;
    case PARAM_NOISE:
        if (zyfa) {
            if (!ctl_read_block(1, NULL))
                return 0;
            set_value(kind, 0, b1[10]);
            return 1;
        }
        if (!ctl_read_number(&v, 2, 88))
            return 0;
        set_value(kind, 0, v);
        return 1;
    case PARAM_ORIENTATION:
        if (tembra_orient_list()) {
            if (!ctl_read_block(99, param_block99))
                return 0;
            /* The combo offers indices 0..3 only; any other stored value leaves it with no
               selection. */
            int index = param_block99[0] << 8 | param_block99[1];
            gtk_combo_box_set_active(GTK_COMBO_BOX(param_orient_list), index <= 3 ? index : -1);
            return 1;
        }
        if (!ctl_read_block(1, NULL))
            return 0;
        /* Bits 2, 1 and 0 of block 1 byte 20 drive FlipX, FlipY and SwapXY, in that order. */
        for (int i = 0; i < 3; i++)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(param_flip_checks[i]), (b1[20] >> (2 - i)) & 1);
        return 1;
    case PARAM_PALM:
        if (!ctl_read_block(6, NULL))
            return 0;
        set_value(kind, 0, b6[29]);
        return 1;
    case PARAM_CONSTANT_TOUCH:
        if (!ctl_read_block(6, NULL))
            return 0;
        set_value(kind, 0, b6[9]);
        return 1;
    }
    /* An unknown kind counts as a failed read, so param_open closes the dialog again. */
    return 0;
}

/* A TEMBRA field write refused is told as a refused block write is. */
static void param_written(int ok)
{
    if (!ok)
        ui_show_message("Write Block Failed", GTK_MESSAGE_WARNING, 1000);
}

/* Copies the dialog's values into the controller, then closes the dialog whether or not the write
   worked. */
void param_apply(int kind)
{
    /* Only an open dialog applies: it closes with the port, and what it read
     * belongs to the controller that was open then. */
    if (!param_windows[kind] || ctl_kind == CTL_KIND_NONE)
        return;
    uint8_t *b1 = ctl_block_buffer(1), *b6 = ctl_block_buffer(6);
    int zyfa = ctl_is_zyfa();
    switch (kind) {
    case PARAM_TOUCH: {
        int t = param_value(kind, 0), l = param_value(kind, 1);
        if (zyfa) {
            zyfa_set_liftoff(b1, l);
            /* Inverse of the read: (t - l) * 256 / l, clamped to 0..255; t 250, l 200 stores 64. A
               zero liftoff stores 255 rather than dividing by zero. */
            long margin = l ? lround((t - l) * 256.0 / l) : 255;
            b1[15] = (uint8_t)(margin > 255 ? 255 : margin < 0 ? 0 : margin);
            ctl_write_block(1, NULL);
            break;
        }
        int p = param_value(kind, 2), s = param_value(kind, 3), a = param_value(kind, 4);
        /* ok gathers all five results with &=, so every write is tried and one warning covers any
           failure; the scale minima keep t and p above zero for the two divisions. */
        int ok = ctl_write_number(t * PARAM_WORD, 4, 90);
        ok &= ctl_write_number(round(32767.0 * l / t), 2, 106);
        ok &= ctl_write_number(p * PARAM_WORD, 4, 226);
        ok &= ctl_write_number(round(s * 32767.0 / p), 2, 230);
        ok &= ctl_write_number(a, 2, 80);
        param_written(ok);
        ui_reboot_eeprom(3000);
        break;
    }
    case PARAM_THRESHOLD:
        if (zyfa) {
            zyfa_set_liftoff(b1, param_value(kind, 0));
            ctl_write_block(1, NULL);
        } else {
            param_written(ctl_write_number(param_value(kind, 0) * PARAM_WORD, 4, 90));
            ui_reboot_eeprom(3000);
        }
        break;
    case PARAM_NOISE:
        if (zyfa) {
            b1[10] = (uint8_t)param_value(kind, 0);
            ctl_write_block(1, NULL);
        } else {
            param_written(ctl_write_number(param_value(kind, 0), 2, 88));
        }
        break;
    case PARAM_ORIENTATION:
        if (tembra_orient_list()) {
            int index = gtk_combo_box_get_active(GTK_COMBO_BOX(param_orient_list));
            /* With nothing selected, orientation 0 is written. */
            if (index < 0)
                index = 0;
            param_block99[0] = (uint8_t)(index >> 8);
            param_block99[1] = (uint8_t)index;
            ctl_write_block(99, param_block99);
        } else {
            int v = 0;
            for (int i = 0; i < 3; i++)
                v |= gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(param_flip_checks[i])) << (2 - i);
            b1[20] = (uint8_t)v;
            ctl_write_block(1, NULL);
        }
        break;
    case PARAM_PALM:
        b6[29] = (uint8_t)param_value(kind, 0);
        ctl_write_block(6, NULL);
        break;
    case PARAM_CONSTANT_TOUCH:
        /* The time-out goes in byte 9, and byte 8 is cleared with it. */
        b6[8] = 0;
        b6[9] = (uint8_t)param_value(kind, 0);
        ctl_write_block(6, NULL);
        break;
    }
    param_close(kind);
}

static void on_apply(GtkButton *b, gpointer kind) { param_apply(GPOINTER_TO_INT(kind)); }
static void on_quit(GtkButton *b, gpointer kind) { param_close(GPOINTER_TO_INT(kind)); }

/* Returning TRUE keeps the default handler from destroying the window; param_close does that after
   clearing the globals. */
static gboolean on_delete(GtkWidget *w, GdkEvent *e, gpointer kind)
{
    param_close(GPOINTER_TO_INT(kind));
    return TRUE;
}

/* Escape closes without applying, as Quit does; other keys pass through. */
static gboolean on_key(GtkWidget *w, GdkEventKey *e, gpointer kind)
{
    if (e->keyval != GDK_KEY_Escape)
        return FALSE;
    param_close(GPOINTER_TO_INT(kind));
    return TRUE;
}

typedef struct param_field {
    const char *name;
    int min, max;
} param_field;

/* Raises an open dialog instead of building a second one. Otherwise it builds the orientation rows
   (a combo for TEMBRA, three checks otherwise), one scale per field, then Apply and Quit, and
   reads the controller's values. With no controller, nothing opens. */
static void param_open(int kind, const param_field *fields, int n)
{
    if (ctl_kind == CTL_KIND_NONE)
        return;
    if (param_windows[kind]) {
        gtk_window_present(GTK_WINDOW(param_windows[kind]));
        return;
    }
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    param_windows[kind] = w;
    gtk_window_set_title(GTK_WINDOW(w), param_titles[kind]);
    gtk_widget_set_size_request(w, 200, -1);
    gtk_container_set_border_width(GTK_CONTAINER(w), 5);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_container_add(GTK_CONTAINER(w), grid);
    gpointer data = GINT_TO_POINTER(kind);
    int row = 0;
    if (kind == PARAM_ORIENTATION && tembra_orient_list()) {
        GtkWidget *frame = gtk_frame_new("Orientation");
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
        param_orient_list = gtk_combo_box_text_new();
        static const char *const labels[4] = {"9:00", "6:00", "12:00", "3:00"};
        for (int i = 0; i < 4; i++)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(param_orient_list), labels[i]);
        gtk_container_add(GTK_CONTAINER(frame), param_orient_list);
        gtk_grid_attach(GTK_GRID(grid), frame, 0, row++, 2, 1);
    } else if (kind == PARAM_ORIENTATION) {
        static const char *const labels[3] = {"FlipX", "FlipY", "SwapXY"};
        for (int i = 0; i < 3; i++) {
            param_flip_checks[i] = gtk_check_button_new_with_label(labels[i]);
            gtk_grid_attach(GTK_GRID(grid), param_flip_checks[i], 0, row++, 2, 1);
        }
    }
    for (int i = 0; i < n; i++) {
        GtkWidget *frame = gtk_frame_new(fields[i].name);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
        GtkWidget *s = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, fields[i].min, fields[i].max, 1);
        gtk_scale_set_digits(GTK_SCALE(s), 0);
        param_scales[kind][i] = s;
        /* Only the first four touch scales are coupled; Stray Alpha changes alone. */
        if (kind == PARAM_TOUCH && i < 4)
            g_signal_connect(s, "value-changed", G_CALLBACK(on_couple), NULL);
        gtk_container_add(GTK_CONTAINER(frame), s);
        gtk_grid_attach(GTK_GRID(grid), frame, 0, row++, 2, 1);
    }
    GtkWidget *apply = gtk_button_new_with_label("Apply"), *quit = gtk_button_new_with_label("Quit");
    g_signal_connect(apply, "clicked", G_CALLBACK(on_apply), data);
    g_signal_connect(quit, "clicked", G_CALLBACK(on_quit), data);
    gtk_grid_attach(GTK_GRID(grid), apply, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), quit, 1, row, 1, 1);
    g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), data);
    g_signal_connect(w, "key-press-event", G_CALLBACK(on_key), data);
    gtk_widget_show_all(w);
    param_coupling = 1; /* the values read are shown as they stand */
    int ok = param_read(kind);
    param_coupling = 0;
    /* A failed read closes the dialog, so Apply can never write scale defaults that were never
       read. */
    if (!ok)
        param_close(kind);
}

/* Both families share PARAM_TOUCH, so on_couple, param_read and param_apply choose between the two
   and five field layouts by ctl_is_zyfa. */
void param_open_touch_dialog(void)
{
    static const param_field zyfa[2] = {{"Touchdown", 16, 1000}, {"Liftoff", 16, 1000}};
    static const param_field tembra[5] = {
        {"Touchdown", 3, 40}, {"Liftoff", 3, 40}, {"Palm", 2, 40}, {"Stray", 1, 40}, {"Stray Alpha", 1, 16}};
    if (ctl_is_zyfa())
        param_open(PARAM_TOUCH, zyfa, 2);
    else
        param_open(PARAM_TOUCH, tembra, 5);
}

void param_open_threshold_dialog(void)
{
    static const param_field zyfa[1] = {{"Threshold", 50, 1000}}, tembra[1] = {{"Threshold", 3, 20}};
    param_open(PARAM_THRESHOLD, ctl_is_zyfa() ? zyfa : tembra, 1);
}

void param_open_noise_filter_dialog(void)
{
    static const param_field f[1] = {{"Filter Alpha", 0, 20}};
    param_open(PARAM_NOISE, f, 1);
}

void param_open_orientation_dialog(void) { param_open(PARAM_ORIENTATION, NULL, 0); }

void param_open_palm_dialog(void)
{
    static const param_field f[1] = {{"Blob Size", 0, 100}};
    param_open(PARAM_PALM, f, 1);
}

void param_open_constant_touch_dialog(void)
{
    static const param_field f[1] = {{"Timeout (100mS ticks)", 0, 255}};
    param_open(PARAM_CONSTANT_TOUCH, f, 1);
}
