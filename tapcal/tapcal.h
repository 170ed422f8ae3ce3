/* Tapcal: the touch-controller utility. Plain functions over global state,
 * one prefix per module. */
#ifndef TAPCAL_H
#define TAPCAL_H

#include <gtk/gtk.h>
#include <stdint.h>
#include <stdio.h>

#include "ctlids.h"

#define TAPCAL_TITLE "Tapcal/Quenwick v0.4"
#define TAPCAL_NAME "Tapcal/Quenwick"
#define TAPCAL_VERSION "v0.4"

/* ---- app_, tmr_, lsn_: start-up, timer slots, listener table ---- */

enum { RUN_DRAW = 0, RUN_TOPCAL = 1, RUN_BOTTOMCAL = 2, RUN_SOFTRESET = 3, RUN_INTERACTIVE = 4 };

extern int app_flag_multigraph, app_flag_linearize, app_flag_sensitivity, app_flag_extsensitivity,
    app_flag_frequency, app_flag_ct;
extern int app_run_mode;
extern int app_exit_status;
extern int app_cal_pending;
extern int app_gtk_minor;

#define TMR_SLOTS 17
#define TMR_RECONNECT 5
#define TMR_AUTOCLOSE 8
#define TMR_CAL 10
#define TMR_POLL 11
#define TMR_TERMINAL 12
#define TMR_GRAPH 14
#define TMR_LOADER 15
#define TMR_QUIT_CHECK 16

extern guint tmr_slots[TMR_SLOTS];
guint tmr_start(int slot, guint interval_ms, GSourceFunc callback);
void tmr_stop(int slot);
void tmr_reset_all(void);
void tmr_sleep_ms(unsigned ms);

#define LSN_SLOTS 32
#define LSN_DRAW 0
#define LSN_TERMINAL 2
#define LSN_CAL 4
#define LSN_LIN 5
typedef void (*lsn_callback)(const uint8_t *bytes, int length, int active);
extern int lsn_stop_flag;
void lsn_reset(void);
void lsn_add(int slot, lsn_callback callback);
void lsn_remove(int slot);
int lsn_is_active(int slot);
void lsn_dispatch_report(const uint8_t *bytes, int length);

/* Scans the arguments for options and modes (flags cleared, mode 4 first). */
void app_parse_options(int argc, char **argv);
int app_main(int argc, char **argv);
void app_run_command_line(void);
gboolean app_command_line_quit_check(gpointer unused);
void app_show_about(void);
void app_leave_nested_loop(void);

/* ---- ui_, win_: main window, menus, toolbar, status bar, registry ---- */

#define UI_MASK_ZYFA 1u
#define UI_MASK_TEMBRA 2u
#define UI_MASK_ANY 4u

typedef struct win_record {
    GtkWidget *widget;
    void (*close)(void);
    gboolean (*event)(GtkWidget *widget, GdkEvent *event);
    char title[256];
} win_record;

typedef struct ui_menu_entry {
    guint32 mask;
    GtkWidget *item;
} ui_menu_entry;

typedef struct ui_tool_entry {
    const char *label;
    const char *tooltip;
    const char **icon;
    void (*handler)(void);
    guint32 mask;
} ui_tool_entry;

#define UI_MAX_MENU_ITEMS 100
#define UI_TOOL_BUTTONS 9
extern int ui_screen_width, ui_screen_height;
extern GtkWidget *ui_main_window, *ui_main_box, *ui_paned, *ui_left_frame, *ui_right_frame;
extern int ui_left_in_use, ui_right_in_use;
extern ui_menu_entry ui_menu_items[UI_MAX_MENU_ITEMS];
extern int ui_menu_count;
extern ui_tool_entry ui_tool_table[UI_TOOL_BUTTONS];
extern GtkToolItem *ui_tool_buttons[UI_TOOL_BUTTONS];
extern GtkWidget *ui_status_fields[4];
/* The front one of the open message dialogs (a message shown while another
 * one runs is in front of it), or NULL. */
extern GtkWidget *ui_message_dialog;

void ui_build_main_window(void);
void ui_build_menu_bar(GtkWidget *box);
void ui_build_toolbar(GtkWidget *box);
void ui_build_status_bar(GtkWidget *grid);
int ui_mask_sensitive(guint32 mask, int kind);
void ui_update_menu_sensitivity(void);
void ui_update_toolbar_sensitivity(void);
void ui_set_status(int field, const char *text);
const char *ui_get_status(int field);
int ui_show_message(const char *text, int type, int auto_close_ms);
/* An undecorated full-screen window with a drawing area, holding the
 * pointer and keys; the window manager's close (its close key) closes it
 * through owner's close, as the window's Escape does. */
