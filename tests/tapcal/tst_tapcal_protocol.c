/* Tapcal's options, listener table, command sets and Terminal formatting,
 * against the controller simulator behind the transport layers in this
 * process (no display: messages are answered by the hook). */
#include <errno.h>
#include <string.h>

#include "ctlids.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tcheck.h"
#include "tloop.h"


/* Fresh simulator with one controller, opened by the program's own search. */
static int open_sim(int family, uint16_t product)
{
    /* Closes any port left open by an earlier case, so the search starts from a closed state. */
    if (ctl_port_type)
        ctl_close_port(0);
    tsim_reset();
    /* No busy status replies by default; the cases that need them set them after opening. */
    tsim_set_busy_reads(0);
    /* With TSIM_NONE nothing is plugged in, and the search is expected to find nothing. */
    if (family != TSIM_NONE)
        tsim_plug(family, product);
    /* Clears the message count and kind, so anything seen afterwards comes from this search. */
    message_count = 0;
    ctl_kind = 0;
    /* Tries hidraw first and libusb only if that fails. usb_open_controller returns 0 on success,
       while hid_open_controller returns nonzero. */
    if (hid_open_controller())
        return 1;
    return usb_open_controller() == 0;
}

/* ---- options and listeners ---- */

static void test_options(void)
{
    TCASE("options");
    /* Each row holds up to four arguments; unused entries are NULL, which ends the copy loop. The
       rows check that the last run mode wins, that a repeated flag stays 1, and that unknown words
       leave the interactive mode with no flags. */
    static const struct {
        const char *args[4];
        int mode, multigraph, linearize;
    } cases[] = {
        {{"-topcal", "-bottomcal"}, RUN_BOTTOMCAL, 0, 0},
        {{"-draw", "-m"}, RUN_DRAW, 1, 0},
        {{"-drawx"}, RUN_INTERACTIVE, 0, 0},
        {{"-softreset", "-linearize", "-linearize"}, RUN_SOFTRESET, 0, 1},
        {{"-m-linearize", "linearize", "-M"}, RUN_INTERACTIVE, 0, 0},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        /* With at most four arguments after the program name, argv[5] stays NULL. */
        char *argv[6] = {"Tapcal"};
        int argc = 1;
        for (int i = 0; i < 4 && cases[c].args[i]; i++)
            argv[argc++] = (char *)cases[c].args[i];
        /* app_flag_ct is set before every parse and must be 0 afterwards, so parsing clears the
           flags it is not given. */
        app_flag_ct = 1;
        app_parse_options(argc, argv);
        CHECK(app_run_mode == cases[c].mode);
        CHECK(app_flag_multigraph == cases[c].multigraph);
        CHECK(app_flag_linearize == cases[c].linearize);
        CHECK(app_flag_ct == 0);
    }
    char *all[] = {"Tapcal", "-ct", "-frequency", "-extendedsensitivity", "-sensitivity"};
    app_parse_options(5, all);
    CHECK(app_flag_ct && app_flag_frequency && app_flag_extsensitivity && app_flag_sensitivity);
    CHECK(!app_flag_multigraph && !app_flag_linearize);
}

/* seen counts calls per listener: index 0 for slot 0, index 1 for slot 7, and index 2 for slot 20. */
static int seen[LSN_SLOTS];
static void lsn_count(const uint8_t *b, int len, int active) { seen[0]++; }
/* Sets lsn_stop_flag from inside a dispatch, to test that later slots are skipped. */
static void lsn_stopper(const uint8_t *b, int len, int active)
{
    seen[1]++;
    lsn_stop_flag = 1;
}
static void lsn_late(const uint8_t *b, int len, int active) { seen[2]++; }

/* Never fires during the test, because both timers below are 60 seconds long and are stopped
   first. */
static gboolean never_runs(gpointer unused) { return FALSE; }

static void test_listeners(void)
{
    TCASE("listener table");
    /* Byte 0 is 1 and the rest are 0; 300 bytes is longer than dispatch's own copy, as the comment
       below notes. */
    uint8_t r[300] = {1};
    memset(seen, 0, sizeof seen);
    lsn_reset();
    lsn_stop_flag = 0;
    lsn_add(0, lsn_count);
    lsn_add(7, lsn_stopper);
    lsn_add(20, lsn_late);
    CHECK(lsn_is_active(7) == 1 && lsn_is_active(8) == 0);
    /* A report of length 0 reaches no listener. */
    lsn_dispatch_report(r, 0);
    CHECK(seen[0] == 0);
    lsn_dispatch_report(r, 300); /* longer than the local copy: cut, not overrun */
    /* Slots run in order: 0, then 7 sets the stop flag, and slot 20 is never called. */
    CHECK(seen[0] == 1 && seen[1] == 1 && seen[2] == 0);
    lsn_dispatch_report(r, 8); /* the flag still set: nobody sees it */
    CHECK(seen[0] == 1);
    lsn_stop_flag = 0;
    lsn_remove(7);
    /* Once slot 7 is removed, slots 0 and 20 both run. */
    lsn_dispatch_report(r, 8);
    CHECK(seen[0] == 2 && seen[2] == 1);
    lsn_reset();

    TCASE("timer slot started again holds one source");
    tmr_reset_all();
    /* Starting the same slot twice must remove the first source, leaving only the second in
       tmr_slots. */
    guint first = tmr_start(TMR_RECONNECT, 60000, never_runs);
    guint second = tmr_start(TMR_RECONNECT, 60000, never_runs);
    CHECK(first && second && tmr_slots[TMR_RECONNECT] == second);
    CHECK(g_main_context_find_source_by_id(NULL, first) == NULL);
    tmr_stop(TMR_RECONNECT);
    CHECK(g_main_context_find_source_by_id(NULL, second) == NULL && tmr_slots[TMR_RECONNECT] == 0);
}

