/* Main window, menus, toolbar, status bar, window registry, message dialog
 * and file choosers. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tapcal.h"
#include "graph.h"
#include "freq.h"

int ui_screen_width, ui_screen_height;
GtkWidget *ui_main_window, *ui_main_box, *ui_paned, *ui_left_frame, *ui_right_frame;
int ui_left_in_use, ui_right_in_use;
ui_menu_entry ui_menu_items[UI_MAX_MENU_ITEMS];
int ui_menu_count;
GtkToolItem *ui_tool_buttons[UI_TOOL_BUTTONS];
GtkWidget *ui_status_fields[4];
static guint ui_status_context[4];
static char ui_status_text[4][160];
GtkWidget *ui_message_dialog;
int (*ui_message_hook)(const char *text, int type, int auto_close_ms);
char *(*ui_chooser_hook)(const char *title, const char *proposed);

static GList *win_list;
/* The window in each pane, or NULL. */
static win_record *ui_left_owner, *ui_right_owner;

/* ---- actions ---- */

static void act_quit(void) { gtk_main_quit(); }
static void act_find(void)
{
    tmr_stop(TMR_RECONNECT); /* this search replaces a pending reconnect */
    ctl_close_port(1);
    ctl_find_controller(0, 0, NULL);
}
static void act_close_port(void)
{
    ctl_close_port(1);
    ui_update_menu_sensitivity();
    ui_update_toolbar_sensitivity();
}
static void act_lin_ctl(void) { data_open_controller_lin_editor(); }
static void act_lin_cable(void) { data_open_cable_lin_editor(); }
static void act_save_cal(void) { data_save_cal(); }
static void act_cal_top(void) { cal_start_top(); }
static void act_cal_bottom(void) { cal_start_bottom(); }
static void act_terminal(void) { term_open_window(); }
static void act_draw(void)
{
    if (ctl_is_zyfa())
        mtdraw_open_window(0);
    else
        draw_open_window(0);
}
static void act_full_draw(void)
{
    if (ctl_is_zyfa())
        mtdraw_open_window(1);
    else
        draw_open_window(1);
}
/* A refused reboot closes the port and searches again as a reboot does,
 * and says that the controller did not reboot. */
static int reboot_told(int sent)
{
    if (!sent)
        ui_show_message("Reboot Failed", GTK_MESSAGE_WARNING, 1000);
    return sent;
}
int ui_reboot_eeprom(unsigned delay_ms) { return reboot_told(ctl_reboot_eeprom(delay_ms)); }
static void act_reboot_rom(void) { reboot_told(ctl_reboot_rom(3000)); }
static void act_reboot_eep(void) { ui_reboot_eeprom(3000); }
static void act_restore(void)
{
    if (!ctl_restore_defaults())
        ui_show_message("Restore Defaults Failed", GTK_MESSAGE_WARNING, 1000);
}

void ui_port_closing(void)
{
    if (ctl_kind == CTL_KIND_NONE || !(cal_area || cli_cal_area || lin_window || prove_window))
        return;
    tmr_stop(TMR_CAL);
    ctl_soft_reset(); /* the port is about to go: a refusal cannot be helped */
}

int ui_soft_reset(void)
{
    if (ctl_soft_reset())
        return 1;
    ui_show_message("Soft Reset Failed", GTK_MESSAGE_WARNING, 1000);
    return 0;
}
static void act_soft_reset(void) { ui_soft_reset(); }
static void act_loader(void) { ldr_open_window(); }
static void act_linearize(void) { lin_open_window(); }
static void act_prove(void) { prove_open_window(); }
static void act_graph(void)
{
    if (app_flag_multigraph)
        graph_open_multigraph();
    else
        graph_open_capture();
}
static void act_scope(void) { scope_open_window(); }
static void act_event_log(void) { data_save_event_log(); }
static void act_freq_scan(void) { freq_open_scan_window(); }
static void act_ct(void) { param_open_constant_touch_dialog(); }
static void act_orientation(void) { param_open_orientation_dialog(); }
static void act_sensitivity(void) { param_open_threshold_dialog(); }
static void act_ext_sensitivity(void) { param_open_touch_dialog(); }
static void act_freq_report(void) { freq_open_report_dialog(); }
static void act_palm(void) { param_open_palm_dialog(); }
static void act_noise(void) { param_open_noise_filter_dialog(); }
static void act_about(void) { app_show_about(); }
static void act_scope_button(void)
{
    if (ctl_is_zyfa())
        act_graph();
    else
        scope_open_window();
}
static void act_cal_button(void) { act_cal_top(); }
static void act_clear(void)
{
    if (lsn_is_active(LSN_TERMINAL))
        term_clear();
    if (ctl_is_zyfa() && lsn_is_active(LSN_DRAW))
        mtdraw_clear();
    else if (lsn_is_active(LSN_DRAW))
        draw_clear();
}

