/* Tapcal's main window, registry, messages and choosers, and its transports
 * under a real main loop: hidraw nodes made by umockdev with the simulator
 * behind them (run under umockdev-wrapper), USB through the simulator. */
#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ctlids.h"
#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"
#include "tcheck.h"
#include "tloop.h"
#include "usbio.h"


/* Linear search of the built menu by label text; the first match wins, and NULL comes back when no
   item carries that label, as for the optional items the flags leave out. */
static GtkWidget *menu_item(const char *label)
{
    for (int i = 0; i < ui_menu_count; i++)
        if (strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(ui_menu_items[i].item)), label) == 0)
            return ui_menu_items[i].item;
    return NULL;
}

/* Yields 0 both for a greyed item and for one that does not exist, so a check such as
   !menu_sensitive("Scope") also passes when the menu has no such item. */
static int menu_sensitive(const char *label)
{
    GtkWidget *w = menu_item(label);
    return w && gtk_widget_get_sensitive(w);
}

/* The flags only take effect through a fresh build, and later lookups by menu_item see the items
   that build made. */
static void rebuild_main_window(void)
{
    ui_destroy_main_window();
    ui_build_main_window();
}

/* ---- main window ---- */

static void test_main_window(void)
{
    /* The window's default size is checked against a 1920x1080 screen; with no controller found
       yet, status field 1 reads "Port Closed" and field 0 is empty. */
    TCASE("main window");
    int w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(ui_main_window), &w, &h);
    CHECK(ui_screen_width == 1920 && ui_screen_height == 1080);
    CHECK(w == 1280 && h == 690);
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "Tapcal/Quenwick v0.4");
    CHECK_STR(ui_get_status(1), "Port Closed");
    CHECK_STR(ui_get_status(0), "");

    TCASE("menu items by option");
    static const char *optional[] = {"Linearize", "4pt Prove", "Frequency Scan", "Constant Touch",
                                     "Sensitivity", "Extended Sensitivity", "Frequency Report"};
    /* Without the option flags there are 25 items; the seven labels below all appear once the five
       flags are set, so 25 + 7 = 32. */
    CHECK(ui_menu_count == 25);
    for (size_t i = 0; i < sizeof optional / sizeof optional[0]; i++)
        CHECK(menu_item(optional[i]) == NULL);
    /* Nothing later clears these flags, so the optional items stay in the menu for every following
       test. */
    app_flag_linearize = app_flag_frequency = app_flag_ct = app_flag_sensitivity = app_flag_extsensitivity = 1;
    rebuild_main_window();
    CHECK(ui_menu_count == 32);
    for (size_t i = 0; i < sizeof optional / sizeof optional[0]; i++)
        CHECK(menu_item(optional[i]) != NULL);

    TCASE("sensitivity by controller kind");
    /* Each row gives the expected sensitivity indexed by ctl_kind 0 to 4; with kind 0 only the
       items that never need a controller are on. */
    static const struct {
        const char *label;
        int by_kind[5];
    } items[] = {
        {"Quit", {1, 1, 1, 1, 1}},           {"Find Controller", {1, 1, 1, 1, 1}},
        {"Close All", {1, 1, 1, 1, 1}},      {"About Tapcal...", {1, 1, 1, 1, 1}},
        {"Terminal", {0, 1, 1, 1, 1}},       {"Reboot ROM", {0, 0, 1, 0, 0}},
        {"Save Cal Data", {0, 0, 1, 0, 0}},  {"Controller Linearization Data", {0, 1, 0, 1, 1}},
        {"Linearize", {0, 1, 0, 1, 1}},      {"Sensitivity", {0, 1, 1, 1, 1}},
        {"Frequency Report", {0, 1, 0, 1, 1}}, {"Palm", {0, 0, 1, 0, 0}},
    };
    /* One row per toolbar button, indexed like ui_tool_buttons; buttons 5 and 7 stay on even with
       no controller. */
    static const int tool_by_kind[UI_TOOL_BUTTONS][5] = {
        {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1},
        {1, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 1},
    };
    /* Both multigraph settings are run to show that the flag changes only button 4's tooltip on
       kind 2, never any sensitivity. */
    for (int mg = 0; mg < 2; mg++) {
        app_flag_multigraph = mg;
        for (int kind = 0; kind <= 4; kind++) {
            ctl_kind = kind;
            ui_update_menu_sensitivity();
            ui_update_toolbar_sensitivity();
            for (size_t i = 0; i < sizeof items / sizeof items[0]; i++)
                CHECK(menu_sensitive(items[i].label) == items[i].by_kind[kind]);
            /* Beyond the table, every item is cross-checked against ui_mask_sensitive with its own
               mask, so items the table leaves out are covered too. */
            for (int i = 0; i < ui_menu_count; i++)
                CHECK(gtk_widget_get_sensitive(ui_menu_items[i].item) ==
                      ui_mask_sensitive(ui_menu_items[i].mask, kind));
            for (int b = 0; b < UI_TOOL_BUTTONS; b++)
                CHECK(gtk_widget_get_sensitive(GTK_WIDGET(ui_tool_buttons[b])) == tool_by_kind[b][kind]);
            /* Button 4 is relabelled by kind: "Graph" for kind 2, whose tooltip also depends on
               multigraph, and "Scope" otherwise. */
            GtkToolItem *scope = ui_tool_buttons[4];
            /* The tooltip sits on the tool item's child; the returned string is newly allocated,
               so it is freed after the checks. */
            gchar *tip = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(scope)));
            if (kind == 2) {
                CHECK_STR(gtk_tool_button_get_label(GTK_TOOL_BUTTON(scope)), "Graph");
                CHECK_STR(tip, mg ? "Graphical Data Display" : "Save Sensor Data");
            } else {
                CHECK_STR(gtk_tool_button_get_label(GTK_TOOL_BUTTON(scope)), "Scope");
                CHECK_STR(tip, "Scope");
            }
            g_free(tip);
        }
    }
    /* Back to no controller, so the later tests start from the closed-port menus and toolbar. */
    ctl_kind = 0;
    app_flag_multigraph = 0;
    ui_update_menu_sensitivity();
    ui_update_toolbar_sensitivity();
}

