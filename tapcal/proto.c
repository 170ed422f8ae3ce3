/* Command sets of the two controller families: identify and status texts,
 * report modes, numbered data blocks, page ranges and numbers. */
#include <string.h>

#include "tapcal.h"

/* One static buffer per numbered block, shared by all callers through ctl_block_buffer; block 82
   is larger because zyfa_read_block reads 512 bytes into it. */
static uint8_t block1_buf[64], block2_buf[64], block4_buf[64], block6_buf[64], block7_buf[64], block82_buf[512];

/* Blocks without a buffer, such as 99, give NULL, so reads and writes of them need a caller
   buffer. */
uint8_t *ctl_block_buffer(int block)
{
    switch (block) {
    case 1: return block1_buf;
    case 2: return block2_buf;
    case 4: return block4_buf;
    case 6: return block6_buf;
    case 7: return block7_buf;
    case 82: return block82_buf;
    default: return NULL;
    }
}

/* An eight-byte feature report; bytes not given stay zero. */
int tembra_hid_send(int command, int b2, int b3)
{
    uint8_t b[8] = {TEMBRA_COMMAND_REPORT, (uint8_t)command, (uint8_t)b2, (uint8_t)b3};
    return hid_set_feature(b, 8);
}

int zyfa_send(int command, int b2)
{
    uint8_t b[8] = {ZYFA_COMMAND_REPORT, (uint8_t)command, (uint8_t)b2};
    return hid_set_feature(b, 8);
}

int zyfa_set_report_mode(int mode)
{
    uint8_t b[8] = {ZYFA_COMMAND_REPORT, ZYFA_REPORT_MODE, 0, 0, (uint8_t)mode};
    /* ctl_ext_report is set for modes 4 and 12 (bit 3 ignored), before the send and whatever the
       send returns. */
    ctl_ext_report = (mode & ~8) == 4;
    return hid_set_feature(b, 8);
}

int tembra_hid_read_status(void) { return hid_get_feature(TEMBRA_STATUS_REPORT, TEMBRA_STATUS_LENGTH); }

/* The status reply is 8 bytes for TEMBRA USB and 20 otherwise. */
int usb_read_status(void)
{
    return usb_vendor_in(USB_REQ_STATUS, 0, 0, NULL, ctl_kind == CTL_KIND_TEMBRA_USB ? 8 : 20);
}

int tembra_read_state(int *state)
{
    int ok = ctl_is_tembra_usb() ? usb_read_status() : tembra_hid_read_status();
    *state = ctl_is_tembra_usb() ? ctl_usb_rx_buf[3] : ctl_rx_buf[3];
    return ok;
}

/* The status byte is byte 3 of the USB reply but byte 2 of either HID reply; *status is set only
   on success. */
int ctl_read_status(int *status)
{
    if (ctl_is_tembra_usb()) {
        if (!usb_read_status())
            return 0;
        *status = ctl_usb_rx_buf[3];
        return 1;
    }
    if (ctl_is_zyfa()) {
        if (!hid_get_feature(ZYFA_STATUS_REPORT, ZYFA_STATUS_LENGTH))
            return 0;
        *status = ctl_rx_buf[2];
        return 1;
    }
    if (!tembra_hid_read_status())
        return 0;
    *status = ctl_rx_buf[2];
    return 1;
}

/* ---- identify texts ---- */

void ctl_error_text(guint32 word, char *out, size_t size)
{
    /* Names by bit number; bit 5 has no name and is skipped even when set. */
    static const char *names[18] = {"RAM ",  "ROM ",  "STRAY ", "BLK1 ",   "PGAIN ",  NULL,
                                     "BLK4 ", "BLK2 ", "BLK3 ",  "FORMAT ", "BLK5 ",   "BLK6 ",
                                     "BLK7 ", "BLK8 ", "SENRES ", "BP2CNR ", "OFFSET", "FIXCAL"};
    /* g_strlcat truncates at size, so a long error list is cut short instead of overflowing out. */
    g_strlcpy(out, "Errors:", size);
    for (int b = 0; b < 18; b++)
        if ((word >> b) & 1 && names[b])
            g_strlcat(out, names[b], size);
}

