/* libFuzzer target: the touch frame assembly of the Terminal, linearization
 * and prove windows, with the controller changing between reports. The
 * input is a run of reports, each a control byte (the controller kind and
 * port type that the program sees when the report arrives), a length byte
 * and up to 64 report bytes. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "ctlids.h"
#include "frame.h"

typedef struct expect {
    const frame_stream *stream;
} expect;

static int on_frame(void *ctx, const uint8_t *frame, int size)
{
    const expect *e = ctx;
    if (!e->stream || size != e->stream->size || !e->stream->is_start(frame[0]))
        abort();
    return 1;
}

static void feed(frame_asm *a, const frame_stream *s, const uint8_t *bytes, int n)
{
    expect e = {s};
    frame_feed(a, s, bytes, n, on_frame, &e);
    if (a->count < 0 || a->count >= FRAME_MAX || (s && a->count >= s->size) || (!s && a->count != 0))
        abort();
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* On the heap with the buffer last: a write past it leaves the block. */
    frame_asm *any = malloc(sizeof *any), *tembra = malloc(sizeof *tembra);
    frame_reset(any);
    frame_reset(tembra);
    size_t at = 0;
    while (at + 2 <= size) {
        const int kind = data[at] % 5, port = data[at] / 5 % 3;
        size_t n = data[at + 1] % (FRAME_MAX + 1);
        at += 2;
        if (n > size - at)
            n = size - at;
        feed(any, frame_stream_of(kind, port), data + at, (int)n);
        feed(tembra, frame_tembra_stream_of(kind, port), data + at, (int)n);
        at += n;
    }
    free(any);
    free(tembra);
    return 0;
}
