/* Report decoding of the draw windows (layouts, contact tracking), the heat
 * ramp and the calibration targets, without a display. */
#include <string.h>

#include "mtparse.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tcheck.h"

typedef struct seen_contact {
    int index, x, y, down, prev;
} seen_contact;

/* Holds the contacts of the latest feed only, since feed resets nseen; any contact past the 256th
   is dropped rather than written out of bounds. */
static seen_contact seen[256];
static int nseen, reports_done, last_count;

/* Keeps each contact the parser reports and returns 1 every time; ctx goes unused because the sink
   below passes NULL. */
static int on_contact(void *ctx, int index, int x, int y, int down, int prev)
{
    if (nseen < 256)
        seen[nseen++] = (seen_contact){index, x, y, down, prev};
    return 1;
}

/* Counts completed reports and keeps the count passed with the last one, so a check can tell a
   refused report (no call at all) from an accepted one. */
static void on_done(void *ctx, int count)
{
    reports_done++;
    last_count = count;
}

static const mt_sink sink = {NULL, on_contact, on_done};

/* Builds a 64-byte report from n rows of {flags, id, x, y} with the simulator, clears the seen
   list, then parses it; the 7 is passed unchanged to every frame built here. */
static void feed(mt_parser *p, int format, int count, const int (*c)[4], int n)
{
    uint8_t r[64];
    tsim_frame_zyfa(r, format, count, 7, c, n);
    nseen = 0;
    mt_feed(p, r, 64, format, &sink);
}

static void test_layouts(void)
{
    TCASE("layouts and formats");
    CHECK(mt_format_of(0x40000) == 0 && mt_format_of(0x2000) == 1 && mt_format_of(0x20000) == 2);
    CHECK(mt_format_of(0x400000) == 3 && mt_format_of(0x800) == MT_FORMAT_PLAIN);
    /* The flags that mark a touching contact in each format: 3 for format 2 and 7 for the others,
       while flags 4 reads as lifted in all five. */
    static const int downs[5] = {7, 7, 3, 7, 7};
    for (int format = 0; format <= 4; format++) {
        mt_parser p;
        mt_reset(&p);
        const int c[2][4] = {{downs[format], 40, 1000, 2000}, {downs[format], 41, 30000, 32767}};
        /* A two-byte fragment goes in first; reports_done must still be 1 after the full frame, so
           the fragment alone yields no report. */
        uint8_t junk[2] = {0, 2};
        nseen = reports_done = 0;
        mt_feed(&p, junk, 2, format, &sink);
        feed(&p, format, 2, c, 2);
        CHECK(reports_done == 1 && last_count == 2);
        CHECK(nseen == 2);
        if (nseen == 2) {
            CHECK(seen[0].index == 0 && seen[0].x == 1000 && seen[0].down && !seen[0].prev);
            CHECK(seen[1].index == 1 && seen[1].x == 30000);
            /* Format 1 scales y by three quarters, so 2000 becomes 1500; the other formats keep
               the raw value. */
            int y0 = format == 1 ? 2000 * 3 / 4 : 2000;
            CHECK(seen[0].y == y0);
        }
        feed(&p, format, 2, c, 2); /* the same contacts move: down after down, same slots */
        CHECK(nseen == 2 && seen[0].index == 0 && seen[0].prev == 1 && seen[1].index == 1);
        const int lift[1][4] = {{4, 40, 1100, 2100}};
        feed(&p, format, 1, lift, 1);
        CHECK(nseen == 1 && seen[0].down == 0 && seen[0].prev == 1 && seen[0].index == 0);
        const int again[1][4] = {{downs[format], 42, 5, 5}};
        feed(&p, format, 1, again, 1); /* the freed slot is taken again */
        CHECK(nseen == 1 && seen[0].index == 0 && seen[0].down == 1 && seen[0].prev == 0);
    }

    TCASE("format 1 splits the screen");
    mt_parser p;
    mt_reset(&p);
    /* With bit 0x10 set, y 0 comes out as 24575, the same value the unflagged contact at y 32767
       gives (32767 * 3 / 4 = 24575). */
    const int bottom[1][4] = {{7 | 0x10, 1, 100, 0}}, top[1][4] = {{7, 2, 100, 32767}};
    feed(&p, 1, 1, bottom, 1);
    CHECK(nseen == 1 && seen[0].y == 24575);
    feed(&p, 1, 1, top, 1);
    CHECK(nseen == 1 && seen[0].y == 32767 * 3 / 4);

    TCASE("plain layout: eleventh contact, flags bit 2");
    mt_reset(&p);
    int c[10][4];
    for (int i = 0; i < 10; i++) {
        c[i][0] = 7;
        c[i][1] = 100 + i;
        c[i][2] = i * 10;
        c[i][3] = 0;
    }
    feed(&p, MT_FORMAT_PLAIN, 10, (const int (*)[4])c, 10);
    CHECK(nseen == 10 && seen[9].index == 9);
    /* After ten contacts, a new report with id 200 lands in slot 0 as a fresh contact and every
       other slot reads 65535, so the plain layout keeps no ids from the earlier report. */
    const int eleventh[2][4] = {{7, 200, 1, 1}, {3, 201, 1, 1}}; /* the second lacks bit 2: unused */
    feed(&p, MT_FORMAT_PLAIN, 2, eleventh, 2);
    CHECK(nseen == 1 && seen[0].index == 0 && seen[0].prev == 0);
    for (int i = 1; i < MT_PLAIN_SLOTS; i++)
        CHECK(p.plain_id[i] == 65535);
    CHECK(p.plain_id[0] == 200);

    TCASE("tracked formats: table full, count over 100");
    mt_reset(&p);
    /* Ids 0 to 99 are fed in ten reports and the last one lands at index 99, so tracked formats
       keep contacts across reports in up to 100 slots. */
    for (int k = 0; k < 10; k++) { /* 100 contacts in ten reports of ten */
        for (int i = 0; i < 10; i++) {
            c[i][0] = 7;
            c[i][1] = k * 10 + i;
        }
        feed(&p, 0, 10, (const int (*)[4])c, 10);
    }
    CHECK(nseen == 10 && seen[9].index == 99);
    const int one_more[1][4] = {{7, 150, 9, 9}};
    feed(&p, 0, 1, one_more, 1);
    CHECK(nseen == 1 && seen[0].index == 0 && seen[0].prev == 0);
    /* A count of 101 is refused outright, giving no contact and no completion, while a count of
       100 is accepted. */
    reports_done = 0;
    feed(&p, 0, 101, one_more, 1);
    CHECK(nseen == 0 && reports_done == 0);
    feed(&p, 0, 100, one_more, 1);
    CHECK(nseen == 1 && reports_done == 1);
}

