/* Linearization window, linearization editors, firmware loaders and
 * parameter dialogs in this process under Xvfb, with hidraw nodes made by
 * umockdev and the simulator behind them (USB through the simulator). */
#include <dirent.h>
#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/capability.h>

#include "ctlids.h"
#include "datafile.h"
#include "hidio.h"
#include "linfit.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"
#include "tcheck.h"
#include "tloop.h"
#include "usbio.h"

/* The program's linearization capture and fit result. The tests read them, and some cases fill the
   capture directly instead of touching. */
extern lin_capture lin_cap;
extern lin_fit lin_result;

/* The temporary folder made in main. The fixture script writes its files here, and the tests write
   their outputs here. */
static char fixtures[512];

/* Sources that a timer slot started and that are still to run. */
static int slot_sources(int slot)
{
    char name[32];
    snprintf(name, sizeof name, "timer slot %d", slot);
    /* The id just handed out is taken as the bound for the scan below, and the idle source is
       removed at once. */
    guint top = g_idle_add(tloop_wake, NULL);
    g_source_remove(top);
    int n = 0;
    for (guint id = 1; id < top; id++) {
        GSource *s = g_main_context_find_source_by_id(NULL, id);
        /* Only live sources with the slot's name count; destroyed ones still found by id are
           skipped. */
        n += s && !g_source_is_destroyed(s) && g_strcmp0(g_source_get_name(s), name) == 0;
    }
    return n;
}

static char chooser_file[600];
static char *choose(const char *title, const char *proposed)
{
    /* The chooser hook: chooser_file names the file to pick, and an empty one returns NULL. The
       title and proposed name are ignored. */
    return chooser_file[0] ? g_strdup(chooser_file) : NULL;
}

static void fixture(const char *name)
{
    /* Sets the file that the next chooser returns, inside the fixtures folder. */
    snprintf(chooser_file, sizeof chooser_file, "%s/%s", fixtures, name);
}

/* Puts every case on a known footing: port closed, simulator reset and plugged with the given
   family and product, a 200 ms reboot delay, the controller found and its info window closed. Then
   the transcript and recorded messages are cleared, so checks see only the case's own traffic. */
static void connect(int family, uint16_t product)
{
    ctl_close_port(0);
    tsim_reset();
    tsim_plug(family, product);
    tsim_set_reboot_ms(200);
    ctl_find_controller(1, 0, NULL);
    info_close();
    tsim_transcript_clear();
    message_count = 0;
}

static int count_chunks(char type, int page)
{
    int n = 0;
    tsim_fw_entry e;
    /* Counts firmware journal entries of a type. A page below -1 matches any page, which is why
       callers pass -2 for "all pages". */
    for (int i = 0; tsim_fw_journal(i, &e); i++)
        if (e.type == type && (page < -1 || e.page == page))
            n++;
    return n;
}

/* ---- loaders ---- */

/* Descriptors of this process open on the controller's node (under umockdev
 * a terminal that stands for the hidraw node). */
static int controller_descriptors(void)
{
    char path[300], want[512], link[512];
    snprintf(path, sizeof path, "/proc/self/fd/%d", ctl_hid_fd);
    /* readlink does not add a terminator, hence the room kept for the zero written below. With no
       open node the count is 0. */
    ssize_t n = ctl_hid_fd >= 0 ? readlink(path, want, sizeof want - 1) : -1;
    if (n <= 0)
        return 0;
    want[n] = 0;
    int count = 0;
    DIR *d = opendir("/proc/self/fd");
    for (struct dirent *e; d && (e = readdir(d));) {
        snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
        n = readlink(path, link, sizeof link - 1);
        if (n > 0) {
            link[n] = 0;
            /* Every descriptor whose link resolves to the same node counts, including ctl_hid_fd
               itself, so a clean state gives 1. */
            count += strcmp(link, want) == 0;
        }
    }
    if (d)
        closedir(d);
    return count;
}

/* A predicate for wait_for: true once a controller kind is known again, for example after a
   reboot. */
static int kind_back(void) { return ctl_kind != CTL_KIND_NONE; }
static char first_label[64];
static int rom_label_seen;
static gboolean watch_label(gpointer unused)
{
    /* Keeps polling while the loader window exists but its label is not made yet; stops once
       neither exists. */
    if (!ldr_label)
        return ldr_window != NULL;
    const char *t = gtk_label_get_text(GTK_LABEL(ldr_label));
    /* Only the first label containing "Complete" is kept, so a check can see which percentage was
       shown first. */
    if (!first_label[0] && strstr(t, "Complete"))
        g_strlcpy(first_label, t, sizeof first_label);
    if (strcmp(t, "Reboot to ROM") == 0)
        rom_label_seen = 1;
    return TRUE;
}

static gboolean select_file(gpointer zyfa)
{
    /* Runs from a timeout inside the loader window's loop. It resets the label watch, then loads a
       .bin for ZYFA (non-NULL pointer) or a .hex otherwise. */
    first_label[0] = 0;
    rom_label_seen = 0;
    g_timeout_add(1, watch_label, NULL);
    if (zyfa)
        ldr_load_bin_file();
    else
        ldr_load_hex_file();
    /* a refused file that leaves the window open: cancel it */
    if (ldr_window && !tmr_slots[TMR_LOADER])
        ldr_close();
    return FALSE;
}

static void run_loader(int zyfa)
{
    /* ldr_open_window runs the window's own loop, so the file choice 50 ms later happens inside
       it, and the call returns after the window has closed. */
    g_timeout_add(50, select_file, GINT_TO_POINTER(zyfa));
    ldr_open_window();
}

static void test_tembra_loader(void)
{
    static const struct {
        const char *file, *message;
    } bad[] = {
        {"short.hex", "File Size Error"},       {"overlap.hex", "File Size Error"},
        {"badsum.hex", "File Checksum Error"},  {"nonhex.hex", "File Checksum Error"},
        {"type4-one.hex", "File Address Error"}, {"truncated.hex", "File Size Error"},
        {"missing.hex", "File Size Error"},     {"huge.hex", "File Size Error"},
    };
    /* Each bad file must close the loader with its message and put nothing in the firmware
       journal. */
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        TCASE(bad[i].file);
        connect(TSIM_TEMBRA_HID, 0x0003);
        fixture(bad[i].file);
        /* chooser_file is emptied for this row, so the chooser hook returns NULL. */
        if (strcmp(bad[i].file, "missing.hex") == 0)
            chooser_file[0] = 0;
        run_loader(0);
        CHECK(ldr_window == NULL && message_seen(bad[i].message));
        CHECK(tsim_fw_journal_count() == 0);
    }

    TCASE("TEMBRA hidraw: whole image, reboot, block 2 back");
    connect(TSIM_TEMBRA_HID, 0x0003);
    uint8_t *p18 = tsim_page(18);
    /* Page 18 holds 1..50 before the download, so the check below shows the block was read and
       written back. */
    for (int i = 0; i < 50; i++)
        p18[i] = (uint8_t)(i + 1);
    fixture("type2.hex");
    gint64 t0 = g_get_monotonic_time();
    run_loader(0);
    double secs = (g_get_monotonic_time() - t0) / 1e6;
    CHECK(message_count == 0);
    /* All 512 chunks went to page 9, and the journal holds nothing else. */
    CHECK(count_chunks('C', 9) == 512 && tsim_fw_journal_count() == 512);
    /* The expected image, which the fixture script writes beside the hex files; the compound
       literal is a scratch buffer for its path. */
    FILE *f = fopen(strcat(strcpy((char[700]){0}, fixtures), "/tembra-32k.bin"), "rb");
    uint8_t want[32768];
    CHECK(f && fread(want, 1, sizeof want, f) == sizeof want);
    if (f)
        fclose(f);
    CHECK(memcmp(tsim_fw_tembra(), want, sizeof want) == 0);
    CHECK(tsim_transcript_has("HS 8 10 12 05") == 1);
    CHECK(strcmp(first_label, "0% Complete") == 0);
    /* The whole download, reboot included, must take at least three seconds. */
    CHECK(secs >= 3.0);
    CHECK(ctl_kind == CTL_KIND_TEMBRA_HID);
    for (int i = 0; i < 50; i++)
        CHECK(p18[i] == (uint8_t)(i + 1)); /* written back as read */
    CHECK(tsim_transcript_has("HS 72 20 20 12") >= 1);

    TCASE("kind 4: map block fails");
    /* Kind 4 talks through usbio, so the simulator's USB backend is put in place; it is reset at
       the end of this test. */
    usbio_set_backend(tsim_usb_backend());
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB);
    CHECK(ctl_kind == CTL_KIND_TEMBRA_USB);
    tsim_fail_map_block(1);
    fixture("whole.hex");
    run_loader(0);
    CHECK(message_seen("Init Map Block Failed") && count_chunks('C', 32) == 0);
    /* After the failed load, waits up to 8 s for the controller to be known again before the next
       case. */
    CHECK(wait_for(kind_back, 8000));

    TCASE("kind 4: map block, then 512 chunks to page 32");
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB);
    fixture("whole.hex");
    run_loader(0);
    tsim_fw_entry e;
    /* The first journal entry must be the map block, 27 bytes long. */
    CHECK(tsim_fw_journal(0, &e) && e.type == 'M' && e.length == 27);
    CHECK(count_chunks('C', 32) == 512);
    CHECK(memcmp(tsim_fw_tembra(), want, sizeof want) == 0);
    CHECK(message_count == 0);
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

/* The controller found after a TEMBRA download, put in place during the
 * reboot: another TEMBRA (another CDE code), a ZYFA, or the same one whose
 * new firmware reports another version and checksum. */
static int swap_family, swap_same;
static gboolean swap_at_reboot(gpointer unused)
{
    /* Polls every 5 ms until the label reads "Reboot to EEPROM", then puts another simulated
       controller in place and stops. */
    if (!ldr_window)
        return FALSE;
    if (strcmp(gtk_label_get_text(GTK_LABEL(ldr_label)), "Reboot to EEPROM") != 0)
        return TRUE;
    tsim_reset();
    tsim_plug(swap_family, swap_family == TSIM_ZYFA ? 0x0712 : 0x0003);
    if (swap_same) {
        tsim_set_identify(18, 0x17); /* its CDE code */
        tsim_set_identify(3, 0x06);  /* v6.01, another checksum */
        tsim_set_identify(4, 0x01);
        tsim_set_identify(6, 0x34);
        tsim_set_identify(7, 0x12);
    } else if (swap_family != TSIM_ZYFA) {
        tsim_set_identify(18, 0x42);
    }
    /* Block 2 of the new controller is filled with 0x5B, so a write-back shows as 1..50 and no
       write leaves 0x5B. */
    memset(swap_family == TSIM_ZYFA ? tsim_zyfa_block(2) : tsim_page(18), 0x5B, 50);
    return FALSE;
}

