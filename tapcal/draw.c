/* Colour palette, the drawing routines the windows share, and the draw
 * windows' display options. */
#include <string.h>

#include "tapcal.h"

/* Holds the twenty-entry palette that colour indexes select, the cairo helpers the windows draw
   with, a heat ramp built on first use, and the draw windows' display options. Every helper picks
   its colour through draw_set_colour, so an index outside the palette is drawn black instead of
   being read past the array. The options live in one static struct that draw_set_default_options
   resets, and the draw_option_ accessors read it. */
const char *draw_palette[DRAW_COLOURS] = {
    "#000000", "#404040", "#c0c0c0", "#ff0000", "#800000", "#ffff00", "#808000", "#00ff00", "#008000", "#00ffff",
    "#008080", "#0000ff", "#000080", "#ff00ff", "#800080", "#ffffff", "#008040", "#669999", "#a4fdb6", "#000000",
};

/* Only the first three flags have accessors here; scale starts at 20 and the rest at zero. */
static struct {
    int grid_lines, dots_4x4, crosses_5x5;
    int dots_for_moves, dense_dots, dense_wide, contact_size;
    int scale;
} draw_options;

void draw_set_default_options(void)
{
    /* Zeroing first leaves every option not set below, such as dense_dots and contact_size, off;
       the port type and HID index are reset here as well. */
    memset(&draw_options, 0, sizeof draw_options);
    draw_options.grid_lines = 1;
    draw_options.dots_4x4 = 1;
    draw_options.crosses_5x5 = 1;
    draw_options.scale = 20;
    ctl_port_type = CTL_PORT_CLOSED;
    ctl_hid_index = 0;
}

void draw_set_colour(cairo_t *cr, int colour)
{
    GdkRGBA c;
    /* An index outside 0..DRAW_COLOURS-1, or an entry gdk_rgba_parse rejects, falls back to black;
       the source is always opaque. */
    if (colour < 0 || colour >= DRAW_COLOURS || !gdk_rgba_parse(&c, draw_palette[colour]))
        gdk_rgba_parse(&c, "#000000");
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1.0);
}

