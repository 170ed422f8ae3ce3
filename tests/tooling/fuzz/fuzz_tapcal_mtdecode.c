/* libFuzzer target: the draw windows' touch report decoding. The first byte
 * picks the report format (0 to 3, plain) and how the rest is cut into
 * reads; the rest goes through report assembly, the layouts and contact
 * tracking, and through the single-touch packet assembly of both
 * transports. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "mtparse.h"

static int on_contact(void *ctx, int index, int x, int y, int down, int prev)
{
    if (index < 0 || index >= MT_CONTACTS || x < 0 || x > 65535 || y < 0 || y > 65535 || (down & ~1) || (prev & ~1))
        abort();
    return 1;
}

static void on_done(void *ctx, int count)
{
    if (count < 0 || count > 100)
        abort();
}

static void on_point(void *ctx, int touching, int x, int y)
{
    if (x < 0 || x > 65535 || y < 0 || y > 65535)
        abort();
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static mt_parser p;
    mt_reset(&p);
    const int format = data[0] % 5;
    const size_t chunk = 1 + (data[0] >> 3) % 64;
    const mt_sink sink = {NULL, on_contact, on_done};
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        mt_feed(&p, data + at, (int)n, format, &sink);
    }
    for (int usb = 0; usb < 2; usb++) {
        st_parser st = {0};
        st_feed(&st, data + 1, (int)(size - 1), usb, on_point, NULL);
    }
    return 0;
}