/* "Preserve Linearization Data" writes block 2 back only into the
 * controller it was read from. */
static void test_loader_swap(void)
{
    static const struct {
        const char *name;
        int family, same;
    } rows[] = {
        {"TEMBRA loader: another TEMBRA found after the reboot", TSIM_TEMBRA_HID, 0},
        {"TEMBRA loader: a ZYFA found after the reboot", TSIM_ZYFA, 0},
        {"TEMBRA loader: the same TEMBRA with its new firmware", TSIM_TEMBRA_HID, 1},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_TEMBRA_HID, 0x0003);
        tsim_set_identify(18, 0x17);
        /* Reconnects after the identify byte changed, so the program records the controller with
           that CDE code. */
        ctl_close_port(0);
        ctl_find_controller(1, 0, NULL); /* identified with its CDE code */
        info_close();
        /* Drops the messages of the reconnect, so the checks below count only the loader's. */
        message_count = 0;
        for (int k = 0; k < 50; k++)
            tsim_page(18)[k] = (uint8_t)(k + 1);
        swap_family = rows[i].family;
        swap_same = rows[i].same;
        fixture("type2.hex");
        g_timeout_add(5, swap_at_reboot, NULL);
        run_loader(0);
        CHECK(ldr_window == NULL);
        const uint8_t *b2 = rows[i].family == TSIM_ZYFA ? tsim_zyfa_block(2) : tsim_page(18);
        int untouched = 1, restored = 1;
        for (int k = 0; k < 50; k++) {
            /* untouched: all 50 bytes still 0x5B. restored: bytes 1..50 written back. */
            untouched &= b2[k] == 0x5B;
            restored &= b2[k] == (uint8_t)(k + 1);
        }
        if (rows[i].same) {
            CHECK(restored && message_count == 0);
        } else {
            CHECK(untouched);
            CHECK(message_starting("Controller Changed") == 1);
        }
        ctl_close_port(0);
    }
}

/* The controller takes its time to come back after the download: the loader
 * keeps its copy of block 2 until the controller is there to take it. When
 * it cannot write it (none back within the wait, another controller found),
 * the technician is asked to write again (the controller plugged back
 * meanwhile) or to keep the block as a .bk2 file. */
static int reboot_change, replug_on_question, asked_again, asked_save;
/* At the reboot the new firmware starts with an empty linearization; the
 * controller stays away (1) or another one comes instead (2). */
static gboolean at_reboot(gpointer unused)
{
    if (!ldr_window)
        return FALSE;
    /* At "Reboot to EEPROM" page 18 is cleared, so whatever holds 1..50 afterwards was written
       back by the loader. */
    if (strcmp(gtk_label_get_text(GTK_LABEL(ldr_label)), "Reboot to EEPROM") != 0)
        return TRUE;
    memset(tsim_page(18), 0, 50);
    if (reboot_change == 1)
        tsim_unplug();
    else if (reboot_change == 2)
        tsim_set_identify(18, 0x42); /* its CDE code */
    return FALSE;
}

/* A message hook for the slow-reboot cases. It records each message and answers OK to anything but
   questions. "Write Again?" gets YES only the first time and only with replug_on_question, after
   the simulator is plugged back; otherwise NO. The .bk2 question gets YES only the first time. */
static int answer_restore(const char *text, int type, int ms)
{
    record_message(text, type, ms);
    if (type != GTK_MESSAGE_QUESTION)
        return GTK_RESPONSE_OK;
    if (strstr(text, "Write Again?")) {
        asked_again++;
        if (replug_on_question && asked_again == 1) {
            tsim_replug();
            return GTK_RESPONSE_YES;
        }
        return GTK_RESPONSE_NO;
    }
    if (strstr(text, ".bk2")) {
        asked_save++;
        return asked_save == 1 ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
    }
    return GTK_RESPONSE_NO;
}

static char kept_path[700];
static char *choose_kept(const char *title, const char *proposed)
{
    /* A "Save File" chooser gets kept_path; any other falls back to the usual hook. */
    return strcmp(title, "Save File") == 0 ? g_strdup(kept_path) : choose(title, proposed);
}

static void test_loader_slow_reboot(void)
{
    static const struct {
        const char *name;
        int reboot_ms, change, replug, restored;
    } rows[] = {
        {"TEMBRA loader: the controller back after 500 ms", 500, 0, 0, 1},
        {"TEMBRA loader: the controller back after 4.5 s", 4500, 0, 0, 1},
        {"TEMBRA loader: not back in time, Write Again once plugged", 500, 1, 1, 1},
        {"TEMBRA loader: another controller found, the block saved as a .bk2 file", 500, 2, 0, 0},
    };
    /* kept_path is where the block goes when the technician chooses to keep it as a .bk2. */
    snprintf(kept_path, sizeof kept_path, "%s/kept.bk2", fixtures);
    ui_chooser_hook = choose_kept;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_TEMBRA_HID, 0x0003);
        tsim_set_reboot_ms(rows[i].reboot_ms);
        uint8_t *p18 = tsim_page(18);
        for (int k = 0; k < 50; k++)
            p18[k] = (uint8_t)(k + 1);
        asked_again = asked_save = 0;
        replug_on_question = rows[i].replug;
        reboot_change = rows[i].change;
        /* Removed before each case, so the file's existence afterwards shows whether it was saved. */
        unlink(kept_path);
        ui_message_hook = answer_restore;
        fixture("type2.hex");
        g_timeout_add(5, at_reboot, NULL);
        run_loader(0);
        /* Back to the plain recorder, so the later tests are not answered by this hook. */
        ui_message_hook = record_message;
        CHECK(ldr_window == NULL);
        int restored = 1;
        for (int k = 0; k < 50; k++)
            restored &= p18[k] == (uint8_t)(k + 1);
        CHECK(restored == rows[i].restored);
        CHECK(message_seen("Write Block Failed") == 0);
        /* A Write Again question comes only in the rows where the controller stayed away or
           changed. */
        CHECK(asked_again == (rows[i].change != 0));
        CHECK(asked_save == !rows[i].restored);
        gchar *text = NULL;
        CHECK(g_file_get_contents(kept_path, &text, NULL, NULL) == !rows[i].restored);
        if (!rows[i].restored) /* in the program's order: each pair of the wire swapped */
            CHECK(text && strncmp(text, "02 01 04 03 06 05 ", 18) == 0 && strlen(text) == 150);
        g_free(text);
        /* Plugs back a controller that the row left unplugged, so the next case can connect. */
        tsim_replug();
        ctl_close_port(0);
    }
    unlink(kept_path);
    /* Restores the default chooser with nothing chosen. */
    ui_chooser_hook = choose;
    chooser_file[0] = 0;
}

static void test_zyfa_loader(void)
{
    TCASE("ZYFA: 1000 bytes in pages of 512");
    connect(TSIM_ZYFA, 0x0712);
    tsim_set_identify(21, 2);
    fixture("zyfa-1000.bin");
    run_loader(1);
    CHECK(message_count == 0);
    tsim_fw_entry e;
    int n = tsim_fw_journal_count();
    /* 1000 bytes in pages of 512: page 0 is 8 chunks of 64 and a commit; the other 488 bytes are 7
       chunks of 64 plus one of 40 and a commit, giving 18 entries. */
    CHECK(n == 18); /* 64 x 8, commit 0, 64 x 7 + 40, commit 1 */
    /* The loops run only when the count is right, so a wrong journal gives one failure, not a
       cascade. */
    for (int i = 0; i < 8 && n == 18; i++)
        CHECK(tsim_fw_journal(i, &e) && e.type == 'C' && e.length == 64 && e.offset == 64 * i);
    CHECK(tsim_fw_journal(8, &e) && e.type == 'K' && e.page == 0);
    for (int i = 9; i < 16 && n == 18; i++)
        CHECK(tsim_fw_journal(i, &e) && e.type == 'C' && e.length == 64 && e.offset == 64 * (i - 9));
    CHECK(tsim_fw_journal(16, &e) && e.type == 'C' && e.length == 40 && e.offset == 448);
    CHECK(tsim_fw_journal(17, &e) && e.type == 'K' && e.page == 1);
    CHECK(strcmp(first_label, "0% Complete") == 0);
    uint8_t want[1000];
    FILE *f = fopen(strcat(strcpy((char[700]){0}, fixtures), "/zyfa-1000.bin"), "rb");
    CHECK(f && fread(want, 1, sizeof want, f) == sizeof want);
    if (f)
        fclose(f);
    CHECK(memcmp(tsim_fw_zyfa(), want, sizeof want) == 0);
    CHECK(tsim_transcript_has("HS 8 03 07 03") == 1 && tsim_transcript_has("HS 8 03 07 05") == 2);
    CHECK(rom_label_seen);
    CHECK(wait_for(kind_back, 8000) && !tsim_zyfa_in_rom());

    TCASE("ZYFA: the ROM loader already running (identify byte 2 '0')");
    connect(TSIM_ZYFA, 0x0712);
    tsim_set_identify(2, 0x30);
    tsim_set_identify(21, 2);
    /* Re-identifies, so the program reads the changed identify byte; its mode must then carry bit
       0x800. */
    zyfa_identify(0);
    CHECK(ctl_zyfa_mode & 0x800);
    tsim_transcript_clear();
    run_loader(1);
    CHECK(message_count == 0 && !rom_label_seen);
    CHECK(tsim_transcript_has("HS 8 03 07 03") == 0); /* no reboot to ROM */
    CHECK(tsim_fw_journal_count() == 18 && count_chunks('K', 1) == 1);
    CHECK(memcmp(tsim_fw_zyfa(), want, sizeof want) == 0);
    CHECK(tsim_transcript_has("HS 8 03 07 05") == 2);
    CHECK(wait_for(kind_back, 8000));
    /* Exactly one descriptor on the node after the reconnects, the program's own. */
    CHECK(controller_descriptors() == 1); /* none left behind by the reconnects */

    TCASE("ZYFA: a commit busy for all 29 reads");
    connect(TSIM_ZYFA, 0x0712);
    tsim_set_identify(21, 2);
    tsim_set_never_done(1);
    run_loader(1);
    /* With commits that never finish, the load stops after page 0: 8 chunks and one commit. */
    CHECK(message_seen("Download Failed") && count_chunks('K', 0) == 1 && count_chunks('C', -2) == 8);
    tsim_set_never_done(0);
    CHECK(tsim_transcript_has("HS 8 03 07 05") == 1);
    CHECK(wait_for(kind_back, 8000));

    TCASE("ZYFA: page size 0 is refused before the reboot");
    connect(TSIM_ZYFA, 0x0712);
    tsim_set_identify(21, 0);
    run_loader(1);
    CHECK(message_seen("File Size Error") && tsim_fw_journal_count() == 0);
    /* No transcript entry with this prefix, and the controller kind unchanged. */
    CHECK(tsim_transcript_has("HS 8 03 07") == 0 && ctl_kind == CTL_KIND_ZYFA);
}