/* ---- menu bar ---- */

static void on_menu_activate(GtkMenuItem *item, gpointer action) { ((void (*)(void))action)(); }

static GtkWidget *submenu(GtkWidget *bar, const char *label)
{
    GtkWidget *head = gtk_menu_item_new_with_label(label);
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), head);
    return menu;
}

static void item(GtkWidget *menu, const char *label, guint32 mask, void (*action)(void))
{
    GtkWidget *w = gtk_menu_item_new_with_label(label);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    g_signal_connect(w, "activate", G_CALLBACK(on_menu_activate), (gpointer)action);
    if (ui_menu_count < UI_MAX_MENU_ITEMS) {
        ui_menu_items[ui_menu_count].mask = mask;
        ui_menu_items[ui_menu_count].item = w;
        ui_menu_count++;
    }
}

static void sep(GtkWidget *menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void ui_build_menu_bar(GtkWidget *box)
{
    GtkWidget *bar = gtk_menu_bar_new();
    ui_menu_count = 0;
    GtkWidget *m = submenu(bar, "File");
    item(m, "Quit", 0, act_quit);
    m = submenu(bar, "Port");
    item(m, "Find Controller", 0, act_find);
    item(m, "Close Port", 0, act_close_port);
    m = submenu(bar, "Data");
    item(m, "Controller Linearization Data", 2, act_lin_ctl);
    item(m, "Cable Linearization Data", 2, act_lin_cable);
    item(m, "Save Cal Data", 1, act_save_cal);
    m = submenu(bar, "Tools");
    item(m, "Calibrate Top Screen", 1, act_cal_top);
    item(m, "Calibrate Bottom Screen", 1, act_cal_bottom);
    item(m, "Terminal", 4, act_terminal);
    item(m, "Draw", 4, act_draw);
    item(m, "Full Screen Draw", 4, act_full_draw);
    sep(m);
    item(m, "Reboot ROM", 1, act_reboot_rom);
    item(m, "Reboot EEP", 4, act_reboot_eep);
    item(m, "Restore Defaults", 4, act_restore);
    item(m, "Soft Reset", 4, act_soft_reset);
    sep(m);
    item(m, "Firmware Loader", 4, act_loader);
    sep(m);
    if (app_flag_linearize) {
        item(m, "Linearize", 2, act_linearize);
        item(m, "4pt Prove", 2, act_prove);
    }
    item(m, "Graph", 1, act_graph);
    item(m, "Scope", 2, act_scope);
    sep(m);
    item(m, "Event Log", 1, act_event_log);
    sep(m);
    if (app_flag_frequency)
        item(m, "Frequency Scan", 2, act_freq_scan);
    if (app_flag_ct)
        item(m, "Constant Touch", 2, act_ct);
    m = submenu(bar, "Reports");
    item(m, "Orientation", 4, act_orientation);
    if (app_flag_sensitivity)
        item(m, "Sensitivity", 4, act_sensitivity);
    if (app_flag_extsensitivity)
        item(m, "Extended Sensitivity", 4, act_ext_sensitivity);
    if (app_flag_frequency)
        item(m, "Frequency Report", 2, act_freq_report);
    item(m, "Palm", 1, act_palm);
    item(m, "Noise Filter", 4, act_noise);
    m = submenu(bar, "Window");
    item(m, "Close", 0, win_close_front);
    item(m, "Close All", 0, win_close_all);
    m = submenu(bar, "Help");
    item(m, "About Tapcal...", 0, act_about);
    GtkWidget *vb = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(vb), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), vb, FALSE, FALSE, 0);
}

/* ---- toolbar ---- */

