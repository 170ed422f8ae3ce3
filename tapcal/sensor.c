/* Sensor data of the touch controllers (see sensor.h). */
#include "sensor.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void sensor_parser_reset(sensor_parser *p)
{
    /* Only the state machine's position is cleared; the matrix, low, high, frames and snapshot
       flags stay. */
    p->state = SENSOR_IDLE;
    p->row = 0;
    p->col = 0;
}

/* A row record is '@', a row index byte, then cols big-endian 16-bit values, then an end byte. A
   frame completes when CR (13) ends the record of row rows-1. Bytes seen before '@' are skipped. */
void sensor_feed_byte(sensor_parser *p, uint8_t byte)
{
    switch (p->state) {
    case SENSOR_IDLE:
        p->col = 0;
        if (byte == '@')
            p->state = SENSOR_ROW;
        break;
    case SENSOR_ROW:
        p->row = byte;
        /* Nothing here clears snapshot_pending or snapshot_request; a row 0 record only sets
           snapshot_pending. */
        if (byte == 0 && p->snapshot_request)
            p->snapshot_pending = 1;
        /* A row index outside the geometry or beyond 512 drops the record, so it never writes
           outside matrix. */
        p->state = p->row < p->rows && p->row < SENSOR_DIM ? SENSOR_HIGH : SENSOR_IDLE;
        break;
    case SENSOR_HIGH:
        /* Stops the record once col reaches cols or 512; with cols 0 the record is dropped at its
           first value byte. */
        if (p->col >= p->cols || p->col >= SENSOR_DIM) {
            p->state = SENSOR_IDLE;
            break;
        }
        /* High byte first: 0x01 then 0x2C give 300, and 0xFF then 0x38 give -200 as int16. */
        p->matrix[p->row * SENSOR_DIM + p->col] = (int16_t)(uint16_t)(byte << 8);
        p->state = SENSOR_LOW;
        break;
    case SENSOR_LOW: {
        int16_t *cell = &p->matrix[p->row * SENSOR_DIM + p->col];
        *cell = (int16_t)(uint16_t)((uint16_t)*cell | byte);
        /* While tracking, low and high widen with every value; their starting values come from the
           caller. */
        if (p->track) {
            if (*cell < p->low)
                p->low = *cell;
            if (*cell > p->high)
                p->high = *cell;
        }
        p->col++;
        if (p->col >= p->cols) {
            p->col = 0;
            p->state = SENSOR_END;
        } else {
            p->state = SENSOR_HIGH;
        }
        break;
    }
    case SENSOR_END:
    default: {
        /* Any byte in the end state returns to idle. Only a CR after row rows-1 counts a frame,
           even if earlier rows of that frame were lost. */
        int complete = byte == 13 && p->row == p->rows - 1;
        p->state = SENSOR_IDLE;
        if (complete) {
            p->frames++;
            if (p->on_frame)
                p->on_frame(p, p->ctx);
        }
        break;
    }
    }
}

int sensor_feed_report(sensor_parser *p, const uint8_t *bytes, int length)
{
    if (length < 1)
        return 0;
    /* A different id resets the parser, so a row split over reports is not joined across other
       traffic. Short or malformed id-9 reports are ignored without a reset. */
    if (bytes[0] != 9) {
        sensor_parser_reset(p);
        return 0;
    }
    if (length < 8)
        return 0;
    int n = bytes[7];
    /* At most 56 data bytes, 8 + 56 = 64 in all. The return is the number of frames finished by
       this report. */
    if (n < 1 || n > 56 || 8 + n > length)
        return 0;
    long before = p->frames;
    for (int i = 0; i < n; i++)
        sensor_feed_byte(p, bytes[8 + i]);
    return (int)(p->frames - before);
}

void sensor_geometry_from_block7(const uint8_t *b, int *cols, int *rows, int *raw_fs, int *comp_fs)
{
    *cols = b[5];
    *rows = b[6];
    /* Reads up to byte 18, so b must hold at least 19 bytes. A zero byte leaves the caller's full
       scale as it was. */
    if (b[18])
        *raw_fs = b[18] * 256;
    if (b[17])
        *comp_fs = b[17] * 256;
}

