/* Identities of the supported touch controllers, shared by the program and
 * its controller simulator. */
#ifndef TAPCAL_CTLIDS_H
#define TAPCAL_CTLIDS_H

/* USB vendor id that every supported controller carries on both transports. */
#define TAPCAL_VENDOR_ID 0x2A7D

/* Products. */
#define TAPCAL_PID_TEMBRA_HID 0x0003
#define TAPCAL_PID_TEMBRA_USB_STREAM 0x0001
#define TAPCAL_PID_TEMBRA_USB 0x0002

/* Controller kinds. */
enum { CTL_KIND_NONE = 0, CTL_KIND_TEMBRA_HID = 1, CTL_KIND_ZYFA = 2, CTL_KIND_TEMBRA_USB_STREAM = 3, CTL_KIND_TEMBRA_USB = 4 };

/* Port types. */
enum { CTL_PORT_CLOSED = 0, CTL_PORT_HIDRAW = 1, CTL_PORT_LIBUSB = 2 };

/* Largest feature report (ZYFA report 15: id, 7 header bytes, 512 data bytes). */
#define CTL_RX_BUF_SIZE 520

#endif