/* A type letter of the identify reply as the status bar shows it: a byte
 * that is no printable character is a "?", so that the line stays text and
 * the version after it shows. */
static char type_letter(uint8_t b) { return b >= 0x20 && b < 0x7F ? (char)b : '?'; }

/* Status slot 1 shows the port, slot 2 the type and product; the info window opens only when
   show_info is set. */
static void show_identify(const char *type, const char *product, const char *features, const char *errors,
                          const char *port, int show_info)
{
    char status[160];
    info_set_texts(type, product, features, errors, port);
    snprintf(status, sizeof status, "Port: %s", port);
    ui_set_status(1, status);
    snprintf(status, sizeof status, "%s  %s", type, product);
    ui_set_status(2, status);
    if (show_info)
        info_open_window(2000);
}

/* TEMBRA identify texts from the identify reply id[] (26 bytes, shorter
 * replies padded with zeros) and the status reply st[] (or NULL). */
static int tembra_texts(const uint8_t *id, const uint8_t *st, int usb, int show_info)
{
    char type[INFO_TEXT_SIZE], product[INFO_TEXT_SIZE], features[INFO_TEXT_SIZE], errors[INFO_TEXT_SIZE];
    char port[INFO_TEXT_SIZE];
    /* USB and HID replies carry the two type letters in opposite order, so usb swaps them; the
       bracketed bytes are printed high byte first. */
    snprintf(type, sizeof type, "Type: %c%c v%X.%02X CDE(%02X%02X%02X%02X) CST(%02X%02X)",
             type_letter(usb ? id[2] : id[1]), type_letter(usb ? id[1] : id[2]), id[3], id[4], id[21], id[20], id[19], id[18], id[7], id[6]);
    snprintf(product, sizeof product, "PID: %04X", ctl_product);
    g_strlcpy(features, "Features:  ", sizeof features);
    if (id[22] == 3 && id[23] == 1) {
        g_strlcat(features, "TEMBRA REV", sizeof features);
        g_strlcat(features, "C ", sizeof features);
    }
    g_strlcat(features, (id[5] & 1) ? "RES " : "CAP ", sizeof features);
    if (id[5] & 8)
        g_strlcat(features, "PRO ", sizeof features);
    if (id[5] & 0x40)
        g_strlcat(features, "ZAXIS ", sizeof features);
    guint32 word = 0;
    /* Status bytes 1, 2, 9 and 10 form bits 0..31 of the error word; with no status reply the word
       is 0 and only "Errors:" shows. */
    if (st)
        word = st[1] | (guint32)st[2] << 8 | (guint32)st[9] << 16 | (guint32)st[10] << 24;
    ctl_error_text(word, errors, sizeof errors);
    if (usb)
        g_strlcpy(port, "libusb", sizeof port);
    else
        snprintf(port, sizeof port, "HIDRAW%d", ctl_hid_index);
    show_identify(type, product, features, errors, port, show_info);
    return 1;
}

/* Each reply is copied out of ctl_rx_buf before the next request, which reuses that buffer. */
int tembra_hid_identify(int show_info)
{
    uint8_t id[26], st[20];
    if (!hid_get_feature(TEMBRA_IDENTIFY_REPORT, TEMBRA_IDENTIFY_LENGTH))
        return 0;
    memcpy(id, ctl_rx_buf, sizeof id);
    int have_status = tembra_hid_read_status();
    memcpy(st, ctl_rx_buf, sizeof st);
    return tembra_texts(id, have_status ? st : NULL, 0, show_info);
}

