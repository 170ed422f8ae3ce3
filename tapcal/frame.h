/* Byte-wise assembly of touch frames out of the controller's input reports,
 * for every window that reads them (Terminal, draw windows, linearization,
 * prove). Free of GTK. */
#ifndef TAPCAL_FRAME_H
#define TAPCAL_FRAME_H

#include <stdint.h>

#define FRAME_MAX 64

/* A stream of frames: the frame size and the bytes that may start a frame. */
typedef struct frame_stream {
    int size; /* 1 to FRAME_MAX */
    int (*is_start)(uint8_t b);
} frame_stream;

/* TEMBRA on hidraw: 17 bytes from a byte 3. */
extern const frame_stream frame_tembra_hid;
/* TEMBRA on libusb: 11 bytes from a byte 1. */
extern const frame_stream frame_tembra_usb;
/* ZYFA as the Terminal reads it: 64 bytes from a report id (16, 19, 20, 22,
 * 23, 115, 116, 118 or 119). */
extern const frame_stream frame_zyfa;
/* ZYFA as the draw windows read it: the same and the ids 1 and 7. */
extern const frame_stream frame_zyfa_draw;

/* The frame being assembled. The bytes held belong to one stream; bytes of
 * another stream (the controller changed while a frame was half read) start
 * again from a frame start. */
typedef struct frame_asm {
    const frame_stream *stream;
    int count;
    uint8_t buf[FRAME_MAX];
} frame_asm;

/* One complete frame (a copy: the handler may reset the assembler). Returns
 * 0 to leave the rest of the report unread (the reader went away). */
typedef int (*frame_done)(void *ctx, const uint8_t *frame, int size);

void frame_reset(frame_asm *a);
/* Feeds report bytes of a stream; NULL is a stream that nobody reads (the
 * bytes and any half frame are dropped). A report fed while no frame is half
 * read whose first byte starts no frame (a report of another id) is skipped
 * whole. */
void frame_feed(frame_asm *a, const frame_stream *stream, const uint8_t *bytes, int length, frame_done done,
                void *ctx);

/* The touch stream of a controller kind on a port type (kinds and port
 * types of ctlids.h), or NULL for none. */
const frame_stream *frame_stream_of(int kind, int port_type);
/* The same for the TEMBRA kinds alone (NULL for ZYFA). */
const frame_stream *frame_tembra_stream_of(int kind, int port_type);

#endif
