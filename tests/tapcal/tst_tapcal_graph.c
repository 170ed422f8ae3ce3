/* Sensor graph, capture and scope windows and the frequency tools under a
 * real main loop, with the simulator behind the transports in this process:
 * drawings probed as pixels at the positions the windows compute, files
 * read back, requests checked in the simulator's transcript. */
#define _GNU_SOURCE
#include <errno.h>
#include <math.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "freq.h"
#include "graph.h"
#include "hidio.h"
#include "tapcal.h"
#include "tapcalsim.h"
#include "tcheck.h"
#include "tloop.h"
#include "usbio.h"


static char chooser_path[512];
/* Counts chooser calls. Tests zero it and then wait for it to become non-zero, which is their sign
   that a save has been attempted. */
static int chooser_calls;
/* Installed as ui_chooser_hook so that saves run without a dialog. It returns a fresh copy of
   chooser_path, or NULL when the path is empty. The title and proposed name are ignored. */
static char *choose_path(const char *title, const char *proposed)
{
    chooser_calls++;
    return chooser_path[0] ? g_strdup(chooser_path) : NULL;
}

/* Packs a colour spec such as "#c0c0c0" into 0xRRGGBB. Each 0..1 channel is rounded to 0..255, so
   the result can be compared with the pixel() probes. For example "#ffff00" gives 0xffff00. */
static guint32 rgb_of(const char *spec)
{
    GdkRGBA c;
    gdk_rgba_parse(&c, spec);
    return (guint32)lround(c.red * 255) << 16 | (guint32)lround(c.green * 255) << 8 | (guint32)lround(c.blue * 255);
}

/* Starts each case on a freshly plugged simulated controller. The old port is closed before the
   simulator is reset. The controller is then found, and its info window is closed. message_count
   is cleared last, so messages from finding the controller do not count in the case's checks. */
static void connect(int family, uint16_t product)
{
    ctl_close_port(0);
    tsim_reset();
    tsim_plug(family, product);
    ctl_find_controller(0, 0, NULL);
    info_close();
    message_count = 0;
}

/* Line index of the first transcript line starting with prefix at or after from, or -1. */
static int line_at(const char *prefix, int from)
{
    /* Transcript lines longer than this buffer are compared only as far as tsim_transcript_line
       fills it. The scan stops at the first index the simulator has no line for. */
    char line[1200];
    for (int i = from; tsim_transcript_line(i, line, sizeof line); i++)
        if (strncmp(line, prefix, strlen(prefix)) == 0)
            return i;
    return -1;
}

/* Transcript text of the report-mode request, with the mode byte m in hex. ZMODE("04") is mode 4
   and ZMODE("0C") is mode 12. Passing line_at the index of one match as from checks that a second
   request came after it. */
#define ZMODE(m) "HS 8 03 05 00 00 " m

/* ---- drawing routines into image surfaces ---- */

/* The Multigraph field drawn one heat polygon at a time with the shared
 * routine, in the order of the cells (the 3-D field without smoothing, as
 * the window draws it): the picture graph_draw_flat and graph_draw_3d must
 * give pixel for pixel, however they group their drawing. */
static void literal_flat(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int stretch, int mode)
{
    /* Paints the whole area first. The later checks see this as colour 2 (#c0c0c0) wherever no
       cell reaches. */
    draw_rectangle(cr, 1, 0, 0, w, h, 2);
    /* Cells are square unless stretched: their side is w / columns when there are fewer rows than
       columns, else h / rows. For 1024 x 690 with 64 x 64, the side is lround(690 / 64) = 11, so
       64 rows run past the height. For 500 x 300 stretched with 3 x 5, the cells are 100 x 100. */
    int cw = (int)lround(stretch ? (double)w / dc : dr < dc ? (double)w / dc : (double)h / dr);
    int ch = (int)lround(stretch ? (double)h / dr : dr < dc ? (double)w / dc : (double)h / dr);
    for (int i = 0; i < dr; i++)
        for (int j = 0; j < dc; j++) {
            /* The corners go clockwise from top-left, as x, y pairs. Rows are read at the fixed
               stride SENSOR_DIM, whatever the column count. */
            int p[8] = {j * cw, i * ch, (j + 1) * cw, i * ch, (j + 1) * cw, (i + 1) * ch, j * cw, (i + 1) * ch};
            draw_heat_polygon(cr, graph_heat_of(d[i * SENSOR_DIM + j], mode), p, 4, 5);
        }
}

static void literal_3d(cairo_t *cr, int w, int h, const int16_t *d, int dr, int dc, int mode)
{
    draw_rectangle(cr, 1, 0, 0, w, h, 2);
    /* Antialiasing is off while the bars are drawn, so edges land on whole pixels and the two
       renderings can agree pixel for pixel. The default is restored at the end, because later
       drawing on cr expects it. */
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    struct graph_bars b;
    graph_bars_layout(&b, w, dr, dc, mode);
    /* Columns form the outer loop and rows the inner one. The bars are painted in this order, each
       over those before it, so this order decides which faces stay visible where bars overlap. */
    for (int i = 0; i < dc; i++)
        for (int j = 0; j < dr; j++) {
            int v = d[j * SENSOR_DIM + i], topf[8], front[8], side[8];
            /* Fills the top, front and side quadrilaterals of one bar from the layout computed for
               this size and mode. The top face takes the heat colour of v; the front and side
               faces take palette entry 256. */
            graph_bar_faces(&b, i, j, v, topf, front, side);
            draw_heat_polygon(cr, graph_heat_of(v, mode), topf, 4, 0);
            draw_heat_polygon(cr, 256, front, 4, 0);
            draw_heat_polygon(cr, 256, side, 4, 0);
        }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

/* Pixels whose colour differs between two RGB24 images of one size. */
static int pixels_differing(cairo_surface_t *a, cairo_surface_t *b)
{
    /* Takes the size and stride from a alone, so b must be an image of the same format and size. */
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a), n = 0;
    int stride = cairo_image_surface_get_stride(a);
    const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            guint32 u, v;
            memcpy(&u, pa + y * stride + 4 * x, 4);
            memcpy(&v, pb + y * stride + 4 * x, 4);
            /* Only the low 24 bits are compared, because the top byte of an RGB24 pixel is not
               used. */
            n += (u & 0xffffff) != (v & 0xffffff);
        }
    return n;
}

static void test_drawing_picture(void)
{
    /* Static so the frame buffer, SENSOR_CELLS entries long, stays off the stack. It is reused
       across cases; each case rewrites only its own rows by columns, which is all that gets drawn. */
    static int16_t d[SENSOR_CELLS];
    static const struct {
        int w, h, rows, cols, threed, stretch, mode;
    } cases[] = {
        {1024, 690, 64, 64, 0, 0, SENSOR_MODE_RAW},  /* the bench's frames */
        {1024, 690, 64, 64, 1, 0, SENSOR_MODE_RAW},
        {500, 300, 3, 5, 0, 1, SENSOR_MODE_COMP},    /* stretched, negative values */
        {300, 500, 5, 3, 0, 0, SENSOR_MODE_COMP},    /* a rotated frame: more rows than columns */
        {600, 400, 7, 4, 1, 0, SENSOR_MODE_COMP},    /* bars below their base and over full scale */
        {400, 400, 1, 1, 1, 0, SENSOR_MODE_RAW},
        {100, 120, 64, 64, 1, 0, SENSOR_MODE_RAW},   /* a skew of one pixel */
        {60, 100, 64, 64, 1, 0, SENSOR_MODE_RAW},    /* no skew, no top depth */
        {900, 700, 255, 255, 0, 0, SENSOR_MODE_RAW}, /* the largest frame */
    };
    /* Fixed full scales so that both renderings share one colour scale. With Raw at 2560, values
       up to 2999 go over full scale. */
    graph_raw_fs = 2560;
    graph_comp_fs = 1024;
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        char name[128];
        snprintf(name, sizeof name, "%s %d x %d in %d x %d draws as its heat polygons one by one",
                 cases[c].threed ? "3-D" : "flat", cases[c].rows, cases[c].cols, cases[c].w, cases[c].h);
        TCASE(name);
        /* Comp frames are shifted down by 1500, which gives values from -1500 to 1499. This
           exercises negative values and magnitudes beyond the Comp full scale of 1024. */
        int below = cases[c].mode == SENSOR_MODE_COMP ? 1500 : 0; /* values under 0 in Comp */
        for (int i = 0; i < cases[c].rows; i++)
            for (int j = 0; j < cases[c].cols; j++)
                d[i * SENSOR_DIM + j] = (int16_t)((i * 37 + j * 91) % 3000 - below);
        cairo_surface_t *a = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cases[c].w, cases[c].h);
        cairo_surface_t *b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cases[c].w, cases[c].h);
        cairo_t *ca = cairo_create(a), *cb = cairo_create(b);
        if (cases[c].threed) {
            literal_3d(ca, cases[c].w, cases[c].h, d, cases[c].rows, cases[c].cols, cases[c].mode);
            graph_draw_3d(cb, cases[c].w, cases[c].h, d, cases[c].rows, cases[c].cols, cases[c].mode);
        } else {
            literal_flat(ca, cases[c].w, cases[c].h, d, cases[c].rows, cases[c].cols, cases[c].stretch, cases[c].mode);
            graph_draw_flat(cb, cases[c].w, cases[c].h, d, cases[c].rows, cases[c].cols, cases[c].stretch,
                            cases[c].mode);
        }
        /* Flushed before the raw pixel data is read, so that all of cairo's drawing is in memory. */
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        int n = pixels_differing(a, b);
        if (n)
            fprintf(stderr, "   %d pixels differ\n", n);
        CHECK(n == 0);
        cairo_destroy(ca);
        cairo_destroy(cb);
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
}