int usb_identify(int show_info)
{
    /* Zero-filled so that the 10-byte TEMBRA USB reply reads as zeros at the bytes up to 25 that
       tembra_texts uses. */
    uint8_t id[26] = {0}, st[20] = {0};
    int idlen = ctl_kind == CTL_KIND_TEMBRA_USB ? 10 : 24;
    if (!usb_vendor_in(10, 0, 0, NULL, idlen))
        return 0;
    memcpy(id, ctl_usb_rx_buf, (size_t)idlen);
    int have_status = usb_read_status();
    memcpy(st, ctl_usb_rx_buf, ctl_kind == CTL_KIND_TEMBRA_USB ? 8 : 20);
    return tembra_texts(id, have_status ? st : NULL, 1, show_info);
}

/* Besides the texts, builds ctl_zyfa_mode, which zyfa_read_block and zyfa_write_block use to size
   block 6 and which filters the error list below. */
int zyfa_identify(int show_info)
{
    uint8_t id[24], st[8];
    char touch[16] = "", type[INFO_TEXT_SIZE], product[INFO_TEXT_SIZE], features[INFO_TEXT_SIZE];
    char errors[INFO_TEXT_SIZE], port[INFO_TEXT_SIZE];
    if (!hid_get_feature(4, 24))
        return 0;
    memcpy(id, ctl_rx_buf, sizeof id);
    /* If this request fails, touch stays empty and no touch count is shown. */
    if (hid_get_feature(18, 3))
        snprintf(touch, sizeof touch, "%dT ", ctl_rx_buf[1]);
    snprintf(type, sizeof type, "Type: %c%c v%X.%02X (%02X%02X) (%02X%02X)", type_letter(id[1]),
             type_letter(id[2]), id[3], id[4], id[23],
             id[22], id[7], id[6]);
    /* id[20] values 0..3 set the bits that mt_format_of maps to formats 0..3; values in neither
       switch set no bit. */
    guint32 mode = id[2] == 0x30 ? 0x800 : 0;
    switch (id[20]) {
    case 1: mode |= 0x2000; break;
    case 2: mode |= 0x20000; break;
    case 0: mode |= 0x40000; break;
    case 3: mode |= 0x400000; break;
    }
    switch (id[19]) {
    case 1: mode |= 0x4000; break;
    case 2: mode |= 0x8000; break;
    case 3: mode |= 0x10000; break;
    case 4: mode |= 0x80000; break;
    }
    ctl_zyfa_mode = mode;
    /* On failure here ctl_zyfa_mode has already been stored, though no texts are shown. */
    if (!hid_get_feature(ZYFA_STATUS_REPORT, ZYFA_STATUS_LENGTH))
        return 0;
    memcpy(st, ctl_rx_buf, sizeof st);
    g_strlcpy(features, "Features:", sizeof features);
    if (hid_get_feature(17, 3) && ctl_rx_buf[1] == 0)
        g_strlcat(features, "MOUSE ", sizeof features);
    if (id[5] & 0x80) {
        if (st[7] & 2)
            g_strlcat(features, "UEFI0 ", sizeof features);
        else if (st[7] & 4)
            g_strlcat(features, "UEFI1 ", sizeof features);
        else
            g_strlcat(features, "UEFI ", sizeof features);
        ctl_zyfa_mode |= 0x100000;
    }
    g_strlcat(features, (st[7] & 1) ? "SELF " : "BUS ", sizeof features);
    if (id[5] & 8) {
        g_strlcat(features, "PEN ", sizeof features);
        ctl_zyfa_mode |= 0x200000;
    }
    g_strlcat(features, touch, sizeof features);
    if (id[5] & 0x10)
        g_strlcat(features, "WOT ", sizeof features);
    static const char *names[8] = {"RAM ", "ROM ", "PWM ", "BLK1 ", "HDW ", "BLK7 ", "BLK4 ", "BLK2 "};
    g_strlcpy(errors, "Errors:", sizeof errors);
    for (int b = 0; b < 8; b++) {
        if (!((st[1] >> b) & 1))
            continue;
        /* The BLK7 bit is listed only when id[19] was 1 or 4. */
        if (b == 5 && !(ctl_zyfa_mode & (0x4000 | 0x80000)))
            continue;
        g_strlcat(errors, names[b], sizeof errors);
    }
    snprintf(product, sizeof product, "PID: %04X", ctl_product);
    snprintf(port, sizeof port, "HIDRAW%d", ctl_hid_index);
    show_identify(type, product, features, errors, port, show_info);
    return 1;
}