/* ---- registry ---- */

static win_record rec_draw, rec_multi;
/* Counts the close callbacks of both records together; it reaches 3 after the three closes in
   test_registry. */
static int closes;
/* Each close callback removes its own record, and the counts checked after win_close_front and
   win_close_all depend on that. */
static void close_draw(void)
{
    closes++;
    win_unregister(&rec_draw);
}
static void close_multi(void)
{
    closes++;
    win_unregister(&rec_multi);
}
static int draw_keys;
/* Counts only key presses; returning FALSE leaves the event unhandled so it propagates further. */
static gboolean draw_event(GtkWidget *w, GdkEvent *e)
{
    if (e->type == GDK_KEY_PRESS)
        draw_keys++;
    return FALSE;
}

static void test_registry(void)
{
    TCASE("window registry and title");
    const char *title = NULL;
    /* Fields in order: a NULL first field, the close callback, the event handler and the title;
       MultiDraw has no event handler, so only Draw counts keys. */
    rec_draw = (win_record){NULL, close_draw, draw_event, "Draw"};
    rec_multi = (win_record){NULL, close_multi, NULL, "MultiDraw"};
    /* Run on the empty registry first to show that closing with nothing registered has no effect. */
    win_close_front(); /* empty: nothing */
    win_register(&rec_draw);
    win_register(&rec_multi);
    title = gtk_window_get_title(GTK_WINDOW(ui_main_window));
    /* The record registered last is in front, and the main title brackets its name. */
    CHECK_STR(title, "[MultiDraw] - Tapcal/Quenwick v0.4");
    win_raise(&rec_draw);
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[Draw] - Tapcal/Quenwick v0.4");
    CHECK(win_front() == NULL && win_count() == 2);
    /* The key goes to the main window, and the count shows it reached Draw's handler as the front
       record. */
    send_key(ui_main_window, GDK_KEY_space); /* the key forwarder hands it to the front window */
    CHECK(draw_keys == 1);
    /* Closing the front calls close_draw (closes becomes 1), and MultiDraw is in front again. */
    win_close_front();
    CHECK(closes == 1);
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[MultiDraw] - Tapcal/Quenwick v0.4");
    /* Draw is registered again so that win_close_all closes two records: closes goes from 1 to 3
       and the title loses its bracket. */
    win_register(&rec_draw);
    win_close_all();
    CHECK(closes == 3 && win_count() == 0);
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "Tapcal/Quenwick v0.4");
}

/* ---- messages ---- */

static int answer;
/* Runs as a timer inside the wait of ui_show_message; it keeps firing until the dialog exists,
   answers it once with answer and then removes itself. */
static gboolean respond(gpointer unused)
{
    if (!ui_message_dialog)
        return TRUE;
    gtk_dialog_response(GTK_DIALOG(ui_message_dialog), answer);
    return FALSE;
}

/* data is a 64-byte buffer that receives "name version", cut at 64 bytes; the source repeats until
   a visible About dialog is found, then closes it. */
static gboolean respond_about(gpointer data)
{
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(l->data)) {
            GtkAboutDialog *d = l->data;
            g_strlcpy((char *)data, gtk_about_dialog_get_program_name(d), 64);
            g_strlcat((char *)data, " ", 64);
            g_strlcat((char *)data, gtk_about_dialog_get_version(d), 64);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
            g_list_free(tops);
            return FALSE;
        }
    }
    g_list_free(tops);
    return TRUE;
}

/* Counts only visible message dialogs, to show that none is left open once the nested messages
   have returned. */
static int open_message_dialogs(void)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        n += GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(l->data);
    g_list_free(tops);
    return n;
}

static int inner_response, rescued;
/* Opens a second message from inside the first one's wait, with its own 600 ms time-out, and keeps
   its response for the checks. */