char *sensor_csv_text(const int16_t *m, int rows, int cols, int mode, int raw_fs, int comp_fs, size_t *len)
{
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    /* Sized for 8 characters per value ("-32768," is 7), 16 per row number and line end, and 64
       for the header; 10 rows of 20 columns give 64 + 10*(16+160) = 1824. */
    size_t cap = 64 + (size_t)rows * (16 + (size_t)cols * 8);
    char *t = malloc(cap);
    if (!t)
        return NULL;
    size_t at = (size_t)snprintf(t, cap, "65536,%d,%d,%d,%d,%d,\r\n", rows, cols, mode, raw_fs, comp_fs);
    for (int r = 0; r < rows; r++) {
        /* Each line starts with its row number, and every field ends with a comma; m is read with
           stride SENSOR_DIM, not cols. */
        at += (size_t)snprintf(t + at, cap - at, "%d,", r);
        for (int c = 0; c < cols; c++)
            at += (size_t)snprintf(t + at, cap - at, "%d,", m[r * SENSOR_DIM + c]);
        at += (size_t)snprintf(t + at, cap - at, "\r\n");
    }
    *len = at;
    return t;
}

void sensor_cse_scramble(char *text, size_t len, unsigned long *count)
{
    /* *count carries over between calls, so scrambling a text in pieces gives the same result as
       scrambling it in one call; from 0, the first character uses the odd key. */
    for (size_t i = 0; i < len; i++) {
        ++*count;
        text[i] = (char)((uint8_t)text[i] ^ ((*count & 1) ? SENSOR_CSE_KEY_ODD : SENSOR_CSE_KEY_EVEN));
    }
}

/* Each output cell reads the source cell under the inverse turn. For 90, a 2 x 3 frame becomes 3 x
   2 with d[0][0] = f[1][0], a clockwise turn. Any other rotation copies unchanged. For a turned
   frame d must not be f. */
void sensor_rotate(const int16_t *f, int fr, int fc, int rotation, int16_t *d, int *dr, int *dc)
{
    int rr = fr, cc = fc;
    if (rotation == 90 || rotation == 270) {
        rr = fc;
        cc = fr;
    }
    for (int i = 0; i < rr; i++)
        for (int j = 0; j < cc; j++) {
            int si, sj;
            switch (rotation) {
            case 90: si = fr - 1 - j; sj = i; break;
            case 180: si = fr - 1 - i; sj = fc - 1 - j; break;
            case 270: si = j; sj = fc - 1 - i; break;
            default: si = i; sj = j; break;
            }
            d[i * SENSOR_DIM + j] = f[si * SENSOR_DIM + sj];
        }
    *dr = rr;
    *dc = cc;
}

double sensor_magnitude(int32_t a, int32_t b)
{
    /* In double, the squares cannot overflow: a 3, b 4 gives 5. */
    double x = a, y = b;
    return round(sqrt(x * x + y * y));
}

double sensor_distance(int32_t a, int32_t b, int32_t a0, int32_t b0)
{
    /* The differences are taken in double, since a - a0 can overflow int32. */
    double x = (double)a - (double)a0, y = (double)b - (double)b0;
    return sqrt(x * x + y * y);
}

void sensor_read_corners(const uint8_t *p, int32_t *out8)
{
    for (int i = 0; i < 8; i++) {
        /* Each value is four bytes, low first: 01 00 00 00 gives 1 and FF FF FF FF gives -1. 32
           bytes are read in all. */
        const uint8_t *q = p + 4 * i;
        out8[i] = (int32_t)((uint32_t)q[0] | (uint32_t)q[1] << 8 | (uint32_t)q[2] << 16 | (uint32_t)q[3] << 24);
    }
}

const char *const scope_scale_names[SCOPE_SCALES] = {
    "1/Div",   "2/Div",   "5/Div",   "10/Div",  "20/Div",  "50/Div",  "100/Div", "200/Div",
    "500/Div", "1K/Div",  "2K/Div",  "5K/Div",  "10K/Div", "20K/Div", "50K/Div", "100K/Div",
    "200K/Div", "500K/Div", "1M/Div", "2M/Div", "5M/Div",  "10M/Div", "20M/Div", "50M/Div"};
