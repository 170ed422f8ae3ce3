/* Tapcal's file formats without a display: HEX images of our own making
 * (whole, short, overlapping, broken), ".bk2"/".bk4", ".cal" and ".txt". */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "datafile.h"
#include "tcheck.h"

/* A whole 32768-byte image takes 2048 records of 45 characters, about 92000 in all, well inside
   this buffer. */
static char text[400000];
static size_t tlen;

/* Appends one Intel HEX record and ends it with the two's complement of the byte sum, so all its
   bytes add to 0 modulo 256; the end record, with a sum of 1, gets FF. */
static void rec(int count, unsigned address, int type, const uint8_t *data)
{
    int sum = count + (address >> 8) + (address & 0xFF) + type;
    tlen += (size_t)sprintf(text + tlen, ":%02X%04X%02X", count, address & 0xFFFF, type);
    for (int i = 0; i < count; i++) {
        tlen += (size_t)sprintf(text + tlen, "%02X", data[i]);
        sum += data[i];
    }
    tlen += (size_t)sprintf(text + tlen, "%02X\r\n", (-sum) & 0xFF);
}

/* The byte depends on its address, so a record stored at the wrong place shows up as a mismatch;
   address 0x101 gives 0x707 + 1 = 0x708, stored as 0x08. */
static uint8_t byte_at(unsigned a)
{
    return (uint8_t)(a * 7 + (a >> 8));
}

/* Data records of 16 bytes over [from, to). */
static void data_range(unsigned from, unsigned to, unsigned shift)
{
    /* The last record may be shorter than 16 bytes; shift is subtracted from the written address,
       so the data reaches its address only when the parser adds that offset back. */
    for (unsigned a = from; a < to; a += 16) {
        uint8_t d[16];
        int n = (int)(to - a < 16 ? to - a : 16);
        for (int i = 0; i < n; i++)
            d[i] = byte_at(a + (unsigned)i);
        rec(n, a - shift, 0, d);
    }
}

static void start(void)
{
    tlen = 0;
    text[0] = 0;
}

static void end(void)
{
    rec(0, 0, 1, NULL);
}

static int image_ok(const uint8_t *image)
{
    for (unsigned a = 0; a < HEX_IMAGE_SIZE; a++)
        if (image[a] != byte_at(a))
            return 0;
    return 1;
}

static void test_hex(void)
{
    /* Kept static so the whole image stays off the stack. */
    static uint8_t image[HEX_IMAGE_SIZE];
    TCASE("whole image");
    start();
    data_range(0, 32768, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_OK);
    CHECK(image_ok(image));

    TCASE("one byte short");
    start();
    data_range(0, 32767, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_SIZE_ERROR);
    CHECK_STR(hex_error_text(HEX_SIZE_ERROR), "File Size Error");

    /* The bytes written add up to 32768 (16384 + 16 + 16368), yet 16384 to 16400 is a hole, so the
       parser must track which bytes are covered, not just count them. */
    TCASE("overlap hides a hole");
    start();
    data_range(0, 16384, 0);
    data_range(0, 16, 0);
    data_range(16400, 32768, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_SIZE_ERROR);
    /* Rewriting 100 to 200 adds bytes that are already covered, and the image is still accepted. */
    TCASE("overlap counted once");
    start();
    data_range(0, 32768, 0);
    data_range(100, 200, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_OK);

    TCASE("bad checksum");
    start();
    data_range(0, 32768, 0);
    end();
    /* Finds the record for address 0x10 and flips the last digit of its checksum. */
    char *p = strstr(text, "\r\n:10001000");
    CHECK(p != NULL);
    if (p) {
        char *eol = strstr(p + 2, "\r\n");
        eol[-1] = eol[-1] == '0' ? '1' : '0';
    }
    CHECK(hex_parse(text, tlen, image) == HEX_CHECKSUM_ERROR);
    CHECK_STR(hex_error_text(HEX_CHECKSUM_ERROR), "File Checksum Error");

    TCASE("non-hex digit");
    start();
    data_range(0, 32768, 0);
    end();
    /* Index 11 is the first digit of the second data byte, right after the 9-character record
       header. */
    text[9 + 2] = 'G';
    CHECK(hex_parse(text, tlen, image) == HEX_CHECKSUM_ERROR);

    TCASE("truncated record");
    start();
    data_range(0, 32768, 0);
    /* Cutting ten characters leaves only ":00" of the end record, which is reported as a size
       error. */
    tlen -= 10;
    CHECK(hex_parse(text, tlen, image) == HEX_SIZE_ERROR);

    TCASE("type 4 of value 0 changes nothing");
    start();
    uint8_t zero[2] = {0, 0};
    /* A type 4 record sets the upper 16 address bits; a value of 0 leaves the data where it was. */
    rec(2, 0, 4, zero);
    data_range(0, 32768, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_OK);

    TCASE("type 4 of value 1 moves data past the image");
    start();
    data_range(0, 32768, 0);
    uint8_t one[2] = {0, 1};
    rec(2, 0, 4, one);
    data_range(0, 16, 0);
    end();
    /* With the upper bits set to 1, the next data lands at 0x10000 or above, past the image. */
    CHECK(hex_parse(text, tlen, image) == HEX_ADDRESS_ERROR);
    CHECK_STR(hex_error_text(HEX_ADDRESS_ERROR), "File Address Error");

    TCASE("type 2 moves the data that follows");
    start();
    data_range(0, 16384, 0);
    uint8_t seg[2] = {0x04, 0x00}; /* 0x400 x 16 = 16384 */
    rec(2, 0, 2, seg);
    /* These records carry addresses 0 to 16383 again and reach the upper half only through the
       segment offset. */
    data_range(16384, 32768, 16384);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_OK);
    CHECK(image_ok(image));

    TCASE("type 2 of value 0");
    start();
    rec(2, 0, 2, zero);
    data_range(0, 32768, 0);
    end();
    CHECK(hex_parse(text, tlen, image) == HEX_OK);

    TCASE("address past the end");
    start();
    data_range(0, 32768, 0);
    uint8_t d[2] = {1, 2};
    /* Two bytes at 32767 run past the image's last address; this is reported even with no end
       record. */
    rec(2, 32767, 0, d);
    CHECK(hex_parse(text, tlen, image) == HEX_ADDRESS_ERROR);

    TCASE("empty");
    CHECK(hex_parse("", 0, image) == HEX_SIZE_ERROR);
}