static int pts[8][3], npts;
static void on_point(void *ctx, int touching, int x, int y)
{
    if (npts < 8) {
        pts[npts][0] = touching;
        pts[npts][1] = x;
        pts[npts][2] = y;
        npts++;
    }
}

static void test_single(void)
{
    TCASE("single-touch packets");
    st_parser st = {0};
    /* The 17-byte frame is fed as 9 then 8 bytes after a 2-byte fragment, so the single point
       shows that a packet split across calls is joined; the fourth argument picks the transport. */
    uint8_t f[17], u[11], junk[3] = {9, 0, 3};
    tsim_frame_tembra_hid(f, 1, 0x1234, 0x0567);
    npts = 0;
    st_feed(&st, junk, 2, 0, on_point, NULL);
    st_feed(&st, f, 9, 0, on_point, NULL);
    st_feed(&st, f + 9, 8, 0, on_point, NULL);
    CHECK(npts == 1 && pts[0][0] == 1 && pts[0][1] == 0x1234 && pts[0][2] == 0x0567);
    tsim_frame_tembra_usb(u, 0, 65535, 0);
    st_feed(&st, u, 11, 1, on_point, NULL);
    CHECK(npts == 2 && pts[1][0] == 0 && pts[1][1] == 65535);

    TCASE("single-touch packets: the transport changes in the middle of a packet");
    /* Only 14 of the 17 frame bytes arrive before the transport switches; that partial packet
       gives no point, and all four 11-byte frames that follow are decoded, taking npts from 2 to
       6. */
    st_feed(&st, f, 14, 0, on_point, NULL);
    for (int i = 0; i < 4; i++)
        st_feed(&st, u, 11, 1, on_point, NULL);
    CHECK(npts == 6 && pts[2][0] == 0 && pts[2][1] == 65535 && pts[5][1] == 65535);
}

static void test_heat_and_targets(void)
{
    TCASE("heat ramp");
    /* The ramp runs from blue at 0 to red at 255; 256 lies outside it and gives a grey written in
       lower case. */
    CHECK_STR(draw_heat_colour(0), "#0000FF");
    CHECK_STR(draw_heat_colour(64), "#00FFFE");
    CHECK_STR(draw_heat_colour(128), "#01FF00");
    CHECK_STR(draw_heat_colour(192), "#FFFC00");
    CHECK_STR(draw_heat_colour(255), "#FF0000");
    CHECK_STR(draw_heat_colour(256), "#c0c0c0");
    /* Worked values: 50 of 100 gives 128, 200 of 100 is clamped to 255, -5 to 0, and 0.5 of 256
       gives 1 rather than 0. */
    CHECK(draw_heat_index(50, 100) == 128 && draw_heat_index(200, 100) == 255 && draw_heat_index(-5, 100) == 0);
    CHECK(draw_heat_index(0.5, 256) == 1);

    TCASE("calibration targets");
    int t[4];
    /* At 1920x1440 mode 0 puts x at 240 and 1680, an eighth in from each side; mode 1 gives the
       same y values (945, 135) that cal_targets gives for height 1080. */
    cli_cal_targets(1920, 1440, 0, t);
    CHECK(t[1] == 1395 && t[3] == 1125 && t[0] == 240 && t[2] == 1680);
    cli_cal_targets(1920, 1440, 1, t);
    CHECK(t[1] == 945 && t[3] == 135);
    cal_targets(1920, 1080, t);
    CHECK(t[0] == 240 && t[1] == 945 && t[2] == 1680 && t[3] == 135);
}

int main(void)
{
    test_layouts();
    test_single();
    test_heat_and_targets();
    return tcheck_summary();
}