static gboolean show_inner(gpointer unused)
{
    inner_response = ui_show_message("Can't find controller", GTK_MESSAGE_WARNING, 600);
    return FALSE;
}

/* Bound for a message that nothing closes: answers every one left open. */
static gboolean rescue_messages(gpointer unused)
{
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(l->data)) {
            rescued = 1;
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_NONE);
        }
    g_list_free(tops);
    return TRUE;
}

static void test_messages(void)
{
    TCASE("question dialog");
    /* With no hook, ui_show_message shows a real dialog and waits for it. */
    ui_message_hook = NULL;
    static const int answers[] = {GTK_RESPONSE_YES, GTK_RESPONSE_NO};
    for (int i = 0; i < 2; i++) {
        answer = answers[i];
        /* Answers after 50 ms, while ui_show_message is still waiting, so the returned value is
           the one respond sent. */
        g_timeout_add(50, respond, NULL);
        CHECK(ui_show_message("Replace?", GTK_MESSAGE_QUESTION, 0) == answers[i]);
        CHECK(ui_message_dialog == NULL);
    }

    TCASE("auto-close");
    gint64 t0 = g_get_monotonic_time();
    /* Unanswered, the 300 ms time-out closes it; the bounds allow 50 ms of timer slack below and
       10 s above. */
    int r = ui_show_message("Cal Complete", GTK_MESSAGE_INFO, 300);
    gint64 took = g_get_monotonic_time() - t0;
    CHECK(r == GTK_RESPONSE_NONE || r == GTK_RESPONSE_DELETE_EVENT);
    CHECK(took >= 250000 && took < 10000000);
    /* The auto-close slot must be free again after the dialog closes, or a later message would
       find it taken. */
    CHECK(tmr_slots[TMR_AUTOCLOSE] == 0 && ui_message_dialog == NULL);
    answer = GTK_RESPONSE_OK;
    g_timeout_add(50, respond, NULL);
    /* Answered at 50 ms, long before the 60000 ms time-out, whose timer must be removed rather
       than left to fire later. */
    CHECK(ui_show_message("answered first", GTK_MESSAGE_WARNING, 60000) == GTK_RESPONSE_OK);
    CHECK(tmr_slots[TMR_AUTOCLOSE] == 0);

    TCASE("overlapping auto-closing messages");
    /* A message opens while another one runs, as the reconnect's "Can't
     * find controller" does during a message of its own: the outer one's
     * time-out comes first. Both must close, each on its own time-out. */
    inner_response = 0;
    rescued = 0;
    /* Timeline: the outer message opens at 0 with 200 ms, the inner one opens at 50 ms with 600
       ms, so the outer time-out comes due while the inner message is still open. */
    g_timeout_add(50, show_inner, NULL);
    guint guard = g_timeout_add(30000, rescue_messages, NULL);
    r = ui_show_message("Cal Complete", GTK_MESSAGE_INFO, 200);
    CHECK(r == GTK_RESPONSE_NONE || r == GTK_RESPONSE_DELETE_EVENT);
    CHECK(inner_response == GTK_RESPONSE_NONE || inner_response == GTK_RESPONSE_DELETE_EVENT);
    CHECK(!rescued);
    /* The guard was never needed if rescued is still 0; removing it keeps it from answering later
       dialogs. */
    g_source_remove(guard);
    CHECK(ui_message_dialog == NULL && open_message_dialogs() == 0);

    TCASE("about");
    char about[64] = "";
    /* The buffer is filled from the About dialog's program name and version before app_show_about
       returns. */
    g_timeout_add(50, respond_about, about);
    app_show_about();
    CHECK_STR(about, "Tapcal/Quenwick v0.4");
}

/* ---- panes ---- */

static void empty_panes(void)
{
    /* Destroys whatever each frame holds and clears both in-use flags, so every embed below starts
       from empty panes. */
    GtkWidget *c;
    if ((c = gtk_bin_get_child(GTK_BIN(ui_left_frame))))
        gtk_widget_destroy(c);
    if ((c = gtk_bin_get_child(GTK_BIN(ui_right_frame))))
        gtk_widget_destroy(c);
    ui_left_in_use = ui_right_in_use = 0;
}

/* True once the main box is laid out wider than 1000 px; the divider positions below are computed
   from that allocated width. */
static int main_shown(void) { return gtk_widget_get_allocated_width(ui_main_box) > 1000; }

static void test_panes(void)
{
    TCASE("pane split");
    CHECK(wait_for(main_shown, 5000));
    int width = gtk_widget_get_allocated_width(ui_main_box);
    GtkWidget *a = NULL;
    empty_panes();
    /* With only the left area in use the divider goes to width - 1, giving the left pane nearly
       everything. */
    ui_embed_left_area(&a, NULL);
    CHECK(a && ui_left_in_use);
    CHECK(gtk_paned_get_position(GTK_PANED(ui_paned)) == width - 1);
    empty_panes();
    ui_embed_right_area(&a, NULL);
    /* With only the right area in use the divider sits at 0. */
    CHECK(gtk_paned_get_position(GTK_PANED(ui_paned)) == 0);
    ui_embed_left_area(&a, NULL);
    /* Both in use: two thirds with integer division, for example a width of 1280 gives 2560 / 3 =
       853. */
    CHECK(gtk_paned_get_position(GTK_PANED(ui_paned)) == (2 * width) / 3);
    empty_panes();
}