/* ---- editors ---- */

static char saved_path[600];
static char mfg_shown[64];

static GtkWidget *find_button(GtkWidget *w, const char *label)
{
    /* A depth-first search through containers for a button whose label matches exactly; the first
       match wins. */
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && strcmp(gtk_button_get_label(GTK_BUTTON(w)), label) == 0)
        return w;
    if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        GtkWidget *found = NULL;
        for (GList *k = kids; k && !found; k = k->next)
            found = find_button(k->data, label);
        g_list_free(kids);
        return found;
    }
    return NULL;
}

static void click(GtkWidget *window, const char *label)
{
    GtkWidget *b = find_button(window, label);
    /* A missing button counts as a failed check and is not clicked. */
    CHECK(b != NULL);
    if (b)
        gtk_button_clicked(GTK_BUTTON(b));
}

static gboolean editor_session(gpointer mode)
{
    int m = GPOINTER_TO_INT(mode);
    /* Keeps the 5 ms polling alive until the editor window exists, then runs once. */
    if (!edit_window)
        return TRUE;
    if (m == 0) {
        /* In the controller editor, Write is enabled only when app_flag_linearize is set. */
        CHECK(gtk_widget_get_sensitive(edit_write_button) == (app_flag_linearize != 0));
        /* Entries show bytes in program order; page 18 holds them with each pair swapped. */
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[0])), "01");
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[1])), "02");
        /* Save, then read a file with two values and text */
        strcpy(chooser_file, saved_path);
        click(edit_window, "Save File");
        fixture("two-then-text.bk2");
        click(edit_window, "Read File");
        /* The fixture's first two values are taken, and entry 2 keeps the controller's value 03. */
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[0])), "7F");
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[1])), "80");
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[2])), "03");
        int ideal[25][2], corr[25][2];
        uint8_t zero[60] = {0};
        edit_grid_points(zero, 600, 600, ideal, corr);
        /* A block of zeros must leave every corrected point at its ideal place. */
        CHECK(memcmp(ideal, corr, sizeof ideal) == 0);
        click(edit_window, "Clear Block");
        CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[0])), "00");
        click(edit_window, "Cancel");
    } else {
        /* cable editor: show the manufacturing data, edit one byte, write */
        mfg_shown[0] = 0;
        /* Entries 50..59 are read as shown before anything is edited. */
        for (int i = 50; i < 60; i++)
            strcat(mfg_shown, gtk_entry_get_text(GTK_ENTRY(edit_entries[i])));
        gtk_entry_set_text(GTK_ENTRY(edit_entries[0]), "5A");
        /* The label has a trailing space and is matched exactly. */
        click(edit_window, "Write ");
    }
    return FALSE;
}

static void test_editors(void)
{
    snprintf(saved_path, sizeof saved_path, "%s/out.bk2", fixtures);
    TCASE("controller editor: entries, save, short file, clear");
    connect(TSIM_TEMBRA_HID, 0x0003);
    uint8_t *p18 = tsim_page(18);
    for (int i = 0; i < 50; i++)
        p18[i] = (uint8_t)(i ^ 1) + 1; /* wire order swaps each pair */
    /* an old, longer file is replaced */
    FILE *f = fopen(saved_path, "w");
    /* A 900-byte file is already there; the save must leave exactly 150 bytes, so the old tail is
       cut. */
    for (int i = 0; i < 300; i++)
        fputs("EE ", f);
    fclose(f);
    app_flag_linearize = 0;
    g_timeout_add(50, editor_session, GINT_TO_POINTER(0));
    data_open_controller_lin_editor();
    CHECK(edit_window == NULL);
    struct stat st;
    /* 50 bytes as "XX " make 150 bytes. */
    CHECK(stat(saved_path, &st) == 0 && st.st_size == 150);
    f = fopen(saved_path, "r");
    char text[200] = {0};
    CHECK(f && fread(text, 1, sizeof text - 1, f) == 150);
    if (f)
        fclose(f);
    CHECK(strncmp(text, "01 02 03 04 ", 12) == 0);
    CHECK(tsim_transcript_has("HS 72 20 20") == 0); /* Cancel writes nothing */

    TCASE("cable editor on hidraw keeps the manufacturing data");
    connect(TSIM_TEMBRA_HID, 0x0003);
    uint8_t *p20 = tsim_page(20);
    /* Byte i is 0xA0+i, so bytes 50..59 are 0xD2..0xDB, the text expected in mfg_shown. */
    for (int i = 0; i < 60; i++)
        p20[i] = (uint8_t)(0xA0 + i);
    app_flag_linearize = 1;
    g_timeout_add(50, editor_session, GINT_TO_POINTER(1));
    data_open_cable_lin_editor();
    CHECK_STR(mfg_shown, "D2D3D4D5D6D7D8D9DADB");
    /* Entry 0 lands on wire byte 1 because of the pair swap; wire byte 0 keeps 0xA0. */
    CHECK(p20[1] == 0x5A && p20[0] == 0xA0);
    for (int i = 50; i < 60; i++)
        CHECK(p20[i] == (uint8_t)(0xA0 + i));

    TCASE("save cal data (ZYFA)");
    connect(TSIM_ZYFA, 0x0712);
    uint8_t *z1 = tsim_zyfa_block(1);
    for (int i = 0; i < 64; i++)
        z1[i] = (uint8_t)i;
    snprintf(chooser_file, sizeof chooser_file, "%s/out.cal", fixtures);
    data_save_cal();
    f = fopen(chooser_file, "r");
    int lines = 0;
    char line[64];
    while (f && fgets(line, sizeof line, f))
        lines++;
    if (f)
        fclose(f);
    CHECK(lines == 14);

    TCASE("event log (ZYFA)");
    snprintf(chooser_file, sizeof chooser_file, "%s/out.txt", fixtures);
    data_save_event_log();
    f = fopen(chooser_file, "r");
    lines = 0;
    while (f && fgets(line, sizeof line, f))
        lines++;
    if (f)
        fclose(f);
    CHECK(lines == 256);
}

/* Read File says what it found in a file that is no whole block of the
 * editor's kind; what is not a .bk2 changes nothing. */
static char entries_before[200], entries_after[200];
static void entries_text(char *out, size_t size)
{
    out[0] = 0;
    /* Concatenates the entries' texts; g_strlcat truncates at size. */
    for (int i = 0; i < edit_length; i++)
        g_strlcat(out, gtk_entry_get_text(GTK_ENTRY(edit_entries[i])), size);
}

static gboolean editor_read_kind(gpointer unused)
{
    if (!edit_window)
        return TRUE;
    /* A value typed but not written, so a refused read can be seen to keep it. */
    gtk_entry_set_text(GTK_ENTRY(edit_entries[10]), "5A"); /* typed, not yet taken */
    entries_text(entries_before, sizeof entries_before);
    click(edit_window, "Read File");
    entries_text(entries_after, sizeof entries_after);
    click(edit_window, "Cancel");
    return FALSE;
}

static void test_read_file_kinds(void)
{
    char cal_text[200] = "";
    uint8_t block1[64];
    for (int i = 0; i < 64; i++)
        block1[i] = (uint8_t)(i * 13 + 5);
    /* The .cal content comes from the program's own writer into memory. The size minus one keeps a
       terminating zero in cal_text. */
    FILE *f = fmemopen(cal_text, sizeof cal_text - 1, "w");
    data_write_cal(f, block1);
    fclose(f);
    GString *bk4 = g_string_new(NULL);
    /* A .bk4-style text of 60 values, "00 01 ... 3B ", longer than a .bk2's 50. */
    for (int i = 0; i < 60; i++)
        g_string_append_printf(bk4, "%02X ", i);
    static const struct {
        const char *name, *content, *message;
        int changed; /* bytes taken from the file */
    } rows[] = {
        {"Read File into the .bk2 editor: an empty file", "", "File Empty", 0},
        {"Read File into the .bk2 editor: plain text", "Touch screen notes\nnothing else\n", "Not a .bk2 File", 0},
        {"Read File into the .bk2 editor: a .cal file", NULL, "Not a .bk2 File", 0},
        {"Read File into the .bk2 editor: a .bk4 file", NULL, "Not a .bk2 File", 0},
        {"Read File into the .bk2 editor: two values, then text", "7F 80 not hex", "File Too Short", 2},
    };
    char path[700];
    snprintf(path, sizeof path, "%s/chosen.bk2", fixtures);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_TEMBRA_HID, 0x0003);
        for (int k = 0; k < 50; k++)
            tsim_page(18)[k] = (uint8_t)(0x30 + k);
        /* Rows without content take row 2's .cal text or row 3's .bk4 text. */
        const char *content = rows[i].content ? rows[i].content : i == 2 ? cal_text : bk4->str;
        CHECK(g_file_set_contents(path, content, -1, NULL));
        g_strlcpy(chooser_file, path, sizeof chooser_file);
        g_timeout_add(20, editor_read_kind, NULL);
        data_open_controller_lin_editor();
        CHECK(edit_window == NULL);
        /* Exactly one message, and it starts with the row's text. */
        CHECK(message_starting(rows[i].message) == 1 && message_count == 1);
        /* two characters an entry: the first bytes taken, the rest kept, the typed one too */
        CHECK(strcmp(entries_after + 2 * rows[i].changed, entries_before + 2 * rows[i].changed) == 0);
        if (rows[i].changed)
            CHECK(strncmp(entries_after, "7F80", 4) == 0);
        unlink(path);
    }
    g_string_free(bk4, TRUE);
    chooser_file[0] = 0;
    ctl_close_port(0);
}