/* Flushes the temp file and rereads it from the start into one static buffer, reused on each call,
   of at most 4095 characters plus a terminator. */
static char *slurp(FILE *f, size_t *n)
{
    static char buf[4096];
    fflush(f);
    rewind(f);
    *n = fread(buf, 1, sizeof buf - 1, f);
    buf[*n] = 0;
    return buf;
}

static void test_blocks(void)
{
    TCASE(".bk2 and .bk4 byte for byte");
    uint8_t b[60], back[60];
    for (int i = 0; i < 60; i++)
        b[i] = (uint8_t)(i * 37 + 200);
    size_t n;
    FILE *f = tmpfile();
    data_write_block_text(f, b, 50);
    char *s = slurp(f, &n);
    /* Each byte is written as two hex digits and a blank, with no line break, so 50 bytes give 150
       characters; 200, 237 and 274 mod 256 give "C8 ED 12". */
    CHECK(n == 150 && strchr(s, '\n') == NULL);
    CHECK(strncmp(s, "C8 ED 12 ", 9) == 0);
    rewind(f);
    memset(back, 0, sizeof back);
    CHECK(data_read_block_text(f, back, 50) == 50);
    CHECK(memcmp(back, b, 50) == 0);
    fclose(f);
    f = tmpfile();
    data_write_block_text(f, b, 60);
    slurp(f, &n);
    CHECK(n == 180);
    rewind(f);
    CHECK(data_read_block_text(f, back, 60) == 60 && memcmp(back, b, 60) == 0);
    fclose(f);

    TCASE("two values then text");
    f = tmpfile();
    fputs("7F 80 zz 01 02", f);
    rewind(f);
    memset(back, 0xAA, sizeof back);
    /* Reading stops at the first token that is not hex and returns the 2 values read, leaving the
       rest of the block as it was. */
    CHECK(data_read_block_text(f, back, 50) == 2);
    CHECK(back[0] == 0x7F && back[1] == 0x80 && back[2] == 0xAA && back[49] == 0xAA);
    fclose(f);

    TCASE("a long file stops at the block's end");
    f = tmpfile();
    for (int i = 0; i < 70; i++)
        fputs("11 ", f);
    rewind(f);
    memset(back, 0, sizeof back);
    /* Only 50 of the 70 values are taken, and back[50] stays 0. */
    CHECK(data_read_block_text(f, back, 50) == 50 && back[50] == 0);
    fclose(f);
}

static void test_cal_and_log(void)
{
    TCASE(".cal has 14 lines");
    uint8_t b1[64];
    for (int i = 0; i < 64; i++)
        b1[i] = (uint8_t)i;
    FILE *f = tmpfile();
    data_write_cal(f, b1);
    size_t n;
    char *s = slurp(f, &n);
    /* Each line holds a byte pair with the higher address first, so bytes 0 and 1 give "0100"; the
       eighth line is empty. */
    CHECK_STR(s, "0100\r\n0302\r\n0504\r\n0706\r\n1615\r\n1817\r\n0014\r\n\r\n"
                 "1B1A\r\n1D1C\r\n1F1E\r\n2120\r\n2322\r\n2524\r\n");
    fclose(f);

    TCASE(".txt has 256 lines");
    uint8_t reply[520];
    for (int i = 0; i < 520; i++)
        reply[i] = (uint8_t)(i & 0xFF);
    reply[0] = 0xFF;
    reply[1] = 0xFF;
    f = tmpfile();
    data_write_event_log(f, reply);
    fflush(f);
    rewind(f);
    char line[32];
    int lines = 0, first = -1, last = -1;
    while (fgets(line, sizeof line, f)) {
        int v = atoi(line);
        if (lines == 0)
            first = v;
        last = v;
        CHECK(strlen(line) >= 3 && strcmp(line + strlen(line) - 2, "\r\n") == 0);
        lines++;
    }
    /* The 256 lines are little-endian words from bytes 0 to 511 in decimal, so FF FF gives 65535
       and bytes 510 and 511 give 255 << 8 | 254. */
    CHECK(lines == 256 && first == 65535 && last == (255 << 8 | 254));
    fclose(f);
}

