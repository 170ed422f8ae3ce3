/* Controller transports (hidraw and libusb), the 5 ms input poll and Find
 * Controller. */
#include <errno.h>
#include <fcntl.h>
#include <libusb.h>
#include <string.h>

#include "hidio.h"
#include "tapcal.h"
#include "usbio.h"

int ctl_kind, ctl_port_type, ctl_product, ctl_hid_index, ctl_hid_fd = -1;
int ctl_hid_held;
void *ctl_usb_handle;
int ctl_usb_detached;
int ctl_polling;
int ctl_stream, ctl_ext_stream;
int ctl_ext_report;
guint32 ctl_zyfa_mode;
uint8_t ctl_rx_buf[CTL_RX_BUF_SIZE];
uint8_t ctl_usb_rx_buf[CTL_RX_BUF_SIZE];
static ctl_found_callback ctl_callback;

int ctl_is_tembra_hid(void) { return ctl_kind == CTL_KIND_TEMBRA_HID && ctl_port_type == CTL_PORT_HIDRAW; }
int ctl_is_tembra_usb(void)
{
    return (ctl_kind == CTL_KIND_TEMBRA_USB_STREAM || ctl_kind == CTL_KIND_TEMBRA_USB) &&
           ctl_port_type == CTL_PORT_LIBUSB;
}
int ctl_is_zyfa(void) { return ctl_kind == CTL_KIND_ZYFA; }
int ctl_is_tembra_single(void) { return ctl_kind == CTL_KIND_TEMBRA_HID || ctl_kind == CTL_KIND_TEMBRA_USB_STREAM; }

/* ---- hidraw ---- */

int hid_open_controller(void)
{
    int denied = 0, last_error = 0;
    ctl_hid_held = 0;
    if (ctl_hid_fd >= 0) {
        /* A search with the port still open (the loader's reconnect in the
         * ROM loader) finds the same node again: the old descriptor goes,
         * without the closing commands of a port that is handed back. */
        hid_stop_polling();
        hidio_close(ctl_hid_fd);
        ctl_hid_fd = -1;
        ctl_port_type = CTL_PORT_CLOSED;
    }
    for (int i = 0; i < 20; i++) {
        char path[32];
        snprintf(path, sizeof path, "/dev/hidraw%d", i);
        int fd = hidio_open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            last_error = errno;
            if (errno == EACCES)
                denied = 1;
            continue;
        }
        hidio_info info;
        int got = hidio_raw_info(fd, &info) == 0;
        if (!got)
            last_error = errno;
        if (got && info.vendor == TAPCAL_VENDOR_ID) {
            int kind = 0;
            if (info.product == TAPCAL_PID_TEMBRA_HID)
                kind = CTL_KIND_TEMBRA_HID;
            else if ((info.product & ~0x0200) >= 0x0500 && (info.product & ~0x0200) <= 0x05FF)
                kind = CTL_KIND_ZYFA;
            /* A controller another Tapcal has open is that program's: its
             * calibration or download must not meet this one's commands. */
            if (kind && hidio_lock(fd) != 0) {
                if (errno == EWOULDBLOCK)
                    ctl_hid_held = 1;
                else
                    g_debug("hidraw%d: lock: %s", i, g_strerror(errno));
                kind = 0;
            }
            if (kind) {
                ctl_kind = kind;
                ctl_hid_fd = fd;
                ctl_hid_index = i;
                ctl_port_type = CTL_PORT_HIDRAW;
                ctl_product = info.product;
                return 1;
            }
        }
        hidio_close(fd);
    }
    if (denied) {
        char text[256];
        snprintf(text, sizeof text, "%s\r\nTapcal requires elevated privileges\r\nto access HIDRAW ports",
                 strerror(last_error ? last_error : EACCES));
        ui_show_message(text, GTK_MESSAGE_WARNING, 3000);
    }
    return 0;
}