/* ---- identify ---- */

static void test_identify(void)
{
    TCASE("identify TEMBRA hidraw");
    /* The search must settle on the hidraw TEMBRA kind for product 0x0003. */
    CHECK(open_sim(TSIM_TEMBRA_HID, 0x0003));
    CHECK(ctl_kind == CTL_KIND_TEMBRA_HID && ctl_port_type == CTL_PORT_HIDRAW);
    /* Pairs of identify reply index and value. Traced against the expected text, bytes 1 and 2
       give "TM", bytes 3 and 4 give v5.07, bytes 21 down to 18 give A1B2C3D4, and bytes 7 and 6
       give 1234. */
    const uint8_t tb[][2] = {{1, 'T'}, {2, 'M'}, {3, 5}, {4, 7}, {21, 0xA1}, {20, 0xB2}, {19, 0xC3},
                             {18, 0xD4}, {7, 0x12}, {6, 0x34}, {5, 0x49}, {22, 3}, {23, 1}};
    for (size_t i = 0; i < sizeof tb / 2; i++)
        tsim_set_identify(tb[i][0], tb[i][1]);
    /* The five error bits set here must produce exactly the Errors text checked below. */
    tsim_set_tembra_errors(1u << 0 | 1u << 2 | 1u << 5 | 1u << 16 | 1u << 17);
    CHECK(tembra_hid_identify(0));
    CHECK_STR(info_type, "Type: TM v5.07 CDE(A1B2C3D4) CST(1234)");
    CHECK_STR(info_product, "PID: 0003");
    CHECK_STR(info_features, "Features:  TEMBRA REVC RES PRO ZAXIS ");
    CHECK_STR(info_errors, "Errors:RAM STRAY OFFSETFIXCAL");
    CHECK_STR(info_port, "HIDRAW0");

    TCASE("identify ZYFA");
    CHECK(open_sim(TSIM_ZYFA, 0x0712));
    CHECK(ctl_kind == CTL_KIND_ZYFA);
    /* Bytes 1 and 2 give "Z0". Bytes 3 and 4 give v2.15, with the 0x15 printed in hex. Bytes 23
       and 22 give ABCD, and bytes 7 and 6 give 0102. */
    const uint8_t zb[][2] = {{1, 'Z'}, {2, '0'}, {3, 2}, {4, 0x15}, {23, 0xAB}, {22, 0xCD},
                             {7, 1}, {6, 2}, {5, 0x98}, {20, 2}, {19, 4}};
    for (size_t i = 0; i < sizeof zb / 2; i++)
        tsim_set_identify(zb[i][0], zb[i][1]);
    tsim_set_status_byte(7, 0x03);
    tsim_set_status_byte(1, 0x21);
    tsim_set_touches(10);
    tsim_set_mouse(1);
    CHECK(zyfa_identify(0));
    CHECK_STR(info_type, "Type: Z0 v2.15 (ABCD) (0102)");
    CHECK_STR(info_features, "Features:MOUSE UEFI0 SELF PEN 10T WOT ");
    CHECK_STR(info_errors, "Errors:RAM BLK7 ");
    /* The mode word is built during identify from the bytes above; it must hold exactly these five
       bits. */
    CHECK(ctl_zyfa_mode == (0x800u | 0x20000u | 0x80000u | 0x100000u | 0x200000u));
    /* BLK7 only with mode flag 0x4000 or 0x80000; a failed status read fails */
    tsim_set_identify(19, 2);
    tsim_set_status_byte(7, 0x04);
    tsim_set_mouse(0);
    tsim_set_identify(5, 0x80);
    CHECK(zyfa_identify(0));
    CHECK_STR(info_errors, "Errors:RAM ");
    CHECK_STR(info_features, "Features:UEFI1 BUS 10T ");
    uint8_t rm[] = {6};
    (void)rm;
    tsim_fail_next(0, 0);

    /* Product 0x0001 gives the streaming libusb kind and 0x0002 the plain one. For the plain kind,
       the CDE part reads as zeros. */
    TCASE("identify TEMBRA libusb kinds 3 and 4");
    static const struct {
        uint16_t product;
        int kind;
        const char *type;
    } usb[] = {
        {0x0001, CTL_KIND_TEMBRA_USB_STREAM, "Type: TM v5.07 CDE(A1B2C3D4) CST(1234)"},
        {0x0002, CTL_KIND_TEMBRA_USB, "Type: TM v5.07 CDE(00000000) CST(1234)"},
    };
    for (size_t c = 0; c < 2; c++) {
        CHECK(open_sim(TSIM_TEMBRA_USB, usb[c].product));
        CHECK(ctl_kind == usb[c].kind && ctl_port_type == CTL_PORT_LIBUSB);
        const uint8_t ub[][2] = {{1, 'M'}, {2, 'T'}, {3, 5}, {4, 7}, {21, 0xA1}, {20, 0xB2},
                                 {19, 0xC3}, {18, 0xD4}, {7, 0x12}, {6, 0x34}, {5, 0x00}};
        for (size_t i = 0; i < sizeof ub / 2; i++)
            tsim_set_identify(ub[i][0], ub[i][1]);
        CHECK(usb_identify(0));
        CHECK_STR(info_type, usb[c].type);
        CHECK_STR(info_features, "Features:  CAP ");
        CHECK_STR(info_port, "libusb");
        /* Opening must detach and claim interface 0 exactly once each. */
        CHECK(tsim_transcript_has("U detach 0") == 1 && tsim_transcript_has("U claim 0") == 1);
        /* a short reply fails the identify and leaves the texts */
        tsim_short_transfers(1);
        tsim_set_identify(1, 'X');
        CHECK(!usb_identify(0));
        CHECK_STR(info_type, usb[c].type);
        tsim_transcript_clear();
        /* Closing must send the two UO transfers and then hand interface 0 back, with one release
           and one attach. */
        ctl_close_port(0);
        CHECK(tsim_transcript_has("UO 1 0 2") == 1 && tsim_transcript_has("UO 1 1 1") == 1);
        CHECK(tsim_transcript_has("U attach 0") == 1 && tsim_transcript_has("U release 0") == 1);
    }

    TCASE("search with the libusb port still open lets the old handle go");
    /* The old handle still holds the interface: kept open, it makes the
     * new handle's claim fail as busy, for this search and every later one. */
    for (size_t c = 0; c < 2; c++) {
        /* Polling is started so the test can check that the second search stops it. */
        CHECK(open_sim(TSIM_TEMBRA_USB, usb[c].product));
        usb_start_polling();
        CHECK(tsim_usb_open_handles() == 1);
        tsim_transcript_clear();
        message_count = 0;
        CHECK(usb_open_controller() == 0);
        CHECK(ctl_kind == usb[c].kind && ctl_port_type == CTL_PORT_LIBUSB && ctl_usb_handle != NULL);
        /* Still only one handle is open: the old one was closed before the new one claimed the
           interface. */
        CHECK(tsim_usb_open_handles() == 1);
        CHECK(message_count == 0 && tsim_transcript_has("U busy") == 0);
        CHECK(tsim_transcript_has("U release 0") == 1 && tsim_transcript_has("U attach 0") == 1);
        CHECK(tsim_transcript_has("U close") == 1 && tsim_transcript_has("U claim 0") == 1);
        CHECK(tsim_transcript_has("UO ") == 0); /* nothing sent to the controller on the way */
        CHECK(ctl_polling == 0 && tmr_slots[TMR_POLL] == 0);
        ctl_close_port(0);
        CHECK(tsim_usb_open_handles() == 0);
        /* Opening again succeeds, which shows the interface was released. */
        CHECK(open_sim(TSIM_TEMBRA_USB, usb[c].product)); /* the interface is free again */
        ctl_close_port(0);
    }

    TCASE("search: products that are not found");
    /* A wrong vendor, ZYFA product 0x0612, and the two TEMBRA products swapped between transports
       are not found. ZYFA 0x0712 and 0x0500 are found. No case may post a message. */
    static const struct {
        int family;
        uint16_t product, vendor;
        int found;
    } search[] = {
        {TSIM_ZYFA, 0x0712, TAPCAL_VENDOR_ID, 1},  {TSIM_ZYFA, 0x0500, TAPCAL_VENDOR_ID, 1},
        {TSIM_ZYFA, 0x0612, TAPCAL_VENDOR_ID, 0},  {TSIM_ZYFA, 0x0712, 0x1234, 0},
        {TSIM_TEMBRA_USB, 0x0003, TAPCAL_VENDOR_ID, 0}, {TSIM_TEMBRA_HID, 0x0001, TAPCAL_VENDOR_ID, 0},
    };
    for (size_t c = 0; c < sizeof search / sizeof search[0]; c++) {
        tsim_reset();
        tsim_plug(search[c].family, search[c].product);
        tsim_set_vendor(search[c].vendor);
        message_count = 0;
        /* Same order as open_sim: hidraw first, then libusb, whose 0 means success. */
        int found = hid_open_controller() || usb_open_controller() == 0;
        CHECK(found == search[c].found);
        CHECK(message_count == 0);
        if (found)
            ctl_close_port(0);
    }

    TCASE("search: refused access warns once");
    tsim_reset();
    /* Access is refused on the hidraw side; the search must still post exactly one message. */
    tsim_deny_hid_access(20);
    message_count = 0;
    CHECK(!hid_open_controller());
    CHECK(message_count == 1);
    CHECK(strstr(messages[0], "Permission denied\r\nTapcal requires elevated privileges\r\nto access HIDRAW ports"));

    TCASE("search: a controller another program holds is left alone and said so");
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    /* The simulator reports the controller as held by another program. */
    tsim_hold_elsewhere(1);
    tsim_transcript_clear();
    message_count = 0;
    /* The general search must end with no controller kind, a closed port, and the in-use message
       instead of the not-found one. */
    ctl_find_controller(0, 0, NULL);
    CHECK(ctl_kind == CTL_KIND_NONE && ctl_port_type == CTL_PORT_CLOSED);
    CHECK(message_seen("Controller in use by another program") == 1 && message_starting("Can't find") == 0);
    CHECK(tsim_transcript_has("H") == 0); /* nothing sent to it */
    tsim_hold_elsewhere(0);
    /* Once the hold is lifted, hidraw opens the ZYFA controller and ctl_hid_held is clear. */
    CHECK(hid_open_controller() && ctl_kind == CTL_KIND_ZYFA && !ctl_hid_held);
    ctl_close_port(0);
}