/* What the editors take from a chosen file: a whole block, the values of a
 * short one, nothing of an empty one or of a file of another kind. */
static void test_block_file_kinds(void)
{
    /* length is the block size given to the reader, kind the expected result and count the values
       expected in the block; rows with no text use the generated 50- or 60-value files. */
    static const struct {
        const char *name, *text;
        int length, kind, count;
    } rows[] = {
        {"a whole .bk2", NULL, 50, BLOCK_FILE_WHOLE, 50},
        {"a whole .bk2 with a line break, lower-case digits", "0a 0B\r\n", 2, BLOCK_FILE_WHOLE, 2},
        {"two values, then text", "7F 80 not hex", 50, BLOCK_FILE_SHORT, 2},
        {"a .bk2 for the .bk4 editor", NULL, 60, BLOCK_FILE_SHORT, 50},
        {"nothing but blanks", " \r\n\t ", 50, BLOCK_FILE_EMPTY, 0},
        {"an empty file", "", 50, BLOCK_FILE_EMPTY, 0},
        {"a .cal file (four-digit words)", "0203\r\n0607\r\n", 50, BLOCK_FILE_FOREIGN, 0},
        {"plain text", "notes", 50, BLOCK_FILE_FOREIGN, 0},
        {"a .bk4 for the .bk2 editor", NULL, 50, BLOCK_FILE_FOREIGN, 0},
    };
    /* whole holds 50 values "01" to "32" and bk4 holds 60, three characters each. */
    char whole[200] = "", bk4[200] = "";
    for (int i = 0; i < 60; i++) {
        char v[4];
        snprintf(v, sizeof v, "%02X ", i + 1);
        if (i < 50)
            strcat(whole, v);
        strcat(bk4, v);
    }
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        /* Only the row named ".bk4 for" gets the 60-value text; ".bk2 for the .bk4 editor" reads
           the 50 values into a 60-byte block and is short. */
        const char *text = rows[i].text ? rows[i].text : strstr(rows[i].name, ".bk4 for") ? bk4 : whole;
        FILE *f = tmpfile();
        fputs(text, f);
        rewind(f);
        uint8_t block[64];
        memset(block, 0xAA, sizeof block);
        int count = -1;
        CHECK(data_read_block_file(f, block, rows[i].length, &count) == rows[i].kind);
        CHECK(count == rows[i].count);
        /* Value k sits at character 3 * k of the text; every byte from count onward must still be
           0xAA, so nothing is written past the values read. */
        for (int k = 0; k < 64; k++)
            CHECK(block[k] == (k < count ? (rows[i].text ? (uint8_t)strtol(rows[i].text + 3 * k, NULL, 16)
                                                         : (uint8_t)(k + 1))
                                         : 0xAA));
        fclose(f);
    }
}

/* A file whose read fails (a disk or a stick that gives up) after the text
 * of the row: nothing of it goes into the block, and it is no short file. */
static ssize_t failing_read(void *cookie, char *buf, size_t size)
{
    /* Serves what is left of the row's text, then fails with EIO once nothing is left. */
    const char **left = cookie;
    size_t n = strlen(*left);
    if (n == 0) {
        errno = EIO;
        return -1;
    }
    if (n > size)
        n = size;
    memcpy(buf, *left, n);
    *left += n;
    return (ssize_t)n;
}

static void test_block_file_read_failed(void)
{
    static const struct {
        const char *name, *text;
    } rows[] = {
        {"the first read fails", ""},
        {"the read fails after two values", "7F 80 "},
        {"the read fails within a value", "7F 8"},
        {"the read fails after the blanks", " \r\n"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        const char *left = rows[i].text;
        cookie_io_functions_t io = {failing_read, NULL, NULL, NULL};
        /* fopencookie needs _GNU_SOURCE; with no write, seek or close functions, the stream can
           only be read. */
        FILE *f = fopencookie(&left, "r", io);
        uint8_t block[64];
        memset(block, 0xAA, sizeof block);
        int count = -1;
        /* Every failure point, even one after valid values, must give UNREADABLE with a count of 0
           and leave the block untouched. */
        CHECK(data_read_block_file(f, block, 50, &count) == BLOCK_FILE_UNREADABLE);
        CHECK(count == 0);
        int kept = 1;
        for (int k = 0; k < 64; k++)
            kept &= block[k] == 0xAA;
        CHECK(kept);
        fclose(f);
    }
}

int main(void)
{
    test_hex();
    test_blocks();
    test_block_file_kinds();
    test_block_file_read_failed();
    test_cal_and_log();
    return tcheck_summary();
}