void hid_stop_polling(void)
{
    ctl_polling = 0;
    tmr_stop(TMR_POLL);
}

/* The poll keeps a 5 ms beat: each tick is re-armed for the next beat, not
 * 5 ms after its own work and the main loop's wake-up delay, which stretched
 * the period to 5.5-6 ms (170-190 reads a second, fewer than the 200 reports
 * a second a controller may send). A poll more than a few beats behind (the
 * main loop was held up) starts a new beat one period on, so it never runs
 * back to back for long. */
#define POLL_PERIOD_US 5000
#define POLL_MAX_BEHIND_US (4 * POLL_PERIOD_US)
static gint64 hid_poll_due;

static void hid_arm_poll(void)
{
    gint64 now = g_get_monotonic_time();
    hid_poll_due += POLL_PERIOD_US;
    if (hid_poll_due < now - POLL_MAX_BEHIND_US)
        hid_poll_due = now + POLL_PERIOD_US;
    gint64 wait_us = hid_poll_due - now;
    tmr_start(TMR_POLL, wait_us > 0 ? (guint)((wait_us + 500) / 1000) : 0, hid_poll_input);
}

void hid_start_polling(void)
{
    tmr_stop(TMR_POLL);
    ctl_polling = 1;
    hid_poll_due = g_get_monotonic_time();
    hid_arm_poll();
}

void hid_close_port(int show)
{
    hid_stop_polling();
    if (ctl_port_type == CTL_PORT_HIDRAW && ctl_hid_fd >= 0) {
        if (ctl_is_tembra_hid()) {
            ctl_stream = ctl_ext_stream = 0;
            tembra_hid_send(TEMBRA_MODE, TEMBRA_MODE_RELEASE, 0);
        } else if (ctl_kind != CTL_KIND_NONE) {
            zyfa_set_report_mode(7);
        }
        /* The closing requests restart the poll as every request does; a
         * closed port must not keep it running. */
        hid_stop_polling();
        hidio_close(ctl_hid_fd);
    }
    ctl_hid_fd = -1;
    ctl_port_type = CTL_PORT_CLOSED;
    ctl_hid_index = 0;
    ctl_kind = CTL_KIND_NONE;
    if (show) {
        ui_set_status(1, "Port: Closed");
        ui_set_status(2, "");
    }
    /* with the port closed, the dialogs' own closing sends nothing */
    ui_close_controller_dialogs();
}

int hid_set_feature(const uint8_t *buf, int length)
{
    hid_stop_polling();
    int rc = hidio_set_feature(ctl_hid_fd, buf, (size_t)length);
    int saved = errno;
    hid_start_polling();
    errno = saved;
    return rc >= 0;
}

/* A reply is the report asked for, whole: one cut short or of another
 * report would be read as zeros or as other data, so it is a failed read. */
static int hid_reply_whole(int rc, int report_id, int length)
{
    return rc == length && ctl_rx_buf[0] == (uint8_t)report_id;
}

int hid_get_feature(int report_id, int length)
{
    hid_stop_polling();
    memset(ctl_rx_buf, 0, sizeof ctl_rx_buf);
    ctl_rx_buf[0] = (uint8_t)report_id;
    int rc = hidio_get_feature(ctl_hid_fd, ctl_rx_buf, (size_t)length);
    int saved = errno;
    hid_start_polling();
    errno = saved;
    if (rc < 0)
        return 0;
    if (!hid_reply_whole(rc, report_id, length)) {
        g_debug("report %d: %d of %d bytes, id %d", report_id, rc, length, ctl_rx_buf[0]);
        return 0;
    }
    return 1;
}

