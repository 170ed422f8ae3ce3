/* The linearization capture and fit without a display: target colours,
 * orientations, packing, synthetic distortions and the failures. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "linfit.h"
#include "tcheck.h"

typedef void (*distort_fn)(double tx, double ty, double *x, double *y);

/* Identity distortion: every target is reported exactly where it is, so the fit should need no
   correction. */
static void d_linear(double tx, double ty, double *x, double *y)
{
    *x = tx;
    *y = ty;
}
/* Constant offset of +37 in x and -25 in y, applied the same way to every target. */
static void d_shift(double tx, double ty, double *x, double *y)
{
    *x = tx + 37;
    *y = ty - 25;
}
/* Scales each axis about the origin and then offsets it, so a target at (1000, 1000) is reported
   at (900, 960). */
static void d_scale(double tx, double ty, double *x, double *y)
{
    *x = 100 + tx * 0.8;
    *y = 60 + ty * 0.9;
}
static void d_rotate(double tx, double ty, double *x, double *y)
{
    /* Turns every target by 0.02 radians about (1024, 1024); a target at the centre stays at
       (1024, 1024). */
    double a = 0.02, cx = 1024, cy = 1024;
    *x = cx + (tx - cx) * cos(a) - (ty - cy) * sin(a);
    *y = cy + (tx - cx) * sin(a) + (ty - cy) * cos(a);
}
static void d_bow(double tx, double ty, double *x, double *y)
{
    /* u and v are the offsets from 1024 divided by 1024. x bows out by up to 30 where ty is 1024,
       falling to 0 where u is ±1; y bows by up to 25 the same way along x. */
    double u = (ty - 1024) / 1024, v = (tx - 1024) / 1024;
    *x = tx + 30 * (1 - u * u);
    *y = ty - 25 * (1 - v * v);
}

/* Captured points as the sensor reports them: the point meant for fit index
 * i sits at capture index order[i]. */
static void synth(distort_fn d, int orientation, int *cx, int *cy)
{
    /* For the given orientation, order maps each fit index to the capture index where the sensor
       would have reported that target. */
    const int *order = lin_order(orientation);
    for (int i = 0; i < LIN_TARGETS; i++) {
        double x, y;
        d(lin_target_x(i), lin_target_y(i), &x, &y);
        /* Rounds to the nearest integer, since the capture and fit take integer sensor
           coordinates. */
        cx[order[i]] = (int)lround(x);
        cy[order[i]] = (int)lround(y);
    }
}

/* Drives the capture one frame at a time and checks the colour codes it sets. After a reset,
   target 0 is 5 and every other target is 11; 3, 7 and 13 then mark the states traced below. */
static void test_capture_colours(void)
{
    TCASE("capture colours");
    lin_capture c;
    lin_capture_reset(&c);
    /* Checked right after reset, before any frame is stepped. */
    CHECK(c.colour[0] == 5 && c.colour[1] == 11 && c.colour[24] == 11);
    /* no touch at all */
    CHECK(lin_capture_step(&c, 0, 0, 0) == LIN_STEP_REDRAW);
    /* A frame with no touch still asks for a redraw, and target 0 goes from 5 to 3 without
       advancing. */
    CHECK(c.colour[0] == 3 && c.current == 0);
    /* 120 frames then lift: too early */
    for (int i = 0; i < 120; i++)
        lin_capture_step(&c, 1, 500, 500);
    /* After 120 held frames the test accepts either colour 3 or 5: the hold is not yet long
       enough. */
    CHECK(c.colour[0] == 3 || c.colour[0] == 5);
    lin_capture_step(&c, 0, 0, 0);
    CHECK(c.colour[0] == 3 && c.current == 0);
    /* 121 frames: enough (7); lift takes the point */
    int r = 0;
    /* 121 frames with jitter of 0..2 in x and 0..4 in y: enough frames for colour 7, and the
       spread stays within limits. */
    for (int i = 0; i < 121; i++)
        r = lin_capture_step(&c, 1, 100 + i % 3, 200 + i % 5);
    CHECK(r == LIN_STEP_REDRAW && c.colour[0] == 7);
    lin_capture_step(&c, 0, 0, 0);
    CHECK(c.current == 1 && c.colour[0] == 11 && c.colour[1] == 5);
    /* The stored point only has to lie inside the jittered ranges, 100..102 and 200..204. */
    CHECK(c.cap_x[0] >= 100 && c.cap_x[0] <= 102 && c.cap_y[0] >= 200 && c.cap_y[0] <= 204);
    /* a spread over 20 in the samples used: 13, same target */
    for (int i = 0; i < 130; i++)
        lin_capture_step(&c, 1, 300 + (i % 2) * 21, 300);
    lin_capture_step(&c, 0, 0, 0);
    CHECK(c.current == 1 && c.colour[1] == 13);
    /* a spread of exactly 20 passes */
    for (int i = 0; i < 130; i++)
        lin_capture_step(&c, 1, 300 + (i % 2) * 20, 300);
    lin_capture_step(&c, 0, 0, 0);
    CHECK(c.current == 2 && c.cap_x[1] == 310);
    /* stepping back */
    lin_capture_back(&c);
    CHECK(c.current == 1 && c.colour[1] == 5 && c.colour[2] == 11);
    /* the last lift ends the capture */
    while (c.current < LIN_TARGETS - 1) {
        for (int i = 0; i < 121; i++)
            lin_capture_step(&c, 1, 700, 700);
        lin_capture_step(&c, 0, 0, 0);
    }
    for (int i = 0; i < 121; i++)
        lin_capture_step(&c, 1, 700, 700);
    CHECK(lin_capture_step(&c, 0, 0, 0) == LIN_STEP_DONE);
}