void ui_new_fullscreen_window(GtkWidget **window, GtkWidget **area, win_record *owner);
void ui_new_child_window(GtkWidget **window);
/* A new drawing area in a pane for the window of owner; the window the pane
 * held closes first (owner may be NULL). The window gives the pane back with
 * ui_release_*_area when it closes. */
void ui_embed_left_area(GtkWidget **area, win_record *owner);
void ui_embed_right_area(GtkWidget **area, win_record *owner);
void ui_release_left_area(win_record *owner);
void ui_release_right_area(win_record *owner);
/* The Save chooser's file, opened for writing; NULL on Cancel, and when the
 * file cannot be opened (the user has been told). The data goes to a new
 * file beside the one chosen (where its folder takes no new file, it is
 * held in memory and written over the one chosen once whole, which is then
 * cut to its length; a write that fails puts the old text back). Every such
 * file ends with ui_finish_save,
 * which closes it and returns 1 when the whole file was written and has
 * taken the name chosen; otherwise it says so, removes the new file and
 * leaves a file that had the name as it was. */
FILE *ui_choose_save_file(GtkWidget *parent, const char *proposed);
int ui_finish_save(FILE *f);
FILE *ui_choose_open_file(GtkWidget *parent, const char *pattern);
void ui_destroy_main_window(void);
/* Closes every window that holds what it read from the controller or acts
 * on it (parameter dialogs, linearization editor, Frequency Report and
 * Scan, the draw, graph and scope windows, Linearize and 4pt Prove, which
 * say they were canceled): called when the port closes and
 * before a controller is searched for, so that nothing read from one
 * controller reaches another. An editor closed so says its edits were not
 * written. */
void ui_close_controller_dialogs(void);
/* Before the port closes (Close Port, Find, a reboot, the end): a
 * calibration, Linearize or 4pt Prove under way ends on the controller with
 * the soft reset while the port is still there. */
void ui_port_closing(void);
/* The soft reset; a refused one says "Soft Reset Failed". 1 when done. */
int ui_soft_reset(void);
/* The reboot to EEPROM (ctl_reboot_eeprom); a refused one says "Reboot
 * Failed". 1 when the controller took it. */
int ui_reboot_eeprom(unsigned delay_ms);
/* The report mode (ctl_set_report_mode flags) that the windows open need:
 * the touch stream while Linearize, 4pt Prove or Full Screen Draw runs,
 * else the Scope's four corners while it is open, else the touch stream. */
int ui_report_mode_needed(void);
/* Linearize, 4pt Prove or Full Screen Draw opened or closed: the report
 * mode follows, while the Scope is open (touches for the run, the corners
 * again after it). */
void ui_touch_run_changed(void);

/* Test and log hooks: when set, a message or a chooser is answered by the
 * hook instead of a dialog (the program itself never sets them). */
extern int (*ui_message_hook)(const char *text, int type, int auto_close_ms);
extern char *(*ui_chooser_hook)(const char *title, const char *proposed);

void win_register(win_record *rec);
void win_unregister(win_record *rec);
void win_raise(win_record *rec);
GtkWidget *win_front(void);
win_record *win_front_record(void);
int win_count(void);
void win_update_title(void);
void win_close_front(void);
void win_close_all(void);
void win_free_list(void);

/* ---- ctl_, hid_, usb_: transports and Find Controller ---- */

extern int ctl_kind, ctl_port_type, ctl_product, ctl_hid_index, ctl_hid_fd;
/* The last hidraw search met a controller that another program holds. */
extern int ctl_hid_held;
#define CTL_IN_USE_TEXT "Controller in use by another program"
extern void *ctl_usb_handle;
extern int ctl_usb_detached;
extern int ctl_polling;
extern int ctl_stream, ctl_ext_stream;
extern int ctl_ext_report;
extern guint32 ctl_zyfa_mode;
extern uint8_t ctl_rx_buf[CTL_RX_BUF_SIZE];
extern uint8_t ctl_usb_rx_buf[CTL_RX_BUF_SIZE];
typedef void (*ctl_found_callback)(void);

