/* USB layer: the libusb calls the program makes, behind a table so that the
 * controller simulator can stand in. Results are libusb codes (0 or a
 * positive count on success, a negative LIBUSB_ERROR_* value on failure). */
#ifndef TAPCAL_USBIO_H
#define TAPCAL_USBIO_H

#include <stdint.h>

typedef struct usbio_devdesc {
    uint16_t vendor;
    uint16_t product;
} usbio_devdesc;

#define USBIO_MAX_DEVICES 32

typedef struct usbio_ops {
    int (*init)(void);
    void (*exit_lib)(void);
    /* Fills up to max descriptors, returns the count or a negative code;
     * a device whose descriptor cannot be read has vendor 0 and product 0. */
    int (*list)(usbio_devdesc *out, int max);
    /* Opens the device at the index of the last list. */
    int (*open_dev)(int index, void **handle);
    void (*close_dev)(void *handle);
    int (*kernel_driver_active)(void *handle, int iface);
    int (*detach_kernel_driver)(void *handle, int iface);
    int (*attach_kernel_driver)(void *handle, int iface);
    int (*claim_interface)(void *handle, int iface);
    int (*release_interface)(void *handle, int iface);
    int (*control)(void *handle, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                   uint8_t *data, uint16_t length, unsigned timeout_ms);
    int (*interrupt_in)(void *handle, uint8_t endpoint, uint8_t *data, int length, int *transferred,
                        unsigned timeout_ms);
    const char *(*error_name)(int code);
} usbio_ops;

void usbio_set_backend(const usbio_ops *ops);
const usbio_ops *usbio_linux_backend(void);
const usbio_ops *usbio(void);

#endif