ui_tool_entry ui_tool_table[UI_TOOL_BUTTONS] = {
    {"Draw", "Draw Window", icon_draw_xpm, act_draw, 4},
    {"Full", "Full Screen Draw", icon_full_xpm, act_full_draw, 4},
    {"Terminal", "Terminal Window", icon_terminal_xpm, act_terminal, 4},
    {"Cal", "2pt Calibration", icon_cal_xpm, act_cal_button, 4},
    {"Scope", "Scope", icon_scope_xpm, act_scope_button, 4},
    {"Find", "Find Controller", icon_find_xpm, act_find, 0},
    {"Reset", "Soft Reset", icon_reset_xpm, act_soft_reset, 4},
    {"Clear", "Clear Screen", icon_clear_xpm, act_clear, 0},
    {"Reboot", "Reboot Controller", icon_reboot_xpm, act_reboot_eep, 4},
};

static void on_tool_clicked(GtkToolButton *button, gpointer handler) { ((void (*)(void))handler)(); }

void ui_build_toolbar(GtkWidget *box)
{
    GtkWidget *bar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_BOTH);
    for (int i = 0; i < UI_TOOL_BUTTONS; i++) {
        GdkPixbuf *pix = gdk_pixbuf_new_from_xpm_data(ui_tool_table[i].icon);
        GtkWidget *image = gtk_image_new_from_pixbuf(pix);
        if (pix)
            g_object_unref(pix);
        GtkToolItem *b = gtk_tool_button_new(image, ui_tool_table[i].label);
        gtk_widget_set_sensitive(GTK_WIDGET(b), TRUE);
        gtk_tool_item_set_tooltip_text(b, ui_tool_table[i].tooltip);
        g_signal_connect(b, "clicked", G_CALLBACK(on_tool_clicked), (gpointer)ui_tool_table[i].handler);
        gtk_toolbar_insert(GTK_TOOLBAR(bar), b, -1);
        ui_tool_buttons[i] = b;
    }
    GtkWidget *vb = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(vb), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), vb, FALSE, FALSE, 0);
}

int ui_mask_sensitive(guint32 mask, int kind)
{
    int s;
    if (mask & 1)
        s = kind == CTL_KIND_ZYFA;
    else if (mask & 2)
        s = kind == CTL_KIND_TEMBRA_HID || kind == CTL_KIND_TEMBRA_USB_STREAM || kind == CTL_KIND_TEMBRA_USB;
    else
        s = 1;
    if ((mask & 4) && kind == CTL_KIND_NONE)
        s = 0;
    return s;
}

void ui_update_menu_sensitivity(void)
{
    for (int i = 0; i < ui_menu_count; i++)
        if (ui_menu_items[i].item)
            gtk_widget_set_sensitive(ui_menu_items[i].item, ui_mask_sensitive(ui_menu_items[i].mask, ctl_kind));
}

void ui_update_toolbar_sensitivity(void)
{
    for (int i = 0; i < UI_TOOL_BUTTONS; i++) {
        if (!ui_tool_buttons[i])
            continue;
        gtk_widget_set_sensitive(GTK_WIDGET(ui_tool_buttons[i]), ui_mask_sensitive(ui_tool_table[i].mask, ctl_kind));
        if (strcmp(ui_tool_table[i].label, "Scope") != 0)
            continue;
        GtkToolButton *b = GTK_TOOL_BUTTON(ui_tool_buttons[i]);
        if (ctl_is_zyfa()) {
            gtk_tool_button_set_label(b, "Graph");
            gtk_tool_item_set_tooltip_text(ui_tool_buttons[i],
                                           app_flag_multigraph ? "Graphical Data Display" : "Save Sensor Data");
        } else {
            gtk_tool_button_set_label(b, "Scope");
            gtk_tool_item_set_tooltip_text(ui_tool_buttons[i], "Scope");
        }
    }
}

/* ---- status bar ---- */

void ui_build_status_bar(GtkWidget *grid)
{
    for (int i = 0; i < 4; i++) {
        GtkWidget *s = gtk_statusbar_new();
        gtk_widget_set_hexpand(s, TRUE);
        ui_status_context[i] = gtk_statusbar_get_context_id(GTK_STATUSBAR(s), "Main");
        gtk_statusbar_push(GTK_STATUSBAR(s), ui_status_context[i], "");
        gtk_grid_attach(GTK_GRID(grid), s, i, 0, 1, 1);
        ui_status_fields[i] = s;
    }
    ui_set_status(1, "Port Closed");
    ui_set_status(0, "");
    ui_set_status(2, "");
    ui_set_status(3, "");
}

