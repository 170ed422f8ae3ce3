/* Sensor data without GTK: the id-9 stream parser, the .csv and .cse texts,
 * rotation, corner magnitudes, the scope's y and the frequency arithmetic. */
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "sensor.h"
#include "tcheck.h"

/* Tests the sensor module without any GUI: a stream parser that builds frames from 64-byte reports
   into one shared matrix, the saved-frame text and scrambling, rotation, corner magnitudes, the
   scope's y mapping and the frequency helpers. The parser cases share the static matrix and the
   frame counter, and setup clears both, so each case must call setup before feeding. Each test
   group records results through CHECK, and main returns the tally from tcheck_summary. */
static int16_t work[SENSOR_CELLS];
/* Counts on_frame callbacks; count_frame ignores both of its arguments. */
static int frames_seen;
static void count_frame(sensor_parser *p, void *ctx) { frames_seen++; }

static void setup(sensor_parser *p, int rows, int cols)
{
    /* Zeroing the whole parser first also clears the fields not set below, such as the state,
       tracking and snapshot flags. */
    memset(p, 0, sizeof *p);
    memset(work, 0, sizeof work);
    p->matrix = work;
    p->rows = rows;
    p->cols = cols;
    p->on_frame = count_frame;
    frames_seen = 0;
}

/* One id-9 report carrying n data bytes. */
static int feed(sensor_parser *p, const uint8_t *data, int n)
{
    /* Byte 0 holds the report id 9, byte 7 the data length and byte 8 onward the data, so only 56
       bytes fit; a longer n is cut off while byte 7 still says n. */
    uint8_t r[64] = {9};
    r[7] = (uint8_t)n;
    memcpy(r + 8, data, (size_t)(n > 56 ? 56 : n));
    return sensor_feed_report(p, r, 64);
}

/* Row bytes "@", row, values big-endian, CR into out; returns the length. */
static int row_bytes(uint8_t *out, int row, const int *v, int cols, int cr)
{
    int n = 0;
    out[n++] = '@';
    out[n++] = (uint8_t)row;
    for (int c = 0; c < cols; c++) {
        /* Values go out high byte first, so -2 becomes 0xFF 0xFE, and the parser must sign-extend
           it to read back -2. */
        out[n++] = (uint8_t)(v[c] >> 8);
        out[n++] = (uint8_t)v[c];
    }
    if (cr)
        out[n++] = 13;
    return n;
}

static void test_parser(void)
{
    sensor_parser p;
    uint8_t b[256];
    int v0[3] = {1, 2, 3}, v1[3] = {0x0102, -2, 300};

    TCASE("complete frame of 2 x 3");
    setup(&p, 2, 3);
    /* Each row of 3 values takes 2 + 6 + 1 = 9 bytes, so both rows fit in one 18-byte report. */
    int n = row_bytes(b, 0, v0, 3, 1);
    n += row_bytes(b + n, 1, v1, 3, 1);
    CHECK(feed(&p, b, n) == 1);
    /* Rows are stored with a stride of SENSOR_DIM, not cols, so row 1 starts at work[SENSOR_DIM]. */
    CHECK(work[0] == 1 && work[2] == 3 && work[SENSOR_DIM] == 0x0102 && work[SENSOR_DIM + 1] == -2);

    TCASE("a row split over reports");
    setup(&p, 2, 3);
    /* The first 5 bytes stop partway through row 0's values, so the parser must keep its position
       across reports to finish the frame on the second feed. */
    CHECK(feed(&p, b, 5) == 0);
    CHECK(feed(&p, b + 5, n - 5) == 1);

    TCASE("the last row without its carriage return");
    setup(&p, 2, 3);
    n = row_bytes(b, 0, v0, 3, 1);
    n += row_bytes(b + n, 1, v1, 3, 0);
    /* Even with a new '@' after it, the last row without its CR completes no frame, and the
       callback never fires. */
    b[n++] = '@';
    CHECK(feed(&p, b, n) == 0 && frames_seen == 0);

    TCASE("data length 0 and 57 are ignored");
    setup(&p, 1, 1);
    uint8_t one[5] = {'@', 0, 0, 7, 13};
    /* A 72-byte report is still accepted; byte 7 of 0, or of 57 (above the 56-byte room), leaves
       the parser idle, while 5 completes a 1 x 1 frame holding 7. */
    uint8_t r[72] = {9};
    r[7] = 0;
    memcpy(r + 8, one, 5);
    CHECK(sensor_feed_report(&p, r, 72) == 0 && p.state == SENSOR_IDLE);
    r[7] = 57;
    CHECK(sensor_feed_report(&p, r, 72) == 0 && p.state == SENSOR_IDLE);
    r[7] = 5;
    CHECK(sensor_feed_report(&p, r, 72) == 1 && work[0] == 7);

    TCASE("row or column beyond the counts returns to idle");
    setup(&p, 2, 1);
    uint8_t bad_row[] = {'@', 2, 0, 5};
    feed(&p, bad_row, 4);
    /* Row 2 is out of range when rows is 2, so the value 5 must not reach row 2's slot. */
    CHECK(p.state == SENSOR_IDLE && work[2 * SENSOR_DIM] == 0);
    /* With zero columns every row is rejected and nothing is written. */
    setup(&p, 1, 0);
    uint8_t zero_cols[] = {'@', 0, 9, 9, 13};
    CHECK(feed(&p, zero_cols, 5) == 0 && work[0] == 0);

    TCASE("another report id resets the parser");
    setup(&p, 1, 2);
    uint8_t part[] = {'@', 0, 0};
    feed(&p, part, 3);
    CHECK(p.state == SENSOR_LOW);
    /* A report with any other id drops the partial row left in SENSOR_LOW. */
    uint8_t other[64] = {115};
    sensor_feed_report(&p, other, 64);
    CHECK(p.state == SENSOR_IDLE);

    TCASE("snapshot arms at row 0; low and high tracked");
    setup(&p, 2, 1);
    p.track = 1;
    /* Starting low above and high below any 16-bit value lets the first frame set both. */
    p.low = 65536;
    p.high = 0;
    int a[1] = {-5}, c[1] = {40};
    n = row_bytes(b, 1, a, 1, 1);
    /* A request made while row 1 arrives does not become pending; only a frame that starts at row
       0 arms it. */
    p.snapshot_request = 1;
    feed(&p, b, n);
    CHECK(!p.snapshot_pending);
    n = row_bytes(b, 0, c, 1, 1);
    n += row_bytes(b + n, 1, a, 1, 1);
    CHECK(feed(&p, b, n) == 1);
    CHECK(p.snapshot_pending && p.low == -5 && p.high == 40);

    TCASE("several frames in one report");
    setup(&p, 1, 1);
    int z[1] = {9};
    n = 0;
    /* Eleven 1 x 1 frames of 5 bytes each make 55 bytes, just within 56, and feed returns the
       number of frames completed. */
    for (int i = 0; i < 11; i++)
        n += row_bytes(b + n, 0, z, 1, 1);
    CHECK(feed(&p, b, n) == 11);
}

