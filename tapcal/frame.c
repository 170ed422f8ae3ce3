/* Byte-wise frame assembly (see frame.h). */
#include "frame.h"

#include <string.h>

#include "ctlids.h"

static int tembra_hid_start(uint8_t b) { return b == 3; }
static int tembra_usb_start(uint8_t b) { return b == 1; }

static int zyfa_start(uint8_t b)
{
    switch (b) {
    case 16: case 19: case 20: case 22: case 23: case 115: case 116: case 118: case 119: return 1;
    default: return 0;
    }
}

static int zyfa_draw_start(uint8_t b) { return b == 1 || b == 7 || zyfa_start(b); }

const frame_stream frame_tembra_hid = {17, tembra_hid_start};
const frame_stream frame_tembra_usb = {11, tembra_usb_start};
const frame_stream frame_zyfa = {64, zyfa_start};
const frame_stream frame_zyfa_draw = {64, zyfa_draw_start};

void frame_reset(frame_asm *a)
{
    a->stream = NULL;
    a->count = 0;
}

void frame_feed(frame_asm *a, const frame_stream *stream, const uint8_t *bytes, int length, frame_done done,
                void *ctx)
{
    if (stream != a->stream || a->count < 0 || (stream && a->count >= stream->size) || a->count >= FRAME_MAX) {
        a->stream = stream;
        a->count = 0;
    }
    if (!stream || stream->size < 1 || stream->size > FRAME_MAX)
        return;
    /* A report read while no frame is half read begins with its report id:
     * one that no frame of this stream starts with is a report of another
     * mode (the four corners, the sensor matrix), whose values may hold
     * frame starts. It is skipped whole. */
    if (a->count == 0 && length > 0 && !stream->is_start(bytes[0]))
        return;
    for (int i = 0; i < length; i++) {
        if (a->count == 0 && !stream->is_start(bytes[i]))
            continue;
        a->buf[a->count++] = bytes[i];
        if (a->count < stream->size)
            continue;
        uint8_t frame[FRAME_MAX];
        memcpy(frame, a->buf, (size_t)stream->size);
        a->count = 0;
        if (done && !done(ctx, frame, stream->size))
            return;
        a->stream = stream; /* the handler may have reset the assembler */
    }
}

const frame_stream *frame_stream_of(int kind, int port_type)
{
    if (kind == CTL_KIND_TEMBRA_HID && port_type == CTL_PORT_HIDRAW)
        return &frame_tembra_hid;
    if ((kind == CTL_KIND_TEMBRA_USB_STREAM || kind == CTL_KIND_TEMBRA_USB) && port_type == CTL_PORT_LIBUSB)
        return &frame_tembra_usb;
    if (kind == CTL_KIND_ZYFA)
        return &frame_zyfa;
    return NULL;
}

const frame_stream *frame_tembra_stream_of(int kind, int port_type)
{
    return kind == CTL_KIND_ZYFA ? NULL : frame_stream_of(kind, port_type);
}