/* ---- saves that cannot be made ---- */



static gboolean editor_save_and_close(gpointer unused)
{
    if (!edit_window)
        return TRUE;
    /* Runs inside the editor's loop once the window exists: Save, then Cancel to close it. */
    click(edit_window, "Save File");
    click(edit_window, "Cancel");
    return FALSE;
}

static void save_editor_file(void)
{
    g_timeout_add(20, editor_save_and_close, NULL);
    /* Wraps the editor save as a plain function for the table of saves. */
    data_open_controller_lin_editor();
}

static sigjmp_buf stopped_at;
static void stop_here(int sig)
{
    (void)sig;
    /* Jumps out of the save from the SIGXFSZ handler; nothing after the interrupted write runs. */
    siglongjmp(stopped_at, 1);
}

static void run_until_stopped(void (*save)(void))
{
    /* With savemask 1, the signal mask blocked by the handler is restored on the jump. */
    if (sigsetjmp(stopped_at, 1) == 0)
        save();
}

/* Whatever the save does under a target's conditions. limit: a file size
 * limit of 40 bytes is in force, the write fails part way, as on a disk that
 * fills up. stop: the save stops at its first write to the file, as the
 * program would on a kill or a power cut; nothing of it runs after. bound: as
 * a user whom a file's permissions bind (the override of root, when the test
 * has it, is off meanwhile). */
static void run_save(void (*save)(void), int limit, int stop, int bound)
{
    /* A version 3 capability header with pid 0 acts on the calling thread. */
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct caps[2], without[2];
    /* A limit of 0 makes the first write exceed it; otherwise 40 bytes lets a short start through.
       The hard limit is taken from the old one below. */
    struct rlimit old, small = {stop ? 0 : 40, 0};
    /* Capabilities are touched only for a bound run, and only restored when they were both read
       and changed. */
    int have = bound && syscall(SYS_capget, &head, caps) == 0;
    void (*was)(int) = SIG_DFL;

    if (have) {
        memcpy(without, caps, sizeof without);
        /* Clears only CAP_DAC_OVERRIDE from the effective set, so file modes apply even to root. */
        without[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        have = syscall(SYS_capset, &head, without) == 0;
    }
    if (limit || stop) {
        getrlimit(RLIMIT_FSIZE, &old);
        small.rlim_max = old.rlim_max;
        /* By default SIGXFSZ ends the process. Ignored, the write fails instead; with stop, the
           handler jumps back. */
        was = signal(SIGXFSZ, stop ? stop_here : SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    if (stop)
        run_until_stopped(save);
    else
        save();
    if (limit || stop) {
        /* The limit and the handler are put back before anything else runs, so later saves are
           unaffected. */
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, was);
    }
    if (have)
        syscall(SYS_capset, &head, caps);
}

/* Files whose names begin with a dot in folder dir. */
static int hidden_files(const char *dir)
{
    int n = 0;
    GDir *d = g_dir_open(dir, 0, NULL);
    const char *name;
    while (d && (name = g_dir_read_name(d)))
        n += name[0] == '.';
    if (d)
        g_dir_close(d);
    return n;
}

static void test_save_failures(void)
{
    static const struct {
        const char *name, *ext;
        int family;
        void (*save)(void);
        int called; /* the save runs in this call, not in a window's loop: it can be stopped */
    } saves[] = {
        {"editor Save File", "bk2", TSIM_TEMBRA_HID, save_editor_file, 0},
        {"Save Cal", "cal", TSIM_ZYFA, data_save_cal, 1},
        {"Event Log", "txt", TSIM_ZYFA, data_save_event_log, 1},
    };
    /* where the file goes; ok: the whole file is written there; old: a file
     * of that name is there before; readonly: of mode 0444; closed: in a
     * folder of mode 0555 (no new file can be made there); other: the file
     * is another user's, and stays theirs (run as root only); stop: the
     * program stops at the save's first write to the file */
    static const struct {
        const char *name, *path;
        int ok, limit, old, readonly, closed, other, stop;
    } targets[] = {
        {"missing folder", "%s/no-such-folder/out.%s", 0, 0, 0, 0, 0, 0, 0},
        {"/dev/full", "/dev/full", 0, 0, 0, 0, 0, 0, 0},
        {"disk full part way", "%s/partial.%s", 0, 1, 0, 0, 0, 0, 0},
        {"name with a space", "%s/cal data 1.%s", 1, 0, 0, 0, 0, 0, 0},
        {"non-ASCII name", "%s/Kalibrierdaten \xc3\xa4\xc3\xb6\xc3\xbc donn\xc3\xa9" "es.%s", 1, 0, 0, 0, 0, 0, 0},
        {"an existing file, disk full part way", "%s/old cal \xc3\xbc.%s", 0, 1, 1, 0, 0, 0, 0},
        {"an existing file", "%s/old cal \xc3\xbc.%s", 1, 0, 1, 0, 0, 0, 0},
        {"an existing read-only file", "%s/old cal \xc3\xbc.%s", 0, 0, 1, 1, 0, 0, 0},
        {"an existing file in a closed folder", "%s/closed/old cal.%s", 1, 0, 1, 0, 1, 0, 0},
        {"an existing file of another user", "%s/old cal \xc3\xbc.%s", 1, 0, 1, 0, 0, 1, 0},
        {"an existing file in a closed folder, disk full part way", "%s/closed/old cal.%s", 0, 1, 1, 0, 1, 0, 0},
        {"an existing file in a closed folder, stopped at the first write", "%s/closed/old cal.%s", 0, 0, 1, 0, 1, 0,
         1},
    };
    static const char short_old[] = "OLD CAL DATA\r\n";
    /* in a closed folder the file is written over: one longer than any new
     * data must be cut to it, and one kept keeps what lies past a failed write */
    GString *long_old = g_string_new(NULL);
    while (long_old->len < 4096)
        g_string_append_printf(long_old, "OLD CAL DATA %04u\r\n", (unsigned)long_old->len);
    for (size_t s = 0; s < sizeof saves / sizeof saves[0]; s++) {
        connect(saves[s].family, saves[s].family == TSIM_ZYFA ? 0x0712 : 0x0003);
        for (int i = 0; i < 64; i++)
            tsim_page(18)[i] = tsim_zyfa_block(1)[i] = (uint8_t)(i * 7);
        /* the file as a plain save makes it */
        char ref[700];
        snprintf(ref, sizeof ref, "%s/ref.%s", fixtures, saves[s].ext);
        g_strlcpy(chooser_file, ref, sizeof chooser_file);
        saves[s].save();
        gchar *want = NULL;
        gsize want_len = 0;
        /* The reference must be longer than 40 bytes, so the 40-byte limit is sure to cut a write. */
        CHECK(g_file_get_contents(ref, &want, &want_len, NULL) && want_len > 40);
        for (size_t t = 0; t < sizeof targets / sizeof targets[0]; t++) {
            char name[160];
            /* A stop needs the save to run in this call; the editor save runs inside its window's
               loop and is not jumped out of. */
            if (targets[t].stop && !saves[s].called)
                continue;
            snprintf(name, sizeof name, "%s to %s", saves[s].name, targets[t].name);
            TCASE(name);
            /* "/dev/full" has no conversions, and the extra arguments are ignored. */
            snprintf(chooser_file, sizeof chooser_file, targets[t].path, fixtures, saves[s].ext);
            char folder[700];
            snprintf(folder, sizeof folder, "%s/closed", fixtures);
            if (targets[t].closed)
                CHECK(g_mkdir_with_parents(folder, 0755) == 0);
            /* In a closed folder the old file is over 4 KiB, longer than any new data, so leftover
               old bytes would show. */
            const char *old_data = targets[t].closed ? long_old->str : short_old;
            if (targets[t].old)
                CHECK(g_file_set_contents(chooser_file, old_data, -1, NULL));
            if (targets[t].readonly)
                CHECK(chmod(chooser_file, 0444) == 0);
            if (targets[t].closed)
                CHECK(chmod(folder, 0555) == 0);
            /* Without root, another user's file cannot be made, so the row is skipped and its file
               removed. */
            if (targets[t].other && geteuid() != 0) {
                unlink(chooser_file);
                continue;
            }
            if (targets[t].other)
                CHECK(chown(chooser_file, 65534, 65534) == 0);
            message_count = 0;
            /* Bound, so that without the override the modes of a read-only file or closed folder
               take effect. */
            run_save(saves[s].save, targets[t].limit, targets[t].stop, targets[t].readonly || targets[t].closed);
            if (targets[t].closed)
                CHECK(chmod(folder, 0755) == 0 && hidden_files(folder) == 0);
            struct stat saved;
            if (targets[t].other)
                CHECK(stat(chooser_file, &saved) == 0 && saved.st_uid == 65534 && saved.st_gid == 65534);
            gchar *got = NULL;
            gsize got_len = 0;
            /* /dev/full is not read back; it counts as no file. */
            int exists = strcmp(chooser_file, "/dev/full") != 0 && g_file_get_contents(chooser_file, &got, &got_len, NULL);
            if (targets[t].ok) {
                CHECK(message_count == 0);
                CHECK(exists && want && got_len == want_len && memcmp(got, want, want_len) == 0);
            } else if (targets[t].old) {
                /* A stopped save shows no message, since nothing after the write ran. Other
                   failures must say "Save Failed" once. */
                CHECK(targets[t].stop || message_starting("Save Failed") == 1);
                /* The old file must be left byte for byte as it was. */
                CHECK(exists && got_len == strlen(old_data) && memcmp(got, old_data, got_len) == 0);
            } else {
                CHECK(message_starting("Save Failed") == 1);
                CHECK(!exists); /* nothing partial left behind */
            }
            CHECK(hidden_files(fixtures) == 0); /* no new file left beside it */
            g_free(got);
            if (exists)
                unlink(chooser_file);
            if (targets[t].closed)
                rmdir(folder);
        }
        /* A link to a file not made yet: the file is made where it leads,
         * the link stays. */
        char name[160];
        snprintf(name, sizeof name, "%s through a link to a file not made yet", saves[s].name);
        TCASE(name);
        char target[700];
        snprintf(chooser_file, sizeof chooser_file, "%s/link.%s", fixtures, saves[s].ext);
        snprintf(target, sizeof target, "%s/made-by-save.%s", fixtures, saves[s].ext);
        char relative[40];
        snprintf(relative, sizeof relative, "made-by-save.%s", saves[s].ext);
        /* A relative link to a file not yet made in the same folder. */
        CHECK(symlink(relative, chooser_file) == 0);
        message_count = 0;
        saves[s].save();
        gchar *got = NULL;
        gsize got_len = 0;
        struct stat link_st;
        CHECK(message_count == 0);
        /* lstat does not follow the link, so this shows the link itself survived the save. */
        CHECK(lstat(chooser_file, &link_st) == 0 && S_ISLNK(link_st.st_mode));
        CHECK(g_file_get_contents(target, &got, &got_len, NULL) && want && got_len == want_len &&
              memcmp(got, want, want_len) == 0);
        g_free(got);
        unlink(chooser_file);
        unlink(target);
        g_free(want);
        unlink(ref);
    }
    g_string_free(long_old, TRUE);
    chooser_file[0] = 0;
}

/* ---- files that cannot be opened, an editor that loses its port ---- */

static gboolean editor_read_and_close(gpointer unused)
{
    if (!edit_window)
        return TRUE;
    /* Runs inside the editor's loop: Read, then Cancel to close it. */
    click(edit_window, "Read File");
    click(edit_window, "Cancel");
    return FALSE;
}

static void read_editor_file(void)
{
    g_timeout_add(20, editor_read_and_close, NULL);
    data_open_controller_lin_editor();
}

static void load_tembra_file(void) { run_loader(0); }
static void load_zyfa_file(void) { run_loader(1); }

/* A file chosen for reading that cannot be opened is told, as a Cancel is
 * not; the reason is part of the message. */
static void test_open_failures(void)
{
    static const struct {
        const char *name;
        int family;
        void (*open)(void);
        const char *path; /* NULL: the chooser is cancelled */
    } rows[] = {
        {"editor Read File: a file that is not there", TSIM_TEMBRA_HID, read_editor_file, "%s/gone.bk2"},
        {"editor Read File: a folder", TSIM_TEMBRA_HID, read_editor_file, "%s/folder.bk2"},
        {"editor Read File: Cancel says nothing", TSIM_TEMBRA_HID, read_editor_file, NULL},
        {"TEMBRA loader: a file that is not there", TSIM_TEMBRA_HID, load_tembra_file, "%s/gone.hex"},
        {"ZYFA loader: a file that is not there", TSIM_ZYFA, load_zyfa_file, "%s/gone.bin"},
        {"ZYFA loader: Cancel says nothing", TSIM_ZYFA, load_zyfa_file, NULL},
    };
    char folder[600];
    snprintf(folder, sizeof folder, "%s/folder.bk2", fixtures);
    /* A folder with a .bk2 name, for the row that chooses a folder. */
    mkdir(folder, 0700);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].family == TSIM_ZYFA ? 0x0712 : 0x0003);
        chooser_file[0] = 0;
        if (rows[i].path)
            snprintf(chooser_file, sizeof chooser_file, rows[i].path, fixtures);
        rows[i].open();
        CHECK(edit_window == NULL && ldr_window == NULL);
        CHECK(message_starting("Open Failed") == (rows[i].path ? 1 : 0));
        /* The message must contain the chosen path. */
        if (rows[i].path && message_count > 0)
            CHECK(strstr(messages[0], chooser_file) != NULL);
        /* No firmware sent in any row. */
        CHECK(tsim_fw_journal_count() == 0);
    }
    rmdir(folder);
    chooser_file[0] = 0;
}

