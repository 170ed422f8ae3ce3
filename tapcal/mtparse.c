/* Touch report decoding for the draw windows (see mtparse.h). */
#include "mtparse.h"

#include <string.h>

/* Tests the mode bits in the order shown and returns the format of the first one set, so a mode
   with several of these bits gets the earliest; a mode with none of them falls back to the plain
   layout. */
int mt_format_of(uint32_t mode)
{
    if (mode & 0x40000)
        return MT_FORMAT_0;
    if (mode & 0x2000)
        return MT_FORMAT_1;
    if (mode & 0x20000)
        return MT_FORMAT_2;
    if (mode & 0x400000)
        return MT_FORMAT_3;
    return MT_FORMAT_PLAIN;
}

/* An empty entry has flags 0 and id 255: handle_tracked treats flags 0 as a free entry and skips
   report records whose id is 255. */
static void clear_table(mt_record *t)
{
    for (int i = 0; i < MT_CONTACTS; i++) {
        t[i].flags = 0;
        t[i].id = 255;
        t[i].x = t[i].y = 0;
    }
}

/* The memset zeroes the assembly state and both down arrays; the loops then restore the non-zero
   empty markers (id 255 in all four tracked tables, 65535 in each plain slot), which a zero fill
   would not give. */
void mt_reset(mt_parser *p)
{
    memset(p, 0, sizeof *p);
    for (int f = 0; f < 4; f++)
        clear_table(p->table[f]);
    for (int i = 0; i < MT_PLAIN_SLOTS; i++)
        p->plain_id[i] = 65535;
}

/* Per format: records per report, bytes per record, the report offset of the contact count, the
   flag bits that must all be set for a contact to be down, and the offsets of the little-endian X
   and Y inside a record. */
static const struct {
    int records, size, count_at, down_mask, x_at, y_at;
} layouts[5] = {
    {10, 6, 61, 7, 2, 4},  /* format 0 */
    {6, 10, 61, 7, 2, 4},  /* format 1 */
    {4, 15, 61, 3, 2, 6},  /* format 2 */
    {7, 8, 57, 7, 2, 4},   /* format 3 */
    {10, 6, 61, 7, 2, 4},  /* plain */
};

static mt_record record_at(const uint8_t *r, int format, int i)
{
    /* Records start after report byte 0; e.g. in format 1, record 2 starts at 1 + 2 * 10 = 21 and
       its X is at bytes 23..24. */
    const uint8_t *b = r + 1 + i * layouts[format].size;
    mt_record rec;
    rec.flags = b[0];
    rec.id = b[1];
    rec.x = (uint16_t)(b[layouts[format].x_at] | b[layouts[format].x_at + 1] << 8);
    rec.y = (uint16_t)(b[layouts[format].y_at] | b[layouts[format].y_at + 1] << 8);
    return rec;
}

static int is_down(const mt_record *rec, int format)
{
    /* Every bit of the mask must be set: with mask 7, flags 0x07 is down but 0x05 is not. */
    return (rec->flags & layouts[format].down_mask) == layouts[format].down_mask;
}

static int screen_y(const mt_record *rec, int format)
{
    /* Format 1 folds two bands into Y: with flag 0x10 the value is quartered and lifted by 24575,
       otherwise scaled to three quarters; y 32764 gives 24573 without the flag and 8191 + 24575 =
       32766 with it. */
    if (format == MT_FORMAT_1)
        return (rec->flags & 0x10) ? rec->y / 4 + 24575 : rec->y * 3 / 4;
    return rec->y;
}

/* The first pass stores every record with non-zero flags, matching an occupied entry by id or else
   taking the first free one. The second pass reports each record to the sink by table index, so
   all records are placed before any callback runs. */
static int handle_tracked(mt_parser *p, const uint8_t *r, int format, const mt_sink *sink)
{
    mt_record *t = p->table[format];
    const int n = layouts[format].records;
    for (int i = 0; i < n; i++) {
        mt_record rec = record_at(r, format, i);
        if (rec.flags == 0)
            continue;
        int idx = -1;
        for (int k = 0; k < MT_CONTACTS && idx < 0; k++)
            if (t[k].flags != 0 && t[k].id == rec.id)
                idx = k;
        for (int k = 0; k < MT_CONTACTS && idx < 0; k++)
            if (t[k].flags == 0)
                idx = k;
        /* With all MT_CONTACTS entries occupied and no id match, the table and both down arrays
           are dropped and the record restarts at index 0, so the sink sees prev_down 0. */
        if (idx < 0) {
            clear_table(t);
            memset(p->down, 0, sizeof p->down);
            memset(p->last_down, 0, sizeof p->last_down);
            idx = 0;
        }
        t[idx] = rec;
    }
    for (int i = 0; i < n; i++) {
        mt_record rec = record_at(r, format, i);
        /* A record with flags 0 is not stored by the first pass, but if its id is still tracked it
           is found here and, being not down, releases that entry. */
        if (rec.id == 255)
            continue;
        int idx = -1;
        for (int k = 0; k < MT_CONTACTS && idx < 0; k++)
            if (t[k].id == rec.id && t[k].flags != 0)
                idx = k;
        if (idx < 0)
            continue;
        int down = is_down(&rec, format);
        p->down[idx] = (uint8_t)down;
        int prev = p->last_down[idx];
        /* The entry is freed before the callback so a later report can reuse the index, while prev
           still tells the sink this report is a lift. */
        if (!down) {
            t[idx].flags = 0;
            t[idx].id = 255;
        }
        int go_on = sink && sink->contact ? sink->contact(sink->ctx, idx, rec.x, screen_y(&rec, format), down, prev) : 1;
        /* last_down is updated even when the sink asks to stop, so the next report compares
           against this one. */
        p->last_down[idx] = (uint8_t)down;
        if (!go_on)
            return 0;
    }
    return 1;
}