static void test_drawing(void)
{
    static int16_t d[SENSOR_CELLS];
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 500, 400);
    cairo_t *cr = cairo_create(s);
    graph_raw_fs = 2560;
    graph_comp_fs = 1024;
    /* Values 900 apart per row and 100 apart per column, from 0 to 2200, all within the raw full
       scale of 2560. */
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 5; j++)
            d[i * SENSOR_DIM + j] = (int16_t)(i * 900 + j * 100);

    TCASE("flat cells are squares of w / columns at the computed corners");
    /* For 500 x 400 with 3 x 5 cells, the side is 500 / 5 = 100, so cell (i, j) has its centre at
       (100 j + 50, 100 i + 50). The cells end at y = 300, so the probe at (2, 399) falls on the
       background. */
    graph_draw_flat(cr, 500, 400, d, 3, 5, 0, SENSOR_MODE_RAW);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 5; j++)
            CHECK(pixel(s, j * 100 + 50, i * 100 + 50) ==
                  rgb_of(draw_heat_colour(graph_heat_of(d[i * SENSOR_DIM + j], SENSOR_MODE_RAW))));
    CHECK(pixel(s, 2, 399) == rgb_of("#c0c0c0")); /* below the cells: colour 2 */

    TCASE("stretched cells fill the area; compensated colours use |v| x 2");
    /* Stretched over 500 x 300, the cells are again 100 x 100. The probe at (450, 250) is the
       centre of row 2, column 4. */
    graph_draw_flat(cr, 500, 300, d, 3, 5, 1, SENSOR_MODE_COMP);
    CHECK(pixel(s, 450, 250) == rgb_of(draw_heat_colour(graph_heat_of(d[2 * SENSOR_DIM + 4], SENSOR_MODE_COMP))));
    /* Compensated heat depends on the magnitude only, doubled: 256 gives 128, and -256 gives the
       same. */
    CHECK(graph_heat_of(-256, SENSOR_MODE_COMP) == graph_heat_of(256, SENSOR_MODE_COMP));
    CHECK(graph_heat_of(256, SENSOR_MODE_COMP) == 128);

    TCASE("3-D bars: top face in the heat colour, front face in entry 256");
    static int16_t e[SENSOR_CELLS];
    e[0] = 1280; /* one cell, half the raw full scale */
    cairo_surface_t *b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
    cairo_t *bc = cairo_create(b);
    graph_draw_3d(bc, 400, 400, e, 1, 1, SENSOR_MODE_RAW);
    /* m = 1, dx = 200, span = 200; cw = 180, hb = 54, hs = 43.2; t = 200 */
    double dx = 200, span = 200, cw = 180, hb = 54, hs = 43.2;
    int left = (int)lround(span * 0.05), right = (int)lround(span * 0.05 + cw);
    int bottom = (int)lround(hb), top = (int)lround(hb - 1280 * hs / 2560);
    CHECK(pixel(b, (left + right) / 2, (top + bottom) / 2) == rgb_of(draw_heat_colour(256)));
    /* the top face between top - t and top, sheared by dx */
    int ty = top - 10, tx = (left + right) / 2 + (int)lround(dx * 10 / 200);
    CHECK(pixel(b, tx, ty) == rgb_of(draw_heat_colour(graph_heat_of(1280, SENSOR_MODE_RAW))));
    CHECK(pixel(b, 5, 395) == rgb_of("#c0c0c0"));

    TCASE("a full scale of 0 counts as 1");
    /* With a raw full scale of 0, the scale used is 1, and a value of 1280 saturates at heat 255.
       The flat draw of one cell over 400 x 400 leaves that colour at the centre. */
    graph_raw_fs = 0;
    CHECK(graph_full_scale(SENSOR_MODE_RAW) == 1);
    graph_draw_3d(bc, 400, 400, e, 1, 1, SENSOR_MODE_RAW);
    graph_draw_flat(bc, 400, 400, e, 1, 1, 0, SENSOR_MODE_RAW);
    CHECK(pixel(b, 200, 200) == rgb_of(draw_heat_colour(255)));
    cairo_destroy(bc);
    cairo_surface_destroy(b);

    TCASE("scope background: solid line 5 with Comp, 9 without");
    /* The probes sit at 5 / 10 and 9 / 10 of the height of 300, which are y = 150 and y = 270.
       Only the line for the mode in use is white. */
    scope_draw_background(cr, 500, 300, 1);
    CHECK(pixel(s, 251, 150) == rgb_of("#ffffff") && pixel(s, 251, 270) != rgb_of("#ffffff"));
    scope_draw_background(cr, 500, 300, 0);
    CHECK(pixel(s, 251, 270) == rgb_of("#ffffff") && pixel(s, 251, 150) != rgb_of("#ffffff"));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

/* ---- Multigraph ---- */

static int mg_frames_before;
static int counts_changed(void)
{
    /* True once the counts label shows a real frame, that is, text that begins with "Low=" and is
       not the all-zero text. It is false while the window has no label yet. */
    return graph_counts_label && strncmp(gtk_label_get_text(GTK_LABEL(graph_counts_label)), "Low=", 4) == 0 &&
           strcmp(gtk_label_get_text(GTK_LABEL(graph_counts_label)), "Low= 0000\nHigh= 0000") != 0;
}
/* Waits for two frames beyond the recorded count, so that the frame then shown began after the
   change being tested rather than being one already partly received. */
static int next_frame(void) { return graph_parser.frames >= mg_frames_before + 2; }
static int chooser_called(void) { return chooser_calls > 0; }
/* True once the simulator has delivered every queued input report, so the parser has seen them
   all. */
static int no_input_pending(void) { return tsim_input_pending() == 0; }



