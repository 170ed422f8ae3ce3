/* Decoding of the touch reports that the draw windows show: report assembly,
 * the ZYFA report layouts and contact tracking, and the TEMBRA single-touch
 * packets. Free of GTK: the window draws through the sink. */
#ifndef TAPCAL_MTPARSE_H
#define TAPCAL_MTPARSE_H

#include <stdint.h>

#include "frame.h"

#define MT_CONTACTS 100
#define MT_PLAIN_SLOTS 10

/* Report formats (ZYFA identify, Part of the command sets). */
enum { MT_FORMAT_0 = 0, MT_FORMAT_1 = 1, MT_FORMAT_2 = 2, MT_FORMAT_3 = 3, MT_FORMAT_PLAIN = 4 };

typedef struct mt_record {
    uint8_t flags;
    uint8_t id;
    uint16_t x, y;
} mt_record;

typedef struct mt_sink {
    void *ctx;
    /* One contact: table index, coordinates in 0..32767 (format 1 already
     * split), its down state now and in the last report. Returns 0 to stop
     * handling the report (the window closed). */
    int (*contact)(void *ctx, int index, int x, int y, int down, int prev_down);
    /* The report is handled: its contact count. */
    void (*report_done)(void *ctx, int count);
} mt_sink;

typedef struct mt_parser {
    frame_asm assembly;
    mt_record table[4][MT_CONTACTS];
    uint16_t plain_id[MT_PLAIN_SLOTS];
    uint8_t down[MT_CONTACTS], last_down[MT_CONTACTS];
} mt_parser;

/* The format selected by ZYFA mode flags. */
int mt_format_of(uint32_t mode_flags);
/* Clears all contact state (tables, slots, down states) and assembly. */
void mt_reset(mt_parser *p);
/* Feeds report bytes; complete 64-byte reports are handled by the format. */
void mt_feed(mt_parser *p, const uint8_t *bytes, int length, int format, const mt_sink *sink);
/* Handles one complete report; returns 0 when it was dropped (count > 100). */
int mt_handle_report(mt_parser *p, const uint8_t *r, int format, const mt_sink *sink);

/* TEMBRA single-touch packets. */
typedef struct st_parser {
    frame_asm assembly;
} st_parser;

/* A complete packet: touching flag and the raw X and Y (already inverted
 * for libusb is not done here: see st_feed's usb flag). */
typedef void (*st_point)(void *ctx, int touching, int x, int y);
/* usb = 0: packets of 17 bytes from a byte 3; 1: 11 bytes from a byte 1. */
void st_feed(st_parser *p, const uint8_t *bytes, int length, int usb, st_point point, void *ctx);

#endif