void ui_set_status(int field, const char *text)
{
    if (field < 0 || field > 3 || !ui_status_fields[field])
        return;
    g_strlcpy(ui_status_text[field], text, sizeof ui_status_text[field]);
    gtk_statusbar_pop(GTK_STATUSBAR(ui_status_fields[field]), ui_status_context[field]);
    gtk_statusbar_push(GTK_STATUSBAR(ui_status_fields[field]), ui_status_context[field], text);
}

const char *ui_get_status(int field) { return field >= 0 && field < 4 ? ui_status_text[field] : ""; }

/* ---- main window ---- */

static gboolean on_main_event(GtkWidget *w, GdkEvent *event, gpointer unused)
{
    if (event->type == GDK_KEY_PRESS) {
        win_record *front = win_front_record();
        if (front && front->event)
            front->event(front->widget, event);
    }
    return FALSE;
}

/* The window in a pane closes as its own Close closes it. */
static void ui_close_pane(win_record **owner)
{
    win_record *rec = *owner;
    *owner = NULL;
    if (rec && rec->close)
        rec->close();
}

static void on_main_destroy(GtkWidget *w, gpointer unused)
{
    ui_main_window = NULL;
    for (int i = 0; i < 4; i++)
        ui_status_fields[i] = NULL;
    for (int i = 0; i < UI_TOOL_BUTTONS; i++)
        ui_tool_buttons[i] = NULL;
    ui_menu_count = 0;
    /* The panes' areas go with the main window: their windows close now,
     * while the areas are still there (a calibration with its soft reset),
     * so that nothing reaches them afterwards. */
    ui_close_pane(&ui_left_owner);
    ui_close_pane(&ui_right_owner);
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void ui_build_main_window(void)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkScreen *screen = gdk_screen_get_default();
    ui_screen_width = gdk_screen_get_width(screen);
    ui_screen_height = gdk_screen_get_height(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    int w = (2 * ui_screen_width) / 3, h = (2 * ui_screen_height) / 3 - 30;
    ui_main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(ui_main_window), w, h);
    gtk_window_set_position(GTK_WINDOW(ui_main_window), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(ui_main_window), 0);
    ui_main_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(ui_main_window), ui_main_box);
    ui_build_menu_bar(ui_main_box);
    ui_build_toolbar(ui_main_box);
    ui_paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_size_request(ui_paned, w, h);
    gtk_box_pack_start(GTK_BOX(ui_main_box), ui_paned, TRUE, TRUE, 0);
    ui_left_frame = gtk_frame_new(NULL);
    gtk_frame_set_shadow_type(GTK_FRAME(ui_left_frame), GTK_SHADOW_IN);
    ui_right_frame = gtk_frame_new(NULL);
    gtk_frame_set_shadow_type(GTK_FRAME(ui_right_frame), GTK_SHADOW_IN);
    gtk_paned_pack1(GTK_PANED(ui_paned), ui_left_frame, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(ui_paned), ui_right_frame, TRUE, TRUE);
    ui_left_in_use = ui_right_in_use = 0;
    ui_left_owner = ui_right_owner = NULL;
    GtkWidget *grid = gtk_grid_new();
    gtk_box_pack_end(GTK_BOX(ui_main_box), grid, FALSE, FALSE, 0);
    ui_build_status_bar(grid);
    win_update_title();
    GdkPixbuf *icon = gdk_pixbuf_new_from_xpm_data(icon_logo_xpm);
    if (icon) {
        gtk_window_set_icon(GTK_WINDOW(ui_main_window), icon);
        g_object_unref(icon);
    }
    gtk_widget_show_all(ui_main_window);
    gtk_widget_add_events(ui_main_window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(ui_main_window, "destroy", G_CALLBACK(on_main_destroy), NULL);
    g_signal_connect(ui_main_window, "event", G_CALLBACK(on_main_event), NULL);
    GtkAllocation a;
    gtk_widget_get_allocation(ui_main_box, &a);
    gtk_paned_set_position(GTK_PANED(ui_paned), (2 * a.width) / 3);
}

void ui_destroy_main_window(void)
{
    if (ui_main_window)
        gtk_widget_destroy(ui_main_window);
}

/* ---- message dialog ---- */

/* Every message closes its own dialog with a time-out of its own. A message
 * can open while another one runs (its run lets timers fire, such as the
 * reconnect after a reboot with its "Can't find controller"): the inner one
 * must neither close the outer one nor leave it without its time-out, and
 * the Info window's timed close (slot 8) must not take either away. */