static gboolean unplug_under_editor(gpointer unused)
{
    /* Waits for the editor, then unplugs once. */
    if (!edit_window)
        return TRUE;
    tsim_unplug();
    return FALSE;
}

/* Write refused once: the editor stays with what was typed; Write again. */
static int refused_write_kept = -1;
static gboolean editor_write_refused(gpointer unused)
{
    if (!edit_window)
        return TRUE;
    gtk_entry_set_text(GTK_ENTRY(edit_entries[0]), "5A");
    /* Only the next request fails, with EPIPE, so the second Write can go through. */
    tsim_fail_next(1, EPIPE);
    click(edit_window, "Write ");
    /* Starts at -1, so a callback that never ran cannot pass the check for 1. */
    refused_write_kept = edit_window != NULL;
    if (!edit_window)
        return FALSE;
    CHECK_STR(gtk_entry_get_text(GTK_ENTRY(edit_entries[0])), "5A");
    CHECK(gtk_widget_get_sensitive(edit_write_button) && gtk_widget_get_sensitive(edit_cancel_button));
    /* The second Write must succeed and close the editor. */
    click(edit_window, "Write ");
    return FALSE;
}

/* The port closes under an open editor: it closes, and the technician is
 * told that its edits were not written. */
static void test_editor_loses_port(void)
{
    TCASE("editor open, controller unplugged: closed with a message");
    connect(TSIM_TEMBRA_HID, 0x0003);
    g_timeout_add(50, unplug_under_editor, NULL);
    data_open_controller_lin_editor(); /* returns when it closes */
    CHECK(edit_window == NULL && ctl_kind == CTL_KIND_NONE);
    CHECK(message_starting("Port Closed") == 1);
    ctl_close_port(0);

    TCASE("editor Write refused: the edits kept, written by the next Write");
    connect(TSIM_TEMBRA_HID, 0x0003);
    app_flag_linearize = 1;
    memset(tsim_page(18), 0, 50);
    g_timeout_add(50, editor_write_refused, NULL);
    data_open_controller_lin_editor();
    CHECK(refused_write_kept == 1);
    /* One failure message for the refused Write, none for the second. */
    CHECK(edit_window == NULL && message_seen("Write Block Failed") == 1);
    CHECK(tsim_page(18)[1] == 0x5A); /* wire order swaps each pair */
    ctl_close_port(0);

    TCASE("editor Cancel: no message");
    connect(TSIM_TEMBRA_HID, 0x0003);
    g_timeout_add(50, editor_read_and_close, NULL);
    chooser_file[0] = 0;
    data_open_controller_lin_editor();
    CHECK(edit_window == NULL && message_count == 0);
    ctl_close_port(0);
}

/* ---- parameter dialogs ---- */

static void set_scale(int kind, int field, double v) { gtk_range_set_value(GTK_RANGE(param_scales[kind][field]), v); }