/* ---- data blocks ---- */

static void swap_pairs(uint8_t *data, int length)
{
    /* Swaps the bytes of each pair; an odd last byte stays in place. */
    for (int i = 0; i + 1 < length; i += 2) {
        uint8_t t = data[i];
        data[i] = data[i + 1];
        data[i + 1] = t;
    }
}

/* Block 99 reads 2 bytes from page 48 at address 1; the other blocks read from address 0 of their
   page. */
static int tembra_hid_read_block(int block, uint8_t *buf)
{
    int len;
    switch (block) {
    case 2: len = 50; break;
    case 4: len = 60; break; /* page 20 holds the pairs and the manufacturing data */
    case 99: len = 2; break;
    default: return 0;
    }
    if (!hid_get_feature(TEMBRA_IDENTIFY_REPORT, TEMBRA_IDENTIFY_LENGTH))
        return 0;
    int page = block == 99 ? 48 : ctl_block_page(block);
    int address = block == 99 ? 1 : 0;
    uint8_t b[8] = {16, 22, (uint8_t)page, 0, (uint8_t)address, (uint8_t)(address >> 8), (uint8_t)len};
    if (!hid_set_feature(b, 8) || !hid_get_feature(32, 72))
        return 0;
    memcpy(buf, ctl_rx_buf + 8, (size_t)len);
    /* Block 4 is 60 bytes but only its first 50 are pair-swapped. */
    if (block == 2 || block == 4)
        swap_pairs(buf, 50);
    return 1;
}

static int zyfa_read_block(int block, uint8_t *buf)
{
    int len;
    switch (block) {
    case 1: len = 64; break;
    /* Block 6 is 64 bytes when identify set bit 0x80000 (id[19] 4) and 26 otherwise. */
    case 6: len = (ctl_zyfa_mode & 0x80000) ? 64 : 26; break;
    case 7: len = 21; break;
    case 82: len = 512; break;
    default: return 0;
    }
    if (!hid_get_feature(4, 24))
        return 0;
    uint8_t b[8] = {ZYFA_COMMAND_REPORT, ZYFA_READ_BLOCK, 0, 0, (uint8_t)block, 0, (uint8_t)len, (uint8_t)(len >> 8)};
    if (!hid_set_feature(b, 8))
        return 0;
    /* Block 82 comes back through a larger feature report than the others. */
    if (!(block == 82 ? hid_get_feature(15, 520) : hid_get_feature(5, 72)))
        return 0;
    memcpy(buf, ctl_rx_buf + 8, (size_t)len);
    return 1;
}

static int usb_read_block(int block, uint8_t *buf)
{
    int value, index, len;
    /* Block 99 reads 5 bytes and keeps bytes 3..4, skipping the three leading bytes as the other
       USB replies do. */
    if (block == 99) {
        if (!usb_vendor_in(16, 1, 0, NULL, 5))
            return 0;
        memcpy(buf, ctl_usb_rx_buf + 3, 2);
        return 1;
    }
    switch (block) {
    case 2: value = 0; index = 0x0200; len = 50; break;
    case 4: value = 1; index = 0x0400; len = 60; break;
    case 6: value = 0; index = 0x0600; len = 12; break;
    default: return 0;
    }
    if (!usb_vendor_in(2, value, index, NULL, len + 3))
        return 0;
    memcpy(buf, ctl_usb_rx_buf + 3, (size_t)len);
    if (block == 2 || block == 4)
        swap_pairs(buf, len);
    return 1;
}

/* A NULL buffer means the block's shared buffer; an unknown block or controller family fails.
   Every failure shows the warning here, so callers need not. */