static void test_multigraph(void)
{
    TCASE("block 7 with 0 columns keeps the Multigraph closed");
    connect(TSIM_ZYFA, 0x0712);
    /* The first geometry argument is the column count and the second the row count, as the 3 x 5
       window below shows. A zero in either must keep the window from opening and leave the graph
       listener off. */
    tsim_sensor_geometry(0, 3, 10, 4);
    graph_open_multigraph();
    CHECK(graph_window == NULL);
    tsim_sensor_geometry(5, 0, 10, 4);
    graph_open_multigraph();
    CHECK(graph_window == NULL && lsn_is_active(LSN_GRAPH) == 0);

    TCASE("Multigraph opens in Raw and shows the frame counts");
    tsim_sensor_geometry(5, 3, 10, 4);
    tsim_sensor_stream(1, 10);
    tsim_transcript_clear();
    graph_open_multigraph();
    CHECK(graph_window != NULL && graph_rows == 3 && graph_cols == 5);
    CHECK(graph_raw_fs == 2560 && graph_comp_fs == 1024);
    CHECK_STR(gtk_label_get_text(GTK_LABEL(graph_size_label)), "3 x 5");
    CHECK(line_at(ZMODE("04"), 0) >= 0);
    /* Waits for the first counted frame, up to 10 s. */
    CHECK(wait_for(counts_changed, 10000));
    /* each frame's values: 1000 + 100 r + c + 10 f */
    const char *counts = gtk_label_get_text(GTK_LABEL(graph_counts_label));
    int low = -1, high = -1;
    CHECK(sscanf(counts, "Low=%d\nHigh=%d", &low, &high) == 2);
    /* Low and high come from one frame: 1000 + 100 r + c runs from 1000 at (0, 0) to 1204 at (2,
       4), a span of 204. A span mixing two frames would differ by a multiple of 10. */
    CHECK(high - low == 204);

    TCASE("rotation 90 shows 5 rows and 3 columns");
    /* Combo entry 1 is the 90-degree rotation, which turns 3 rows by 5 columns into 5 by 3. */
    gtk_combo_box_set_active(GTK_COMBO_BOX(graph_rotation_combo), 1);
    mg_frames_before = (int)graph_parser.frames;
    CHECK(wait_for(next_frame, 10000));
    /* D[i][j] = F[fr - 1 - j][i], F[r][c] = 1000 + 100 r + c + 10 f within one frame */
    int16_t *D = graph_display;
    CHECK(D[1] - D[0] == -100 && D[2] - D[0] == -200);          /* D[0][j] = F[2 - j][0] */
    CHECK(D[SENSOR_DIM] - D[0] == 1 && D[4 * SENSOR_DIM] - D[0] == 4); /* D[i][0] = F[2][i] */
    CHECK(D[4 * SENSOR_DIM + 2] - D[0] == 4 - 200);               /* D[4][2] = F[0][4] */
    /* D[0] is F[2][0] = 1200 + 10 f, so the remainder shows it is a real value from one frame. */
    CHECK((D[0] - 1200) % 10 == 0);
    /* Rotation is set back to none, so the pixel checks below use the 3 x 5 layout. */
    gtk_combo_box_set_active(GTK_COMBO_BOX(graph_rotation_combo), 0);

    TCASE("the drawn image holds the heat colours at the cell centres");
    mg_frames_before = (int)graph_parser.frames;
    CHECK(wait_for(next_frame, 10000));
    int w = cairo_image_surface_get_width(graph_image);
    /* Cells are square with side w / 5, because there are fewer rows than columns. The first
       cell's centre is therefore (cell / 2, cell / 2). */
    int cell = (int)lround((double)w / 5);
    CHECK(pixel(graph_image, cell / 2, cell / 2) ==
          rgb_of(draw_heat_colour(graph_heat_of(graph_display[0], SENSOR_MODE_RAW))));

    TCASE("Comp switches report mode 12; a snapshot writes the .csv");
    gtk_button_clicked(GTK_BUTTON(graph_comp_button));
    /* The Comp request must appear after the Raw one that opening the window sent. */
    CHECK(graph_mode == SENSOR_MODE_COMP && line_at(ZMODE("0C"), 0) > line_at(ZMODE("04"), 0));
    char dir[] = "/tmp/tapcal-graph-XXXXXX";
    CHECK(mkdtemp(dir) != NULL);
    snprintf(chooser_path, sizeof chooser_path, "%s/frame.csv", dir);
    chooser_calls = 0;
    /* Every snapshot from here on takes its path from choose_path instead of a dialog. */
    ui_chooser_hook = choose_path;
    gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
    CHECK(wait_for(chooser_called, 10000));
    gchar *text = NULL;
    gsize len = 0;
    CHECK(g_file_get_contents(chooser_path, &text, &len, NULL));
    int f = -1;
    /* the saved frame is some compensated frame f: find f from its first value */
    if (text) {
        /* The header carries the rows, the columns, a data-mode field that is 2 here for
           compensated data, and the two full scales. Its 24 characters plus "0," of row 0 make up
           the 26 compared. */
        CHECK(strncmp(text, "65536,3,5,2,2560,1024,\r\n0,", 26) == 0);
        int v00 = atoi(text + 26);
        /* Recovers the frame number by inverting the first compensated value, which this check
           takes to be -7 f. The whole file is then rebuilt from the simulator's values for frame f
           and compared byte for byte. */
        f = -v00 / 7;
        GString *expect = g_string_new("65536,3,5,2,2560,1024,\r\n");
        for (int r = 0; r < 3; r++) {
            g_string_append_printf(expect, "%d,", r);
            for (int c = 0; c < 5; c++)
                g_string_append_printf(expect, "%d,", tsim_sensor_value(12, f, r, c));
            g_string_append(expect, "\r\n");
        }
        CHECK(len == expect->len && memcmp(text, expect->str, len) == 0);
        g_string_free(expect, TRUE);
    }
    g_free(text);
    /* Removed, so the missing-folder case below finds no file left over from this one. */
    unlink(chooser_path);

    /* A snapshot to a place that cannot take it: the technician is told,
     * nothing is left behind, and the window goes on. */
    static const char *const bad_csv[] = {"%s/no-such-folder/frame.csv", "/dev/full"};
    for (size_t i = 0; i < sizeof bad_csv / sizeof bad_csv[0]; i++) {
        TCASE(i == 0 ? "snapshot to a missing folder" : "snapshot to /dev/full");
        /* Case 0 names a folder that does not exist. Case 1 is /dev/full, where every write fails
           with ENOSPC. */
        snprintf(chooser_path, sizeof chooser_path, bad_csv[i], dir);
        chooser_calls = 0;
        message_count = 0;
        gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
        CHECK(wait_for(chooser_called, 10000));
        CHECK(message_starting("Save Failed") == 1);
        /* /dev/full exists whatever happens, so the "nothing left behind" check applies only to
           the missing folder. */
        CHECK(i == 1 || !g_file_test(chooser_path, G_FILE_TEST_EXISTS));
        CHECK(graph_window != NULL);
    }

    TCASE("a snapshot saves a whole frame, not one broken off by a report of another id");
    {
        /* Stops the generated stream. From here on, the parser sees only the reports this case
           pushes. */
        tsim_sensor_stream(0, 10); /* only the reports queued here */
        /* zeros end whatever row the stream had begun: the parser waits for a row */
        uint8_t zeros[64] = {9};
        zeros[7] = 20;
        tsim_push_input(zeros, 64);
        CHECK(wait_for(no_input_pending, 10000));
        /* frame f's value at row r, column c: 1000 + 100 f + 10 r + c (no byte is '@') */
        GByteArray *rows[4];
        for (int f = 1; f <= 3; f++) {
            rows[f] = g_byte_array_new();
            for (int r = 0; r < 3; r++) {
                /* Each row is 13 bytes: '@', the row number, five big-endian values of 2 bytes
                   each, and an end byte. */
                uint8_t head[2] = {'@', (uint8_t)r};
                g_byte_array_append(rows[f], head, 2);
                for (int c = 0; c < 5; c++) {
                    int v = 1000 + 100 * f + 10 * r + c;
                    uint8_t be[2] = {(uint8_t)(v >> 8), (uint8_t)v};
                    g_byte_array_append(rows[f], be, 2);
                }
                uint8_t end = f == 1 && r == 2 ? 0 : 13; /* frame 1's last row ends without CR */
                g_byte_array_append(rows[f], &end, 1);
            }
        }
        /* frame 2 is broken off inside its last row (3 of its 5 values) by a
         * report of id 115; the rest of it follows; then frame 3, whole */
        const guint cut = 2 * 13 + 2 + 3 * 2;
        struct {
            const uint8_t *bytes;
            guint n;
            int other;
        } pieces[] = {
            {rows[1]->data, rows[1]->len, 0}, {rows[2]->data, cut, 0}, {NULL, 0, 1},
            {rows[2]->data + cut, rows[2]->len - cut, 0}, {rows[3]->data, rows[3]->len, 0},
        };
        snprintf(chooser_path, sizeof chooser_path, "%s/whole.csv", dir);
        chooser_calls = 0;
        /* Clicked before any piece is pushed, so the snapshot waits for a frame from the bytes
           that follow. */
        gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
        for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; i++) {
            if (pieces[i].other) {
                uint8_t other[64] = {115, 1};
                tsim_push_input_any(other, 64);
                continue;
            }
            /* Each piece is sent as id-9 reports carrying at most 20 bytes each. Byte 7 holds the
               count, so the last report of a piece may be shorter. */
            for (guint at = 0; at < pieces[i].n; at += 20) {
                uint8_t rep[64] = {9};
                guint n = pieces[i].n - at < 20 ? pieces[i].n - at : 20;
                rep[7] = (uint8_t)n;
                memcpy(rep + 8, pieces[i].bytes + at, n);
                tsim_push_input(rep, 64);
            }
        }
        CHECK(wait_for(chooser_called, 10000));
        gchar *saved = NULL;
        CHECK(g_file_get_contents(chooser_path, &saved, &len, NULL));
        const char *body = saved ? strstr(saved, "\r\n") : NULL;
        /* Only frame 3 (1300 + 10 r + c) may be saved. Neither frame 1, whose last row ends
           without CR, nor frame 2, broken off by report 115, is written. */
        CHECK_STR(body ? body + 2 : "", "0,1300,1301,1302,1303,1304,\r\n1,1310,1311,1312,1313,1314,\r\n"
                                     "2,1320,1321,1322,1323,1324,\r\n");
        g_free(saved);
        unlink(chooser_path);
        for (int f = 1; f <= 3; f++)
            g_byte_array_free(rows[f], TRUE);
        /* Turns the generated stream back on for the cases that follow. */
        tsim_sensor_stream(1, 10);
    }

    TCASE("a cancelled snapshot writes nothing and the window goes on");
    /* An empty path makes choose_path return NULL, as a cancelled dialog would. */
    chooser_path[0] = 0;
    chooser_calls = 0;
    gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
    CHECK(wait_for(chooser_called, 10000));
    CHECK(graph_window != NULL);

    TCASE("malformed reports between frames do no harm");
    {
        uint8_t bad[64] = {9};
        /* A 64-byte report whose data starts at byte 8 can hold only 56 data bytes, so a length of
           57 cannot be real. */
        bad[7] = 57; /* too long: ignored */
        tsim_push_input(bad, 64);
        bad[7] = 0;
        tsim_push_input(bad, 64);
        /* 12 data bytes: '@' for row 7, which is beyond the 3 rows, with two bytes; then '@' for
           row 0 with only six data bytes, which is three of its five values. */
        uint8_t rows[64] = {9, 0, 0, 0, 0, 0, 0, 12, '@', 7, 1, 2, '@', 0, 1, 2, 3, 4, 5, 6};
        tsim_push_input(rows, 64); /* a row beyond the count, a row cut short */
        uint8_t other[64] = {115};
        tsim_push_input(other, 64);
        mg_frames_before = (int)graph_parser.frames;
        /* The parser must recover and go on counting frames from the generated stream. */
        CHECK(wait_for(next_frame, 10000));
        CHECK(graph_window != NULL);
    }

    TCASE("Raw again and closing sets report modes 4 and 6");
    gtk_button_clicked(GTK_BUTTON(graph_raw_button));
    /* Finds the Comp request first and then the Raw request after it. Closing must then send mode
       6 after that Raw request. */
    int at12 = line_at(ZMODE("0C"), 0);
    int at4 = line_at(ZMODE("04"), at12);
    graph_close_multigraph();
    CHECK(at4 > at12 && line_at(ZMODE("06"), at4) > at4);
    CHECK(graph_window == NULL && !lsn_is_active(LSN_GRAPH));
    /* The temporary folder is empty again at this point, so rmdir can remove it. */
    rmdir(dir);
    ui_chooser_hook = NULL;
}

