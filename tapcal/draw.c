/* Colour palette, the drawing routines the windows share, and the draw
 * windows' display options. */
#include <string.h>

#include "tapcal.h"

const char *draw_palette[DRAW_COLOURS] = {
    "#000000", "#404040", "#c0c0c0", "#ff0000", "#800000", "#ffff00", "#808000", "#00ff00", "#008000", "#00ffff",
    "#008080", "#0000ff", "#000080", "#ff00ff", "#800080", "#ffffff", "#008040", "#669999", "#a4fdb6", "#000000",
};

static struct {
    int grid_lines, dots_4x4, crosses_5x5;
    int dots_for_moves, dense_dots, dense_wide, contact_size;
    int scale;
} draw_options;

void draw_set_default_options(void)
{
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
    if (colour < 0 || colour >= DRAW_COLOURS || !gdk_rgba_parse(&c, draw_palette[colour]))
        gdk_rgba_parse(&c, "#000000");
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1.0);
}

void draw_rectangle(cairo_t *cr, int fill, int x1, int y1, int x2, int y2, int colour)
{
    draw_set_colour(cr, colour);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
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
    gchar *utf8 = g_locale_to_utf8(text, -1, NULL, NULL, NULL);
    cairo_select_font_face(cr, "cairo :monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, utf8 ? utf8 : text);
    g_free(utf8);
}