int ctl_read_block(int block, uint8_t *buffer)
{
    if (!buffer)
        buffer = ctl_block_buffer(block);
    if (!buffer)
        return 0;
    int ok = 0;
    if (ctl_is_tembra_usb())
        ok = usb_read_block(block, buffer);
    else if (ctl_is_zyfa())
        ok = zyfa_read_block(block, buffer);
    else if (ctl_is_tembra_hid())
        ok = tembra_hid_read_block(block, buffer);
    if (!ok)
        ui_show_message("Read Block Failed", GTK_MESSAGE_WARNING, 1000);
    return ok;
}

/* Writes a 72-byte packet with the data from byte 8; block 99 uses page 48 at address 1. Success
   also needs the status reply's byte 3 to read 3. */
static int tembra_hid_write_block(int block, const uint8_t *buf)
{
    int len;
    switch (block) {
    case 1: len = 26; break;
    case 2: len = 50; break;
    case 4: len = 60; break;
    case 6: len = 12; break;
    case 99: len = 2; break;
    default: return 0;
    }
    uint8_t b[72] = {0};
    if (block == 99) {
        b[0] = 16;
        b[2] = 48;
        b[4] = 1;
    } else {
        b[0] = 32;
        b[2] = (uint8_t)ctl_block_page(block);
    }
    b[1] = 32;
    b[6] = (uint8_t)len;
    memcpy(b + 8, buf, (size_t)len);
    if (block == 2 || block == 4)
        swap_pairs(b + 8, 50);
    if (!hid_set_feature(b, 72))
        return 0;
    return tembra_hid_read_status() && ctl_rx_buf[3] == 3;
}

/* Polls status every 100 ms, up to 100 times: 3 must read twice in a row, 0 fails at once and any
   other value keeps waiting. */
static int zyfa_write_done(void)
{
    for (int i = 0; i < 100; i++) {
        tmr_sleep_ms(100);
        if (!hid_get_feature(ZYFA_STATUS_REPORT, ZYFA_STATUS_LENGTH))
            return 0;
        if (ctl_rx_buf[2] == 3)
            return hid_get_feature(ZYFA_STATUS_REPORT, ZYFA_STATUS_LENGTH) && ctl_rx_buf[2] == 3;
        if (ctl_rx_buf[2] == 0)
            return 0;
    }
    return 0;
}

/* Block 1 is read as 64 bytes but only its first 26 are written back. */
static int zyfa_write_block(int block, const uint8_t *buf)
{
    int len;
    switch (block) {
    case 1: len = 26; break;
    case 2: len = 50; break;
    case 4: len = 60; break;
    case 6: len = (ctl_zyfa_mode & 0x80000) ? 64 : 26; break;
    default: return 0;
    }
    uint8_t b[72] = {5, 1, 0, 0, (uint8_t)block, 0, (uint8_t)len};
    memcpy(b + 8, buf, (size_t)len);
    if (!hid_set_feature(b, 72))
        return 0;
    return zyfa_write_done();
}

static int usb_write_done(void)
{
    return usb_read_status() && ctl_usb_rx_buf[3] == 3;
}

/* The data is copied to a local buffer so swapping pairs never changes the caller's block. */
static int usb_write_block(int block, const uint8_t *buf)
{
    uint8_t data[64];
    int value, index, len;
    if (block == 99) {
        memcpy(data, buf, 2);
        return usb_vendor_out(17, 1, 0, data, 2, 0) && usb_write_done();
    }
    switch (block) {
    case 2: value = 0; index = 0x0200; len = 50; break;
    case 4: value = 1; index = 0x0400; len = 60; break;
    case 6: value = 0; index = 0x0600; len = 12; break;
    default: return 0;
    }
    memcpy(data, buf, (size_t)len);
    if (block == 2 || block == 4)
        swap_pairs(data, len);
    return usb_vendor_out(3, value, index, data, len, 0) && usb_write_done();
}

