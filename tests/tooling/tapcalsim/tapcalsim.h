/* Simulated touch controller for Tapcal's tests: TEMBRA on hidraw, ZYFA on
 * hidraw and TEMBRA on USB, with block and page memory, status sequences,
 * reboots, input streams, faults and a transcript of every request.
 * One simulated controller per process; every call is thread-safe (the
 * umockdev handler answers from its own thread). */
#ifndef TAPCALSIM_H
#define TAPCALSIM_H

#include <stddef.h>
#include <stdint.h>

#include "hidio.h"
#include "usbio.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TSIM_NONE = 0, TSIM_TEMBRA_HID = 1, TSIM_ZYFA = 2, TSIM_TEMBRA_USB = 3 };

/* Forgets everything: no controller, empty memory and transcript. */
void tsim_reset(void);
/* Plugs a controller: TEMBRA hidraw (product 0x0003), ZYFA (any product, e.g.
 * 0x0712) or TEMBRA USB (product 0x0001 or 0x0002), at hidraw index 0. */
void tsim_plug(int family, uint16_t product);
void tsim_set_vendor(uint16_t vendor);
void tsim_set_hid_index(int index);
int tsim_family(void);
uint16_t tsim_product(void);

/* Identify reply byte i (report id at 0 on hidraw; first byte at 0 on USB). */
void tsim_set_identify(int i, uint8_t value);
/* Status reply byte i (fixed bytes, such as error flags and features). */
void tsim_set_status_byte(int i, uint8_t value);
/* TEMBRA error word in status bytes 1, 2, 9, 10. */
void tsim_set_tembra_errors(uint32_t word);
void tsim_set_touches(int n);  /* ZYFA report 18 */
void tsim_set_mouse(int on);   /* ZYFA report 17 byte 1 = 0 */

/* Status sequence after a command that works (block write, reset, defaults,
 * calibration start): busy for n status reads, then done (3). */
void tsim_set_busy_reads(int n); /* 0 after a reset */
/* A status that never completes. */
void tsim_set_never_done(int on);
/* Status value reported when done (3 normally, 0 for a failed command). */
void tsim_set_done_value(int v);

/* Calibration state sequence: from the next calibration start on, the
 * status reads give these states in turn (the last one repeats); -1 makes
 * that read fail. n = 0 ends it; so does a soft reset (the calibration is
 * given up). */
void tsim_status_sequence(const int *states, int n);
/* Monotonic times (seconds): the calibration start, then each status read
 * after it; returns the count. */
int tsim_status_read_times(double *out, int max);

/* Faults. */
void tsim_fail_next(int count, int err); /* next requests fail with err (EPIPE, ...) */
/* Set reports that begin with these bytes fail with err (count times, -1 always). */
void tsim_fail_matching(const uint8_t *prefix, int n, int err, int count);
void tsim_unplug(void);                   /* gone for good: ENODEV / NO_DEVICE */
void tsim_replug(void);
/* A soft reset (TEMBRA 16/18/1, USB request 7 value 1, ZYFA 3/7/1) takes the
 * controller off the bus for good, as an unplug while it resets. */
void tsim_unplug_on_reset(int on);
void tsim_set_reboot_ms(int ms);          /* how long a reboot keeps it off the bus */
int tsim_present(void);
void tsim_short_transfers(int count);     /* next USB control-in transfers one byte short */
/* The next count gets of hidraw report id (count -1: every one) answer with only
 * length bytes (0: the whole report; the bytes after them stay as the
 * caller left them cleared) and with byte 0 set to reply_id (0: the id
 * asked for), as a controller whose reply is cut short or is another report. */
void tsim_bad_reply(int id, int length, int reply_id, int count);
void tsim_deny_hid_access(int nodes);     /* in-process backend: open fails with EACCES on nodes 0..n-1 */
void tsim_hold_elsewhere(int held);       /* in-process backend: the node's lock is another program's */

/* Input reports: queued reports are handed out by the poll reads in order. */
void tsim_push_input(const uint8_t *report, int length);
/* A queued report that answers the next input read whatever id it asks for,
 * as a controller whose reply is another report. */
void tsim_push_input_any(const uint8_t *report, int length);
int tsim_input_pending(void);
/* A stream of the same report at rate_hz, from now on, count reports in all. */
void tsim_stream(const uint8_t *report, int length, int rate_hz, int count);
/* Streamed ZYFA reports of format 0 move: record i's x goes up by 37 units per report. */
void tsim_stream_moving(int on);
int tsim_stream_offered(void); /* reports due so far */
int tsim_stream_taken(void);

/* Gestures: frames as the controllers send them. */
/* TEMBRA hidraw stream frame, id 3, 17 bytes (touching: byte 2 = 3). */
void tsim_frame_tembra_hid(uint8_t *out17, int touching, int x, int y);
/* TEMBRA USB interrupt frame, 11 bytes from a byte 1 (touching: both top bits of byte 2). */
void tsim_frame_tembra_usb(uint8_t *out11, int touching, int x, int y);
/* ZYFA 64-byte report in format 0..3 or 4 (plain): id, count, number; the
 * contacts as (flags, id, x, y) quadruples. */
void tsim_frame_zyfa(uint8_t *out64, int format, int count, int number, const int (*contacts)[4], int n);