/* ---- choosers ---- */

static char chooser_path[512];
static int chooser_cancelled;

/* Guard: a chooser nobody answered is cancelled, so the test ends. */
static gboolean cancel_chooser(gpointer unused)
{
    /* Cancels every file chooser found and fires once; chooser_cancelled lets the test tell that
       nobody answered. */
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data)) {
            chooser_cancelled = 1;
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
        }
    g_list_free(tops);
    return FALSE;
}
/* Ignores title and proposed name and returns a new copy of chooser_path, standing in for the
   dialog's choice. */
static char *choose_existing(const char *title, const char *proposed) { return g_strdup(chooser_path); }

static void test_choosers(void)
{
    TCASE("save chooser replaces");
    /* mkdtemp rewrites the XXXXXX in place, so dir holds the created directory's name. */
    char dir[] = "/tmp/tapcal-gui-XXXXXX";
    CHECK(mkdtemp(dir) != NULL);
    snprintf(chooser_path, sizeof chooser_path, "%s/lin.bk2", dir);
    /* The old contents are longer than what gets written, so reading back "NEW" shows that saving
       replaced the file instead of overwriting its start. */
    CHECK(g_file_set_contents(chooser_path, "OLD DATA OLD DATA", -1, NULL));
    ui_chooser_hook = choose_existing;
    FILE *f = ui_choose_save_file(ui_main_window, "*.bk2");
    CHECK(f != NULL);
    if (f) {
        fputs("NEW", f);
        CHECK(ui_finish_save(f));
    }
    gchar *content = NULL;
    CHECK(g_file_get_contents(chooser_path, &content, NULL, NULL));
    CHECK_STR(content, "NEW");
    g_free(content);
    f = ui_choose_open_file(ui_main_window, "*.bk2");
    char buf[8] = "";
    /* Asking for 7 bytes and getting 3 shows the file is exactly "NEW". */
    CHECK(f && fread(buf, 1, 7, f) == 3 && memcmp(buf, "NEW", 3) == 0);
    if (f)
        fclose(f);
    ui_chooser_hook = NULL;

    TCASE("the real Save chooser, answered by xdotool");
    CHECK(g_file_set_contents(chooser_path, "OLD DATA OLD DATA", -1, NULL));
    char pid[16];
    /* The helper script gets this process's id and the path to enter. */
    snprintf(pid, sizeof pid, "%d", (int)getpid());
    char *args[] = {(char *)TAPCAL_TEST_DIR "/answer-save-chooser.sh", pid, chooser_path, NULL};
    GPid helper;
    /* G_SPAWN_DO_NOT_REAP_CHILD keeps the child's exit status for the waitpid further down. */
    CHECK(g_spawn_async(NULL, args, NULL, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL, &helper, NULL));
    /* If the helper never answers, the chooser is cancelled after 60 s so the test ends. */
    guint guard = g_timeout_add(60000, cancel_chooser, NULL);
    f = ui_choose_save_file(ui_main_window, "*.bk2");
    /* A guard that has fired has already removed itself by returning FALSE, so it is removed only
       when it did not fire. */
    if (!chooser_cancelled)
        g_source_remove(guard);
    CHECK(!chooser_cancelled);
    CHECK(f != NULL);
    if (f) {
        fputs("SECOND", f);
        CHECK(ui_finish_save(f));
    }
    CHECK(g_file_get_contents(chooser_path, &content, NULL, NULL));
    CHECK_STR(content, "SECOND");
    g_free(content);
    int status = 0;
    waitpid(helper, &status, 0);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(chooser_path);
    rmdir(dir);
}

/* ---- transports ---- */

static int kind_zero(void) { return ctl_kind == 0; }
static int kind_zyfa(void) { return ctl_kind == CTL_KIND_ZYFA; }
static int reconnect_idle(void) { return tmr_slots[TMR_RECONNECT] == 0; }
static int info_gone(void) { return info_window == NULL; }
/* True once at least three poll reads are in the simulator's transcript. */
static int poll_118(void) { return tsim_transcript_has("HG 118 64") >= 3; }
static char term_text[8192];
/* Fills term_text as a side effect; later checks compare that snapshot. */
static int term_has_text(void)
{
    term_snapshot(term_text, sizeof term_text);
    return term_text[0] != 0;
}

/* Closes with argument 0, which sends no closing request, empties the simulator, plugs the given
   family and product when family is nonzero, and zeroes the message count. */