/* ---- data blocks ---- */

static void fill(uint8_t *b, int n, int seed)
{
    /* Each byte is seed + 7 * i, truncated to 8 bits; seed 1 gives 1, 8, 15, 22. Neighbouring
       bytes always differ, so a swap of a pair shows. */
    for (int i = 0; i < n; i++)
        b[i] = (uint8_t)(seed + i * 7);
}

static void test_blocks(void)
{
    uint8_t out[64], in[64];

    TCASE("blocks TEMBRA hidraw: pair swap");
    CHECK(open_sim(TSIM_TEMBRA_HID, 0x0003));
    fill(out, 64, 1);
    /* Block 2 lands on page 18 with each pair of bytes swapped. For example, page byte 0 holds
       out[1] and page byte 1 holds out[0]. */
    CHECK(ctl_write_block(2, out));
    const uint8_t *p18 = tsim_page(18);
    CHECK(p18[0] == out[1] && p18[1] == out[0] && p18[48] == out[49] && p18[49] == out[48]);
    memset(in, 0, sizeof in);
    CHECK(ctl_read_block(2, in));
    CHECK(memcmp(in, out, 50) == 0);
    CHECK(ctl_write_block(4, out)); /* 60 bytes, only the first 50 swapped */
    const uint8_t *p20 = tsim_page(20);
    CHECK(p20[0] == out[1] && p20[50] == out[50] && p20[59] == out[59]);
    /* A NULL buffer reads into the block's own buffer, which ctl_block_buffer returns. */
    CHECK(ctl_read_block(4, NULL));
    CHECK(memcmp(ctl_block_buffer(4), out, 50) == 0);
    /* Block 1 goes to page 17 and its 26 bytes are not swapped. */
    CHECK(ctl_write_block(1, out) && memcmp(tsim_page(17), out, 26) == 0);
    uint8_t two[2] = {0xAA, 0x55}, back[2] = {0};
    /* Block 99 is two bytes at offsets 1 and 2 of page 48, not swapped. */
    CHECK(ctl_write_block(99, two) && tsim_page(48)[1] == 0xAA && tsim_page(48)[2] == 0x55);
    CHECK(ctl_read_block(99, back) && back[0] == 0xAA && back[1] == 0x55);
    CHECK(message_count == 0);
    /* a write whose status does not say done fails */
    tsim_set_busy_reads(1);
    CHECK(!ctl_write_block(6, out));
    CHECK(message_seen("Write Block Failed") == 1);

    TCASE("blocks TEMBRA libusb: pair swap of all bytes");
    CHECK(open_sim(TSIM_TEMBRA_USB, 0x0001));
    CHECK(ctl_write_block(4, out));
    /* On libusb, block 4 sits at offset 0x400 of page 1, and all 60 bytes are pair-swapped. */
    const uint8_t *w = tsim_page(1) + 0x400;
    CHECK(w[0] == out[1] && w[1] == out[0] && w[58] == out[59] && w[59] == out[58]);
    memset(in, 0, sizeof in);
    CHECK(ctl_read_block(4, in) && memcmp(in, out, 60) == 0);
    /* Block 6 goes to offset 0x600 of page 0, its 12 bytes unswapped; block 99 has its own store
       in the simulator. */
    CHECK(ctl_write_block(6, out) && memcmp(tsim_page(0) + 0x600, out, 12) == 0);
    CHECK(ctl_write_block(99, two) && tsim_block99()[0] == 0xAA);
    CHECK(ctl_read_block(99, back) && back[1] == 0x55);
    /* Block 1 cannot be read on this libusb kind, and the failure is posted. */
    CHECK(!ctl_read_block(1, in) && message_seen("Read Block Failed") == 1);

    TCASE("blocks ZYFA");
    CHECK(open_sim(TSIM_ZYFA, 0x0712));
    /* Identify runs before the block calls on ZYFA. */
    CHECK(zyfa_identify(0));
    CHECK(ctl_write_block(1, out));
    CHECK(memcmp(tsim_zyfa_block(1), out, 26) == 0);
    /* The block 1 write goes out as one set report; its 0x1A is the 26-byte length. */
    CHECK(tsim_transcript_has("HS 72 05 01 00 00 01 00 1A 00") == 1);
    fill(tsim_zyfa_block(82), 512, 9);
    /* Block 82 is 512 bytes, read with a single "HG 15 520" get. */
    CHECK(ctl_read_block(82, NULL) && memcmp(ctl_block_buffer(82), tsim_zyfa_block(82), 512) == 0);
    CHECK(tsim_transcript_has("HG 15 520") == 1);
    fill(tsim_zyfa_block(7), 21, 3);
    CHECK(ctl_read_block(7, NULL) && memcmp(ctl_block_buffer(7), tsim_zyfa_block(7), 21) == 0);
    CHECK(message_count == 0);
    /* Block 2 cannot be read on ZYFA. */
    CHECK(!ctl_read_block(2, NULL));
    CHECK(message_seen("Read Block Failed") == 1);

    TCASE("blocks without a buffer");
    message_count = 0;
    /* For block 3 with no buffer, the read fails silently and the write fails with a message. */
    CHECK(!ctl_read_block(3, NULL));
    CHECK(message_count == 0);
    CHECK(!ctl_write_block(3, NULL));
    CHECK(message_seen("Write Block Failed") == 1);

    TCASE("ZYFA write completion");
    static const struct {
        int busy, done, ok;
    } waits[] = {{0, 3, 1}, {3, 3, 1}, {0, 0, 0}};
    for (size_t c = 0; c < sizeof waits / sizeof waits[0]; c++) {
        tsim_set_busy_reads(waits[c].busy);
        tsim_set_done_value(waits[c].done);
        tsim_transcript_clear();
        message_count = 0;
        CHECK(ctl_write_block(4, out) == waits[c].ok);
        /* busy reads, the done read, and the confirming read */
        CHECK(tsim_transcript_has("HG 6 8") == waits[c].busy + (waits[c].ok ? 2 : 1));
        CHECK(message_seen("Write Block Failed") == !waits[c].ok);
    }
    tsim_set_done_value(3);
    tsim_fail_next(1, EIO);
    /* the identify read before a block read fails: the read fails */
    CHECK(!ctl_read_block(1, NULL));
}