int ctl_write_block(int block, const uint8_t *buffer)
{
    if (!buffer)
        buffer = ctl_block_buffer(block);
    int ok = 0;
    if (buffer) {
        if (ctl_is_tembra_usb())
            ok = usb_write_block(block, buffer);
        else if (ctl_is_zyfa())
            ok = zyfa_write_block(block, buffer);
        else if (ctl_is_tembra_hid())
            ok = tembra_hid_write_block(block, buffer);
    }
    if (!ok)
        ui_show_message("Write Block Failed", GTK_MESSAGE_WARNING, 1000);
    return ok;
}

/* ---- page ranges and numbers ---- */

int ctl_read_range(int page_block, int address, int length, uint8_t *buffer)
{
    /* Works in chunks of at most 64 bytes: 100 bytes at address 90 are read as 64 at 90, then 36
       at 154. Only TEMBRA USB and hidraw ports are handled; a failed chunk returns 0 after earlier
       chunks were already copied. */
    int page = ctl_block_page(page_block);
    for (int off = 0; off < length; off += 64) {
        int n = length - off < 64 ? length - off : 64;
        int a = address + off;
        if (ctl_is_tembra_usb()) {
            if (!usb_vendor_in(2, page, a, NULL, n + 3))
                return 0;
            memcpy(buffer + off, ctl_usb_rx_buf + 3, (size_t)n);
        } else if (ctl_port_type == CTL_PORT_HIDRAW) {
            uint8_t b[8] = {16, 22, (uint8_t)page, 0, (uint8_t)a, (uint8_t)(a >> 8), (uint8_t)n};
            if (!hid_set_feature(b, 8) || !hid_get_feature(32, 72))
                return 0;
            memcpy(buffer + off, ctl_rx_buf + 8, (size_t)n);
        } else {
            return 0;
        }
    }
    return 1;
}

int ctl_write_range(int page_block, int address, int length, const uint8_t *buffer)
{
    int page = ctl_block_page(page_block);
    for (int off = 0; off < length; off += 64) {
        int n = length - off < 64 ? length - off : 64;
        int a = address + off;
        if (ctl_is_tembra_usb()) {
            /* Sends n + 3 bytes, the last three zero. */
            uint8_t data[67] = {0};
            memcpy(data, buffer + off, (size_t)n);
            if (!usb_vendor_out(3, page, a, data, n + 3, 0))
                return 0;
        } else if (ctl_port_type == CTL_PORT_HIDRAW) {
            uint8_t b[72] = {32, 32, (uint8_t)page, 0, (uint8_t)a, (uint8_t)(a >> 8), (uint8_t)n};
            memcpy(b + 8, buffer + off, (size_t)n);
            if (!hid_set_feature(b, 72))
                return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

/* Big-endian: bytes 0x01 0x02 give 258. Lengths 1..8 are accepted. */
int ctl_read_number(double *result, int length, int address)
{
    uint8_t b[8];
    if (length < 1 || length > 8 || !ctl_read_range(7, address, length, b))
        return 0;
    double v = 0;
    for (int i = 0; i < length; i++)
        v = v * 256 + b[i];
    *result = v;
    return 1;
}

/* The value is converted to a 32-bit unsigned integer, dropping any fraction, and written
   big-endian; only lengths 2 and 4 are allowed, and length 2 keeps the low 16 bits, so 70000 is
   written as 4464. */
int ctl_write_number(double value, int length, int address)
{
    uint8_t b[4];
    guint32 v = (guint32)value;
    if (length == 2) {
        b[0] = (uint8_t)(v >> 8);
        b[1] = (uint8_t)v;
    } else if (length == 4) {
        b[0] = (uint8_t)(v >> 24);
        b[1] = (uint8_t)(v >> 16);
        b[2] = (uint8_t)(v >> 8);
        b[3] = (uint8_t)v;
    } else {
        return 0;
    }
    return ctl_write_range(7, address, length, b);
}
