/* Tapcal's file formats, free of GTK. */
#include "datafile.h"

#include <string.h>

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Reads one byte as two hex digits. 0 ok, -1 cut short, -2 not hex. */
static int hex_byte(const char *text, size_t length, size_t *pos, int *value)
{
    if (*pos + 2 > length)
        return -1;
    int hi = hex_digit(text[*pos]), lo = hex_digit(text[*pos + 1]);
    if (hi < 0 || lo < 0)
        return -2;
    *value = hi * 16 + lo;
    *pos += 2;
    return 0;
}

const char *hex_error_text(int result)
{
    switch (result) {
    case HEX_ADDRESS_ERROR:
        return "File Address Error";
    case HEX_CHECKSUM_ERROR:
        return "File Checksum Error";
    case HEX_OK:
        return "";
    default:
        return "File Size Error";
    }
}

int hex_parse(const char *text, size_t length, uint8_t *image)
{
    uint8_t seen[HEX_IMAGE_SIZE];
    long covered = 0;
    unsigned long base = 0;
    size_t pos = 0;
    memset(image, 0xFF, HEX_IMAGE_SIZE);
    memset(seen, 0, sizeof seen);
    for (;;) {
        while (pos < length && text[pos] != ':')
            pos++;
        if (pos >= length)
            break;
        pos++;
        int head[4], data[255], check, r = 0;
        for (int i = 0; i < 4 && r == 0; i++)
            r = hex_byte(text, length, &pos, &head[i]);
        for (int i = 0; r == 0 && i < head[0]; i++)
            r = hex_byte(text, length, &pos, &data[i]);
        if (r == 0)
            r = hex_byte(text, length, &pos, &check);
        if (r == -1)
            break; /* a record cut short ends the reading */
        if (r == -2)
            return HEX_CHECKSUM_ERROR;
        int count = head[0], type = head[3];
        unsigned address = (unsigned)(head[1] << 8 | head[2]);
        int sum = head[0] + head[1] + head[2] + head[3] + check;
        for (int i = 0; i < count; i++)
            sum += data[i];
        if ((sum & 0xFF) != 0)
            return HEX_CHECKSUM_ERROR;
        if (type == 0) {
            for (int i = 0; i < count; i++) {
                unsigned long a = base + address + (unsigned long)i;
                if (a > HEX_IMAGE_SIZE - 1)
                    return HEX_ADDRESS_ERROR;
                image[a] = (uint8_t)data[i];
                if (!seen[a]) {
                    seen[a] = 1;
                    covered++;
                }
            }
        } else if ((type == 2 || type == 4) && count == 2) {
            unsigned long v = (unsigned long)(data[0] << 8 | data[1]);
            base = type == 2 ? v << 4 : v << 16;
        }
    }
    return covered == HEX_IMAGE_SIZE ? HEX_OK : HEX_SIZE_ERROR;
}

int data_read_block_text(FILE *in, uint8_t *block, int length)
{
    int n = 0;
    unsigned value;
    while (n < length && fscanf(in, "%02X ", &value) == 1)
        block[n++] = (uint8_t)value;
    return n;
}

/* A file longer than this is no linearization block (a .bk4 is 180
 * characters): it is not read to its end. */
#define BLOCK_FILE_MAX 65536

static int is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/* Reads the next item (a run of characters other than blanks) into item, at
 * most size - 1 characters of it; returns its length, capped at size (a
 * longer item), 0 at the end of the file, -1 past BLOCK_FILE_MAX. */
static int next_item(FILE *in, char *item, int size, long *read)
{
    int c, n = 0;
    while ((c = getc(in)) != EOF && is_blank(c))
        if (++*read > BLOCK_FILE_MAX)
            return -1;
    while (c != EOF && !is_blank(c) && n < size) {
        if (++*read > BLOCK_FILE_MAX)
            return -1;
        if (n < size - 1)
            item[n] = (char)c;
        n++;
        if (n < size)
            c = getc(in);
    }
    item[n < size ? n : size - 1] = 0;
    return n;
}

int data_read_block_file(FILE *in, uint8_t *block, int length, int *count)
{
    uint8_t values[256];
    char item[8];
    long read = 0;
    int n = 0, kind;
    *count = 0;
    if (length < 1 || length > (int)sizeof values)
        return BLOCK_FILE_FOREIGN;
    for (;;) {
        int len = next_item(in, item, sizeof item, &read);
        if (len < 0) {
            kind = BLOCK_FILE_FOREIGN;
            break;
        }
        if (len == 0) {
            kind = n == 0 ? BLOCK_FILE_EMPTY : n < length ? BLOCK_FILE_SHORT : BLOCK_FILE_WHOLE;
            break;
        }
        int hi = len == 2 ? hex_digit(item[0]) : -1, lo = len == 2 ? hex_digit(item[1]) : -1;
        if (hi < 0 || lo < 0) {
            /* what follows the values is no value: the file ends for the block */
            kind = n == 0 ? BLOCK_FILE_FOREIGN : n < length ? BLOCK_FILE_SHORT : BLOCK_FILE_WHOLE;
            break;
        }
        if (n == length) {
            kind = BLOCK_FILE_FOREIGN; /* more values than the block holds */
            break;
        }
        values[n++] = (uint8_t)(hi * 16 + lo);
    }
    /* a read that failed is no end of the file: what came before it is no
     * block, nor a short one */
    if (ferror(in))
        kind = BLOCK_FILE_UNREADABLE;
    if (kind == BLOCK_FILE_WHOLE || kind == BLOCK_FILE_SHORT) {
        memcpy(block, values, (size_t)n);
        *count = n;
    }
    return kind;
}

void data_write_block_text(FILE *out, const uint8_t *block, int length)
{
    for (int i = 0; i < length; i++)
        fprintf(out, "%02X ", block[i]);
}

static unsigned word_at(const uint8_t *b, int offset)
{
    return (unsigned)(b[offset] | b[offset + 1] << 8);
}

void data_write_cal(FILE *out, const uint8_t *block1)
{
    static const int first[6] = {0, 2, 4, 6, 21, 23};
    static const int second[6] = {26, 28, 30, 32, 34, 36};
    for (int i = 0; i < 6; i++)
        fprintf(out, "%04X\r\n", word_at(block1, first[i]));
    fprintf(out, "%04X\r\n", block1[20]);
    fprintf(out, "\r\n");
    for (int i = 0; i < 6; i++)
        fprintf(out, "%04X\r\n", word_at(block1, second[i]));
}

void data_write_event_log(FILE *out, const uint8_t *reply)
{
    for (int i = 0; i < 256; i++)
        fprintf(out, "%d\r\n", (int)word_at(reply, 2 * i));
}