static void plug(int family, uint16_t product)
{
    ctl_close_port(0);
    tsim_reset();
    if (family)
        tsim_plug(family, product);
    message_count = 0;
}

static void test_transports(void)
{
    /* Messages are recorded instead of shown, so a missing controller does not block on a dialog. */
    ui_message_hook = record_message;

    TCASE("find ZYFA under umockdev");
    plug(TSIM_ZYFA, 0x0712);
    tsim_set_identify(20, 2);
    tsim_record_polls(1);
    /* With first argument 0 the info window closes on its own time-out, seen here in
       TMR_AUTOCLOSE. */
    ctl_find_controller(0, 0, NULL);
    CHECK(ctl_kind == CTL_KIND_ZYFA && ctl_port_type == CTL_PORT_HIDRAW && ctl_product == 0x0712);
    CHECK_STR(ui_get_status(1), "Port: HIDRAW0");
    CHECK(strstr(ui_get_status(2), "PID: 0712") != NULL);
    CHECK(info_window != NULL && tmr_slots[TMR_AUTOCLOSE] != 0);
    CHECK(menu_sensitive("Terminal") && menu_sensitive("Reboot ROM") && !menu_sensitive("Scope"));
    CHECK(tsim_transcript_has("HS 8 03 05 00 00 06") == 1);
    /* Polls must start after the controller is found, before the info window is gone. */
    CHECK(wait_for(poll_118, 5000));
    CHECK(wait_for(info_gone, 5000)); /* the info window closes itself */

    TCASE("EPIPE is ignored; reports reach the Terminal");
    /* The next five I/O operations fail with EPIPE; the kind check after the report shows they did
       not close the port. */
    tsim_fail_next(5, EPIPE);
    term_open_window();
    CHECK(lsn_is_active(LSN_TERMINAL) && win_count() == 1);
    CHECK_STR(gtk_window_get_title(GTK_WINDOW(ui_main_window)), "[Terminal] - Tapcal/Quenwick v0.4");
    /* A 64-byte report; every byte not set stays zero. */
    uint8_t z[64] = {118};
    z[1] = 3;
    z[2] = 4;
    z[3] = 0x34;
    z[4] = 0x02;
    z[7] = 0x78;
    z[8] = 0x01;
    z[61] = 1;
    z[62] = 42;
    tsim_push_input(z, 64);
    CHECK(wait_for(term_has_text, 5000));
    /* The expected line for that report, trailing newline included. */
    CHECK_STR(term_text, "4D.234.178  42\n");
    CHECK(ctl_kind == CTL_KIND_ZYFA);
    send_key(ui_main_window, GDK_KEY_space); /* Space typed into the main window clears the front Terminal */
    term_snapshot(term_text, sizeof term_text);
    CHECK_STR(term_text, "");
    tsim_push_input(z, 64);
    CHECK(wait_for(term_has_text, 5000));
    /* Escape in the Terminal closes it: the registry empties, its listener stops and its timer
       slot is freed. */
    send_key(term_window, GDK_KEY_Escape);
    CHECK(term_window == NULL && !lsn_is_active(LSN_TERMINAL) && win_count() == 0);
    CHECK(tmr_slots[TMR_TERMINAL] == 0);

    TCASE("unplug during the poll");
    /* Pulling the device while polling must close the port on its own, with no Find involved. */
    tsim_unplug();
    CHECK(wait_for(kind_zero, 5000));
    CHECK_STR(ui_get_status(1), "Port: Closed");
    CHECK(!menu_sensitive("Terminal") && !menu_sensitive("Soft Reset"));
    CHECK(!gtk_widget_get_sensitive(GTK_WIDGET(ui_tool_buttons[2])));
    CHECK(ctl_polling == 0 && tmr_slots[TMR_POLL] == 0);

    TCASE("closing requests");
    plug(TSIM_ZYFA, 0x0712);
    /* First argument 1: the info window stays open and no auto-close timer is armed. */
    ctl_find_controller(1, 0, NULL); /* keep the info window open, without a time-out */
    CHECK(info_window != NULL && tmr_slots[TMR_AUTOCLOSE] == 0);
    info_close();
    tsim_transcript_clear();
    /* Argument 1 sends the closing request, which the transcript shows exactly once; plug's
       argument 0 sends none. */
    ctl_close_port(1);
    CHECK(tsim_transcript_has("HS 8 03 05 00 00 07") == 1);
    CHECK(ctl_polling == 0 && tmr_slots[TMR_POLL] == 0);
    plug(TSIM_TEMBRA_HID, 0x0003);
    ctl_find_controller(0, 0, NULL);
    CHECK(ctl_kind == CTL_KIND_TEMBRA_HID && ctl_stream == 1 && ctl_ext_stream == 0);
    CHECK(tsim_transcript_has("HS 8 10 10 02") == 1);
    CHECK(menu_sensitive("Scope") && !menu_sensitive("Graph"));
    info_close();
    tsim_transcript_clear();
    ctl_close_port(1);
    CHECK(tsim_transcript_has("HS 8 10 10 03") == 1);
    CHECK(ctl_polling == 0 && tmr_slots[TMR_POLL] == 0);

    TCASE("products that are not found");
    static const struct {
        int family;
        uint16_t product;
    } absent[] = {{TSIM_ZYFA, 0x0612}, {TSIM_TEMBRA_USB, 0x0003}, {TSIM_NONE, 0}};
    for (size_t c = 0; c < sizeof absent / sizeof absent[0]; c++) {
        plug(absent[c].family, absent[c].product);
        ctl_find_controller(0, 0, NULL);
        CHECK(ctl_kind == 0);
        CHECK(message_count == 1 && strcmp(messages[0], "Can't find controller") == 0);
        CHECK(!menu_sensitive("Terminal"));
    }

    TCASE("reboot without and with reconnect");
    plug(TSIM_ZYFA, 0x0712);
    /* The simulated controller comes back 300 ms after a reboot. */
    tsim_set_reboot_ms(300);
    ctl_find_controller(0, 0, NULL);
    info_close();
    /* Argument 0 arms no reconnect, so the controller stays unfound even after it has returned. */
    ctl_reboot_eeprom(0);
    CHECK(ctl_kind == 0 && tsim_transcript_has("HS 8 03 07 05") == 1);
    CHECK(tmr_slots[TMR_RECONNECT] == 0);
    spin(800); /* past the controller's return: nobody searches for it */
    CHECK(ctl_kind == 0);
    ctl_find_controller(0, 0, NULL);
    info_close();
    CHECK(ctl_kind == CTL_KIND_ZYFA);
    gint64 t0 = g_get_monotonic_time();
    /* 3000 ms reconnect delay: the controller is found again on its own, and no earlier than 2.9 s
       (100 ms of slack). */
    ctl_reboot_rom(3000);
    CHECK(ctl_kind == 0 && tsim_transcript_has("HS 8 03 07 03") == 1);
    CHECK(wait_for(kind_zyfa, 10000));
    CHECK(g_get_monotonic_time() - t0 >= 2900000);
    info_close();

    TCASE("TEMBRA on USB through the simulator");
    /* The simulator backs libusb from here on; the default backend comes back after the USB cases. */
    usbio_set_backend(tsim_usb_backend());
    static const uint16_t usb_products[] = {0x0001, 0x0002};
    for (int c = 0; c < 2; c++) {
        plug(TSIM_TEMBRA_USB, usb_products[c]);
        ctl_find_controller(0, 0, NULL);
        /* Product 0x0001 is the stream kind and 0x0002 the plain kind; only the stream kind polls,
           which the next check shows. */
        CHECK(ctl_kind == (c ? CTL_KIND_TEMBRA_USB : CTL_KIND_TEMBRA_USB_STREAM) && ctl_port_type == CTL_PORT_LIBUSB);
        CHECK_STR(ui_get_status(1), "Port: libusb");
        CHECK(menu_sensitive("Scope") && !menu_sensitive("Reboot ROM"));
        CHECK(ctl_polling == (c == 0));
        info_close();
    }
    plug(TSIM_TEMBRA_USB, 0x0001);
    ctl_find_controller(0, 0, NULL);
    info_close();
    term_open_window();
    /* An 11-byte input frame; the bytes not set are zero. */
    uint8_t f[11] = {1, 0, 0xC0, 0x22, 0x01, 0x33, 0x02};
    tsim_push_input(f, 11);
    CHECK(wait_for(term_has_text, 5000));
    CHECK_STR(term_text, "D 122 233\n");
    term_close();
    tsim_unplug();
    CHECK(wait_for(kind_zero, 5000));
    CHECK_STR(ui_get_status(1), "Port: Closed");
    CHECK(!menu_sensitive("Terminal"));

    TCASE("Find before the reconnect after Reboot EEP, TEMBRA on USB");
    /* The controller is back on the bus before the 3000 ms reconnect and
     * the technician finds it: one search, one handle, and it stays found. */
    for (int c = 0; c < 2; c++) {
        int kind = c ? CTL_KIND_TEMBRA_USB : CTL_KIND_TEMBRA_USB_STREAM;
        plug(TSIM_TEMBRA_USB, usb_products[c]);
        tsim_set_reboot_ms(200);
        ctl_find_controller(0, 0, NULL);
        info_close();
        /* Reboot EEP from the menu closes the port, arms the reconnect and releases the USB
           handle. */
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item("Reboot EEP")));
        CHECK(ctl_kind == 0 && tmr_slots[TMR_RECONNECT] != 0 && tsim_usb_open_handles() == 0);
        /* Waits until the rebooted device is back, about 200 ms, well before the 3000 ms
           reconnect. */
        CHECK(wait_for(tsim_present, 5000));
        tsim_transcript_clear();
        /* A Find while the reconnect is pending must disarm it, so only one search opens the
           device. */
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item("Find Controller")));
        info_close();
        CHECK(tmr_slots[TMR_RECONNECT] == 0);
        CHECK(wait_for(reconnect_idle, 10000)); /* a reconnect left pending runs its search */
        info_close();
        /* Since the transcript was cleared the device was opened once, and one handle stays open. */
        CHECK(tsim_transcript_has("U open") == 1);
        CHECK(tsim_usb_open_handles() == 1 && ctl_usb_handle != NULL);
        CHECK(ctl_kind == kind && ctl_port_type == CTL_PORT_LIBUSB);
        CHECK(message_seen("Can't find controller") == 0);
        /* A second Find on the controller already found keeps the same handle and raises no
           message. */
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item("Find Controller")));
        info_close();
        CHECK(ctl_kind == kind && ctl_port_type == CTL_PORT_LIBUSB);
        CHECK(tsim_usb_open_handles() == 1);
        CHECK(message_count == 0);
        ctl_close_port(1);
        CHECK(tsim_usb_open_handles() == 0);
    }
    usbio_set_backend(NULL);

    TCASE("5 ms poll rate");
    plug(TSIM_ZYFA, 0x0712);
    /* Same identify settings and poll recording as the first find, so the transcript counts poll
       reads. */
    tsim_set_identify(20, 2);
    tsim_record_polls(1);
    ctl_find_controller(0, 0, NULL);
    info_close();
    tsim_transcript_clear();
    spin(1000);
    int polls = tsim_transcript_has("HG 118 64");
    fprintf(stderr, "polls in 1 s: %d\n", polls);
    /* 20 polls in 1 s is a loose lower bound. */
    CHECK(polls > 20); /* the poll runs (its rate is measured by the benchmark) */
    ctl_close_port(1);
    ui_message_hook = NULL;
}