static void test_files(void)
{
    TCASE(".csv of a raw frame of 2 x 3");
    static int16_t m[SENSOR_CELLS];
    m[0] = 1; m[1] = -2; m[2] = 300;
    m[SENSOR_DIM] = 4; m[SENSOR_DIM + 1] = 5; m[SENSOR_DIM + 2] = 32767;
    size_t len = 0;
    /* The expected text holds a header line of 65536, rows, cols and the three other arguments,
       then one line per row led by its index, with a comma after every field and CR LF after every
       line. */
    char *t = sensor_csv_text(m, 2, 3, 1, 2560, 512, &len);
    const char *want = "65536,2,3,1,2560,512,\r\n0,1,-2,300,\r\n1,4,5,32767,\r\n";
    CHECK(t && len == strlen(want) && memcmp(t, want, len) == 0);

    TCASE(".cse scrambling alternates the two keys");
    char *s = malloc(len);
    memcpy(s, t, len);
    unsigned long count = 0;
    sensor_cse_scramble(s, len, &count);
    CHECK(count == len);
    CHECK((uint8_t)s[0] == ((uint8_t)'6' ^ SENSOR_CSE_KEY_ODD));
    CHECK((uint8_t)s[1] == ((uint8_t)'5' ^ SENSOR_CSE_KEY_EVEN));
    /* Resetting count restarts the key alternation at the same position, so the second XOR pass
       restores the text. */
    count = 0;
    sensor_cse_scramble(s, len, &count);
    CHECK(memcmp(s, t, len) == 0);
    free(s);
    free(t);
}

static void test_rotation(void)
{
    static int16_t f[SENSOR_CELLS], d[SENSOR_CELLS];
    /* Each cell holds 10 * row + column, so a value names its source cell, e.g. 24 comes from row
       2, column 4. */
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 5; j++)
            f[i * SENSOR_DIM + j] = (int16_t)(10 * i + j);
    int dr, dc;
    TCASE("rotation 90 turns 3 x 5 into 5 x 3");
    sensor_rotate(f, 3, 5, 90, d, &dr, &dc);
    CHECK(dr == 5 && dc == 3);
    /* This is a clockwise turn: d[r][c] = f[2 - c][r], so d[0][0] = f[2][0] = 20 and d[4][2] =
       f[0][4] = 4. */
    CHECK(d[0] == 20 && d[2] == 0 && d[4 * SENSOR_DIM] == 24 && d[4 * SENSOR_DIM + 2] == 4);
    TCASE("rotation 180 and 270");
    sensor_rotate(f, 3, 5, 180, d, &dr, &dc);
    CHECK(dr == 3 && dc == 5 && d[0] == 24 && d[2 * SENSOR_DIM + 4] == 0);
    sensor_rotate(f, 3, 5, 270, d, &dr, &dc);
    CHECK(dr == 5 && dc == 3 && d[0] == 4 && d[2] == 24 && d[4 * SENSOR_DIM] == 0 && d[4 * SENSOR_DIM + 2] == 20);
    sensor_rotate(f, 3, 5, 0, d, &dr, &dc);
    CHECK(dr == 3 && dc == 5 && d[SENSOR_DIM + 3] == 13);
}