int ctl_is_tembra_hid(void);
int ctl_is_tembra_usb(void);
int ctl_is_zyfa(void);
int ctl_is_tembra_single(void); /* kind 1 or 3 */

int hid_open_controller(void);
void hid_close_port(int show);
int hid_set_feature(const uint8_t *buf, int length);
int hid_get_feature(int report_id, int length);
void hid_start_polling(void);
void hid_stop_polling(void);
gboolean hid_poll_input(gpointer unused);
int hid_reboot_eeprom(unsigned delay_ms);
int hid_reboot_rom(unsigned delay_ms);
int hid_wait_status_done(int tries);

int usb_open_controller(void);
void usb_close_port(int show, int quiet);
int usb_vendor_in(int request, int value, int index, uint8_t *buffer, int length);
int usb_vendor_out(int request, int value, int index, uint8_t *buffer, int length, unsigned timeout_ms);
void usb_start_polling(void);
void usb_start_polling_if_streaming(void);
gboolean usb_poll_interrupt(gpointer unused);

void ctl_close_port(int show);
int ctl_restore_defaults(void);
int ctl_soft_reset(void);
/* 0 when the controller refused the reboot (hidraw); the port closes either way. */
int ctl_reboot_rom(unsigned delay_ms);
int ctl_reboot_eeprom(unsigned delay_ms);
int ctl_block_page(int block);
void ctl_set_report_mode(int flags);
void ctl_find_controller(int keep_info_open, int reserved, ctl_found_callback callback);
int ctl_reconnect_quiet(void);
gboolean ctl_reconnect_timer(gpointer unused);

/* ---- command sets (tembra_, zyfa_, usb_, ctl_) ---- */

/* TEMBRA on hidraw: set report 16, the command in byte 1, 8 bytes. */
enum { TEMBRA_COMMAND_REPORT = 16 };
enum {
    TEMBRA_MODE = 16,      /* byte 2: TEMBRA_MODE_TAKE or TEMBRA_MODE_RELEASE */
    TEMBRA_CALIBRATE = 17, /* byte 2: 1 */
    TEMBRA_RESET = 18,     /* byte 2: CTL_RESET_SOFT or CTL_REBOOT_EEPROM */
    TEMBRA_DEFAULTS = 19,
    TEMBRA_SET_VALUE = 20,
    TEMBRA_SELECT_VALUE = 21,
};
enum { TEMBRA_MODE_TAKE = 2, TEMBRA_MODE_RELEASE = 3 };
/* TEMBRA on hidraw, get reports: status (status byte 2, command state byte
 * 3) and identify. */
enum { TEMBRA_STATUS_REPORT = 128, TEMBRA_STATUS_LENGTH = 20, TEMBRA_IDENTIFY_REPORT = 129, TEMBRA_IDENTIFY_LENGTH = 26 };
/* ZYFA: set report 3, the command in byte 1, 8 bytes; status: get report 6. */
enum { ZYFA_COMMAND_REPORT = 3, ZYFA_READ_BLOCK = 2, ZYFA_CALIBRATE = 4, ZYFA_REPORT_MODE = 5, ZYFA_REBOOT = 7, ZYFA_DEFAULTS = 8 };
enum { ZYFA_STATUS_REPORT = 6, ZYFA_STATUS_LENGTH = 8 };
/* Byte 2 of the ZYFA reboot and the TEMBRA reset command; the value of the
 * libusb reset request. */
enum { CTL_RESET_SOFT = 1, CTL_REBOOT_ROM = 3, CTL_REBOOT_EEPROM = 5 };
/* TEMBRA on libusb: vendor requests. */
enum { USB_REQ_REPORTING = 1, USB_REQ_CALIBRATE = 4, USB_REQ_STATUS = 6, USB_REQ_RESET = 7, USB_REQ_DEFAULTS = 8 };

int tembra_hid_send(int command, int b2, int b3);
int zyfa_send(int command, int b2);
/* Status reads into the receive buffers: TEMBRA hidraw report 128, libusb
 * request 6 (8 bytes on kind 4, else 20). */
int tembra_hid_read_status(void);
int usb_read_status(void);
/* The TEMBRA command state (status byte 3) on either transport; a failed
 * read leaves the cleared buffer's 0. Returns 1 when the read worked. */
int tembra_read_state(int *state);
/* Waits while a TEMBRA controller reports the busy state 1 (up to 49 status
 * reads 100 ms apart). */