gboolean hid_poll_input(gpointer unused)
{
    tmr_slots[TMR_POLL] = 0; /* this source ends by returning FALSE */
    memset(ctl_rx_buf, 0, 64);
    if (!ctl_polling)
        return FALSE;
    int id = 0, len = 0;
    if (ctl_is_zyfa()) {
        if (ctl_ext_report)
            id = 9;
        else if (ctl_zyfa_mode & 0x20000)
            id = 118;
        else if (ctl_zyfa_mode & 0x40000)
            id = 119;
        else if (ctl_zyfa_mode & 0x400000)
            id = 116;
        else
            id = 115;
        len = 64;
    } else if (ctl_is_tembra_hid() && (ctl_stream || ctl_ext_stream)) {
        if (ctl_ext_stream) {
            id = 5;
            len = 35;
        } else {
            id = 3;
            len = 17;
        }
    }
    if (id) {
        ctl_rx_buf[0] = (uint8_t)id;
        int rc = hidio_get_feature(ctl_hid_fd, ctl_rx_buf, (size_t)len);
        if (rc >= 0) {
            /* Every whole input report goes to the listeners, whatever its
             * id: one of another id tells a parser that the stream it was
             * reading was broken off. A report cut short is none. */
            if (rc == len)
                lsn_dispatch_report(ctl_rx_buf, len);
        } else if (errno != EPIPE) {
            hid_close_port(1);
            ui_update_menu_sensitivity();
            ui_update_toolbar_sensitivity();
            return FALSE;
        }
    }
    /* A listener that sent a request meanwhile has restarted the poll: one
     * poll runs at a time. */
    if (ctl_polling && !tmr_slots[TMR_POLL])
        hid_arm_poll();
    return FALSE;
}

/* 0 when the controller did not take the command; the port closes and is
 * searched again all the same (a controller gone from the bus refuses it). */
static int hid_reboot(int code, unsigned delay_ms)
{
    int sent;
    if (ctl_is_zyfa()) {
        sent = zyfa_send(ZYFA_REBOOT, code);
    } else {
        if (code == CTL_REBOOT_ROM)
            return 1; /* no ROM reboot on TEMBRA */
        sent = tembra_hid_send(TEMBRA_RESET, code, 0);
    }
    hid_close_port(1);
    if (delay_ms) {
        tmr_stop(TMR_RECONNECT);
        tmr_start(TMR_RECONNECT, delay_ms, ctl_reconnect_timer);
    }
    return sent;
}

int hid_reboot_eeprom(unsigned delay_ms) { return hid_reboot(CTL_REBOOT_EEPROM, delay_ms); }
int hid_reboot_rom(unsigned delay_ms) { return hid_reboot(CTL_REBOOT_ROM, delay_ms); }

int hid_wait_status_done(int tries)
{
    tries %= 256;
    for (int i = 0; i < tries; i++) {
        int status;
        if (!ctl_read_status(&status) || status == 0)
            return 0;
        if (status == 3)
            return 1;
        tmr_sleep_ms(100);
    }
    return 0;
}

/* ---- libusb ---- */

static void usb_show_error(int code)
{
    ui_show_message(usbio()->error_name(code), GTK_MESSAGE_WARNING, 1000);
}