/* ---- Terminal height ---- */

static int term_h_wanted;
/* Compares the Terminal's drawing area, not its window, against the height asked for. */
static int term_h_reached(void) { return term_area && gtk_widget_get_allocated_height(term_area) == term_h_wanted; }

/* The size request sets the minimum and the resize the actual size, so shrinking works too; the
   check waits until the allocation matches. */
static void term_set_height(int h)
{
    term_h_wanted = h;
    gtk_widget_set_size_request(term_window, 600, h);
    gtk_window_resize(GTK_WINDOW(term_window), 600, h);
    CHECK(wait_for(term_h_reached, 5000));
}

/* One touch: down, moves, lift, each as a report of the TEMBRA stream. */
static void term_touch(int frames, int x0, char *lift, size_t size)
{
    uint8_t f[17];
    for (int i = 0; i <= frames; i++) {
        tsim_frame_tembra_hid(f, i < frames, x0 + i, 0x200);
        tsim_push_input(f, 17);
    }
    snprintf(lift, size, "U %02X %02X", x0 + frames, 0x200);
}

/* True once the simulator has handed out every pushed report. */
static int term_input_drained(void) { return tsim_input_pending() == 0; }

/* Whether the Terminal draws ink (anything but its white ground) in the
 * band of line k (from 1), as its draw handler lays the lines out. */