/* A snapshot of a 40 x 30 frame (two pages of a file system) onto a .csv
 * of one page, on a file system with no other room. */
static void test_snapshot_full_disk(void)
{
    TCASE("a snapshot onto an existing .csv on a full file system keeps the old file");
    {
        connect(TSIM_ZYFA, 0x0712);
        /* 40 columns by 30 rows, with the generated stream on. */
        tsim_sensor_geometry(40, 30, 10, 4);
        tsim_sensor_stream(1, 56);
        graph_open_multigraph();
        CHECK(graph_window != NULL && graph_rows == 30 && graph_cols == 40);
        ui_chooser_hook = choose_path;
        char dir[] = "/tmp/tapcal-graph-XXXXXX";
        CHECK(mkdtemp(dir) != NULL);
        gsize len = 0;
        /* a small file system of this test's own, in a mount namespace of its own */
        char small[256];
        snprintf(small, sizeof small, "%s/stick", dir);
        CHECK(mkdir(small, 0700) == 0);
        /* A private mount namespace, with / remounted recursively private, keeps the 64 KiB tmpfs
           out of the host's mount table. unshare and mount need privilege; if they fail,
           CHECK(mounted) fails and the rest runs on the plain folder. */
        int mounted = unshare(CLONE_NEWNS) == 0 && mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) == 0 &&
                      mount("tapcal-stick", small, "tmpfs", 0, "size=64k") == 0;
        CHECK(mounted);
        static const char old_csv[] = "65536,1,1,1,2560,1024,\r\n0,7,\r\n";
        snprintf(chooser_path, sizeof chooser_path, "%s/frame.csv", small);
        /* An existing one-cell .csv that a failed snapshot must leave as it is. */
        CHECK(g_file_set_contents(chooser_path, old_csv, -1, NULL));
        char filler[700];
        snprintf(filler, sizeof filler, "%s/filler", small);
        FILE *fill = fopen(filler, "wb");
        static const char block[1024] = {0};
        /* Writes 1 KiB blocks until a write or a flush fails, which leaves the small file system
           full. */
        while (fill && fwrite(block, 1, sizeof block, fill) == sizeof block && fflush(fill) == 0)
            ;
        if (fill)
            fclose(fill);
        chooser_calls = 0;
        message_count = 0;
        gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
        CHECK(wait_for(chooser_called, 10000));
        CHECK(message_starting("Save Failed") == 1);
        gchar *kept = NULL;
        CHECK(g_file_get_contents(chooser_path, &kept, &len, NULL));
        /* The old file must still hold its exact old bytes, not be truncated or part-written. */
        CHECK(kept && len == strlen(old_csv) && memcmp(kept, old_csv, len) == 0);
        g_free(kept);
        CHECK(graph_window != NULL);

        TCASE("with room, the snapshot replaces the old .csv");
        /* Deleting the filler frees the space, so the same snapshot can now succeed. */
        unlink(filler);
        chooser_calls = 0;
        message_count = 0;
        gtk_button_clicked(GTK_BUTTON(graph_snapshot_button));
        CHECK(wait_for(chooser_called, 10000));
        CHECK(message_count == 0);
        CHECK(g_file_get_contents(chooser_path, &kept, &len, NULL));
        /* The new header starts with the 30 rows and 40 columns of the frame. */
        CHECK(kept && strncmp(kept, "65536,30,40,", 12) == 0);
        g_free(kept);
        GDir *d = g_dir_open(small, 0, NULL);
        const char *entry;
        int others = 0;
        while (d && (entry = g_dir_read_name(d)))
            others += strcmp(entry, "frame.csv") != 0;
        if (d)
            g_dir_close(d);
        /* Counts every entry in the small file system other than frame.csv. The filler is gone, so
           any such entry is left from the snapshot. */
        CHECK(others == 0); /* no new file left beside it */
        unlink(chooser_path);
        /* Unmounted only when the mount succeeded. Without the mount, the folder was never a
           separate file system. */
        if (mounted)
            umount(small);
        rmdir(small);
        rmdir(dir);
        graph_close_multigraph();
        ui_chooser_hook = NULL;
    }

}

/* ---- Save Graph ---- */

static gboolean press_save(gpointer u)
{
    /* Clicks the capture button on every tick while the window is open and the button is enabled.
       Returning TRUE keeps the timer going until run_modal removes it. */
    if (capture_window && capture_button && gtk_widget_get_sensitive(capture_button)) {
        gtk_button_clicked(GTK_BUTTON(capture_button));
    }
    return TRUE;
}

/* Ends a run that has been stuck for 90 s by closing both modal windows, so that their open calls
   return. It returns FALSE, so it fires at most once. */
static gboolean guard_close(gpointer u)
{
    graph_close_capture();
    freq_close_scan_window();
    return FALSE;
}

/* The open call does not return until its window is done. Only then does gtk_main_quit end the
   loop that run_modal started. */
static gboolean run_open(gpointer fn)
{
    ((void (*)(void))fn)();
    gtk_main_quit();
    return FALSE;
}

/* Runs a modal window's open call inside a main loop, as from a menu. */
static void run_modal(void (*open)(void), GSourceFunc driver)
{
    /* The driver ticks every 20 ms, inside the window's own loop, and acts as the technician
       would. */
    guint d = g_timeout_add(20, driver, NULL);
    guint g = g_timeout_add(90000, guard_close, NULL);
    /* The open call is queued as an idle callback, so it runs inside gtk_main as a menu handler
       would, not before the loop exists. */
    g_idle_add(run_open, (gpointer)open);
    gtk_main();
    g_source_remove(g);
    g_source_remove(d);
}

/* A driver that does nothing, for windows that are expected never to open. */
static gboolean nothing(gpointer u) { return TRUE; }

/* Builds the expected text of one 2-row, 3-column frame: a header with data_mode and the full
   scales 2560 and 1024, then for each row its number and the simulator's values for the given
   report mode and frame. */
static GString *expected_csv(int mode, int frame, int data_mode)
{
    GString *t = g_string_new(NULL);
    g_string_append_printf(t, "65536,2,3,%d,2560,1024,\r\n", data_mode);
    for (int r = 0; r < 2; r++) {
        g_string_append_printf(t, "%d,", r);
        for (int c = 0; c < 3; c++)
            g_string_append_printf(t, "%d,", tsim_sensor_value(mode, frame, r, c));
        g_string_append(t, "\r\n");
    }
    return t;
}