/* Paired with scope_scale_names by index. Each span is ten times its name's figure and is the
   value that moves a trace the full height in scope_screen_y. */
const long scope_scale_spans[SCOPE_SCALES] = {
    10,      20,      50,       100,      200,      500,      1000,      2000,
    5000,    10000,   20000,    50000,    100000,   200000,   500000,    1000000,
    2000000, 5000000, 10000000, 20000000, 50000000, 100000000, 200000000, 500000000};

int scope_screen_y(double value, int h, long span, int comp)
{
    /* The base is mid-height for compensated values, else a tenth up. With h 400, span 1000 and
       raw value 500: o = 40 + 200 = 240, y = 159. Values below the bottom clip to h-1, and values
       at or past the top to 1. */
    double base = comp ? h * 0.5 : h / 10;
    double o = trunc(base + value * h / (double)span);
    if (o < 0)
        return h - 1;
    if (o >= h)
        return 1;
    return h - 1 - (int)o;
}

/* Index i has code 236 - 4i, from 236 down to 16; the frequencies rise with the index. */
const int freq_table_hz[FREQ_ENTRIES] = {
    14453, 14664, 14884, 15110, 15345, 15589, 15841, 16103, 16376, 16658, 16953, 17259, 17587, 17910,
    18257, 18619, 18998, 19394, 19810, 20246, 20703, 21183, 21689, 22223, 22786, 23381, 24011, 24680,
    25390, 26146, 26953, 27815, 28738, 29730, 30799, 31953, 33203, 34561, 36043, 37667, 39453, 41426,
    43619, 46070, 48828, 51953, 55524, 59645, 64453, 70135, 76953, 85286, 95703, 109096, 126953, 151953};
/* Codes 40 to 24 are table indexes 49 to 53. */
const int freq_usable_codes[FREQ_USABLE] = {40, 36, 32, 28, 24};

int freq_code_of(int index) { return 236 - 4 * index; }

int freq_index_of_register(int value)
{
    /* The low two bits are masked: 203 gives 200, index 9. Values of 256 or more never match. */
    int code = value & 0xFFFC;
    for (int i = 0; i < FREQ_ENTRIES; i++)
        if (freq_code_of(i) == code)
            return i;
    return -1;
}

int freq_code_usable(int code) { return code >= 24 && code <= 40; }

/* Usable index 0..4 maps to table index 49..53: 0 gives 70135 Hz. */
int freq_usable_hz(int usable) { return freq_table_hz[(236 - freq_usable_codes[usable]) / 4]; }

void freq_usable_name(int usable, char *out, size_t size)
{
    int hz = freq_usable_hz(usable);
    float k = (float)hz / 1000.0f;
    /* Up to 100000 Hz the name has one decimal (70135 gives "70.1KHz"); above that, none (109096
       gives "109KHz"). */
    snprintf(out, size, hz < 100001 ? "%2.1fKHz" : "%3.0fKHz", (double)k);
}

int freq_propose(const int *counts)
{
    /* The proposal moves to any later entry whose count is at most 2 above the last accepted
       count. Counts {5,6,9,7,4} accept 1, reject 2 and accept 3 and 4, giving 4. With none
       accepted the result is 0. */
    int proposal = 0, reference = counts[0];
    for (int i = 1; i < FREQ_USABLE; i++)
        if (counts[i] - reference <= 2) {
            proposal = i;
            reference = counts[i];
        }
    return proposal;
}

int freq_report_noise(const int32_t *live8, const int32_t *base8)
{
    double worst = 0;
    for (int c = 0; c < 4; c++) {
        /* Corner c is the pair at 2c and 2c+1. The largest shift is rounded in units of 10000,
           half away from zero: 25000 gives 3. */
        double d = sensor_distance(live8[2 * c], live8[2 * c + 1], base8[2 * c], base8[2 * c + 1]);
        if (d > worst)
            worst = d;
    }
    return (int)lround(worst / 10000.0);
}