typedef struct ui_message {
    GtkWidget *dialog; /* NULL once closed */
    guint timer;
    struct ui_message *outer;
} ui_message;
static ui_message *ui_messages; /* the innermost open message first */

static void ui_message_front(void)
{
    ui_message_dialog = NULL;
    for (ui_message *m = ui_messages; m && !ui_message_dialog; m = m->outer)
        ui_message_dialog = m->dialog;
}

static void ui_message_close(ui_message *m)
{
    if (m->timer)
        g_source_remove(m->timer);
    m->timer = 0;
    GtkWidget *d = m->dialog;
    m->dialog = NULL;
    if (d)
        gtk_widget_destroy(d);
    ui_message_front();
}

static gboolean ui_message_autoclose(gpointer data)
{
    ui_message *m = data;
    m->timer = 0; /* this source ends by returning FALSE */
    ui_message_close(m);
    return FALSE;
}

static void on_message_destroy(GtkWidget *w, gpointer data)
{
    ui_message *m = data;
    if (m->dialog == w) {
        m->dialog = NULL;
        ui_message_front();
    }
}

int ui_show_message(const char *text, int type, int auto_close_ms)
{
    g_debug("message (%d): %s", type, text);
    if (ui_message_hook)
        return ui_message_hook(text, type, auto_close_ms);
    GtkWidget *d = gtk_message_dialog_new(ui_main_window ? GTK_WINDOW(ui_main_window) : NULL,
                                          GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT, (GtkMessageType)type,
                                          type == GTK_MESSAGE_QUESTION ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          text);
    ui_message m = {d, 0, ui_messages};
    ui_messages = &m;
    ui_message_dialog = d;
    g_signal_connect(d, "destroy", G_CALLBACK(on_message_destroy), &m);
    if (auto_close_ms)
        m.timer = g_timeout_add((guint)auto_close_ms, ui_message_autoclose, &m);
    int response = gtk_dialog_run(GTK_DIALOG(d));
    ui_message_close(&m);
    ui_messages = m.outer; /* runs nest: an inner message has returned before this one */
    ui_message_front();
    return response;
}

/* ---- windows bound to the controller ---- */

int ui_report_mode_needed(void)
{
    /* Linearize, 4pt Prove and Full Screen Draw take the whole screen and
     * wait for touches: the Scope behind them waits for its corners until
     * they end. */
    if (lin_window || prove_window || draw_window)
        return 1;
    return scope_window ? 2 : 1;
}

void ui_touch_run_changed(void)
{
    if (scope_window && ctl_kind != CTL_KIND_NONE)
        ctl_set_report_mode(ui_report_mode_needed());
}

void ui_close_controller_dialogs(void)
{
    for (int k = 0; k < PARAM_KINDS; k++)
        param_close(k);
    int editing = edit_window != NULL;
    edit_close();
    freq_close_report_dialog();
    freq_close_scan_window();
    /* the draw and graph windows read one controller's stream in its
     * format and grid */
    if (draw_area)
        draw_close();
    if (mtdraw_area)
        mtdraw_close();
    graph_close_multigraph();
    graph_close_capture();
    scope_close();
    /* a calibration polls this controller's status: another one's would end
     * it as complete without a start */
    cal_give_up();
    /* the full-screen runs wait for touches of this controller only */
    if (lin_window) {
        lin_close();
        ui_show_message("Linearization Canceled", GTK_MESSAGE_WARNING, 3000);
    }
    if (prove_window) {
        prove_close();
        ui_show_message("4pt Prove Canceled", GTK_MESSAGE_WARNING, 3000);
    }
    /* what the editor held and was not written is gone with it */
    if (editing)
        ui_show_message("Port Closed\r\nEdits Not Written", GTK_MESSAGE_WARNING, 0);
}

/* ---- windows for the tools ---- */

/* GTK destroys a window closed by the window manager unless the close is
 * taken: the window's owner closes it, with whatever its close ends (a
 * calibration's soft reset), and forgets it. */
static gboolean on_fullscreen_delete(GtkWidget *w, GdkEvent *e, gpointer owner)
{
    win_record *rec = owner;
    if (rec->close)
        rec->close();
    return TRUE;
}