static int term_line_inked(int k)
{
    /* Renders the area into an off-screen RGB24 surface and scans the 8 rows just above line k's
       bottom edge, columns 2 to 119; white is matched with and without the unused top byte. */
    int w = gtk_widget_get_allocated_width(term_area), h = gtk_widget_get_allocated_height(term_area);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *cr = cairo_create(s);
    gtk_widget_draw(term_area, cr);
    cairo_destroy(cr);
    int inked = 0;
    for (int y = term_line_height * k - 8; y < term_line_height * k && !inked; y++)
        for (int x = 2; x < 120 && !inked; x++)
            inked = pixel(s, x, y) != 0xFFFFFF && pixel(s, x, y) != 0xFFFFFFFFu;
    cairo_surface_destroy(s);
    return inked;
}

/* The newest Terminal line is the last one on screen, whatever the window's
 * height: as many lines as the ring holds fit, or the window is made
 * smaller under its lines. */
/* ---- identify texts ---- */

/* Warnings and criticals of any domain (GLib, GTK, Pango), counted as they are written. */
static int log_warnings;
/* Counts warnings and criticals and then passes every message on to the default writer, so log
   output is unchanged. */
static GLogWriterOutput count_warnings(GLogLevelFlags level, const GLogField *fields, gsize n, gpointer unused)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
        log_warnings++;
    return g_log_writer_default(level, fields, n, NULL);
}

static int info_mapped(void) { return info_window && gtk_widget_get_mapped(info_window); }

/* Type bytes of the identify reply that are no letters: the status bar and
 * Controller Info show text, with the version after them. */