void ctl_wait_while_busy(void);
int tembra_hid_identify(int show_info);
int zyfa_identify(int show_info);
int usb_identify(int show_info);
int zyfa_set_report_mode(int mode);
int ctl_read_status(int *status);
uint8_t *ctl_block_buffer(int block);
int ctl_read_block(int block, uint8_t *buffer);
int ctl_write_block(int block, const uint8_t *buffer);
int ctl_read_range(int page_block, int address, int length, uint8_t *buffer);
int ctl_write_range(int page_block, int address, int length, const uint8_t *buffer);
int ctl_read_number(double *result, int length, int address);
int ctl_write_number(double value, int length, int address);
void ctl_error_text(guint32 word, char *out, size_t size);

/* ---- info_, term_: Controller Info and Terminal ---- */

#define INFO_TEXT_SIZE 64
extern char info_type[INFO_TEXT_SIZE], info_product[INFO_TEXT_SIZE], info_features[INFO_TEXT_SIZE],
    info_errors[INFO_TEXT_SIZE], info_port[INFO_TEXT_SIZE];
extern GtkWidget *info_window;
void info_set_texts(const char *type, const char *product, const char *features, const char *errors,
                    const char *port);
void info_open_window(unsigned close_after_ms);
void info_close(void);

#define TERM_LINES 60
#define TERM_LINE_SIZE 81
extern char term_lines[TERM_LINES][TERM_LINE_SIZE];
extern int term_cur, term_first, term_shown, term_visible, term_line_height, term_need_redraw;
extern char term_linebuf[TERM_LINE_SIZE];
extern GtkWidget *term_window, *term_area;
extern win_record term_record;
void term_reset(void);
void term_open_window(void);
void term_close(void);
void term_clear(void);
void term_append(const char *text);
void term_new_line(void);
void term_end_frame(int number);
void term_format_report(const uint8_t *bytes, int length, int active);
gboolean term_redraw_tick(gpointer unused);
/* The lines the window shows, one per text line, for tests and the benchmark. */
void term_snapshot(char *out, size_t size);

/* ---- draw_: palette, drawing routines and display options ---- */

#define DRAW_COLOURS 20
extern const char *draw_palette[DRAW_COLOURS];
void draw_set_default_options(void);
void draw_set_colour(cairo_t *cr, int colour);
void draw_text(cairo_t *cr, int x, int y, const char *text);
void draw_rectangle(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour);
void draw_line(cairo_t *cr, int x1, int y1, int x2, int y2, int colour);
double draw_swap_line_width(cairo_t *cr, double width);
void draw_dashed_line(cairo_t *cr, int x1, int y1, int x2, int y2, int colour);
void draw_raised_box(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour);
void draw_circle(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour);
void draw_marker_dot(cairo_t *cr, int width, int height, int x, int y);
void draw_cross(cairo_t *cr, int x, int y, int arm_x, int arm_y, int colour);
const char *draw_heat_colour(int index);
int draw_heat_index(double value, double full_scale);
void draw_heat_polygon(cairo_t *cr, int heat, const int *points, int count, int outline);
int draw_option_grid_lines(void);
int draw_option_dots(void);
int draw_option_crosses(void);

/* Single-touch draw window ("Draw") and multi-touch draw window ("MultiDraw"). */
extern GtkWidget *draw_window, *draw_area;
extern cairo_surface_t *draw_image;
extern int draw_fullscreen;
extern win_record draw_record;
void draw_open_window(int full_screen);
void draw_clear(void);
void draw_close(void);
void draw_parse_report(const uint8_t *bytes, int length, int active);

extern GtkWidget *mtdraw_window, *mtdraw_area;
extern cairo_surface_t *mtdraw_image;
extern int mtdraw_fullscreen, mtdraw_cols, mtdraw_rows, mtdraw_exit_armed;
extern win_record mtdraw_record;
void mtdraw_open_window(int full_screen);
void mtdraw_clear(void);
void mtdraw_close(void);
void mtdraw_parse_report(const uint8_t *bytes, int length, int active);
/* The boxes in drawing-area pixels: x1, y1, x2, y2. */
void mtdraw_status_box(int *box);
void mtdraw_exit_box(int *box);
const char *mtdraw_status_text(void);

/* ---- cal_, cli_cal_: two-point calibration ---- */