static void test_capture(void)
{
    /* Geometry (4, 4, 0, 0) leaves both full scales at 0, as the check on graph_raw_fs shows.
       Drawing with them must still work, through the scale of 1 tested above. */
    TCASE("full scales of 0 in block 7: the Multigraph draws in 3-D without a fault");
    connect(TSIM_ZYFA, 0x0712);
    graph_raw_fs = graph_comp_fs = 0;
    tsim_sensor_geometry(4, 4, 0, 0);
    tsim_sensor_stream(1, 20);
    graph_open_multigraph();
    CHECK(graph_window != NULL && graph_raw_fs == 0);
    /* Switches the drawing to 3-D before frames arrive, so the bars are drawn with full scales of
       0. */
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(graph_3d_check), TRUE);
    mg_frames_before = (int)graph_parser.frames;
    CHECK(wait_for(next_frame, 10000));
    graph_close_multigraph();
    CHECK(graph_window == NULL);

    TCASE("Save Graph: raw after frame 3, compensated after frame 5, scrambled");
    connect(TSIM_ZYFA, 0x0712);
    tsim_sensor_geometry(3, 2, 10, 4);
    tsim_sensor_stream(1, 7);
    char dir[] = "/tmp/tapcal-cse-XXXXXX";
    CHECK(mkdtemp(dir) != NULL);
    snprintf(chooser_path, sizeof chooser_path, "%s/cap.cse", dir);
    ui_chooser_hook = choose_path;
    chooser_calls = 0;
    tsim_transcript_clear();
    run_modal(graph_open_capture, press_save);
    CHECK(capture_window == NULL && chooser_calls == 1);
    gchar *text = NULL;
    gsize len = 0;
    CHECK(g_file_get_contents(chooser_path, &text, &len, NULL));
    if (text) {
        unsigned long count = 0;
        /* The .cse is stored scrambled. Running sensor_cse_scramble over the bytes read back gives
           the plain text compared here. */
        sensor_cse_scramble(text, len, &count);
        /* The raw frame (mode 4, data mode 1) followed by the compensated frame (mode 12, data
           mode 2), each with its own header. */
        GString *want = expected_csv(4, 2, 1), *comp = expected_csv(12, 1, 2);
        g_string_append_len(want, comp->str, (gssize)comp->len);
        CHECK(len == want->len && memcmp(text, want->str, len) == 0);
        g_string_free(want, TRUE);
        g_string_free(comp, TRUE);
    }
    g_free(text);
    /* Capture must ask for Raw, then Comp, then mode 6 at the end, in that order. */
    int a = line_at(ZMODE("04"), 0), b = line_at(ZMODE("0C"), a), c = line_at(ZMODE("06"), b);
    CHECK(a >= 0 && b > a && c > b);
    unlink(chooser_path);

    static const char *const bad_cse[] = {"%s/no-such-folder/cap.cse", "/dev/full"};
    for (size_t i = 0; i < sizeof bad_cse / sizeof bad_cse[0]; i++) {
        TCASE(i == 0 ? "Save Graph to a missing folder" : "Save Graph to /dev/full");
        snprintf(chooser_path, sizeof chooser_path, bad_cse[i], dir);
        chooser_calls = 0;
        message_count = 0;
        run_modal(graph_open_capture, press_save);
        /* Even when the save fails, the capture window closes after one chooser call. */
        CHECK(capture_window == NULL && chooser_calls == 1);
        CHECK(message_starting("Save Failed") == 1);
        CHECK(i == 1 || !g_file_test(chooser_path, G_FILE_TEST_EXISTS));
    }

    TCASE("a cancelled chooser writes nothing and the window still closes");
    chooser_path[0] = 0;
    chooser_calls = 0;
    run_modal(graph_open_capture, press_save);
    CHECK(capture_window == NULL && chooser_calls == 1 && !lsn_is_active(LSN_GRAPH));
    rmdir(dir);
    ui_chooser_hook = NULL;

    TCASE("Save Graph stays closed for TEMBRA");
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    /* TEMBRA has no Save Graph, so the open call returns at once and the do-nothing driver never
       acts. */
    run_modal(graph_open_capture, nothing);
    CHECK(capture_window == NULL);
}

/* ---- Scope ---- */

static int scope_at_25(void) { return scope_index >= 25; }
/* Counts the request that opening the Scope sends. A second one marks the new baseline taken when
   the trace wraps. */
static int scope_wrapped(void) { return tsim_transcript_has("HG 144 40") >= 2; }

static void test_scope(void)
{
    TCASE("Scope: baseline, stream on, traces in their colours");
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    int32_t base[8] = {300000, 400000, 0, 100000, -200000, 0, 50000, 50000};
    int32_t off[8] = {0, 0, 0, 100000, -150000, 0, 0, 0};
    tsim_corner_baseline(base);
    tsim_corner_offset(off);
    tsim_corner_noise(0, 0);
    tsim_corner_stream(1);
    tsim_transcript_clear();
    scope_open_window();
    /* On hidraw the Scope reads report 5, as against report 2 on USB below. */
    CHECK(scope_window != NULL && scope_report_id == 5);
    CHECK(tsim_transcript_has("HG 144 40") == 1 && ctl_ext_stream == 1);
    CHECK(scope_base[0] == 300000 && scope_base[4] == -200000);
    CHECK_STR(scope_scale_names[gtk_combo_box_get_active(GTK_COMBO_BOX(scope_scale_combo))], "100K/Div");
    /* Waits until 25 points have been plotted, so the first columns of the image hold traces. */
    CHECK(wait_for(scope_at_25, 10000));
    int h = cairo_image_surface_get_height(scope_image), w = cairo_image_surface_get_width(scope_image);
    /* Comp on: UL 0, UR +100000, LL +150000 (magnitude 350000 - 200000), LR 0 */
    CHECK(scope_plotted[0] == 0 && scope_plotted[1] == 100000 && scope_plotted[2] == 150000);
    /* The y of each value on a scale of 1,000,000 with Comp on. The probes at x = 10 fall on the
       traces already drawn. */
    int yul = scope_screen_y(0, h, 1000000, 1), yur = scope_screen_y(100000, h, 1000000, 1),
        yll = scope_screen_y(150000, h, 1000000, 1);
    CHECK(pixel(scope_image, 10, yur) == rgb_of("#00ff00"));
    CHECK(pixel(scope_image, 10, yll) == rgb_of("#ffff00"));
    /* UL and LR both plot 0, so they share one y. LR is drawn later, and its magenta is what
       remains. */
    CHECK(pixel(scope_image, 10, yul) == rgb_of("#ff00ff")); /* LR drawn over UL */
    CHECK(pixel(scope_image, w - 3, h / 2) == rgb_of("#ffffff"));
    /* The UR label shows its plotted value, zero-padded to nine digits, on black in its trace
       colour. */
    CHECK(strstr(gtk_label_get_label(GTK_LABEL(scope_labels[1])),
                 "<span background=\"black\" foreground=\"green\">UR\t000100000</span>") != NULL);

    TCASE("Comp off: the solid line is the ninth, the live magnitude plotted");
    /* The switch restarts the plot, so the wait for 25 points must see new points. */
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scope_comp_check), FALSE);
    CHECK(wait_for(scope_at_25, 10000));
    CHECK(scope_plotted[0] == 500000);
    h = cairo_image_surface_get_height(scope_image);
    w = cairo_image_surface_get_width(scope_image);
    /* With Comp off, the white solid line is at 9 / 10 of the height. */
    CHECK(pixel(scope_image, w - 3, 9 * h / 10) == rgb_of("#ffffff"));
    CHECK(pixel(scope_image, 10, scope_screen_y(500000, h, 1000000, 0)) == rgb_of("#ff0000"));

    TCASE("a new baseline at the wrap; closing sets report mode 1");
    CHECK(wait_for(scope_wrapped, 30000));
    scope_close();
    /* Closing the Scope turns the extended stream off and the plain stream back on, and the graph
       listener stops. */
    CHECK(scope_window == NULL && ctl_ext_stream == 0 && ctl_stream == 1 && !lsn_is_active(LSN_GRAPH));

    TCASE("Scope on USB: request 11 and report 2");
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB_STREAM);
    tsim_corner_baseline(base);
    tsim_corner_stream(1);
    tsim_transcript_clear();
    scope_open_window();
    /* On USB, opening the Scope sends request 11 once and one "UO 1 1 2" request. Closing later
       sends "UO 1 1 1". */
    CHECK(scope_report_id == 2 && tsim_transcript_has("UI 11 0 0 35") == 1 && tsim_transcript_has("UO 1 1 2") == 1);
    CHECK(wait_for(scope_at_25, 10000));
    scope_close();
    CHECK(tsim_transcript_has("UO 1 1 1") >= 1);
}

/* ---- report modes refused, windows that lose their port ---- */

static const uint8_t mode_raw[5] = {3, 5, 0, 0, 4}, mode_comp[5] = {3, 5, 0, 0, 12}, mode_touch[5] = {3, 5, 0, 0, 6};

static void mg_open(void) { graph_open_multigraph(); }
static void mg_comp(void)
{
    /* Guarded because the Multigraph may not have opened, in which case there is no button to
       click. */
    if (graph_comp_button)
        gtk_button_clicked(GTK_BUTTON(graph_comp_button));
}
static void mg_close(void) { graph_close_multigraph(); }
/* Runs a whole Save Graph through run_modal, clicking Capture as soon as it is enabled. */
static void capture_run(void) { run_modal(graph_open_capture, press_save); }

