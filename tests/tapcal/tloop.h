/* What Tapcal's tests share around the program's main loop: the messages
 * the program shows (answered by the hook), bounded waits on the loop,
 * pixels of the windows' images and key presses. */
#ifndef TLOOP_H
#define TLOOP_H

#include <gtk/gtk.h>
#include <string.h>

#define TLOOP_MESSAGES 64
static char messages[TLOOP_MESSAGES][256];
static int message_types[TLOOP_MESSAGES], message_ms[TLOOP_MESSAGES];
static int message_count;
/* Called with each message as it is shown, when set. */
static void (*message_observer)(const char *text);

/* The message hook (ui_message_hook): records the message, answers OK. */
static inline int record_message(const char *text, int type, int ms)
{
    if (message_count < TLOOP_MESSAGES) {
        message_types[message_count] = type;
        message_ms[message_count] = ms;
        g_strlcpy(messages[message_count++], text, sizeof messages[0]);
    }
    if (message_observer)
        message_observer(text);
    return GTK_RESPONSE_OK;
}

/* How many times the message was shown. */
static inline int message_seen(const char *text)
{
    int n = 0;
    for (int i = 0; i < message_count; i++)
        n += strcmp(messages[i], text) == 0;
    return n;
}

/* How many messages began with prefix (a first line and its details). */
static inline int message_starting(const char *prefix)
{
    int n = 0;
    for (int i = 0; i < message_count; i++)
        n += strncmp(messages[i], prefix, strlen(prefix)) == 0;
    return n;
}

static inline gboolean tloop_wake(gpointer unused) { return TRUE; }

/* Runs the main loop until cond holds or ms pass; returns cond. */
static inline int wait_for(int (*cond)(void), int ms)
{
    guint tick = g_timeout_add(10, tloop_wake, NULL);
    gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
    while (!cond() && g_get_monotonic_time() < end)
        g_main_context_iteration(NULL, TRUE);
    g_source_remove(tick);
    return cond();
}

static inline int never(void) { return 0; }
static inline void spin(int ms) { wait_for(never, ms); }

/* Handles whatever is pending without waiting. */
static inline void settle(void)
{
    while (g_main_context_iteration(NULL, FALSE))
        ;
}

/* Colour of the image pixel at x, y as 0xRRGGBB; outside the image all ones. */
static inline guint32 pixel(cairo_surface_t *s, int x, int y)
{
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return 0xFFFFFFFFu;
    cairo_surface_flush(s);
    const guint32 *row = (const guint32 *)(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFF;
}

/* A key press: to the window's "event" handler (the program's key handlers),
 * or, with deliver, through GTK's event delivery (the window's
 * "key-press-event" handlers too). */
static inline void send_key_event(GtkWidget *window, guint keyval, int deliver)
{
    GdkEvent *e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = g_object_ref(gtk_widget_get_window(window));
    e->key.keyval = keyval;
    e->key.send_event = TRUE;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    if (deliver) {
        gtk_main_do_event(e);
    } else {
        gboolean handled = FALSE;
        g_signal_emit_by_name(window, "event", e, &handled);
    }
    gdk_event_free(e);
}

static inline void send_key(GtkWidget *window, guint keyval) { send_key_event(window, keyval, 0); }

#endif