void draw_rectangle(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour)
{
    draw_set_colour(cr, colour);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    /* The fill keeps the path, so the outline is then stroked in the same colour over it. */
    if (fill)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void draw_line(cairo_t *cr, int x1, int y1, int x2, int y2, int colour)
{
    draw_set_colour(cr, colour);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void draw_text(cairo_t *cr, int x, int y, const char *text)
{
    /* Text in the locale's encoding is converted for cairo, which shows UTF-8; if the conversion
       fails, the raw text is shown instead. */
    gchar *utf8 = g_locale_to_utf8(text, -1, NULL, NULL, NULL);
    cairo_select_font_face(cr, "cairo :monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, utf8 ? utf8 : text);
    g_free(utf8);
}

int draw_option_grid_lines(void) { return draw_options.grid_lines; }
int draw_option_dots(void) { return draw_options.dots_4x4; }
int draw_option_crosses(void) { return draw_options.crosses_5x5; }

double draw_swap_line_width(cairo_t *cr, double width)
{
    /* Returns the previous width so the caller can put it back, as draw_heat_polygon and the draw
       windows do. */
    double old = cairo_get_line_width(cr);
    cairo_set_line_width(cr, width);
    return old;
}

void draw_dashed_line(cairo_t *cr, int x1, int y1, int x2, int y2, int colour)
{
    /* A one-entry dash pattern gives equal on and off lengths of one unit; the pattern is cleared
       afterwards so later lines are solid again. */
    const double dash = 1.0;
    cairo_set_dash(cr, &dash, 1, 0);
    draw_line(cr, x1, y1, x2, y2, colour);
    cairo_set_dash(cr, NULL, 0, 0);
}

void draw_raised_box(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour)
{
    /* The top and left edges are drawn in palette entry 15 and the bottom and right edges in entry
       0, over the box's own outline. */
    draw_rectangle(cr, fill, x1, y1, x2, y2, colour);
    draw_line(cr, x1, y1, x1, y2, 15);
    draw_line(cr, x1, y1, x2, y1, 15);
    draw_line(cr, x1, y2, x2, y2, 0);
    draw_line(cr, x2, y1, x2, y2, 0);
}

void draw_circle(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour)
{
    int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    /* The radius is half the larger side of the box, so a 4 by 2 box gives a circle of radius 2
       around its centre. */
    int r2 = (x2 - x1) > (y2 - y1) ? (x2 - x1) : (y2 - y1);
    draw_set_colour(cr, colour);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r2 / 2.0, 0, 2 * G_PI);
    if (fill)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void draw_marker_dot(cairo_t *cr, int width, int height, int x, int y)
{
    /* The dot's half-size is a hundredth of the surface size, e.g. 8 by 6 for an 800 by 600 image;
       it is filled with entry 0 and ringed with entry 5. */
    int dx = width / 100, dy = height / 100;
    draw_circle(cr, 1, x - dx, y - dy, x + dx, y + dy, 0);
    draw_circle(cr, 0, x - dx, y - dy, x + dx, y + dy, 5);
}

void draw_cross(cairo_t *cr, int x, int y, int ax, int ay, int colour)
{
    draw_line(cr, x - ax, y, x + ax, y, colour);
    draw_line(cr, x, y - ay, x, y + ay, colour);
}

const char *draw_heat_colour(int index)
{
    /* Entries 0..255 form a four-stage ramp of 64 steps each, built on the first call; entry 256
       holds a grey, reached by passing 256 or more. */
    static char ramp[257][8];
    static int made;
    if (!made) {
        for (int i = 0; i < 256; i++) {
            int r, g, b, k = i % 64;
            /* The stage is i / 64 and the step within it is k, e.g. index 128 is stage 2 with k 0,
               giving #01FF00. */
            switch (i / 64) {
            case 0: r = 0; g = 4 * k; b = 255; break;       /* blue to cyan */
            case 1: r = 0; g = 255; b = 254 - 4 * k; break; /* cyan to green */
            case 2: r = 1 + 4 * k; g = 255; b = 0; break;   /* green to yellow */
            default: r = 255; g = 252 - 4 * k; b = 0; break; /* yellow to red */
            }
            snprintf(ramp[i], sizeof ramp[i], "#%02X%02X%02X", r, g, b);
        }
        snprintf(ramp[256], sizeof ramp[256], "#c0c0c0");
        made = 1;
    }
    if (index < 0)
        index = 0;
    if (index > 256)
        index = 256;
    return ramp[index];
}

int draw_heat_index(double value, double full_scale)
{
    if (full_scale == 0)
        return 0;
    /* The value is scaled to 256 per full scale, rounded half away from zero and clamped to
       0..255, e.g. 50 of 100 gives 128; a zero full scale gives 0 instead of dividing. */
    double v = value * 256.0 / full_scale;
    int i = (int)(v < 0 ? v - 0.5 : v + 0.5);
    return i < 0 ? 0 : i > 255 ? 255 : i;
}

void draw_heat_polygon(cairo_t *cr, int heat, const int *points, int count, int outline)
{
    /* points holds count x, y pairs; the path closes back to the first pair. */
    if (count < 1)
        return;
    double old = draw_swap_line_width(cr, 0.5);
    cairo_move_to(cr, points[0], points[1]);
    for (int i = 1; i < count; i++)
        cairo_line_to(cr, points[2 * i], points[2 * i + 1]);
    cairo_close_path(cr);
    draw_set_colour(cr, outline);
    /* The outline is stroked first with the path kept, and then the fill in the heat colour covers
       the inner half of the stroke; the line width is put back at the end. */
    cairo_stroke_preserve(cr);
    GdkRGBA c;
    gdk_rgba_parse(&c, draw_heat_colour(heat));
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1.0);
    cairo_fill(cr);
    draw_swap_line_width(cr, old);
}