/* Memory as the controller holds it (wire order). */
uint8_t *tsim_page(int page);            /* 4096 bytes per page, 256 pages */
uint8_t *tsim_zyfa_block(int block);     /* 512 bytes per block, 256 blocks */
uint8_t *tsim_block99(void);             /* 2 bytes (USB requests 16/17) */

/* Transcript: one line per request, e.g.
 *   "HS 8 03 07 01 00 00 00 00 00"      hidraw set feature (all bytes)
 *   "HG 6 8"                            hidraw get feature id, length
 *   "UO 7 1 0 0" / "UI 6 0 0 20"        USB control out / in: request value index length
 *   "UR 129 11"                         USB interrupt read, endpoint, length
 * Input-report reads are not recorded unless tsim_record_polls(1). */
void tsim_record_polls(int on);
int tsim_transcript_count(void);
/* Copies line i into out; returns 0 when there is no such line. */
int tsim_transcript_line(int i, char *out, size_t size);
/* Number of lines that begin with prefix. */
int tsim_transcript_has(const char *prefix);
void tsim_transcript_clear(void);
int tsim_transcript_write(const char *path);

/* The requests themselves, as the transports bring them. Results: the
 * count of bytes or -errno (hidraw), a libusb code (USB). */
int tsim_hid_raw_info(int index, uint16_t *vendor, uint16_t *product);
int tsim_hid_set(const uint8_t *buf, size_t len);
int tsim_hid_get(uint8_t *buf, size_t len);
int tsim_usb_control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data, uint16_t len);
int tsim_usb_interrupt(uint8_t ep, uint8_t *data, int len, int *transferred);

/* ZYFA sensor streams: block 7 gets the frame geometry (bytes 5 and 6) and
 * the full-scale bytes (18 raw, 17 compensated). While report mode 4 (raw)
 * or 12 (compensated) is set and the stream is on, id-9 reads give the
 * frames row by row ("@", row, big-endian values, CR), chunk data bytes per
 * report (1 to 56); a new report mode starts again at frame 0, row 0.
 * Queued input (tsim_push_input) goes first, for malformed reports. */
void tsim_sensor_geometry(int cols, int rows, int raw_fs_byte, int comp_fs_byte);
void tsim_sensor_stream(int on, int chunk);
/* The value the stream sends at row r, column c of frame f in a mode. */
int tsim_sensor_value(int mode, int frame, int r, int c);
int tsim_zyfa_report_mode(void);   /* last mode set (byte 4 of 3, 5) */
int tsim_sensor_frames_sent(void); /* complete frames in the current mode */

/* TEMBRA four-corner streams: the baseline answered by get 144 (hidraw,
 * 32 bytes from byte 8) and request 11 (USB, from byte 3), and, while on,
 * reports 5 (hidraw reads of id 5) or 2 (USB 35-byte interrupt reads) with
 * the eight values at bytes 3..34: baseline + offset, with corner UL's first
 * value moved by the noise of the frequency code in the register (every
 * seventh sample by the whole level, else by half of it). */
void tsim_corner_baseline(const int32_t *base8);
void tsim_corner_offset(const int32_t *offset8);
void tsim_corner_noise(int code, int level);
void tsim_corner_stream(int on);
int tsim_corner_samples(void);
/* Frequency register (register 0). */
int tsim_freq_register(void);
void tsim_set_freq_register(int value);
void tsim_fail_freq_write(int count); /* next writes fail (hidraw EPIPE, USB pipe) */
int tsim_freq_writes(int *codes, int max); /* codes written so far, in order */
void tsim_fail_baseline(int count);        /* next baseline reads (144 / 11) fail */

/* Backends that put the simulator behind the program's transport layers in
 * this process. */
const hidio_ops *tsim_hid_backend(void);
const usbio_ops *tsim_usb_backend(void);
/* USB handles open on the simulated controller now (opened since the last
 * reset and not closed). A second handle's claim of interface 0 fails with
 * LIBUSB_ERROR_BUSY while another one holds it. */
int tsim_usb_open_handles(void);

/* Firmware memory of the loaders: the TEMBRA image of page 9 (hidraw) or 32
 * (USB), ZYFA pages as committed, and a journal of what came in order:
 * 'C' chunk (page, offset, length), 'K' commit (page), 'M' map block. A
 * ZYFA reboot to ROM sets identify byte 2 to 0x30 until a reboot to EEPROM. */
typedef struct tsim_fw_entry {
    char type;
    int page, offset, length;
} tsim_fw_entry;
uint8_t *tsim_fw_tembra(void); /* 32768 bytes */
uint8_t *tsim_fw_zyfa(void);   /* 262144 bytes, page n at n x page size */
int tsim_fw_journal_count(void);
int tsim_fw_journal(int i, tsim_fw_entry *out);
int tsim_zyfa_in_rom(void);
/* Map-block writes (USB request 3 value 7) fail with a pipe error. */
void tsim_fail_map_block(int on);

/* Linearization touches: the raw point (2048 units) that screen target t
 * (0..24) reads through a sensor of the given orientation (12, 9, 3, 6) and
 * distortion (0 none, 1 shift, 2 scale, 3 rotation, 4 bow). */
void tsim_lin_raw(int t, int orientation, int distortion, int *x, int *y);
/* Queues a touch at target t: frames TEMBRA hidraw reports (raw position
 * in bytes 7-10, x moving by +-spread/2), then one lift. */
void tsim_lin_touch(int t, int orientation, int distortion, int frames, int spread);

#ifdef __cplusplus
}
#endif

#endif