static void test_orientation_and_pack(void)
{
    TCASE("orientation and packing");
    /* Orientation is chosen from the point given. For these four inputs, high x and high y give
       12, high x and low y give 9, low x and high y give 3, and near the middle gives 6. */
    CHECK(lin_orientation(1500, 1500) == 12);
    CHECK(lin_orientation(1500, 100) == 9);
    CHECK(lin_orientation(100, 1500) == 3);
    CHECK(lin_orientation(1022, 1022) == 6);
    /* For these inputs the results match halving toward zero and then clamping to the signed byte
       range: -300 gives -128, 300 gives 127, -3 gives -1, and 5 gives 2. */
    CHECK(lin_pack_value(-300) == -128);
    CHECK(lin_pack_value(300) == 127);
    CHECK(lin_pack_value(-3) == -1);
    CHECK(lin_pack_value(5) == 2);
    /* orientation 12 takes the points in reverse: the first from capture 24 */
    int cx[25], cy[25];
    synth(d_linear, 12, cx, cy);
    lin_fit f;
    CHECK(lin_fit_run(&f, cx, cy) == 0);
    CHECK(f.orientation == 12);
    /* This is not a plain reversal: fit point 1 comes from capture 19 and fit point 5 from capture
       23. Read as a 5 by 5 grid in rows, the order turns the grid half way round and swaps rows
       with columns. */
    CHECK(f.px[0] == cx[24] && f.py[0] == cy[24] && f.px[24] == cx[0] && f.py[24] == cy[0]);
    CHECK(f.px[1] == cx[19] && f.px[5] == cx[23]);
}

static void test_linear_zero_block(void)
{
    TCASE("a linear sensor gives 50 zero bytes");
    /* Checks each of the four orientations that lin_orientation can return in the test above. */
    static const int orient[4] = {12, 9, 3, 6};
    for (int o = 0; o < 4; o++) {
        int cx[25], cy[25];
        synth(d_linear, orient[o], cx, cy);
        lin_fit f;
        /* With the identity distortion, the 50-byte correction block must come out all zero. */
        uint8_t zero[50] = {0};
        CHECK(lin_fit_run(&f, cx, cy) == 0);
        CHECK(f.orientation == orient[o]);
        CHECK(memcmp(f.block, zero, 50) == 0);
    }
}

static void test_distortions(void)
{
    static const struct {
        const char *name;
        distort_fn d;
    } cases[] = {{"shift", d_shift}, {"scale", d_scale}, {"rotation", d_rotate}, {"bow", d_bow}};
    static const int orient[4] = {12, 9, 3, 6};
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++)
        for (int o = 0; o < 4; o++) {
            TCASE(cases[k].name);
            int cx[25], cy[25];
            synth(cases[k].d, orient[o], cx, cy);
            lin_fit f;
            CHECK(lin_fit_run(&f, cx, cy) == 0);
            CHECK(f.orientation == orient[o]);
            /* the measured (scaled) point less its correction lands on the target */
            int worst = 0;
            for (int i = 0; i < 25; i++) {
                int dx, dy;
                /* sx and sy are the measured points as the fit scales them; subtracting the
                   correction returned in dx and dy should land on the target. */
                CHECK(lin_correct_point(&f, f.sx[i], f.sy[i], &dx, &dy) == 0);
                int ex = abs(f.sx[i] - dx - lin_target_x(i)), ey = abs(f.sy[i] - dy - lin_target_y(i));
                if (ex > worst)
                    worst = ex;
                if (ey > worst)
                    worst = ey;
            }
            /* Prints the case and orientation before the check, so a failing combination can be
               identified. */
            if (worst > 2)
                fprintf(stderr, "  %s @%d: worst %d\n", cases[k].name, orient[o], worst);
            CHECK(worst <= 2);
        }
}

static void test_failures(void)
{
    TCASE("identical samples fail and write nothing");
    int cx[25], cy[25];
    for (int i = 0; i < 25; i++)
        cx[i] = cy[i] = 700;
    lin_fit f;
    /* Fills the whole struct with 0x55, so a zero block afterwards proves lin_fit_run cleared it
       on failure. */
    memset(&f, 0x55, sizeof f);
    CHECK(lin_fit_run(&f, cx, cy) == -1);
    CHECK(f.failed == 1);
    uint8_t zero[50] = {0};
    CHECK(memcmp(f.block, zero, 50) == 0);

    TCASE("a folded grid fails");
    synth(d_linear, 6, cx, cy);
    /* Swaps two captured points, both x and y, so the neighbouring targets are reported in each
       other's places. */
    int t = cx[6];
    cx[6] = cx[7];
    cx[7] = t;
    t = cy[6];
    cy[6] = cy[7];
    cy[7] = t;
    CHECK(lin_fit_run(&f, cx, cy) == -1 && f.failed);

    TCASE("one axis all alike fails");
    synth(d_linear, 6, cx, cy);
    /* Sets every y to 100, leaving no spread at all along that axis. */
    for (int i = 0; i < 25; i++)
        cy[i] = 100;
    CHECK(lin_fit_run(&f, cx, cy) == -1 && f.failed);
}

int main(void)
{
    test_capture_colours();
    test_orientation_and_pack();
    test_linear_zero_block();
    test_distortions();
    test_failures();
    /* The summary from tcheck becomes the process exit status. */
    return tcheck_summary();
}