int usb_open_controller(void)
{
    const usbio_ops *u = usbio();
    /* A search with the handle still open (a Find before the reconnect
     * after a reboot) finds the same controller again: the old handle lets
     * the interface go first, without the closing requests of a port that
     * is handed back, or the new handle's claim fails as busy. */
    if (ctl_usb_handle)
        usb_close_port(0, 1);
    ctl_usb_handle = NULL;
    ctl_usb_detached = 0;
    int rc = u->init();
    if (rc < 0) {
        usb_show_error(rc);
        u->exit_lib();
        return rc;
    }
    usbio_devdesc devs[USBIO_MAX_DEVICES];
    int n = u->list(devs, USBIO_MAX_DEVICES);
    if (n < 0)
        usb_show_error(n);
    if (n <= 0) {
        u->exit_lib();
        return LIBUSB_ERROR_NO_DEVICE;
    }
    int found = -1;
    for (int i = 0; i < n; i++) {
        if (devs[i].vendor == TAPCAL_VENDOR_ID &&
            (devs[i].product == TAPCAL_PID_TEMBRA_USB_STREAM || devs[i].product == TAPCAL_PID_TEMBRA_USB)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        u->exit_lib();
        return LIBUSB_ERROR_NO_DEVICE;
    }
    void *h = NULL;
    rc = u->open_dev(found, &h);
    if (rc == 0) {
        if (u->kernel_driver_active(h, 0) == 1 && u->detach_kernel_driver(h, 0) == 0)
            ctl_usb_detached = 1;
        rc = u->claim_interface(h, 0);
    }
    if (rc != 0) {
        if (h) {
            if (ctl_usb_detached)
                u->attach_kernel_driver(h, 0);
            u->close_dev(h);
        }
        ctl_usb_detached = 0;
        u->exit_lib();
        usb_show_error(rc);
        return LIBUSB_ERROR_NO_DEVICE;
    }
    ctl_usb_handle = h;
    ctl_port_type = CTL_PORT_LIBUSB;
    ctl_hid_index = 0;
    ctl_product = devs[found].product;
    ctl_kind = devs[found].product == TAPCAL_PID_TEMBRA_USB_STREAM ? CTL_KIND_TEMBRA_USB_STREAM : CTL_KIND_TEMBRA_USB;
    return 0;
}

void usb_close_port(int show, int quiet)
{
    const usbio_ops *u = usbio();
    ctl_polling = 0;
    tmr_stop(TMR_POLL);
    if (ctl_usb_handle) {
        if (!quiet) {
            ctl_ext_report = 0;
            usb_vendor_out(USB_REQ_REPORTING, 0, 2, NULL, 0, 0);
            usb_vendor_out(USB_REQ_REPORTING, 1, 1, NULL, 0, 0);
            ctl_polling = 0;
            tmr_stop(TMR_POLL);
        }
        u->release_interface(ctl_usb_handle, 0);
        if (ctl_usb_detached)
            u->attach_kernel_driver(ctl_usb_handle, 0);
        u->close_dev(ctl_usb_handle);
        ctl_usb_handle = NULL;
        ctl_usb_detached = 0;
    }
    u->exit_lib();
    ctl_ext_report = 0;
    ctl_hid_index = 0;
    ctl_port_type = CTL_PORT_CLOSED;
    ctl_kind = CTL_KIND_NONE;
    if (show) {
        ui_set_status(1, "Port: Closed");
        ui_set_status(2, "");
    }
    ui_close_controller_dialogs();
}

static int usb_vendor(uint8_t type, int request, int value, int index, uint8_t *buffer, int length,
                      unsigned timeout_ms)
{
    ctl_polling = 0;
    tmr_stop(TMR_POLL);
    if (!buffer)
        buffer = ctl_usb_rx_buf;
    if (length > (int)sizeof ctl_usb_rx_buf && buffer == ctl_usb_rx_buf)
        length = sizeof ctl_usb_rx_buf;
    int rc = LIBUSB_ERROR_NO_DEVICE;
    if (ctl_usb_handle)
        rc = usbio()->control(ctl_usb_handle, type, (uint8_t)request, (uint16_t)(value & 0xFF), (uint16_t)index,
                              buffer, (uint16_t)length, timeout_ms);
    if (ctl_product == TAPCAL_PID_TEMBRA_USB_STREAM && ctl_usb_handle)
        usb_start_polling();
    return rc == length;
}

int usb_vendor_in(int request, int value, int index, uint8_t *buffer, int length)
{
    if (!buffer)
        memset(ctl_usb_rx_buf, 0, sizeof ctl_usb_rx_buf);
    return usb_vendor(0xC0, request, value, index, buffer, length, 1000);
}

int usb_vendor_out(int request, int value, int index, uint8_t *buffer, int length, unsigned timeout_ms)
{
    return usb_vendor(0x40, request, value, index, buffer, length, timeout_ms ? timeout_ms : 1000);
}

void usb_start_polling(void)
{
    tmr_stop(TMR_POLL);
    ctl_polling = 1;
    tmr_start(TMR_POLL, 5, usb_poll_interrupt);
}

void usb_start_polling_if_streaming(void)
{
    if (ctl_product == TAPCAL_PID_TEMBRA_USB_STREAM)
        usb_start_polling();
}

gboolean usb_poll_interrupt(gpointer unused)
{
    tmr_slots[TMR_POLL] = 0;
    if (!ctl_polling)
        return FALSE;
    if (ctl_kind == CTL_KIND_TEMBRA_USB_STREAM && ctl_usb_handle) {
        uint8_t buf[64];
        int got = 0;
        int rc = usbio()->interrupt_in(ctl_usb_handle, 0x81, buf, ctl_ext_report ? 35 : 11, &got, 5);
        if (rc == 0) {
            lsn_dispatch_report(buf, got);
        } else if (rc == LIBUSB_ERROR_NO_DEVICE) {
            usb_close_port(1, 0);
            ui_update_menu_sensitivity();
            ui_update_toolbar_sensitivity();
            return FALSE;
        }
    }
    if (ctl_polling && !tmr_slots[TMR_POLL]) /* not restarted by a listener's request */
        tmr_start(TMR_POLL, 5, usb_poll_interrupt);
    return FALSE;
}

/* ---- neutral layer ---- */

void ctl_close_port(int show)
{
    ui_port_closing();
    if (ctl_is_tembra_usb())
        usb_close_port(show, 0);
    else
        hid_close_port(show);
}

int ctl_restore_defaults(void)
{
    if (ctl_is_tembra_usb())
        return usb_vendor_out(USB_REQ_DEFAULTS, 0, 0, NULL, 0, 0);
    if (ctl_is_zyfa()) {
        if (!zyfa_send(ZYFA_DEFAULTS, 0))
            return 0;
        hid_wait_status_done(30);
        return 1;
    }
    if (ctl_is_tembra_hid()) {
        if (!tembra_hid_send(TEMBRA_DEFAULTS, 0, 0))
            return 0;
        tmr_sleep_ms(1000);
        for (int i = 0; i < 4; i++)
            if (tembra_hid_read_status())
                break;
        return 1;
    }
    return 0;
}

void ctl_wait_while_busy(void)
{
    for (int i = 0; i < 49; i++) {
        int state;
        if (!tembra_read_state(&state) || state != 1)
            return; /* a failed read (the controller has gone) ends the wait */
        tmr_sleep_ms(100);
    }
}

static int soft_reset_sent(void)
{
    if (ctl_is_tembra_usb()) {
        if (!usb_vendor_out(USB_REQ_RESET, CTL_RESET_SOFT, 0, NULL, 0, 0))
            return 0;
        ctl_wait_while_busy();
        return 1;
    }
    if (ctl_is_zyfa()) {
        if (!zyfa_send(ZYFA_REBOOT, CTL_RESET_SOFT))
            return 0;
        hid_wait_status_done(30);
        return 1;
    }
    if (ctl_is_tembra_hid()) {
        ctl_stream = ctl_ext_stream = 0;
        int ok = tembra_hid_send(TEMBRA_RESET, CTL_RESET_SOFT, 0);
        if (ok)
            ctl_wait_while_busy();
        ctl_stream = 1;
        /* the Scope open goes on with its corners */
        ctl_ext_stream = (ui_report_mode_needed() & 2) != 0;
        return ok;
    }
    return 0;
}

int ctl_soft_reset(void)
{
    int ok = soft_reset_sent();
    /* The controller gives up a calibration under way, and its status then
     * says that the reset is done: the calibration's poll would take that
     * for a calibration complete. */
    if (ok)
        cal_give_up();
    return ok;
}

static int usb_reboot(int code, unsigned delay_ms)
{
    /* The controller leaves the bus as it takes the request, which may end
     * the transfer with an error or the time-out of 1 ms: its result does
     * not tell a refused reboot. */
    usb_vendor_out(USB_REQ_RESET, code, 0, NULL, 0, 1);
    /* The controller leaves the bus at once: nothing more is sent to it. */
    usb_close_port(1, 1);
    if (delay_ms) {
        tmr_stop(TMR_RECONNECT);
        tmr_start(TMR_RECONNECT, delay_ms, ctl_reconnect_timer);
    }
    return 1;
}

int ctl_reboot_rom(unsigned delay_ms)
{
    ui_port_closing();
    if (ctl_is_tembra_usb())
        return usb_reboot(CTL_REBOOT_ROM, delay_ms);
    return hid_reboot_rom(delay_ms);
}

int ctl_reboot_eeprom(unsigned delay_ms)
{
    ui_port_closing();
    if (ctl_is_tembra_usb())
        return usb_reboot(CTL_REBOOT_EEPROM, delay_ms);
    return hid_reboot_eeprom(delay_ms);
}

int ctl_block_page(int block)
{
    int usb = ctl_is_tembra_usb();
    if (block == 0)
        return usb ? 37 : 0;
    if (block >= 1 && block <= 8)
        return 16 + block;
    if (block >= 9 && block <= 13)
        return usb ? block + 23 : block;
    return block;
}

void ctl_set_report_mode(int flags)
{
    if (ctl_is_tembra_usb()) {
        usb_vendor_out(USB_REQ_REPORTING, flags & 1, 1, NULL, 0, 0);
        ctl_ext_report = (flags & 2) ? 1 : 0;
        usb_vendor_out(USB_REQ_REPORTING, ctl_ext_report, 2, NULL, 0, 0);
    } else {
        ctl_stream = flags & 1;
        ctl_ext_stream = (flags >> 1) & 1;
    }
}

void ctl_find_controller(int keep_info_open, int reserved, ctl_found_callback callback)
{
    if (callback)
        ctl_callback = callback;
    ui_close_controller_dialogs(); /* the controller found may be another one */
    ctl_kind = CTL_KIND_NONE;
    if (hid_open_controller()) {
        if (ctl_is_zyfa()) {
            zyfa_identify(!keep_info_open);
            if (keep_info_open)
                info_open_window(0);
            zyfa_set_report_mode(6);
        } else {
            tembra_hid_identify(!keep_info_open);
            if (keep_info_open)
                info_open_window(0);
            tembra_hid_send(TEMBRA_MODE, TEMBRA_MODE_TAKE, 0);
            ctl_ext_stream = 0;
            ctl_stream = 1;
        }
        hid_start_polling();
        if (callback)
            callback();
    } else if (usb_open_controller() == 0) {
        usb_identify(1);
        if (ctl_kind == CTL_KIND_TEMBRA_USB_STREAM)
            usb_start_polling();
    } else {
        ui_show_message(ctl_hid_held ? CTL_IN_USE_TEXT : "Can't find controller", GTK_MESSAGE_WARNING, 1000);
    }
    ui_update_menu_sensitivity();
    ui_update_toolbar_sensitivity();
}

int ctl_reconnect_quiet(void)
{
    ctl_kind = CTL_KIND_NONE;
    if (hid_open_controller()) {
        if (ctl_is_zyfa()) {
            zyfa_set_report_mode(6);
        } else {
            tembra_hid_send(TEMBRA_MODE, TEMBRA_MODE_TAKE, 0);
            ctl_stream = 1;
        }
        hid_start_polling();
        return 1;
    }
    if (usb_open_controller() == 0) {
        usb_start_polling_if_streaming();
        return 1;
    }
    return 0;
}

gboolean ctl_reconnect_timer(gpointer unused)
{
    tmr_slots[TMR_RECONNECT] = 0;
    ctl_find_controller(0, 0, NULL);
    return FALSE;
}
