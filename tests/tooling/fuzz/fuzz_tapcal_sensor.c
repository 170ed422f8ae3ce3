/* Tapcal's id-9 sensor stream parser, fed report by report: the first two
 * bytes give the frame geometry (columns, rows, as block 7 holds them), the
 * rest is cut into 64-byte input reports. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "sensor.h"

static int16_t matrix[SENSOR_CELLS];

static void on_frame(sensor_parser *p, void *ctx)
{
    /* what the windows do with a frame: rotate it and write its text */
    static int16_t shown[SENSOR_CELLS];
    int dr, dc;
    sensor_rotate(p->matrix, p->rows, p->cols, 90 * (int)(p->frames % 4), shown, &dr, &dc);
    size_t len;
    char *t = sensor_csv_text(shown, dr, dc, 1, 256, 0, &len);
    unsigned long count = 0;
    if (t)
        sensor_cse_scramble(t, len, &count);
    free(t);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    sensor_parser p;
    memset(&p, 0, sizeof p);
    p.matrix = matrix;
    p.cols = data[0];
    p.rows = data[1];
    p.track = 1;
    p.low = 65536;
    p.snapshot_request = 1;
    p.on_frame = on_frame;
    for (size_t at = 2; at < size; at += 64) {
        size_t n = size - at < 64 ? size - at : 64;
        sensor_feed_report(&p, data + at, (int)n);
    }
    return 0;
}