/* A reply cut short, or a reply of another report, is no block: the read
 * fails and says so, the buffer keeps what it held, and the next good reply
 * reads again. */
static void test_bad_replies(void)
{
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        int block, id, length, reply_id;
    } rows[] = {
        {"TEMBRA block 2: report 32 of 8 bytes", TSIM_TEMBRA_HID, 0x0003, 2, 32, 8, 0},
        {"TEMBRA block 2: report 16 for report 32", TSIM_TEMBRA_HID, 0x0003, 2, 32, 0, 16},
        {"TEMBRA block 4: an identify of 10 bytes before it", TSIM_TEMBRA_HID, 0x0003, 4, 129, 10, 0},
        {"ZYFA block 1: report 5 of 40 bytes", TSIM_ZYFA, 0x0712, 1, 5, 40, 0},
        {"ZYFA block 82: report 15 of 72 bytes", TSIM_ZYFA, 0x0712, 82, 15, 72, 0},
        {"ZYFA block 7: report 6 for report 5", TSIM_ZYFA, 0x0712, 7, 5, 0, 6},
    };
    static const int sizes[100] = {[1] = 64, [2] = 50, [4] = 60, [7] = 21, [82] = 512};
    uint8_t buf[512], want[512];
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        CHECK(open_sim(rows[i].family, rows[i].product));
        const int n = sizes[rows[i].block];
        if (rows[i].family == TSIM_ZYFA) {
            fill(tsim_zyfa_block(rows[i].block), n, 11);
            memcpy(want, tsim_zyfa_block(rows[i].block), (size_t)n);
        } else {
            /* For TEMBRA the data sits on the block's page. k ^ 1 swaps each pair within the first
               50 bytes, so want[0] is page[1] and want[1] is page[0]. */
            uint8_t *page = tsim_page(ctl_block_page(rows[i].block));
            fill(page, n, 11);
            for (int k = 0; k < n; k++) /* the wire swaps the pairs of the first 50 */
                want[k] = k < 50 ? page[k ^ 1] : page[k];
        }
        /* 0xEE marks every byte, so any write by the failed read shows. */
        memset(buf, 0xEE, sizeof buf);
        tsim_bad_reply(rows[i].id, rows[i].length, rows[i].reply_id, 1);
        CHECK(!ctl_read_block(rows[i].block, buf));
        CHECK(message_seen("Read Block Failed") == 1);
        int kept = 1;
        for (int k = 0; k < n; k++)
            kept &= buf[k] == 0xEE;
        CHECK(kept);
        /* The following read gets a good reply and must return the page data. */
        CHECK(ctl_read_block(rows[i].block, buf) && memcmp(buf, want, (size_t)n) == 0);
    }
    /* Turns the bad replies off for the later tests. */
    tsim_bad_reply(0, 0, 0, 0);
}