enum { CAL_FOLLOW_NONE = 0, CAL_FOLLOW_PROVE = 1, CAL_FOLLOW_DRAW = 2 };
extern GtkWidget *cal_window, *cal_area, *cli_cal_window, *cli_cal_area;
extern int cal_target_state, cli_cal_target_state, cal_fullscreen, cli_cal_top, cal_followup;
extern win_record cal_record, cli_cal_record;
void cal_open_window(int full_screen);
void cal_start_top(void);
void cal_start_bottom(void);
void cal_start_then_draw(void);
void cal_start_with_followup(int step);
void cal_close(void);
/* A calibration under way (either window) ends as failed, never as
 * complete: the controller gave it up (a soft reset) or the port closes. */
void cal_give_up(void);
gboolean cal_step(gpointer unused);
void cli_cal_start_top(void);
void cli_cal_start_bottom(void);
void cli_cal_close(void);
gboolean cli_cal_step(gpointer unused);
/* Target positions (x1, y1, x2, y2) for a window of w x h. */
void cal_targets(int w, int h, int *t);
void cli_cal_targets(int w, int h, int top, int *t);

/* ---- prove_: four-point prove ---- */

extern GtkWidget *prove_window, *prove_area;
extern int prove_states[4], prove_current, prove_samples;
extern double prove_tolerance, prove_smooth_x, prove_smooth_y;
extern int prove_marker_x, prove_marker_y;
extern win_record prove_record;
extern const int prove_targets[4][2];
void prove_open_window(void);
void prove_parse_reports(const uint8_t *bytes, int length, int active);
void prove_check_corner(int event, double x, double y);
void prove_set_state(int target, int state);
void prove_close(void);

/* ---- lin_: linearization (capture and fit in linfit.h) ---- */

extern GtkWidget *lin_window, *lin_area;
extern win_record lin_record;
extern int lin_failed;
void lin_open_window(void);
void lin_parse_reports(const uint8_t *bytes, int length, int active);
void lin_step(int touching, int x, int y);
void lin_finish(void);
void lin_close(void);

/* ---- data_, edit_: linearization editors, .cal and .txt ---- */

extern GtkWidget *edit_window, *edit_area, *edit_entries[60], *edit_write_button, *edit_cancel_button;
extern int edit_block, edit_length;
void data_open_controller_lin_editor(void);
void data_open_cable_lin_editor(void);
void data_save_cal(void);
void data_save_event_log(void);
void edit_close(void);
/* The ideal and the corrected grid points of a block for an area of W x H. */
void edit_grid_points(const uint8_t *block, int W, int H, int ideal[25][2], int corrected[25][2]);

/* ---- ldr_: firmware loaders ---- */

extern GtkWidget *ldr_window, *ldr_label, *ldr_select_button, *ldr_cancel_button, *ldr_preserve_check;
extern uint8_t *ldr_image;
extern int ldr_total, ldr_remaining, ldr_position, ldr_page_offset, ldr_page, ldr_page_size;
void ldr_open_window(void);
void ldr_open_tembra_window(void);
void ldr_open_zyfa_window(void);
void ldr_load_hex_file(void);
void ldr_load_bin_file(void);
int ldr_send_chunk(void);
void ldr_close(void);

/* ---- param_: parameter dialogs ---- */

enum { PARAM_TOUCH = 0, PARAM_THRESHOLD, PARAM_NOISE, PARAM_ORIENTATION, PARAM_PALM, PARAM_CONSTANT_TOUCH, PARAM_KINDS };
extern GtkWidget *param_windows[PARAM_KINDS];
extern GtkWidget *param_scales[PARAM_KINDS][5];
extern GtkWidget *param_flip_checks[3];
extern GtkWidget *param_orient_list;
void param_open_touch_dialog(void);
void param_open_threshold_dialog(void);
void param_open_noise_filter_dialog(void);
void param_open_orientation_dialog(void);
void param_open_palm_dialog(void);
void param_open_constant_touch_dialog(void);
int param_value(int kind, int field);
void param_apply(int kind);
void param_close(int kind);

/* ---- icons ---- */
extern const char *icon_logo_xpm[];
extern const char *icon_draw_xpm[], *icon_full_xpm[], *icon_terminal_xpm[], *icon_cal_xpm[], *icon_scope_xpm[],
    *icon_find_xpm[], *icon_reset_xpm[], *icon_clear_xpm[], *icon_reboot_xpm[];

#endif