void ui_new_fullscreen_window(GtkWidget **window, GtkWidget **area, win_record *owner)
{
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(w, ui_screen_width, ui_screen_height);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_window_fullscreen(GTK_WINDOW(w));
    gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 20);
    gtk_container_add(GTK_CONTAINER(w), box);
    GtkWidget *a = gtk_drawing_area_new();
    gtk_box_pack_start(GTK_BOX(box), a, TRUE, TRUE, 0);
    g_signal_connect(w, "delete-event", G_CALLBACK(on_fullscreen_delete), owner);
    gtk_widget_show_all(w);
    gtk_widget_grab_focus(w);
    gtk_grab_add(w);
    *window = w;
    *area = a;
}

void ui_new_child_window(GtkWidget **window)
{
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkAllocation a = {0};
    if (ui_main_box)
        gtk_widget_get_allocation(ui_main_box, &a);
    gtk_widget_set_size_request(w, a.width > 1 ? a.width : 640, a.height > 1 ? a.height : 480);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    *window = w;
}

/* A pane holds one window: the one in it closes as its own Close closes it
 * (a calibration with its soft reset) before another one goes in, so that
 * nothing runs where nobody sees it. */
static void ui_take_pane(GtkWidget *frame, win_record **owner, win_record *rec)
{
    win_record *old = *owner;
    *owner = NULL;
    if (old && old != rec && old->close)
        old->close();
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(frame));
    if (child)
        gtk_widget_destroy(child); /* an area that no window owns */
    *owner = rec;
}

void ui_embed_left_area(GtkWidget **area, win_record *owner)
{
    ui_take_pane(ui_left_frame, &ui_left_owner, owner);
    GtkAllocation a;
    gtk_widget_get_allocation(ui_main_box, &a);
    gtk_paned_set_position(GTK_PANED(ui_paned), ui_right_in_use ? (2 * a.width) / 3 : a.width - 1);
    GtkWidget *d = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(ui_left_frame), d);
    ui_left_in_use = 1;
    gtk_widget_show(d);
    *area = d;
}

void ui_embed_right_area(GtkWidget **area, win_record *owner)
{
    ui_take_pane(ui_right_frame, &ui_right_owner, owner);
    GtkAllocation a;
    gtk_widget_get_allocation(ui_main_box, &a);
    gtk_paned_set_position(GTK_PANED(ui_paned), ui_left_in_use ? (2 * a.width) / 3 : 0);
    GtkWidget *d = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(ui_right_frame), d);
    ui_right_in_use = 1;
    gtk_widget_show(d);
    *area = d;
}

void ui_release_left_area(win_record *owner)
{
    if (ui_left_owner == owner)
        ui_left_owner = NULL;
    ui_left_in_use = 0;
}

void ui_release_right_area(win_record *owner)
{
    if (ui_right_owner == owner)
        ui_right_owner = NULL;
    ui_right_in_use = 0;
}

/* ---- file choosers ---- */

static char *run_chooser(GtkWidget *parent, const char *title, GtkFileChooserAction action, const char *accept,
                         const char *proposed)
{
    if (ui_chooser_hook)
        return ui_chooser_hook(title, proposed);
    GtkWidget *d = gtk_file_chooser_dialog_new(title, parent ? GTK_WINDOW(parent) : NULL, action, "_Cancel",
                                               GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, NULL);
    char *name = NULL;
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
        if (proposed)
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), proposed);
    }
    if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT)
        name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    gtk_widget_destroy(d);
    return name;
}

/* A save chooser's file until ui_finish_save: the name chosen and, when the
 * data goes to a new file beside it first, that file's name. */
typedef struct save_target {
    char *name;
    char *temp; /* NULL: written in place (a device, a FIFO, a file in a
                 * folder where no new file can be made) */
    /* a file in a folder where no new file can be made: the data is held in
     * memory, then written over the file (open as fd) once whole */
    int in_place, fd;
    char *data;
    size_t length;
} save_target;

static GHashTable *ui_save_targets;

static void save_target_free(gpointer p)
{
    save_target *t = p;
    if (t->in_place)
        close(t->fd);
    free(t->data);
    g_free(t->name);
    g_free(t->temp);
    g_free(t);
}

static void ui_file_failed(const char *what, const char *name, int err)
{
    char *shown = g_filename_display_name(name);
    char *text = g_strdup_printf("%s\r\n%s\r\n%s", what, shown, g_strerror(err));
    ui_show_message(text, GTK_MESSAGE_WARNING, 0);
    g_free(text);
    g_free(shown);
}

/* The file the data of a save to name goes to first: a new one in the same
 * folder, which takes the name only once written whole. A name that leads
 * to something other than a regular file (a device, a FIFO) is written in
 * place, as before. A link to a file replaces the file it leads to. */
