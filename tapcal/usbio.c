/* USB layer with its libusb backend. */
#include "usbio.h"

#include <libusb.h>
#include <stddef.h>

/* Wraps the libusb calls in a table of function pointers and serves that table through usbio(), so
   callers can switch to another table with usbio_set_backend. The libusb backend keeps one device
   list between calls: lx_list replaces it, and lx_open opens an entry from it and then frees it.
   An open therefore needs a list call before it, and each further open needs a fresh list. */
static libusb_device **lx_devs;
/* Count from the last successful list. It is 0 when no list is held, so every open then fails with
   LIBUSB_ERROR_NOT_FOUND. */
static ssize_t lx_count;

static int lx_init(void) { return libusb_init(NULL); }

static void lx_free_list(void)
{
    if (lx_devs)
        libusb_free_device_list(lx_devs, 1);
    lx_devs = NULL;
    lx_count = 0;
}

static void lx_exit(void)
{
    lx_free_list();
    libusb_exit(NULL);
}

static int lx_list(usbio_devdesc *out, int max)
{
    lx_free_list();
    lx_count = libusb_get_device_list(NULL, &lx_devs);
    if (lx_count < 0) {
        int code = (int)lx_count;
        lx_devs = NULL;
        lx_count = 0;
        return code;
    }
    int n = 0;
    /* n grows even when a descriptor cannot be read, so out[n] stays in step with lx_devs[n]. The
       loop stops at max even if more devices were found; those extra devices can still be opened
       by their index. */
    for (ssize_t i = 0; i < lx_count && n < max; i++, n++) {
        struct libusb_device_descriptor d;
        if (libusb_get_device_descriptor(lx_devs[i], &d) == 0) {
            out[n].vendor = d.idVendor;
            out[n].product = d.idProduct;
        } else {
            out[n].vendor = 0;
            out[n].product = 0;
        }
    }
    return n;
}

static int lx_open(int index, void **handle)
{
    if (index < 0 || index >= lx_count)
        return LIBUSB_ERROR_NOT_FOUND;
    libusb_device_handle *h = NULL;
    int rc = libusb_open(lx_devs[index], &h);
    /* The list is freed whether or not the open worked. libusb_open takes its own reference on the
       device, so the handle stays usable afterwards. On failure h stays NULL and *handle is set to
       NULL. */
    lx_free_list();
    *handle = h;
    return rc;
}

static void lx_close(void *h) { libusb_close(h); }
static int lx_kda(void *h, int i) { return libusb_kernel_driver_active(h, i); }
static int lx_detach(void *h, int i) { return libusb_detach_kernel_driver(h, i); }
static int lx_attach(void *h, int i) { return libusb_attach_kernel_driver(h, i); }
static int lx_claim(void *h, int i) { return libusb_claim_interface(h, i); }
static int lx_release(void *h, int i) { return libusb_release_interface(h, i); }

static int lx_control(void *h, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                      uint16_t length, unsigned timeout_ms)
{
    return libusb_control_transfer(h, type, request, value, index, data, length, timeout_ms);
}

static int lx_interrupt(void *h, uint8_t ep, uint8_t *data, int length, int *transferred, unsigned timeout_ms)
{
    return libusb_interrupt_transfer(h, ep, data, length, transferred, timeout_ms);
}

static const char *lx_error_name(int code) { return libusb_error_name(code); }

static const usbio_ops linux_ops = {lx_init,  lx_exit,    lx_list,    lx_open,   lx_close,
                                    lx_kda,   lx_detach,  lx_attach,  lx_claim,  lx_release,
                                    lx_control, lx_interrupt, lx_error_name};
static const usbio_ops *ops = &linux_ops;

/* Passing NULL puts the libusb table back in place. */
void usbio_set_backend(const usbio_ops *o) { ops = o ? o : &linux_ops; }
const usbio_ops *usbio_linux_backend(void) { return &linux_ops; }
const usbio_ops *usbio(void) { return ops; }