static void test_corners_and_scope(void)
{
    TCASE("magnitudes in double at the extremes");
    CHECK(sensor_magnitude(3, 4) == 5);
    /* INT32_MIN inputs show the math is done in double: the result is sqrt(2) * 2^31 rounded, with
       no integer overflow from the sign. */
    CHECK(sensor_magnitude(INT32_MIN, INT32_MIN) == round(sqrt(2.0) * 2147483648.0));
    CHECK(fabs(sensor_distance(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX) - sqrt(2.0) * 4294967295.0) < 1e-3);
    uint8_t raw[32];
    for (int i = 0; i < 32; i++)
        raw[i] = (uint8_t)(i * 9);
    int32_t v[8];
    sensor_read_corners(raw, v);
    /* Corner 0 is read little-endian from raw bytes 0 to 3 (0, 9, 18, 27); the 27u keeps the shift
       into the top byte unsigned. */
    CHECK(v[0] == (int32_t)(0 | 9 << 8 | 18 << 16 | 27u << 24));

    TCASE("scope y and scales");
    CHECK(strcmp(scope_scale_names[SCOPE_DEFAULT_SCALE], "100K/Div") == 0);
    CHECK(scope_scale_spans[SCOPE_DEFAULT_SCALE] == 1000000);
    CHECK(scope_screen_y(0, 400, 1000, 1) == 199);
    CHECK(scope_screen_y(0, 400, 1000, 0) == 359);
    CHECK(scope_screen_y(100, 400, 1000, 1) == 159);
    /* Values far beyond the span clamp to rows 399 and 1 instead of leaving the 400-pixel height. */
    CHECK(scope_screen_y(-10000, 400, 1000, 1) == 399);
    CHECK(scope_screen_y(10000, 400, 1000, 1) == 1);
}

static void test_frequency(void)
{
    TCASE("frequency table and register codes");
    CHECK(freq_code_of(0) == 0xEC && freq_code_of(55) == 0x10);
    CHECK(freq_index_of_register(0x28) == 49 && freq_table_hz[49] == 70135);
    CHECK(freq_index_of_register(0x1F) == 52 && freq_table_hz[52] == 95703);
    CHECK(freq_index_of_register(0x0C) == -1 && freq_index_of_register(0xF0) == -1);
    CHECK(!freq_code_usable(freq_code_of(0)) && freq_code_usable(freq_code_of(51)));
    /* Names round the table frequency to three significant digits, e.g. 70135 Hz becomes "70.1KHz"
       and 95703 becomes "95.7KHz". */
    static const char *names[5] = {"70.1KHz", "77.0KHz", "85.3KHz", "95.7KHz", "109KHz"};
    for (int i = 0; i < 5; i++) {
        char n[32];
        freq_usable_name(i, n, sizeof n);
        CHECK_STR(n, names[i]);
    }
    TCASE("proposals");
    static const struct {
        int counts[5];
        int proposal;
    } cases[] = {{{5, 6, 9, 7, 20}, 3}, {{4, 4, 4, 4, 4}, 4}, {{0, 10, 10, 10, 10}, 0}, {{9, 0, 3, 6, 8}, 1}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        CHECK(freq_propose(cases[i].counts) == cases[i].proposal);
    TCASE("report noise");
    int32_t base[8] = {1000, 0, 0, 0, 0, 0, 0, 0}, live[8] = {1000, 0, 30000, 40000, 0, 14999, 0, 0};
    /* Pair 1 is 50000 from the base, giving 50000 / 10000 = 5; the 14999 pair does not raise the
       result. */
    CHECK(freq_report_noise(live, base) == 5);
    int32_t far[8] = {INT32_MIN, INT32_MIN, 0, 0, 0, 0, 0, 0}, zero[8] = {INT32_MAX, INT32_MAX};
    /* The far pairs need sqrt(2) * (2^32 - 1) in double, which would overflow 32-bit integer
       differences. */
    CHECK(freq_report_noise(far, zero) == (int)lround(sqrt(2.0) * 4294967295.0 / 10000.0));
}

int main(void)
{
    test_parser();
    test_files();
    test_rotation();
    test_corners_and_scope();
    test_frequency();
    return tcheck_summary();
}