static unsigned be(const uint8_t *p, int n)
{
    /* Reads n bytes big-endian: {0x40, 0x00} with n 2 gives 16384. */
    unsigned v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

static void put_be(uint8_t *p, unsigned v, int n)
{
    /* Writes the low n bytes of v big-endian, last byte first; higher bytes are dropped. */
    for (int i = n - 1; i >= 0; i--, v >>= 8)
        p[i] = (uint8_t)v;
}

static void test_params(void)
{
    TCASE("ZYFA touch dialog");
    connect(TSIM_ZYFA, 0x0712);
    uint8_t *z1 = tsim_zyfa_block(1);
    z1[12] = 100;
    z1[13] = 0;
    z1[15] = 64;
    param_open_touch_dialog();
    CHECK(param_windows[PARAM_TOUCH] != NULL);
    CHECK(param_value(PARAM_TOUCH, 0) == 125 && param_value(PARAM_TOUCH, 1) == 100);
    GtkWidget *first = param_windows[PARAM_TOUCH];
    /* The window pointer stays the same, so no second dialog was made. */
    param_open_touch_dialog(); /* a second open raises the first */
    CHECK(param_windows[PARAM_TOUCH] == first);
    set_scale(PARAM_TOUCH, 0, 300);
    /* Moving field 0 to 300 also changes field 1, to 150. */
    CHECK(param_value(PARAM_TOUCH, 1) == 150);
    param_apply(PARAM_TOUCH);
    CHECK(param_windows[PARAM_TOUCH] == NULL);
    CHECK(z1[12] == 150 && z1[13] == 0 && z1[15] == 255);
    param_open_touch_dialog();
    set_scale(PARAM_TOUCH, 1, 399);
    set_scale(PARAM_TOUCH, 0, 400);
    CHECK(param_value(PARAM_TOUCH, 1) == 399 && param_value(PARAM_TOUCH, 0) == 400);
    param_apply(PARAM_TOUCH);
    /* 399 is 0x18F, so byte 12 gets 0x8F (143) and byte 13 gets 1. */
    CHECK(z1[12] == (399 & 0xFF) && z1[13] == 1 && z1[15] == 1);

    TCASE("ZYFA orientation keeps only the flags");
    z1[20] = 0xF9;
    param_open_orientation_dialog();
    CHECK(param_flip_checks[0] && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(param_flip_checks[0])));
    CHECK(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(param_flip_checks[2])));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(param_flip_checks[0]), TRUE);
    param_apply(PARAM_ORIENTATION);
    /* Of 0xF9, only the bits the dialog shows are written back; the test expects 5. */
    CHECK(z1[20] == 5);

    TCASE("ZYFA palm blob, noise, threshold");
    uint8_t *z6 = tsim_zyfa_block(6);
    z6[29] = 40;
    tsim_set_identify(19, 4); /* 64-byte block 6 */
    /* Re-identifies, so the program knows block 6 is 64 bytes long now. */
    zyfa_identify(0);
    param_open_palm_dialog();
    CHECK(param_value(PARAM_PALM, 0) == 40);
    set_scale(PARAM_PALM, 0, 77);
    param_apply(PARAM_PALM);
    CHECK(z6[29] == 77);
    z1[10] = 7;
    param_open_noise_filter_dialog();
    CHECK(param_value(PARAM_NOISE, 0) == 7);
    param_close(PARAM_NOISE);

    TCASE("a failed read leaves no dialog");
    /* The next three requests fail with EIO, so the dialog's read fails. */
    tsim_fail_next(3, EIO);
    param_open_threshold_dialog();
    CHECK(param_windows[PARAM_THRESHOLD] == NULL && message_seen("Read Block Failed"));

    TCASE("TEMBRA touch dialog");
    connect(TSIM_TEMBRA_HID, 0x0003);
    uint8_t *p23 = tsim_page(23);
    /* The touch word is 20 units of 1376256, and the following word 16384 is half of 32768. */
    put_be(p23 + 90, 20 * 1376256u, 4);
    put_be(p23 + 106, 16384, 2); /* half: liftoff 10 */
    put_be(p23 + 226, 9 * 1376256u, 4);
    put_be(p23 + 230, 16384, 2);
    put_be(p23 + 80, 5, 2);
    put_be(p23 + 88, 3, 2);
    param_open_touch_dialog();
    CHECK(param_windows[PARAM_TOUCH] != NULL);
    CHECK(param_value(PARAM_TOUCH, 0) == 20 && param_value(PARAM_TOUCH, 1) == 10 && param_value(PARAM_TOUCH, 2) == 9 &&
          param_value(PARAM_TOUCH, 3) == 5 && param_value(PARAM_TOUCH, 4) == 5);
    set_scale(PARAM_TOUCH, 1, 25); /* Liftoff up to past Touchdown */
    /* Lift-off above touch-down pushes touch-down one above it, to 26. */
    CHECK(param_value(PARAM_TOUCH, 0) == 26);
    set_scale(PARAM_TOUCH, 1, 6); /* Palm and Stray follow downwards */
    CHECK(param_value(PARAM_TOUCH, 2) == 5 && param_value(PARAM_TOUCH, 3) == 4);
    tsim_transcript_clear();
    param_apply(PARAM_TOUCH);
    CHECK(be(p23 + 90, 4) == 26 * 1376256u);
    /* Worked: 32767*6 is 196602, and divided by 26 that is 7561.6, stored as 7562. */
    CHECK(be(p23 + 106, 2) == 7562); /* round(32767 * 6 / 26) */
    CHECK(be(p23 + 226, 4) == 5 * 1376256u);
    /* Worked: 4*32767 is 131068, and divided by 5 that is 26213.6, stored as 26214. */
    CHECK(be(p23 + 230, 2) == 26214); /* round(4 * 32767 / 5) */
    CHECK(be(p23 + 80, 2) == 5);
    CHECK(tsim_transcript_has("HS 8 10 12 05") == 1);
    CHECK(wait_for(kind_back, 8000));

    TCASE("TEMBRA noise (no reboot) and orientation to block 99");
    tsim_transcript_clear();
    param_open_noise_filter_dialog();
    CHECK(param_value(PARAM_NOISE, 0) == 3);
    set_scale(PARAM_NOISE, 0, 12);
    param_apply(PARAM_NOISE);
    /* The noise value is written, and no transcript entry with that prefix follows. */
    CHECK(be(p23 + 88, 2) == 12 && tsim_transcript_has("HS 8 10 12") == 0);
    uint8_t *p48 = tsim_page(48);
    p48[1] = 0;
    p48[2] = 2;
    param_open_orientation_dialog();
    /* The list index comes from byte 2 of page 48, and the choice goes back there. */
    CHECK(param_orient_list && gtk_combo_box_get_active(GTK_COMBO_BOX(param_orient_list)) == 2);
    gtk_combo_box_set_active(GTK_COMBO_BOX(param_orient_list), 3);
    param_apply(PARAM_ORIENTATION);
    CHECK(p48[1] == 0 && p48[2] == 3);

    TCASE("TEMBRA sensitivity: the touch word alone, then the reboot");
    connect(TSIM_TEMBRA_HID, 0x0003);
    put_be(p23 + 90, 12 * 1376256u + 600000, 4); /* 12.44 shows 12 */
    put_be(p23 + 106, 16384, 2);
    param_open_threshold_dialog();
    CHECK(param_windows[PARAM_THRESHOLD] != NULL && param_value(PARAM_THRESHOLD, 0) == 12);
    set_scale(PARAM_THRESHOLD, 0, 17);
    tsim_transcript_clear();
    param_apply(PARAM_THRESHOLD);
    CHECK(param_windows[PARAM_THRESHOLD] == NULL);
    /* Only the touch word changed; the lift-off word keeps 16384. */
    CHECK(be(p23 + 90, 4) == 17 * 1376256u && be(p23 + 106, 2) == 16384);
    CHECK(tsim_transcript_has("HS 8 10 12 05") == 1);
    CHECK(wait_for(kind_back, 8000));

    /* Escape closes each dialog without a request to the controller. */
    static const struct {
        int family, kind;
        void (*open)(void);
    } esc[] = {
        {TSIM_ZYFA, PARAM_TOUCH, param_open_touch_dialog},
        {TSIM_ZYFA, PARAM_THRESHOLD, param_open_threshold_dialog},
        {TSIM_ZYFA, PARAM_NOISE, param_open_noise_filter_dialog},
        {TSIM_ZYFA, PARAM_ORIENTATION, param_open_orientation_dialog},
        {TSIM_ZYFA, PARAM_PALM, param_open_palm_dialog},
        {TSIM_TEMBRA_HID, PARAM_TOUCH, param_open_touch_dialog},
        {TSIM_TEMBRA_HID, PARAM_THRESHOLD, param_open_threshold_dialog},
        {TSIM_TEMBRA_HID, PARAM_NOISE, param_open_noise_filter_dialog},
        {TSIM_TEMBRA_HID, PARAM_ORIENTATION, param_open_orientation_dialog},
        {TSIM_TEMBRA_USB, PARAM_CONSTANT_TOUCH, param_open_constant_touch_dialog},
    };
    for (size_t i = 0; i < sizeof esc / sizeof esc[0]; i++) {
        char name[64];
        snprintf(name, sizeof name, "Escape: family %d, dialog %d", esc[i].family, esc[i].kind);
        TCASE(name);
        if (esc[i].family == TSIM_TEMBRA_USB)
            usbio_set_backend(tsim_usb_backend());
        /* The product code matching each family, as connect expects it. */
        connect(esc[i].family, esc[i].family == TSIM_ZYFA ? 0x0712 : esc[i].family == TSIM_TEMBRA_HID ? 0x0003 : TAPCAL_PID_TEMBRA_USB);
        esc[i].open();
        GtkWidget *w = param_windows[esc[i].kind];
        CHECK(w != NULL);
        if (!w)
            continue;
        /* Every control the dialog has is changed, so an Escape that applied anything would show
           in the transcript. */
        if (param_scales[esc[i].kind][0])
            set_scale(esc[i].kind, 0, gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(param_scales[esc[i].kind][0]))));
        if (param_flip_checks[0])
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(param_flip_checks[0]), TRUE);
        if (param_orient_list)
            gtk_combo_box_set_active(GTK_COMBO_BOX(param_orient_list), 1);
        tsim_transcript_clear();
        /* send_key_event needs the widget's GdkWindow, which exists only once it is realized. */
        gtk_widget_realize(w);
        send_key_event(w, GDK_KEY_Escape, 1); /* the dialogs take "key-press-event" */
        CHECK(param_windows[esc[i].kind] == NULL);
        /* Neither prefix appears in the transcript since it was cleared: no request was made. */
        CHECK(tsim_transcript_has("HS") + tsim_transcript_has("UO") == 0);
        if (esc[i].family == TSIM_TEMBRA_USB) {
            ctl_close_port(0);
            usbio_set_backend(NULL);
        }
    }

    TCASE("constant touch on TEMBRA USB: block 6 bytes 8 and 9");
    usbio_set_backend(tsim_usb_backend());
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB);
    /* Block 6 lies at 0x600 in page 0 of the USB simulator. */
    uint8_t *u6 = tsim_page(0) + 0x600;
    u6[8] = 9;
    u6[9] = 30;
    param_open_constant_touch_dialog();
    CHECK(param_value(PARAM_CONSTANT_TOUCH, 0) == 30);
    set_scale(PARAM_CONSTANT_TOUCH, 0, 200);
    param_apply(PARAM_CONSTANT_TOUCH);
    /* Byte 8 is cleared and byte 9 takes the new value. */
    CHECK(u6[8] == 0 && u6[9] == 200);
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

/* ---- a dialog and the controller it read from ---- */

static void activate_menu(const char *label)
{
    /* Matches the menu label exactly. An unknown label fails the check below, since a negated
       string literal is always false, and the failure line names the label. */
    for (int i = 0; i < ui_menu_count; i++)
        if (strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(ui_menu_items[i].item)), label) == 0) {
            gtk_menu_item_activate(GTK_MENU_ITEM(ui_menu_items[i].item));
            return;
        }
    CHECK(!"menu item found");
}

static int port_closed(void) { return ctl_kind == CTL_KIND_NONE; }

/* The memory that the dialogs of a family write, as the controller holds it. */
static void family_memory(int family, uint8_t *out)
{
    /* ZYFA fills 128 bytes (blocks 1 and 6), TEMBRA 260 (page 23 and four bytes of page 48); the
       320-byte buffers hold either, zeros after. */
    if (family == TSIM_ZYFA) {
        memcpy(out, tsim_zyfa_block(1), 64);
        memcpy(out + 64, tsim_zyfa_block(6), 64);
    } else {
        memcpy(out, tsim_page(23), 256);
        memcpy(out + 256, tsim_page(48), 4);
    }
}

static void fill_controller(int family, uint8_t fill)
{
    if (family == TSIM_ZYFA) {
        memset(tsim_zyfa_block(1), fill, 64);
        memset(tsim_zyfa_block(6), fill, 64);
        return;
    }
    memset(tsim_page(23), fill, 256);
    uint8_t *p23 = tsim_page(23);
    /* TEMBRA pages also get sane touch values, so the dialogs open on them. */
    put_be(p23 + 90, 20 * 1376256u, 4); /* touch-down 20, lift-off 10 */
    put_be(p23 + 106, 16384, 2);
    put_be(p23 + 226, 9 * 1376256u, 4);
    put_be(p23 + 230, 16384, 2);
    uint8_t *p48 = tsim_page(48);
    p48[1] = 0;
    p48[2] = 2; /* "12:00" */
}

/* A dialog opened on one controller, that controller unplugged (or left in
 * place), another one found: nothing of the first reaches the second. */