static FILE *open_save_target(const char *name, save_target *t)
{
    struct stat st;
    char *final = g_strdup(name);
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(name, NULL);
        gchar *to = real ? NULL : g_file_read_link(name, NULL);
        if (real) {
            g_free(final);
            final = g_strdup(real);
            free(real);
        } else if (to) {
            /* a link to a file not made yet: the file is made where it leads */
            g_free(final);
            if (g_path_is_absolute(to)) {
                final = g_strdup(to);
            } else {
                gchar *dir = g_path_get_dirname(name);
                final = g_build_filename(dir, to, NULL);
                g_free(dir);
            }
        }
        g_free(to);
    }
    int exists = stat(final, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        g_free(final);
        t->name = g_strdup(name);
        return fopen(name, "wb");
    }
    /* A file this user may not write stays as it is, as it did when it was
     * written in place: the new one must not take its name either. */
    if (exists) {
        int probe = open(final, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) {
            int err = errno;
            g_free(final);
            errno = err;
            return NULL;
        }
        close(probe);
    }
    char *dir = g_path_get_dirname(final);
    char *base = g_path_get_basename(final);
    char *temp = g_strdup_printf("%s/.%s.XXXXXX", dir, base);
    g_free(dir);
    g_free(base);
    int fd = g_mkstemp_full(temp, O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) {
        /* A file this user may write in a folder where no new file can be
         * made: it is written in place, as it always could be. It is not
         * cut first: the data is gathered in memory and written over it in
         * ui_finish_save. */
        g_free(temp);
        int target = open(final, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (target < 0)
            target = open(final, O_WRONLY | O_NOCTTY | O_CLOEXEC); /* the old text cannot be put back */
        FILE *f = target >= 0 ? open_memstream(&t->data, &t->length) : NULL;
        if (!f) {
            int err = errno;
            if (target >= 0)
                close(target);
            g_free(final);
            errno = err;
            return NULL;
        }
        t->name = final;
        t->in_place = 1;
        t->fd = target;
        return f;
    }
    if (fd < 0) {
        int err = errno;
        g_free(temp);
        g_free(final);
        errno = err;
        return NULL;
    }
    /* The new file gets the old one's permissions, or those a new file gets, */
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    /* and its owner (a save as root onto a user's file leaves it theirs) */
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0)
        g_debug("save: owner of %s: %s", temp, g_strerror(errno));
    if (fchmod(fd, mode) != 0)
        g_debug("save: permissions of %s: %s", temp, g_strerror(errno));
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        close(fd);
        unlink(temp);
        g_free(temp);
        g_free(final);
        errno = err;
        return NULL;
    }
    t->name = final;
    t->temp = temp;
    return f;
}

FILE *ui_choose_save_file(GtkWidget *parent, const char *proposed)
{
    char *name = run_chooser(parent, "Save File", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", proposed);
    if (!name)
        return NULL;
    /* The chooser asked before replacing an existing file; the file chosen
     * stays as it was until the new data is written whole. */
    save_target *t = g_new0(save_target, 1);
    FILE *f = open_save_target(name, t);
    if (!f) {
        ui_file_failed("Save Failed", name, errno); /* not a Cancel: the user is told */
        save_target_free(t);
        g_free(name);
        return NULL;
    }
    g_free(name);
    if (!ui_save_targets)
        ui_save_targets = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, save_target_free);
    g_hash_table_insert(ui_save_targets, f, t);
    return f;
}