/* Plain reports skip the tracking tables: records without flag bit 4 are ignored, and each id
   holds one of the MT_PLAIN_SLOTS slots (65535 marks a free one) until a record for it is not
   down. */
static int handle_plain(mt_parser *p, const uint8_t *r, const mt_sink *sink)
{
    for (int i = 0; i < layouts[MT_FORMAT_PLAIN].records; i++) {
        mt_record rec = record_at(r, MT_FORMAT_PLAIN, i);
        if (!(rec.flags & 4))
            continue;
        int slot = -1;
        for (int k = 0; k < MT_PLAIN_SLOTS && slot < 0; k++)
            if (p->plain_id[k] == rec.id)
                slot = k;
        for (int k = 0; k < MT_PLAIN_SLOTS && slot < 0; k++)
            if (p->plain_id[k] == 65535)
                slot = k;
        /* When all slots belong to other ids, every slot is freed, both down arrays are cleared
           and this id takes slot 0. */
        if (slot < 0) {
            for (int k = 0; k < MT_PLAIN_SLOTS; k++)
                p->plain_id[k] = 65535;
            memset(p->down, 0, sizeof p->down);
            memset(p->last_down, 0, sizeof p->last_down);
            slot = 0;
        }
        p->plain_id[slot] = rec.id;
        int down = is_down(&rec, MT_FORMAT_PLAIN);
        p->down[slot] = (uint8_t)down;
        int prev = p->last_down[slot];
        if (!down)
            p->plain_id[slot] = 65535;
        int go_on = sink && sink->contact ? sink->contact(sink->ctx, slot, rec.x, rec.y, down, prev) : 1;
        p->last_down[slot] = (uint8_t)down;
        if (!go_on)
            return 0;
    }
    return 1;
}

int mt_handle_report(mt_parser *p, const uint8_t *r, int format, const mt_sink *sink)
{
    /* Any out-of-range format is read as plain, which keeps the layouts index in bounds. */
    if (format < 0 || format > MT_FORMAT_PLAIN)
        format = MT_FORMAT_PLAIN;
    /* The count byte is checked before any record: above 100 the report is dropped with no sink
       call and no table change. */
    int count = r[layouts[format].count_at];
    if (count > 100)
        return 0;
    int go_on = format == MT_FORMAT_PLAIN ? handle_plain(p, r, sink) : handle_tracked(p, r, format, sink);
    /* report_done runs only if no contact callback asked to stop; the return is still 1, since 0
       means only a dropped count. */
    if (go_on && sink && sink->report_done)
        sink->report_done(sink->ctx, count);
    return 1;
}

typedef struct mt_feed_ctx {
    mt_parser *p;
    int format;
    const mt_sink *sink;
} mt_feed_ctx;

static int mt_report(void *ctx, const uint8_t *report, int size)
{
    const mt_feed_ctx *c = ctx;
    mt_handle_report(c->p, report, c->format, c->sink);
    return 1;
}

/* Bytes go through p->assembly, kept in the parser between calls; the format is clamped here too
   because the context carries it to every report of this call. */
void mt_feed(mt_parser *p, const uint8_t *bytes, int length, int format, const mt_sink *sink)
{
    if (format < 0 || format > MT_FORMAT_PLAIN)
        format = MT_FORMAT_PLAIN;
    mt_feed_ctx c = {p, format, sink};
    frame_feed(&p->assembly, &frame_zyfa_draw, bytes, length, mt_report, &c);
}

typedef struct st_feed_ctx {
    int usb;
    st_point point;
    void *ctx;
} st_feed_ctx;

static int st_packet(void *ctx, const uint8_t *f, int size)
{
    const st_feed_ctx *c = ctx;
    /* USB packets count as touching when both top bits of byte 2 are set, HID packets when byte 2
       is exactly 3; X and Y are little-endian at bytes 3..6 in both. */
    int touching = c->usb ? (f[2] & 0xC0) == 0xC0 : f[2] == 3;
    int x = f[3] | f[4] << 8, y = f[5] | f[6] << 8;
    if (c->point)
        c->point(c->ctx, touching, x, y);
    return 1;
}

/* The usb flag selects both the frame description and the touching test in st_packet; with a NULL
   point callback packets are assembled but nothing is reported. */
void st_feed(st_parser *p, const uint8_t *bytes, int length, int usb, st_point point, void *ctx)
{
    st_feed_ctx c = {usb, point, ctx};
    frame_feed(&p->assembly, usb ? &frame_tembra_usb : &frame_tembra_hid, bytes, length, st_packet, &c);
}