static void test_dialog_outlives_controller(void)
{
    static const struct {
        const char *name;
        int from, to, kind, unplug;
        void (*open)(void);
    } rows[] = {
        {"Extended Sensitivity, ZYFA unplugged, another ZYFA found", TSIM_ZYFA, TSIM_ZYFA, PARAM_TOUCH, 1,
         param_open_touch_dialog},
        {"Extended Sensitivity, ZYFA swapped for another ZYFA, Find", TSIM_ZYFA, TSIM_ZYFA, PARAM_TOUCH, 0,
         param_open_touch_dialog},
        {"TEMBRA touch dialog, TEMBRA unplugged, a ZYFA found", TSIM_TEMBRA_HID, TSIM_ZYFA, PARAM_TOUCH, 1,
         param_open_touch_dialog},
        {"TEMBRA touch dialog, TEMBRA swapped for a ZYFA, Find", TSIM_TEMBRA_HID, TSIM_ZYFA, PARAM_TOUCH, 0,
         param_open_touch_dialog},
        {"ZYFA orientation, ZYFA unplugged, a TEMBRA found", TSIM_ZYFA, TSIM_TEMBRA_HID, PARAM_ORIENTATION, 1,
         param_open_orientation_dialog},
        {"ZYFA orientation, ZYFA swapped for a TEMBRA, Find", TSIM_ZYFA, TSIM_TEMBRA_HID, PARAM_ORIENTATION, 0,
         param_open_orientation_dialog},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].from, rows[i].from == TSIM_ZYFA ? 0x0712 : 0x0003);
        fill_controller(rows[i].from, 0xA0);
        if (rows[i].from == TSIM_ZYFA)
            tsim_zyfa_block(1)[20] = 0x05;
        rows[i].open();
        CHECK(param_windows[rows[i].kind] != NULL);
        /* An edit, so an Apply reaching the new controller would have something to write. */
        if (param_windows[rows[i].kind] && rows[i].kind == PARAM_ORIENTATION)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(param_flip_checks[0]), FALSE);
        if (rows[i].unplug) {
            tsim_unplug();
            /* With a 5 s limit for the program's poll to find the controller gone and close the
               port. */
            CHECK(wait_for(port_closed, 5000)); /* the poll finds it gone */
        }
        /* Another controller with different contents, found through the menu as the technician
           would. */
        tsim_reset();
        tsim_plug(rows[i].to, rows[i].to == TSIM_ZYFA ? 0x0712 : 0x0003);
        fill_controller(rows[i].to, 0x5B);
        activate_menu("Find Controller");
        info_close();
        CHECK(ctl_kind == (rows[i].to == TSIM_ZYFA ? CTL_KIND_ZYFA : CTL_KIND_TEMBRA_HID));
        uint8_t before[320] = {0}, after[320] = {0};
        family_memory(rows[i].to, before);
        message_count = 0;
        GtkWidget *w = param_windows[rows[i].kind];
        /* The dialog may already have closed when the controller changed; if not, its Apply must
           refuse and say so. */
        if (w) {
            /* still open: its Apply must refuse and say so */
            click(w, "Apply");
            CHECK(message_count > 0);
        }
        /* Lets anything still queued run before the memory is compared. */
        spin(50);
        family_memory(rows[i].to, after);
        CHECK(memcmp(before, after, sizeof before) == 0);
        CHECK(param_windows[rows[i].kind] == NULL);
        CHECK(tsim_transcript_has("HS 72") == 0); /* no block written */
        ctl_close_port(0);
    }
}

/* Writes the controller refuses, from the dialogs and the menus: each one
 * is told, none passes for done. */
static void test_refused_writes(void)
{
    static const uint8_t range[2] = {0x20, 0x20}, reset[3] = {0x03, 0x07, 0x01}, defaults[2] = {0x03, 0x08};
    static const uint8_t rom[3] = {0x03, 0x07, 0x03}, eep[3] = {0x03, 0x07, 0x05}, tembra_eep[3] = {0x10, 0x12, 0x05};
    static const struct {
        const char *name;
        int family, kind;
        void (*open)(void);
        const char *menu;
        const uint8_t *prefix;
        int n;
        const char *message;
    } rows[] = {
        {"TEMBRA touch dialog, field write refused", TSIM_TEMBRA_HID, PARAM_TOUCH, param_open_touch_dialog, NULL,
         range, 2, "Write Block Failed"},
        {"TEMBRA sensitivity, field write refused", TSIM_TEMBRA_HID, PARAM_THRESHOLD, param_open_threshold_dialog,
         NULL, range, 2, "Write Block Failed"},
        {"TEMBRA noise filter, field write refused", TSIM_TEMBRA_HID, PARAM_NOISE, param_open_noise_filter_dialog,
         NULL, range, 2, "Write Block Failed"},
        {"TEMBRA touch dialog, reboot after the fields refused", TSIM_TEMBRA_HID, PARAM_TOUCH,
         param_open_touch_dialog, NULL, tembra_eep, 3, "Reboot Failed"},
        {"TEMBRA sensitivity, reboot after the field refused", TSIM_TEMBRA_HID, PARAM_THRESHOLD,
         param_open_threshold_dialog, NULL, tembra_eep, 3, "Reboot Failed"},
        {"Tools > Soft Reset refused", TSIM_ZYFA, -1, NULL, "Soft Reset", reset, 3, "Soft Reset Failed"},
        {"Tools > Restore Defaults refused", TSIM_ZYFA, -1, NULL, "Restore Defaults", defaults, 2,
         "Restore Defaults Failed"},
        {"Tools > Reboot ROM refused", TSIM_ZYFA, -1, NULL, "Reboot ROM", rom, 3, "Reboot Failed"},
        {"Tools > Reboot EEP refused", TSIM_ZYFA, -1, NULL, "Reboot EEP", eep, 3, "Reboot Failed"},
        {"Tools > Reboot EEP refused by a TEMBRA", TSIM_TEMBRA_HID, -1, NULL, "Reboot EEP", tembra_eep, 3,
         "Reboot Failed"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].family == TSIM_ZYFA ? 0x0712 : 0x0003);
        fill_controller(rows[i].family, 0);
        if (rows[i].open) {
            rows[i].open();
            CHECK(param_windows[rows[i].kind] != NULL);
        }
        /* The simulator fails requests starting with the row's prefix with EIO; the call with
           length 0 below turns this off before any check. */
        tsim_fail_matching(rows[i].prefix, rows[i].n, EIO, -1);
        message_count = 0;
        if (rows[i].open && param_windows[rows[i].kind])
            click(param_windows[rows[i].kind], "Apply");
        else if (rows[i].menu)
            activate_menu(rows[i].menu);
        tsim_fail_matching(rows[i].prefix, 0, 0, 0);
        CHECK(message_seen(rows[i].message) == 1);
        if (rows[i].open)
            CHECK(param_windows[rows[i].kind] == NULL);
        /* Not every row reboots, so the result is not checked; it only keeps the next case from
           starting mid-reboot. */
        wait_for(kind_back, 8000); /* after the reboot of the TEMBRA fields */
        ctl_close_port(0);
    }
}

/* ---- linearization ---- */

static int input_drained(void) { return tsim_input_pending() == 0; }
static int lin_closed(void) { return lin_window == NULL; }
static int cal_open(void) { return cal_window != NULL; }

static void test_linearize(void)
{
    TCASE("linearize: ZYFA opens nothing");
    connect(TSIM_ZYFA, 0x0712);
    lin_open_window();
    CHECK(lin_window == NULL);

    TCASE("linearize: colours, BackSpace, Escape");
    connect(TSIM_TEMBRA_HID, 0x0003);
    lin_open_window();
    CHECK(lin_window != NULL && lsn_is_active(LSN_LIN));
    tsim_lin_touch(0, 3, 0, 60, 0); /* lifted too early */
    CHECK(wait_for(input_drained, 5000));
    /* A 100 ms pause that ends early if the window closes; the result is not checked. */
    wait_for(lin_closed, 100);
    CHECK(lin_cap.colour[0] == 3 && lin_cap.current == 0);
    tsim_lin_touch(0, 3, 0, 130, 30); /* too unsteady */
    CHECK(wait_for(input_drained, 5000));
    wait_for(lin_closed, 100);
    CHECK(lin_cap.colour[0] == 13 && lin_cap.current == 0);
    tsim_lin_touch(0, 3, 0, 130, 4);
    CHECK(wait_for(input_drained, 5000));
    wait_for(lin_closed, 100);
    CHECK(lin_cap.current == 1 && lin_cap.colour[1] == 5);
    send_key(lin_window, GDK_KEY_BackSpace);
    /* BackSpace goes back one target and gives both targets new colours. */
    CHECK(lin_cap.current == 0 && lin_cap.colour[0] == 5 && lin_cap.colour[1] == 11);
    uint8_t before[50];
    memcpy(before, tsim_page(18), 50);
    send_key(lin_window, GDK_KEY_Escape);
    /* Escape closes without writing: page 18 and the transcript are unchanged. */
    CHECK(lin_window == NULL && message_seen("Linearization Canceled"));
    CHECK(memcmp(before, tsim_page(18), 50) == 0 && tsim_transcript_has("HS 72 20 20") == 0);

    TCASE("linearize: identical samples fail and write nothing");
    connect(TSIM_TEMBRA_HID, 0x0003);
    lin_open_window();
    for (int t = 0; t < 25; t++)
        lin_cap.cap_x[t] = lin_cap.cap_y[t] = 700;
    lin_cap.current = 25;
    lin_close();
    lin_finish();
    CHECK(message_seen("Lin @6:00 Failed") && tsim_transcript_has("HS 72 20 20") == 0);

    TCASE("linearize: bowed sensor at 9:00, the whole chain");
    connect(TSIM_TEMBRA_HID, 0x0003);
    memset(tsim_page(18), 0x77, 50);
    const int ok[2] = {1, 3};
    tsim_status_sequence(ok, 2);
    lin_open_window();
    for (int t = 0; t < 25; t++) {
        tsim_lin_touch(t, 9, 4, 125, 6);
        CHECK(wait_for(input_drained, 5000));
    }
    CHECK(wait_for(lin_closed, 5000));
    CHECK(lin_failed == 0 && lin_result.orientation == 9);
    CHECK(message_seen("Linearize @9:00 Done, Starting 2pt Cal"));
    uint8_t wire[50];
    for (int i = 0; i < 50; i++)
        wire[i] = lin_result.block[i ^ 1];
    CHECK(memcmp(tsim_page(18), wire, 50) == 0);
    CHECK(tsim_transcript_has("HS 8 10 12 01") >= 1); /* soft reset */
    CHECK(wait_for(cal_open, 3000) || message_seen("Cal Complete, Starting 4pt Prove"));
    /* Declared here, defined at the end of the file. */
    int prove_open(void);
    CHECK(wait_for(prove_open, 10000));
    for (int i = 0; i < 4; i++) {
        uint8_t fr[17];
        for (int k = 0; k <= 13; k++) {
            /* 13 touching frames, then one lift, at each prove target scaled by 8. */
            tsim_frame_tembra_hid(fr, k < 13, prove_targets[i][0] * 8, prove_targets[i][1] * 8);
            tsim_push_input(fr, 17);
        }
        CHECK(wait_for(input_drained, 5000));
    }
    int prove_gone(void);
    CHECK(wait_for(prove_gone, 5000));
    CHECK(message_seen("Prove Complete"));
}