static void test_commands(void)
{
    TCASE("ZYFA soft reset waits for done");
    CHECK(open_sim(TSIM_ZYFA, 0x0712));
    /* Two busy reads then done: three "HG 6 8" status reads after the reset command. */
    tsim_set_busy_reads(2);
    tsim_transcript_clear();
    CHECK(ctl_soft_reset());
    CHECK(tsim_transcript_has("HS 8 03 07 01") == 1);
    CHECK(tsim_transcript_has("HG 6 8") == 3);
    const uint8_t reset[] = {3, 7, 1};
    /* The reset command itself fails with EPIPE, so ctl_soft_reset returns false. */
    tsim_fail_matching(reset, 3, EPIPE, 1);
    CHECK(!ctl_soft_reset());
    /* When done never comes, the wait gives up after 30 status reads, at least 2.9 seconds in all,
       and still returns true. */
    tsim_set_never_done(1);
    tsim_transcript_clear();
    gint64 t0 = g_get_monotonic_time();
    CHECK(ctl_soft_reset()); /* the wait runs out silently */
    CHECK(tsim_transcript_has("HG 6 8") == 30);
    CHECK(g_get_monotonic_time() - t0 >= 2900000);
    tsim_set_never_done(0);
    tsim_transcript_clear();
    CHECK(ctl_restore_defaults());
    CHECK(tsim_transcript_has("HS 8 03 08") == 1);

    TCASE("TEMBRA hidraw soft reset and defaults");
    CHECK(open_sim(TSIM_TEMBRA_HID, 0x0003));
    tsim_set_busy_reads(2);
    /* After a TEMBRA reset, ctl_stream stays set while ctl_ext_stream is cleared. */
    ctl_stream = 1;
    ctl_ext_stream = 1;
    CHECK(ctl_soft_reset());
    CHECK(tsim_transcript_has("HS 8 10 12 01") == 1);
    CHECK(tsim_transcript_has("HG 128 20") == 3);
    CHECK(ctl_stream == 1 && ctl_ext_stream == 0);
    tsim_transcript_clear();
    CHECK(ctl_restore_defaults());
    /* Restore defaults sends its command and then reads the status once. */
    CHECK(tsim_transcript_has("HS 8 10 13") == 1 && tsim_transcript_has("HG 128 20") == 1);

    /* Unplugged while it resets: the first failed status read ends the wait. */
    static const struct {
        int family;
        uint16_t product;
        const char *status_read;
    } gone[] = {
        {TSIM_TEMBRA_HID, 0x0003, "HG 128 20"},
        {TSIM_TEMBRA_USB, 0x0001, "UI 6 0 0 20"},
        {TSIM_TEMBRA_USB, 0x0002, "UI 6 0 0 8"},
        {TSIM_ZYFA, 0x0712, "HG 6 8"},
    };
    /* Each transport must make exactly one status read before the unplug ends the wait. */
    for (size_t c = 0; c < sizeof gone / sizeof gone[0]; c++) {
        TCASE(gone[c].status_read);
        CHECK(open_sim(gone[c].family, gone[c].product));
        tsim_set_never_done(1);
        tsim_unplug_on_reset(1);
        tsim_transcript_clear();
        ctl_soft_reset();
        CHECK(tsim_transcript_has(gone[c].status_read) == 1);
    }

    TCASE("report modes");
    CHECK(open_sim(TSIM_ZYFA, 0x0712));
    static const struct {
        int mode, ext;
    } modes[] = {{4, 1}, {12, 1}, {6, 0}, {7, 0}, {5, 0}};
    for (size_t c = 0; c < sizeof modes / sizeof modes[0]; c++) {
        zyfa_set_report_mode(modes[c].mode);
        CHECK(ctl_ext_report == modes[c].ext);
    }
    CHECK(open_sim(TSIM_TEMBRA_USB, 0x0001));
    tsim_transcript_clear();
    /* On libusb, mode 3 sends two UO transfers and sets the extended flag; mode 1 clears it. */
    ctl_set_report_mode(3);
    CHECK(tsim_transcript_has("UO 1 1 1") == 1 && tsim_transcript_has("UO 1 1 2") == 1 && ctl_ext_report == 1);
    ctl_set_report_mode(1);
    CHECK(ctl_ext_report == 0);
    /* Block pages differ by transport: libusb maps blocks 0, 9, 13 and 8 to pages 37, 32, 36 and
       24, while hidraw maps 0 to 0, 9 to 9 and 1 to 17. */
    CHECK(ctl_block_page(0) == 37 && ctl_block_page(9) == 32 && ctl_block_page(13) == 36 && ctl_block_page(8) == 24);
    CHECK(open_sim(TSIM_TEMBRA_HID, 0x0003));
    CHECK(ctl_block_page(0) == 0 && ctl_block_page(9) == 9 && ctl_block_page(1) == 17);
}