static int pwrite_all(int fd, const char *p, size_t n, size_t *done)
{
    *done = 0;
    while (*done < n) {
        ssize_t w = pwrite(fd, p + *done, n - *done, (off_t)*done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : EIO;
        *done += (size_t)w;
    }
    return 0;
}

/* Writes the data of an in-place save over its file, then cuts the file to
 * the data's length. When that fails (a full disk), the old text goes back
 * where the new one was written, and the file takes its old length again.
 * 0, or the error. */
static int write_in_place(save_target *t)
{
    struct stat st;
    char *old = NULL;
    size_t old_len = 0, written = 0, back;
    int err = 0, cut = 0;

    /* the old text, whole, before anything is written */
    if (fstat(t->fd, &st) != 0)
        return errno;
    old_len = (size_t)st.st_size;
    old = g_try_malloc(old_len + 1);
    if (!old)
        return ENOMEM;
    for (size_t got = 0; got < old_len;) {
        ssize_t r = pread(t->fd, old + got, old_len - got, (off_t)got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == EBADF) {
            /* a file open for writing only: its old text cannot be kept */
            g_free(old);
            old = NULL;
            break;
        }
        if (r <= 0) {
            err = r < 0 ? errno : EIO;
            g_free(old);
            return err;
        }
        got += (size_t)r;
    }
    err = pwrite_all(t->fd, t->data ? t->data : "", t->length, &written);
    if (!err && ftruncate(t->fd, (off_t)t->length) != 0)
        err = errno;
    else if (!err)
        cut = 1;
    if (!err && fsync(t->fd) != 0)
        err = errno;
    if (err && old) {
        /* what was written over (and, once cut, the whole) goes back */
        back = cut ? old_len : written < old_len ? written : old_len;
        if (pwrite_all(t->fd, old, back, &written) != 0 ||
            (fstat(t->fd, &st) == 0 && (size_t)st.st_size != old_len && ftruncate(t->fd, (off_t)old_len) != 0) ||
            fsync(t->fd) != 0)
            g_debug("save: old text of %s not put back whole: %s", t->name, g_strerror(errno));
    }
    g_free(old);
    return err;
}

int ui_finish_save(FILE *f)
{
    save_target *t = ui_save_targets ? g_hash_table_lookup(ui_save_targets, f) : NULL;
    if (t)
        g_hash_table_steal(ui_save_targets, f);
    int err = 0;
    if (fflush(f) != 0)
        err = errno;
    else if (ferror(f))
        err = EIO;
    else if (t && t->temp && fsync(fileno(f)) != 0)
        err = errno;
    if (fclose(f) != 0 && !err)
        err = errno;
    if (!err && t && t->in_place)
        err = write_in_place(t);
    if (!err && t && t->temp && rename(t->temp, t->name) != 0)
        err = errno;
    if (err) {
        /* Only the new file goes: the one chosen is as it was. */
        if (t && t->temp)
            unlink(t->temp);
        ui_file_failed("Save Failed", t ? t->name : "", err);
    }
    if (t)
        save_target_free(t);
    return !err;
}

FILE *ui_choose_open_file(GtkWidget *parent, const char *pattern)
{
    char *name = run_chooser(parent, "Open File", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", NULL);
    if (!name)
        return NULL;
    FILE *f = fopen(name, "rb");
    struct stat st;
    int err = f ? 0 : errno;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f); /* a folder opens, but nothing can be read from it */
        f = NULL;
        err = EISDIR;
    }
    if (!f)
        ui_file_failed("Open Failed", name, err); /* not a Cancel: the user is told */
    g_free(name);
    return f;
}

/* ---- window registry ---- */

void win_update_title(void)
{
    if (!ui_main_window)
        return;
    win_record *front = win_front_record();
    if (front) {
        char title[300];
        snprintf(title, sizeof title, "[%s] - " TAPCAL_TITLE, front->title);
        gtk_window_set_title(GTK_WINDOW(ui_main_window), title);
    } else {
        gtk_window_set_title(GTK_WINDOW(ui_main_window), TAPCAL_TITLE);
    }
}

void win_register(win_record *rec)
{
    win_list = g_list_remove(win_list, rec);
    win_list = g_list_prepend(win_list, rec);
    win_update_title();
}

void win_unregister(win_record *rec)
{
    win_list = g_list_remove(win_list, rec);
    win_update_title();
}

void win_raise(win_record *rec)
{
    if (!g_list_find(win_list, rec))
        return;
    win_list = g_list_remove(win_list, rec);
    win_list = g_list_prepend(win_list, rec);
    win_update_title();
}

win_record *win_front_record(void) { return win_list ? (win_record *)win_list->data : NULL; }
GtkWidget *win_front(void) { return win_list ? ((win_record *)win_list->data)->widget : NULL; }
int win_count(void) { return (int)g_list_length(win_list); }

void win_close_front(void)
{
    win_record *front = win_front_record();
    if (front && front->close)
        front->close();
}

void win_close_all(void)
{
    while (win_list) {
        win_record *front = win_front_record();
        if (!front->close) {
            win_unregister(front);
            continue;
        }
        front->close();
        if (win_front_record() == front)
            win_unregister(front); /* a close that forgot to unregister must not loop */
    }
}

void win_free_list(void)
{
    g_list_free(win_list);
    win_list = NULL;
}