static void lin_done_now(void)
{
    lin_open_window();
    /* Fills all 25 captures with the simulator's raw positions for 9:00, then finishes without
       touches. */
    for (int t = 0; t < 25; t++)
        tsim_lin_raw(t, 9, 4, &lin_cap.cap_x[t], &lin_cap.cap_y[t]);
    lin_cap.current = 25;
    lin_close();
    lin_finish();
}

static void lin_escape(void)
{
    lin_open_window();
    if (lin_window)
        send_key(lin_window, GDK_KEY_Escape);
}

static void prove_escape(void)
{
    prove_open_window();
    if (prove_window)
        send_key(prove_window, GDK_KEY_Escape);
}

/* The soft resets of linearization and prove that the controller refuses:
 * told, and a linearization does not go on as done. */
static void test_lin_soft_reset(void)
{
    static const uint8_t reset[3] = {0x10, 0x12, 0x01};
    static const struct {
        const char *name;
        void (*run)(void);
        const char *also; /* the message that still comes */
    } rows[] = {
        {"linearize done, its soft reset refused", lin_done_now, NULL},
        {"linearize Escape, its soft reset refused", lin_escape, "Linearization Canceled"},
        {"4pt prove Escape, its soft reset refused", prove_escape, "4pt Prove Canceled"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_TEMBRA_HID, 0x0003);
        tsim_fail_matching(reset, 3, EIO, -1);
        rows[i].run();
        tsim_fail_matching(reset, 0, 0, 0);
        CHECK(message_seen("Soft Reset Failed") == 1);
        /* No "Linearize @" message and no calibration window: the linearization was not taken as
           done. */
        CHECK(message_starting("Linearize @") == 0 && cal_window == NULL);
        if (rows[i].also)
            CHECK(message_seen(rows[i].also) == 1);
        CHECK(lin_window == NULL && prove_window == NULL);
        /* Closes a calibration window that opened anyway, so the next case starts clean. */
        if (cal_window)
            cal_close();
        ctl_close_port(0);
    }
}

static int lin_port_closed(void) { return ctl_kind == CTL_KIND_NONE; }

/* The full-screen linearization and prove windows wait for touches of one
 * controller: when its port closes they end, and say so. */
static void test_lin_loses_port(void)
{
    static const struct {
        const char *name;
        int prove, unplug;
        const char *message;
    } rows[] = {
        {"Linearize open, controller unplugged", 0, 1, "Linearization Canceled"},
        {"Linearize open, Close Port", 0, 0, "Linearization Canceled"},
        {"4pt Prove open, controller unplugged", 1, 1, "4pt Prove Canceled"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(TSIM_TEMBRA_HID, 0x0003);
        if (rows[i].prove)
            prove_open_window();
        else
            lin_open_window();
        CHECK((rows[i].prove ? prove_window : lin_window) != NULL);
        if (rows[i].unplug) {
            tsim_unplug();
            CHECK(wait_for(lin_port_closed, 5000));
        } else {
            ctl_close_port(1);
        }
        /* No windows are left, and the linearization listener is off. */
        CHECK(lin_window == NULL && prove_window == NULL && win_count() == 0);
        CHECK(!lsn_is_active(LSN_LIN));
        /* Exactly one message, the row's. */
        CHECK(message_count == 1 && message_seen(rows[i].message) == 1);
        if (lin_window)
            lin_close();
        if (prove_window)
            prove_close();
        ctl_close_port(0);
    }
}

/* A touch at target t as the USB stream (kind 3) sends it: 11-byte frames
 * from a byte 1, touching with both top bits of byte 2, the raw position in
 * bytes 7-10; then one lift. */
static void lin_touch_usb(int t, int orientation, int distortion, int frames)
{
    int x, y;
    tsim_lin_raw(t, orientation, distortion, &x, &y);
    for (int i = 0; i <= frames; i++) {
        /* frames touching frames, then the lift with 0x40 in byte 2, so frames+1 frames in all. */
        uint8_t f[11] = {1, 0, i < frames ? 0xC0 : 0x40};
        f[7] = (uint8_t)(x << 3);
        /* Shifted left by 3 and split low then high: x 300 becomes 2400, which is 0x0960, giving
           0x60 and 0x09. */
        f[8] = (uint8_t)(x << 3 >> 8);
        f[9] = (uint8_t)(y << 3);
        f[10] = (uint8_t)(y << 3 >> 8);
        tsim_push_input(f, 11);
    }
}

static void test_linearize_usb(void)
{
    TCASE("linearize on kind 3 (USB stream): shifted sensor at 12:00");
    usbio_set_backend(tsim_usb_backend());
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB_STREAM);
    CHECK(ctl_kind == CTL_KIND_TEMBRA_USB_STREAM);
    uint8_t *b2 = tsim_page(0) + 0x200; /* block 2 behind request 3, value 0, index 0x200 */
    memset(b2, 0x77, 50);
    lin_open_window();
    CHECK(lin_window != NULL);
    lin_touch_usb(0, 12, 1, 60); /* lifted too early */
    CHECK(wait_for(input_drained, 5000));
    wait_for(lin_closed, 100);
    /* A touch lifted too early gets colour 3 and does not move on. */
    CHECK(lin_cap.colour[0] == 3 && lin_cap.current == 0);
    /* Stops early if the window closed. */
    for (int t = 0; t < 25 && lin_window; t++) {
        lin_touch_usb(t, 12, 1, 125);
        CHECK(wait_for(input_drained, 5000));
    }
    CHECK(wait_for(lin_closed, 5000));
    CHECK(lin_failed == 0 && lin_result.orientation == 12);
    CHECK(message_seen("Linearize @12:00 Done, Starting 2pt Cal"));
    uint8_t wire[50];
    for (int i = 0; i < 50; i++)
        wire[i] = lin_result.block[i ^ 1];
    CHECK(memcmp(b2, wire, 50) == 0);
    /* Index 512 is 0x200, block 2's index, written once. */
    CHECK(tsim_transcript_has("UO 3 0 512 ") == 1);
    CHECK(wait_for(cal_open, 5000));
    CHECK(slot_sources(TMR_POLL) == 1); /* the block write restarted the poll inside the poll */
    cal_close();
    ctl_close_port(0);
    usbio_set_backend(NULL);
}

/* Not static, so the local declarations in test_linearize resolve to these. */
int prove_open(void) { return prove_window != NULL; }
int prove_gone(void) { return prove_window == NULL && message_seen("Prove Complete"); }

static gboolean run_all(gpointer unused)
{
    /* TAPCAL_DATA_ONLY selects tests by substring, so names overlap: "linport" also runs "lin",
       and "usblin" runs "lin" too. */
    const char *only = g_getenv("TAPCAL_DATA_ONLY");
    if (!only || strstr(only, "params"))
        test_params();
    if (!only || strstr(only, "reconnect"))
        test_dialog_outlives_controller();
    if (!only || strstr(only, "refused"))
        test_refused_writes();
    if (!only || strstr(only, "editors"))
        test_editors();
    if (!only || strstr(only, "saves"))
        test_save_failures();
    if (!only || strstr(only, "lin"))
        test_linearize();
    if (!only || strstr(only, "softreset"))
        test_lin_soft_reset();
    if (!only || strstr(only, "linport"))
        test_lin_loses_port();
    if (!only || strstr(only, "opens"))
        test_open_failures();
    if (!only || strstr(only, "editorport"))
        test_editor_loses_port();
    if (!only || strstr(only, "usblin"))
        test_linearize_usb();
    if (!only || strstr(only, "zyfa"))
        test_zyfa_loader();
    if (!only || strstr(only, "tembra"))
        test_tembra_loader();
    if (!only || strstr(only, "swap"))
        test_loader_swap();
    if (!only || strstr(only, "slowreboot"))
        test_loader_slow_reboot();
    if (!only || strstr(only, "readkinds"))
        test_read_file_kinds();
    /* Ends the gtk_main started in main, once every selected test has run. */
    gtk_main_quit();
    return FALSE;
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    draw_set_default_options();
    /* gtk_init comes before the argument check, since it may take GTK's own options out of argv. */
    if (argc < 2) {
        fprintf(stderr, "usage: tst_tapcal_data FIXTURE-SCRIPT\n");
        return 1;
    }
    char tmpl[] = "/tmp/tapcal-data-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_strlcpy(fixtures, tmpl, sizeof fixtures);
    /* Runs the fixture script with the temporary folder as its argument; both paths are
       single-quoted for the shell. */
    char *cmd = g_strdup_printf("python3 '%s' '%s'", argv[1], fixtures);
    int rc = system(cmd);
    g_free(cmd);
    if (rc != 0) {
        fprintf(stderr, "fixtures not made\n");
        return 1;
    }
    /* A failed umockdev testbed ends the run before any test. */
    if (!tsim_umockdev_setup(20)) {
        fprintf(stderr, "no umockdev testbed\n");
        return 1;
    }
    tsim_reset();
    lsn_reset();
    tmr_reset_all();
    ui_build_main_window();
    ui_message_hook = record_message;
    ui_chooser_hook = choose;
    /* the modal windows run a nested main loop: the tests run inside one */
    g_idle_add(run_all, NULL);
    gtk_main();
    ctl_close_port(0);
    tsim_umockdev_teardown();
    char *rm = g_strdup_printf("rm -rf '%s'", fixtures);
    /* Removes the fixtures folder; on failure its path is printed. */
    if (system(rm) != 0)
        fprintf(stderr, "fixtures left in %s\n", fixtures);
    g_free(rm);
    /* The exit status comes from the failure count. */
    return tcheck_summary();
}