static void test_ranges(void)
{
    uint8_t out[150], in[150];
    fill(out, sizeof out, 5);
    static const struct {
        int family;
        uint16_t product;
        const char *chunk;
    } kinds[] = {{TSIM_TEMBRA_HID, 0x0003, "HS 72 20 20 17"}, {TSIM_TEMBRA_USB, 0x0002, "UO 3 23 "}};
    for (size_t c = 0; c < 2; c++) {
        TCASE(c ? "ranges libusb" : "ranges hidraw");
        CHECK(open_sim(kinds[c].family, kinds[c].product));
        uint8_t *page = tsim_page(23);
        /* 0xEE past the range shows whether anything is written beyond its 130 bytes. */
        memset(page, 0xEE, 300);
        CHECK(ctl_write_range(7, 0x10, 130, out));
        CHECK(memcmp(page + 0x10, out, 130) == 0);
        CHECK(page[0x10 + 130] == 0xEE); /* nothing written past the range */
        /* The 130 bytes go out as exactly three transfers. */
        CHECK(tsim_transcript_has(kinds[c].chunk) == 3);
        memset(in, 0, sizeof in);
        CHECK(ctl_read_range(7, 0x10, 130, in) && memcmp(in, out, 130) == 0);

        TCASE("numbers");
        /* Numbers are written high byte first to page 23 at the given offset, for 2 or 4 bytes. A
           size of 3 is refused. */
        CHECK(ctl_write_number(0x1234, 2, 4));
        CHECK(page[4] == 0x12 && page[5] == 0x34);
        CHECK(ctl_write_number(0xA1B2C3D4u, 4, 8));
        CHECK(page[8] == 0xA1 && page[11] == 0xD4);
        double v = 0;
        /* The read returns the number as a double; 0xA1B2C3D4 comes back unchanged. */
        CHECK(ctl_read_number(&v, 4, 8) && v == (double)0xA1B2C3D4u);
        CHECK(ctl_read_number(&v, 2, 4) && v == 0x1234);
        CHECK(!ctl_write_number(1, 3, 0));
    }
}

/* ---- Terminal formatting ---- */

static void term_start(int kind, int port, guint32 mode)
{
    /* Sets the kind, port and ZYFA mode directly instead of searching, and routes every report to
       the terminal formatter alone. */
    if (ctl_port_type)
        ctl_close_port(0);
    ctl_kind = kind;
    ctl_port_type = port;
    ctl_zyfa_mode = mode;
    term_reset();
    lsn_reset();
    lsn_add(LSN_TERMINAL, term_format_report);
}

/* Reports reach the formatter only through listener dispatch, as they would from a port. */
static void feed(const uint8_t *b, int n) { lsn_dispatch_report(b, n); }

static void tembra_frame(uint8_t *f, int len, int start, int touching, int x, int y)
{
    /* Frame layout: byte 0 is the start, byte 2 the touch state, bytes 3-4 x and bytes 5-6 y, low
       byte first. */
    memset(f, 0, (size_t)len);
    f[0] = (uint8_t)start;
    f[2] = (uint8_t)touching;
    f[3] = (uint8_t)x;
    f[4] = (uint8_t)(x >> 8);
    f[5] = (uint8_t)y;
    f[6] = (uint8_t)(y >> 8);
}