/* A report mode the controller refuses is told; no window waits for a
 * stream that does not come, and no raw frame is saved as a compensated one. */
static void test_refused_report_modes(void)
{
    static const struct {
        const char *name;
        void (*before)(void), (*act)(void);
        const uint8_t *refused;
        /* Whether the Multigraph is still open after act. */
        int open_after; /* the Multigraph open afterwards */
    } rows[] = {
        {"Multigraph opens, Raw refused", NULL, mg_open, mode_raw, 0},
        {"Multigraph Comp refused", mg_open, mg_comp, mode_comp, 1},
        {"Multigraph closes, touch reports refused", mg_open, mg_close, mode_touch, 0},
        {"Save Graph: Raw refused", NULL, capture_run, mode_raw, 0},
        {"Save Graph: Comp refused after frame 3", NULL, capture_run, mode_comp, 0},
        {"Save Graph: touch reports refused at the end", NULL, capture_run, mode_touch, 0},
    };
    char dir[] = "/tmp/tapcal-modes-XXXXXX";
    CHECK(mkdtemp(dir) != NULL);
    ui_chooser_hook = choose_path;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        /* Each row starts on a new controller with a 3-column, 2-row frame and the generated
           stream on. */
        connect(TSIM_ZYFA, 0x0712);
        tsim_sensor_geometry(3, 2, 10, 4);
        tsim_sensor_stream(1, 7);
        snprintf(chooser_path, sizeof chooser_path, "%s/cap.cse", dir);
        chooser_calls = 0;
        if (rows[i].before)
            rows[i].before();
        /* The mode before act. When the Multigraph stays open, a refused Comp must leave it at
           this value. */
        int mode = graph_mode;
        /* Only the request matching the five given bytes fails, with EIO, while act runs. The call
           with a count of 0 afterwards clears the failure. */
        tsim_fail_matching(rows[i].refused, 5, EIO, -1);
        rows[i].act();
        tsim_fail_matching(rows[i].refused, 0, 0, 0);
        CHECK(message_seen("Set Report Mode Failed") == 1);
        CHECK((graph_window != NULL) == rows[i].open_after && capture_window == NULL);
        if (rows[i].open_after)
            CHECK(graph_mode == mode); /* still showing what the controller sends */
        /* a .cse only when both frames came in their own modes */
        CHECK(chooser_calls == (rows[i].refused == mode_touch && rows[i].act == capture_run));
        unlink(chooser_path);
        /* The refused Comp row leaves the Multigraph open, so it is closed before the next row. */
        if (graph_window)
            graph_close_multigraph();
    }
    chooser_path[0] = 0;
    ui_chooser_hook = NULL;
    rmdir(dir);
}

static void lose_port_closed(void) { ctl_close_port(1); }
static void lose_port_swapped(void)
{
    ctl_close_port(0);
    tsim_reset();
    tsim_plug(TSIM_ZYFA, 0x0712);
    /* The new controller is a ZYFA of 4 columns by 2 rows, so a window opened afterwards can be
       told apart from the 5 by 3 one. */
    tsim_sensor_geometry(4, 2, 10, 4);
    ctl_find_controller(0, 0, NULL);
    info_close();
}
static void lose_port_unplugged(void)
{
    tsim_unplug();
    /* Gives the application up to 500 ticks of 10 ms to notice the unplug and drop the controller. */
    for (int i = 0; i < 500 && ctl_kind != CTL_KIND_NONE; i++)
        spin(10);
}

static int capture_left_open;
static void (*capture_lose)(void);
/* A driver that clicks Capture, waits until the button is disabled while capturing, then loses the
   port once. If the window is still open on the next tick, it records that and closes it. Once the
   window has closed, each tick returns TRUE and does nothing. */
static gboolean capture_then_lose(gpointer u)
{
    /* The window is not open yet, or it has already closed after the loss. */
    if (!capture_window)
        return TRUE;
    if (capture_button && gtk_widget_get_sensitive(capture_button)) {
        gtk_button_clicked(GTK_BUTTON(capture_button));
        return TRUE;
    }
    if (capture_lose) {
        capture_lose();
        /* Cleared, so the loss happens only once and the next tick can see whether the window
           closed. */
        capture_lose = NULL;
        return TRUE;
    }
    /* a tick after the port went: still open means waiting for ever */
    capture_left_open = 1;
    graph_close_capture();
    return FALSE;
}

static void scope_open_tembra(void)
{
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    tsim_corner_stream(1);
    scope_open_window();
}

/* The graph windows close with their port, as every window that shows what
 * one controller sends; opened again they frame the new controller's data. */
static void test_graph_windows_lose_port(void)
{
    static const struct {
        const char *name;
        int scope, capture;
        void (*lose)(void);
    } rows[] = {
        {"Multigraph, port closed", 0, 0, lose_port_closed},
        {"Multigraph, controller unplugged", 0, 0, lose_port_unplugged},
        {"Multigraph, another ZYFA of 4 x 2 found", 0, 0, lose_port_swapped},
        {"Scope, port closed", 1, 0, lose_port_closed},
        {"Scope, controller unplugged", 1, 0, lose_port_unplugged},
        {"Scope, a ZYFA found", 1, 0, lose_port_swapped},
        {"Save Graph capturing, port closed", 0, 1, lose_port_closed},
        {"Save Graph capturing, controller unplugged", 0, 1, lose_port_unplugged},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        if (rows[i].capture) {
            connect(TSIM_ZYFA, 0x0712);
            tsim_sensor_geometry(5, 3, 10, 4);
            /* An empty path: should the capture finish anyway, nothing is saved. */
            chooser_path[0] = 0;
            capture_left_open = 0;
            capture_lose = rows[i].lose;
            run_modal(graph_open_capture, capture_then_lose);
            /* The window must have closed with its port, not been closed by the driver after
               waiting. */
            CHECK(capture_left_open == 0 && capture_window == NULL);
            CHECK(!lsn_is_active(LSN_GRAPH));
            continue;
        }
        if (rows[i].scope) {
            scope_open_tembra();
            CHECK(scope_window != NULL);
        } else {
            connect(TSIM_ZYFA, 0x0712);
            tsim_sensor_geometry(5, 3, 10, 4);
            tsim_sensor_stream(1, 10);
            graph_open_multigraph();
            CHECK(graph_window != NULL && graph_rows == 3 && graph_cols == 5);
        }
        rows[i].lose();
        CHECK(graph_window == NULL && scope_window == NULL);
        /* Losing the port must also stop the graph listener, free the graph timer slot and leave
           no window open. */
        CHECK(!lsn_is_active(LSN_GRAPH) && tmr_slots[TMR_GRAPH] == 0 && win_count() == 0);
        /* After the swap, the Multigraph must frame the new controller's 2 rows by 4 columns, not
           the old 3 by 5. */
        if (rows[i].lose == lose_port_swapped && !rows[i].scope) {
            graph_open_multigraph();
            CHECK(graph_window != NULL && graph_rows == 2 && graph_cols == 4);
            CHECK_STR(graph_size_label ? gtk_label_get_text(GTK_LABEL(graph_size_label)) : "", "2 x 4");
        }
        if (graph_window)
            graph_close_multigraph();
        if (scope_window)
            scope_close();
    }
}

/* ---- Frequency Report ---- */