static void test_identify_texts(void)
{
    /* The version is expected from identify bytes 3 and 4: 2 and 0x15 read "v2.15", 5 and 7 read
       "v5.07"; a type byte that is not a letter shows as "?". */
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        uint8_t first, second;
        const char *type;
    } rows[] = {
        {"ZYFA type bytes FF C3", TSIM_ZYFA, 0x0712, 0xFF, 0xC3, "Type: ?? v2.15 "},
        {"TEMBRA first type byte 0", TSIM_TEMBRA_HID, 0x0003, 0x00, 'M', "Type: ?M v5.07 "},
        {"ZYFA letters (guard)", TSIM_ZYFA, 0x0712, 'Z', '0', "Type: Z0 v2.15 "},
        {"TEMBRA letters (guard)", TSIM_TEMBRA_HID, 0x0003, 'T', 'M', "Type: TM v5.07 "},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        plug(rows[i].family, rows[i].product);
        tsim_set_identify(1, rows[i].first);
        tsim_set_identify(2, rows[i].second);
        tsim_set_identify(3, rows[i].family == TSIM_ZYFA ? 2 : 5);
        tsim_set_identify(4, rows[i].family == TSIM_ZYFA ? 0x15 : 7);
        /* The count is compared again after the info window has shown these bytes, so rendering
           them must log no warning. */
        int warnings = log_warnings;
        ctl_find_controller(1, 0, NULL);
        CHECK(wait_for(info_mapped, 5000));
        /* Waits for labels laid out after mapping, where a text that is not valid UTF-8 would log
           warnings. */
        spin(200); /* the labels laid out and drawn */
        const char *status = ui_get_status(2);
        /* Both texts must be valid UTF-8 even when the reply holds bytes such as 0xFF. */
        CHECK(g_utf8_validate(status, -1, NULL) && g_utf8_validate(info_type, -1, NULL));
        CHECK(strncmp(status, rows[i].type, strlen(rows[i].type)) == 0);
        CHECK(strstr(status, "PID: ") != NULL);
        CHECK(strncmp(info_type, rows[i].type, strlen(rows[i].type)) == 0);
        CHECK(log_warnings == warnings);
        info_close();
    }
    ctl_close_port(0);
}

static void test_terminal_height(void)
{
    static const struct {
        const char *name;
        int height, touches, frames, shrink_to;
    } rows[] = {
        {"Terminal 811 px high (60 lines fit), a touch of 80 frames", 811, 1, 80, 0},
        {"Terminal 811 px high, three touches of 80 frames", 811, 3, 80, 0},
        {"Terminal 500 px high, a touch of 80 frames, then made 200 px high", 500, 1, 80, 200},
    };
    ui_message_hook = record_message;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        plug(TSIM_TEMBRA_HID, 0x0003);
        ctl_find_controller(0, 0, NULL);
        info_close();
        term_open_window();
        term_set_height(rows[i].height);
        char lift[32] = "";
        /* Touch t starts at x 0x100 + 0x100 * t, so lift ends up holding the lift line of the last
           touch. */
        for (int t = 0; t < rows[i].touches; t++)
            term_touch(rows[i].frames, 0x100 + 0x100 * t, lift, sizeof lift);
        /* Every pushed report must be consumed before the snapshot, or the newest line would not
           be on screen yet. */
        CHECK(wait_for(term_input_drained, 10000));
        settle();
        if (rows[i].shrink_to)
            term_set_height(rows[i].shrink_to);
        settle();
        term_snapshot(term_text, sizeof term_text);
        int lines = 0;
        const char *last = term_text;
        /* Counts newline-ended lines and moves last to the start of each following line, so it
           points at the newest line. */
        for (const char *c = term_text; *c; c++)
            if (*c == '\n') {
                lines++;
                if (c[1])
                    last = c + 1;
            }
        char newest[40];
        snprintf(newest, sizeof newest, "%s\n", lift);
        CHECK_STR(last, newest);
        /* Every line kept must fit inside the area's height, including after the shrink to 200 px. */
        CHECK(lines >= 1 && lines * term_line_height <= gtk_widget_get_allocated_height(term_area));
        /* Lines are counted from 1, so the band of the last line is checked for ink. */
        CHECK(term_line_inked(lines)); /* drawn where the window shows it */
        term_close();
    }
    ctl_close_port(1);
    ui_message_hook = NULL;
}

int main(int argc, char **argv)
{
    /* Installed before gtk_init so that warnings logged during startup are counted too. */
    g_log_set_writer_func(count_warnings, NULL, NULL);
    gtk_init(&argc, &argv);
    draw_set_default_options();
    /* Twenty hidraw nodes are set up; without the testbed no transport test can run. */
    if (!tsim_umockdev_setup(20)) { /* all of them: see tapcal-harness */
        fprintf(stderr, "no umockdev testbed\n");
        return 1;
    }
    /* Simulator, listeners and timers start empty before the window exists, and the tests run in
       order because each leaves state for the next. */
    tsim_reset();
    lsn_reset();
    tmr_reset_all();
    ui_build_main_window();
    test_main_window();
    test_registry();
    test_messages();
    test_panes();
    test_choosers();
    test_transports();
    test_identify_texts();
    test_terminal_height();
    tsim_umockdev_teardown();
    /* The exit status comes from the checks' summary. */
    return tcheck_summary();
}