static void test_terminal(void)
{
    char text[8192];
    uint8_t f[4][17];

    TCASE("terminal TEMBRA hidraw");
    term_start(CTL_KIND_TEMBRA_HID, CTL_PORT_HIDRAW, 0);
    /* Three touching frames and one lift print as D, then ".", then U lines, with coordinates in
       hex and no leading zeros. */
    tembra_frame(f[0], 17, 3, 3, 0x123, 0x456);
    tembra_frame(f[1], 17, 3, 3, 0x124, 0x457);
    tembra_frame(f[2], 17, 3, 3, 0x125, 0x458);
    tembra_frame(f[3], 17, 3, 0, 0x126, 0x459);
    /* Leading bytes that are not a frame start print nothing. */
    uint8_t junk[3] = {0, 9, 7};
    feed(junk, 3);
    feed(f[0], 17);
    feed(f[1], 10); /* a frame split over two reports */
    feed(f[1] + 10, 7);
    feed(f[2], 17);
    feed(f[3], 17);
    feed(f[3], 17); /* no touch after a lift: no line */
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "D 123 456\n. 124 457\n. 125 458\nU 126 459\n");

    TCASE("terminal TEMBRA libusb");
    term_start(CTL_KIND_TEMBRA_USB_STREAM, CTL_PORT_LIBUSB, 0);
    /* libusb frames are 11 bytes with start 1: touch state 0xC0 prints D and 0x80 prints U. */
    tembra_frame(f[0], 11, 1, 0xC0, 0x10, 0x20);
    tembra_frame(f[1], 11, 1, 0x80, 0x11, 0x21);
    feed(f[0], 11);
    feed(f[1], 11);
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "D 10 20\nU 11 21\n");

    TCASE("terminal ZYFA layouts");
    static const struct {
        guint32 mode;
        int id, first, size, count_at;
        const char *line;
    } layouts[] = {
        {0x20000, 118, 0, 15, 61, "1D.100.200 2U.300.400  772"},
        {0x2000, 16, 1, 10, 61, "1D.100.200 2U.300.400  772"},
        {0x400000, 116, 1, 8, 57, "1D.100.200 2U.300.400  772"},
        {0x40000, 119, 1, 6, 61, "1D.100.200 2U.300.400  772"},
        {0, 115, 1, 6, 61, "1D.100.200 2U.300.400  0"},
    };
    for (size_t c = 0; c < sizeof layouts / sizeof layouts[0]; c++) {
        term_start(CTL_KIND_ZYFA, CTL_PORT_HIDRAW, layouts[c].mode);
        uint8_t z[64] = {0};
        z[0] = (uint8_t)layouts[c].id;
        for (int r = 0; r < 2; r++) {
            uint8_t *rec = z + layouts[c].first + r * layouts[c].size;
            int x = r ? 0x300 : 0x100, y = r ? 0x400 : 0x200;
            /* Mode 0x20000 records put the state at byte 1, the id at 2, x at 3-4 and y at 7-8.
               The others put them at 0, 1, 2-3 and 4-5. */
            if (layouts[c].mode == 0x20000) {
                rec[1] = r ? 2 : 3;
                rec[2] = (uint8_t)(r + 1);
                rec[3] = (uint8_t)x;
                rec[4] = (uint8_t)(x >> 8);
                rec[7] = (uint8_t)y;
                rec[8] = (uint8_t)(y >> 8);
            } else {
                rec[0] = r ? 4 : 7;
                rec[1] = (uint8_t)(r + 1);
                rec[2] = (uint8_t)x;
                rec[3] = (uint8_t)(x >> 8);
                rec[4] = (uint8_t)y;
                rec[5] = (uint8_t)(y >> 8);
            }
        }
        z[layouts[c].count_at] = 2;
        z[62] = 0x04;
        z[63] = 0x03; /* 772 */
        feed(junk, 3);
        feed(z, 64);
        term_snapshot(text, sizeof text);
        char want[128];
        snprintf(want, sizeof want, "%s\n", layouts[c].line);
        CHECK_STR(text, want);
    }

    /* Reports of another mode (the Scope's four corners, the sensor
     * matrix) carry frame starts among their values: no line from them,
     * and a touch right after them prints as it is. */
    static const struct {
        const char *name;
        int kind, port, length, id;
        guint32 mode;
        int bytes[5][2]; /* index, value after the id; the rest 0 */
        const char *line;
    } others[] = {
        {"terminal TEMBRA hidraw: scope reports (id 5) with a touching frame in their values", CTL_KIND_TEMBRA_HID,
         CTL_PORT_HIDRAW, 35, 5, 0, {{1, 3}, {3, 3}, {4, 0x11}}, "D 123 456\n"},
        {"terminal TEMBRA libusb: scope reports (id 2) with a touching frame in their values",
         CTL_KIND_TEMBRA_USB_STREAM, CTL_PORT_LIBUSB, 35, 2, 0, {{1, 1}, {3, 0xC0}, {4, 0x11}}, "D 123 456\n"},
        {"terminal ZYFA: sensor reports (id 9) with a frame of one touch in their data", CTL_KIND_ZYFA,
         CTL_PORT_HIDRAW, 64, 9, 0x40000, {{7, 56}, {8, 119}, {9, 7}, {10, 1}, {5, 1}}, "1D.123.456  0\n"},
    };
    for (size_t c = 0; c < sizeof others / sizeof others[0]; c++) {
        TCASE(others[c].name);
        term_start(others[c].kind, others[c].port, others[c].mode);
        /* Byte 0 is the id, the listed bytes are set, and the rest stay zero; each report is fed
           four times and must print nothing. */
        uint8_t r[64] = {(uint8_t)others[c].id};
        for (int i = 0; i < 5; i++)
            if (others[c].bytes[i][0])
                r[others[c].bytes[i][0]] = (uint8_t)others[c].bytes[i][1];
        for (int i = 0; i < 4; i++)
            feed(r, others[c].length);
        term_snapshot(text, sizeof text);
        CHECK_STR(text, "");
        uint8_t t[64] = {0};
        if (others[c].kind == CTL_KIND_ZYFA) {
            /* A ZYFA touch: id 1, state 7, x 0x123, y 0x456, count 1. Bytes 62-63 are zero, hence
               the trailing 0. */
            t[0] = 119;
            t[1] = 7;
            t[2] = 1;
            t[3] = 0x23;
            t[4] = 0x01;
            t[5] = 0x56;
            t[6] = 0x04;
            t[61] = 1;
            feed(t, 64);
        } else {
            int usb = others[c].port == CTL_PORT_LIBUSB;
            tembra_frame(t, usb ? 11 : 17, usb ? 1 : 3, usb ? 0xC0 : 3, 0x123, 0x456);
            feed(t, usb ? 11 : 17);
        }
        term_snapshot(text, sizeof text);
        CHECK_STR(text, others[c].line);
    }

    TCASE("terminal ZYFA count 2 then 0, count 101");
    term_start(CTL_KIND_ZYFA, CTL_PORT_HIDRAW, 0x40000);
    uint8_t a[64] = {119}, b[64] = {119};
    /* The first report has count 2 but only one record, and prints nothing. The count-0 report
       that follows adds the second record and its byte 62 as 6, then the line prints. */
    a[1] = 7; a[2] = 1; a[3] = 0x10; a[5] = 0x20; a[61] = 2; a[62] = 5;
    b[1] = 4; b[2] = 2; b[3] = 0x30; b[5] = 0x40; b[61] = 0; b[62] = 6;
    feed(a, 64);
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "");
    feed(b, 64);
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "1D.010.020 2U.030.040  6\n");
    uint8_t big[64] = {119};
    /* A count of 101 prints nothing. The next report, with count 1, prints its single record with
       id 0 and zero coordinates. */
    big[1] = 7; big[61] = 101;
    feed(big, 64);
    big[61] = 1;
    big[62] = 9;
    feed(big, 64);
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "1D.010.020 2U.030.040  6\n0D.000.000  9\n");

    TCASE("terminal ten records overflow nothing");
    term_start(CTL_KIND_ZYFA, CTL_PORT_HIDRAW, 0x40000);
    uint8_t ten[64] = {119};
    /* Ten records at their widest values, fed three times: the line buffer stays within
       TERM_LINE_SIZE. */
    for (int r = 0; r < 10; r++) {
        ten[1 + r * 6] = 7;
        ten[2 + r * 6] = (uint8_t)(100 + r);
        ten[3 + r * 6] = 0xFF;
        ten[4 + r * 6] = 0x0F;
    }
    ten[61] = 10;
    ten[62] = 0xFF;
    ten[63] = 0x7F;
    for (int i = 0; i < 3; i++)
        feed(ten, 64);
    CHECK(strlen(term_linebuf) < TERM_LINE_SIZE);
    term_snapshot(text, sizeof text);
    CHECK_STR(text, ""); /* a line of 79 characters or more is not added */
    for (int i = 0; i < TERM_LINES; i++)
        CHECK(strlen(term_lines[i]) < 79);
    uint8_t zero[64] = {119};
    zero[1] = 7;
    zero[2] = 1;
    zero[61] = 0; /* count 0 frames keep adding to the same line: bounded too */
    for (int i = 0; i < 20; i++)
        feed(zero, 64);
    CHECK(strlen(term_linebuf) < TERM_LINE_SIZE);

    TCASE("terminal: Find of a TEMBRA controller in the middle of a ZYFA frame");
    /* Terminal open on a ZYFA controller whose id-9 stream holds a frame
     * start 24 bytes before the end of a report: a frame is half read when
     * Find opens a TEMBRA controller. Its frames must print from the first
     * one on, within the frame buffer. */
    open_sim(TSIM_ZYFA, 0x0712);
    /* Set up by hand as term_start does, but on the simulator's open ZYFA port, so polling feeds
       the formatter. */
    term_reset();
    lsn_reset();
    lsn_add(LSN_TERMINAL, term_format_report);
    zyfa_set_report_mode(4);
    uint8_t ext[64] = {9};
    /* The frame start at offset 40 of a 64-byte report leaves 24 bytes of that frame unread. */
    ext[40] = 119;
    tsim_push_input(ext, 64);
    ctl_polling = 1;
    hid_poll_input(NULL);
    CHECK(open_sim(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID) && ctl_is_tembra_hid());
    ctl_stream = 1;
    enum { HELD = 30 };
    /* 30 touching frames, then one lift, at x 0x100 + i. The lift is at 0x11E, giving 31 lines in
       all. */
    for (int i = 0; i <= HELD; i++) {
        uint8_t t[17];
        tsim_frame_tembra_hid(t, i < HELD, 0x100 + i, 0x200);
        tsim_push_input(t, 17);
        ctl_polling = 1;
        hid_poll_input(NULL);
    }
    hid_stop_polling();
    term_snapshot(text, sizeof text);
    int lines = 0;
    for (const char *c = text; *c; c++)
        lines += *c == '\n';
    CHECK(strncmp(text, "D 100 200\n. 101 200\n", 20) == 0);
    CHECK(strstr(text, "U 11E 200\n") != NULL);
    CHECK(lines == HELD + 1);

    TCASE("terminal scrolls and clears");
    term_start(CTL_KIND_TEMBRA_HID, CTL_PORT_HIDRAW, 0);
    /* 200 lines scroll through the terminal: term_shown stays within TERM_LINES, L199 stays and
       L100 is gone. */
    for (int i = 0; i < 200; i++) {
        char line[16];
        snprintf(line, sizeof line, "L%d", i);
        term_append(line);
        term_new_line();
    }
    CHECK(term_shown <= TERM_LINES);
    term_snapshot(text, sizeof text);
    CHECK(strstr(text, "L199\n") && !strstr(text, "L100\n"));
    term_clear();
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "");
    lsn_remove(LSN_TERMINAL);
    f[0][0] = 3;
    feed(f[0], 17); /* no listener: nothing printed */
    term_snapshot(text, sizeof text);
    CHECK_STR(text, "");
}

int main(void)
{
    /* Both transports use the simulator, and every message goes to record_message, which fills
       messages and message_count. */
    hidio_set_backend(tsim_hid_backend());
    usbio_set_backend(tsim_usb_backend());
    ui_message_hook = record_message;
    test_options();
    test_listeners();
    test_identify();
    test_blocks();
    test_bad_replies();
    test_commands();
    test_ranges();
    test_terminal();
    return tcheck_summary();
}