static void test_freq_report(void)
{
    TCASE("Frequency Report: 56 entries, the register selects one");
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    tsim_set_freq_register(0x1F); /* AND 0xFFFC: 28, 95703 Hz */
    freq_open_report_dialog();
    CHECK(freq_report_dialog != NULL);
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(freq_report_list));
    /* The combo lists 56 frequencies. The register value selects which entry is active when the
       dialog opens. */
    CHECK(gtk_tree_model_iter_n_children(m, NULL) == 56);
    gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(freq_report_list));
    CHECK_STR(t, "95703 Hz");
    g_free(t);
    CHECK(gtk_widget_get_sensitive(freq_report_apply));
    gtk_combo_box_set_active(GTK_COMBO_BOX(freq_report_list), 0);
    t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(freq_report_list));
    CHECK_STR(t, "14453 Hz");
    g_free(t);
    /* Entry 0 leaves Apply disabled; entry 51 enables it. */
    CHECK(!gtk_widget_get_sensitive(freq_report_apply));
    gtk_combo_box_set_active(GTK_COMBO_BOX(freq_report_list), 51);
    CHECK(gtk_widget_get_sensitive(freq_report_apply));
    tsim_transcript_clear();
    gtk_button_clicked(GTK_BUTTON(freq_report_apply));
    /* Apply closes the dialog and writes 32, which the request shows as the bytes 20 00. */
    CHECK(freq_report_dialog == NULL && tsim_freq_register() == 32);
    CHECK(tsim_transcript_has("HS 8 10 14 00 02 20 00") == 1);

    /* Apply whose write the controller refuses: the register stays, and
     * the technician is told. */
    static const struct {
        const char *name;
        int family;
        uint16_t product;
    } refused[] = {
        {"Frequency Report: refused write on hidraw", TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID},
        {"Frequency Report: refused write on USB", TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB},
    };
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++) {
        TCASE(refused[i].name);
        connect(refused[i].family, refused[i].product);
        /* 0x28 is a register value the dialog matches, as the USB case below shows with entry 49. */
        tsim_set_freq_register(0x28);
        freq_open_report_dialog();
        CHECK(freq_report_dialog != NULL);
        /* Skips the rest of the case when the dialog did not open, since its widgets are then not
           there. */
        if (!freq_report_dialog)
            continue;
        gtk_combo_box_set_active(GTK_COMBO_BOX(freq_report_list), 51);
        /* The next frequency write fails, so the register must keep 0x28. */
        tsim_fail_freq_write(1);
        gtk_button_clicked(GTK_BUTTON(freq_report_apply));
        CHECK(tsim_freq_register() == 0x28);
        CHECK(message_seen("Set Freq Failed") == 1);
        CHECK(freq_report_dialog == NULL);
    }
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);

    TCASE("a value with no match closes the dialog");
    /* 0x0C matches no entry, so the dialog does not stay open. */
    tsim_set_freq_register(0x0C);
    freq_open_report_dialog();
    CHECK(freq_report_dialog == NULL);

    TCASE("Frequency Report: a reply cut short closes the dialog and says so");
    tsim_set_freq_register(0x28);
    message_count = 0;
    /* The reply to the register read comes back cut short. This must produce exactly one message,
       Read Freq Failed. */
    tsim_bad_reply(TEMBRA_COMMAND_REPORT, 2, 0, 1);
    freq_open_report_dialog();
    CHECK(freq_report_dialog == NULL && message_count == 1 && message_seen("Read Freq Failed") == 1);

    TCASE("Frequency Report on USB: requests 18 and 19");
    connect(TSIM_TEMBRA_USB, TAPCAL_PID_TEMBRA_USB);
    tsim_set_freq_register(0x28);
    freq_open_report_dialog();
    CHECK(freq_report_dialog != NULL && gtk_combo_box_get_active(GTK_COMBO_BOX(freq_report_list)) == 49);
    gtk_combo_box_set_active(GTK_COMBO_BOX(freq_report_list), 53);
    gtk_button_clicked(GTK_BUTTON(freq_report_apply));
    /* Entry 53 writes 24, which the USB request shows as 18 hex. */
    CHECK(tsim_freq_register() == 24 && tsim_transcript_has("UO 19 0 2 2 18 00") == 1);

    TCASE("ZYFA has no Frequency Report");
    connect(TSIM_ZYFA, 0x0712);
    freq_open_report_dialog();
    CHECK(freq_report_dialog == NULL);
}

/* ---- Frequency Scan ---- */

static int scan_state, scan_loop_off_at_pass, scan_saw_pass2_all, scan_apply;
static char scan_entry_seen[128], scan_pass_entry[128];
static int scan_slow, scan_slow_samples;

/* Drives the scan window through a small state machine. 0 or less: not started. -1 also turns
   Quick off. 1: running. 2: finished and answered with Apply or Cancel. 3: a slow scan cancelled
   at the second frequency. It returns TRUE on every tick, so run_modal removes it. */
static gboolean scan_driver(gpointer u)
{
    if (!freq_scan_window)
        return TRUE;
    if (scan_state <= 0) {
        /* Loop must be on before Start, so that the scan repeats passes until this driver turns it
           off. */
        if (scan_loop_off_at_pass)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(freq_scan_loop), TRUE);
        if (scan_state == -1)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(freq_scan_quick), FALSE);
        scan_slow = scan_state == -1;
        scan_state = 1;
        gtk_button_clicked(GTK_BUTTON(freq_scan_start));
        return TRUE;
    }
    if (scan_slow && freq_index == 1) {
        /* reports taken at the first frequency: all so far less those of the second */
        scan_slow_samples = tsim_corner_samples() - (100 - freq_skip) - freq_samples;
        scan_state = 3;
        gtk_button_clicked(GTK_BUTTON(freq_scan_cancel));
        return TRUE;
    }
    if (scan_loop_off_at_pass && freq_pass >= scan_loop_off_at_pass) {
        int all = 1;
        /* Loop is turned off only once all five counts have text in the pass being watched. */
        for (int i = 0; i < 5; i++)
            all = all && freq_noise_text[i][0];
        if (all) {
            scan_saw_pass2_all = 1;
            /* The entry text is kept so the case can check the "Checking ... (Pass n)" wording. */
            g_strlcpy(scan_pass_entry, gtk_entry_get_text(GTK_ENTRY(freq_scan_entry)), sizeof scan_entry_seen);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(freq_scan_loop), FALSE);
            scan_loop_off_at_pass = 0;
        }
    }
    /* Acts once, when the scan finishes with state 1: it records the proposal text and then
       applies or cancels. */
    if (freq_done && scan_state == 1) {
        scan_state = 2;
        g_strlcpy(scan_entry_seen, gtk_entry_get_text(GTK_ENTRY(freq_scan_entry)), sizeof scan_entry_seen);
        if (scan_apply)
            gtk_button_clicked(GTK_BUTTON(freq_scan_apply));
        else
            gtk_button_clicked(GTK_BUTTON(freq_scan_cancel));
    }
    return TRUE;
}

static void scan_setup(void)
{
    connect(TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID);
    int32_t base[8] = {100000, 0, 200000, 0, 300000, 0, 400000, 0};
    tsim_corner_baseline(base);
    tsim_corner_stream(1);
    /* The simulator answers busy to the next two reads. */
    tsim_set_busy_reads(2);
    scan_state = 0;
    scan_entry_seen[0] = 0;
    scan_loop_off_at_pass = 0;
    scan_saw_pass2_all = 0;
    scan_pass_entry[0] = 0;
    scan_slow = 0;
    /* Apply by default. Cases that only look at the proposal set this to 0, so the driver cancels
       instead. */
    scan_apply = 1;
}

static void test_freq_scan(void)
{
    /* A short settling time between frequencies keeps the scans quick. */
    freq_settle_ms = 20;
    TCASE("quick scan: counts 5, 6, 9, 7, 20 propose 95.7KHz; Apply writes it");
    scan_setup();
    static const int levels[5] = {50000, 60000, 90000, 70000, 200000};
    for (int i = 0; i < 5; i++)
        tsim_corner_noise(freq_usable_codes[i], levels[i]);
    tsim_transcript_clear();
    run_modal(freq_open_scan_window, scan_driver);
    CHECK(scan_state == 2 && freq_scan_window == NULL);
    static const int want[5] = {5, 6, 9, 7, 20};
    for (int i = 0; i < 5; i++)
        CHECK(freq_max_noise[i] == want[i]);
    CHECK(freq_proposal == 3);
    CHECK_STR(scan_entry_seen, "Press Apply to accept 95.7KHz");
    CHECK_STR(freq_noise_text[4], "20 counts");
    int codes[16];
    int n = tsim_freq_writes(codes, 16);
    /* Five scan writes, starting with 40 and ending with 24, then the applied 28. */
    CHECK(n == 6 && codes[0] == 40 && codes[4] == 24 && codes[5] == 28);
    CHECK(tsim_freq_register() == 28);
    /* 5 x (100 skipped + 100 samples), at most a few more in flight */
    CHECK(tsim_corner_samples() >= 1000);
    /* closing: stream off (mode 1) and a soft reset, the last request */
    char last[256] = "";
    tsim_transcript_line(tsim_transcript_count() - 1, last, sizeof last);
    /* After the write of 28 (1C), the "HS 8 10 12 01" request must come later in the transcript. */
    CHECK(line_at("HS 8 10 12 01", line_at("HS 8 10 14 00 02 1C", 0)) > 0);
    CHECK(ctl_ext_stream == 0 && ctl_stream == 1 && !lsn_is_active(LSN_FREQ));

    TCASE("equal counts propose 109KHz");
    scan_setup();
    for (int i = 0; i < 5; i++)
        tsim_corner_noise(freq_usable_codes[i], 30000);
    scan_apply = 0;
    run_modal(freq_open_scan_window, scan_driver);
    CHECK(freq_proposal == 4);
    CHECK_STR(scan_entry_seen, "Press Apply to accept 109KHz");

    TCASE("Loop shows all five counts from the second pass, with the pass number");
    scan_setup();
    scan_apply = 0;
    scan_loop_off_at_pass = 2;
    run_modal(freq_open_scan_window, scan_driver);
    CHECK(scan_saw_pass2_all && scan_state == 2);
    /* The entry text names the frequency being checked and the pass number. */
    CHECK(strncmp(scan_pass_entry, "Checking ", 9) == 0 && strstr(scan_pass_entry, "  (Pass 2)") != NULL);

    TCASE("a failed write shows Set Freq Failed without auto-close and closes");
    scan_setup();
    tsim_fail_freq_write(1);
    run_modal(freq_open_scan_window, scan_driver);
    /* The failed write gives one warning, with a time of 0, so it does not close by itself. The
       window still closes. */
    CHECK(freq_scan_window == NULL && message_count == 1 && strcmp(messages[0], "Set Freq Failed") == 0 &&
          message_ms[0] == 0 && message_types[0] == GTK_MESSAGE_WARNING);

    TCASE("a failed baseline read closes the scan window silently");
    scan_setup();
    tsim_fail_baseline(1);
    run_modal(freq_open_scan_window, scan_driver);
    /* The scan never finishes (scan_state stays 1), no message is shown, and the frequency
       listener stops. */
    CHECK(freq_scan_window == NULL && message_count == 0 && scan_state == 1 && !lsn_is_active(LSN_FREQ));

    TCASE("Quick off: 1000 samples after 100 skipped reports");
    scan_setup();
    /* -1 turns Quick off before Start, and the driver cancels at the second frequency. */
    scan_state = -1;
    run_modal(freq_open_scan_window, scan_driver);
    CHECK(scan_state == 3 && freq_samples_per == 1000);
    CHECK(scan_slow_samples == 1100);
    if (scan_slow_samples != 1100)
        fprintf(stderr, "samples at the second frequency: %d\n", scan_slow_samples);
    scan_slow = 0;
}

/* ---- what the Frequency Scan changed and did not apply ---- */

static int cancel_at, cancel_started, cancel_clicked;
/* Presses Cancel or Apply at the point cancel_at chooses. -1: before Start. 0: at the first
   frequency once more than 10 samples are in. 1: after a whole scan. 2: Apply with the write made
   to fail. Any other value clicks nothing after Start. It acts at most once per run. */
static gboolean cancel_driver(gpointer u)
{
    if (!freq_scan_window || cancel_clicked)
        return TRUE;
    if (cancel_at < 0) { /* before Start */
        cancel_clicked = 1;
        gtk_button_clicked(GTK_BUTTON(freq_scan_cancel));
        return TRUE;
    }
    if (!cancel_started) {
        cancel_started = 1;
        gtk_button_clicked(GTK_BUTTON(freq_scan_start));
        return TRUE;
    }
    if (cancel_at == 0 && freq_running && freq_index == 0 && freq_samples > 10) {
        cancel_clicked = 1;
        gtk_button_clicked(GTK_BUTTON(freq_scan_cancel));
    } else if (cancel_at >= 1 && freq_done) {
        cancel_clicked = 1;
        if (cancel_at == 2)
            tsim_fail_freq_write(1);
        gtk_button_clicked(GTK_BUTTON(cancel_at == 2 ? freq_scan_apply : freq_scan_cancel));
    }
    return TRUE;
}

static void cancel_setup(int at)
{
    cancel_at = at;
    /* Resets the driver so it acts again for the next run. */
    cancel_started = cancel_clicked = 0;
}

/* Cancel, or an Apply that the controller refuses, puts back the frequency
 * the controller had when the window opened. */
static void test_freq_scan_cancel(void)
{
    static const struct {
        const char *name;
        int at; /* 0 at the first frequency, 1 after a whole scan, 2 Apply refused after it, 3 no register */
        const char *message;
    } rows[] = {
        {"Frequency Scan: Cancel at the first frequency", 0, NULL},
        {"Frequency Scan: Cancel after a whole scan", 1, NULL},
        {"Frequency Scan: Apply refused after a whole scan", 2, "Set Freq Failed"},
        {"Frequency Scan: the frequency cannot be read", 3, "Read Freq Failed"},
    };
    freq_settle_ms = 20;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        scan_setup();
        /* The register value the window finds on opening. Cancel or a refused Apply must put it
           back. */
        tsim_set_freq_register(0x20);
        cancel_setup(rows[i].at);
        /* With the register reply cut short, the window closes before Start, so no frequency is
           written. */
        if (rows[i].at == 3)
            tsim_bad_reply(TEMBRA_COMMAND_REPORT, 2, 0, 1); /* the register's reply cut short */
        run_modal(freq_open_scan_window, cancel_driver);
        int codes[16], n = tsim_freq_writes(codes, 16);
        if (rows[i].at == 3) {
            /* no scan that Cancel could not undo */
            CHECK(!cancel_clicked && n == 0 && message_count == 1 && message_seen(rows[i].message) == 1);
            continue;
        }
        CHECK(cancel_clicked && freq_scan_window == NULL);
        /* The first write is 40, the scan's own. A later write restores 0x20. */
        CHECK(n >= 2 && codes[0] == 40); /* the scan did change it */
        CHECK(tsim_freq_register() == 0x20);
        if (rows[i].message)
            CHECK(message_seen(rows[i].message) == 1);
        else
            CHECK(message_count == 0);
    }
}

static long scope_reports_before;
/* The Scope has gone on when 30 more corner reports have been taken since the action ended. */
static int scope_goes_on(void) { return tsim_corner_samples() >= scope_reports_before + 30; }

static void scan_cancelled_at_once(void)
{
    cancel_setup(-1);
    run_modal(freq_open_scan_window, cancel_driver);
    CHECK(cancel_clicked && freq_scan_window == NULL);
}

static void scan_cancelled_at_first_frequency(void)
{
    cancel_setup(0);
    run_modal(freq_open_scan_window, cancel_driver);
    CHECK(cancel_clicked && freq_scan_window == NULL);
}

static void soft_reset(void) { CHECK(ui_soft_reset()); }

static int cal_done(void) { return cal_area == NULL; }
static void calibration(void)
{
    /* The simulator reports status 1 and then 3 to the calibration. */
    static const int states[2] = {1, 3};
    tsim_status_sequence(states, 2);
    cal_start_top();
    CHECK(wait_for(cal_done, 10000));
    CHECK(message_seen("Cal Complete") == 1);
}

/* A window that switches the report mode for itself, or the soft reset,
 * gives the Scope open behind it its four corners back. */
static void test_scope_goes_on(void)
{
    static const struct {
        const char *name;
        int family;
        uint16_t product;
        void (*act)(void);
    } rows[] = {
        {"Scope, then Frequency Scan opened and cancelled (TEMBRA hidraw)", TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID,
         scan_cancelled_at_once},
        {"Scope, then Frequency Scan cancelled at the first frequency (TEMBRA USB)", TSIM_TEMBRA_USB,
         TAPCAL_PID_TEMBRA_USB_STREAM, scan_cancelled_at_first_frequency},
        {"Scope, then Soft Reset (TEMBRA hidraw)", TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID, soft_reset},
        {"Scope, then a 2pt Cal to its end (TEMBRA hidraw)", TSIM_TEMBRA_HID, TAPCAL_PID_TEMBRA_HID, calibration},
    };
    freq_settle_ms = 20;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        TCASE(rows[i].name);
        connect(rows[i].family, rows[i].product);
        int32_t base[8] = {100000, 0, 200000, 0, 300000, 0, 400000, 0};
        tsim_corner_baseline(base);
        tsim_corner_stream(1);
        tsim_set_freq_register(0x28);
        scope_open_window();
        CHECK(wait_for(scope_at_25, 10000));
        rows[i].act();
        CHECK(scope_window != NULL);
        /* Counts reports from the moment the action has returned. The Scope must still be
           receiving after that. */
        scope_reports_before = tsim_corner_samples();
        int index_before = scope_index;
        CHECK(wait_for(scope_goes_on, 10000));
        /* Lets pending redraws run before the index is compared. */
        settle();
        CHECK(scope_index != index_before);
        scope_close();
    }
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    draw_set_default_options();
    /* Both transports are routed to the simulator in this process before any controller is
       searched for. */
    hidio_set_backend(tsim_hid_backend());
    usbio_set_backend(tsim_usb_backend());
    tsim_reset();
    lsn_reset();
    tmr_reset_all();
    /* Turns on the Multigraph and Frequency features whose windows are tested here. */
    app_flag_multigraph = 1;
    app_flag_frequency = 1;
    ui_build_main_window();
    /* Records every message shown, which message_seen, message_starting and messages[] read back. */
    ui_message_hook = record_message;
    test_drawing();
    /* The order matters: later tests reset only what they use, and the drawing tests set the full
       scales themselves. */
    test_drawing_picture();
    test_multigraph();
    test_snapshot_full_disk();
    test_capture();
    test_scope();
    test_refused_report_modes();
    test_graph_windows_lose_port();
    test_freq_report();
    test_freq_scan();
    test_freq_scan_cancel();
    test_scope_goes_on();
    ctl_close_port(0);
    /* The exit status comes from tcheck_summary. */
    return tcheck_summary();
}
