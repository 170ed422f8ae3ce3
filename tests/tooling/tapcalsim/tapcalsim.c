/* Simulated touch controller (see tapcalsim.h). */
#include "tapcalsim.h"

#include <errno.h>
#include <libusb.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>
#include <time.h>

#include "ctlids.h"

/* Caps the transcript; logf_locked drops any line past this count without notice, so very long
   runs lose their latest lines. */
#define MAX_LINES 200000
/* Size of the input ring. push_input always keeps one slot empty to tell full from empty, so the
   ring holds at most 4095 reports. */
#define QUEUE 4096

/* Guards s, the transcript, the firmware journal and the USB handle bookkeeping. Public functions
   take it, and every helper named *_locked expects the caller to hold it already. */
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;

/* All state of the simulated controller. tsim_reset zeroes it and then sets a few defaults, and
   tsim_plug fills in the identity of one family. */
static struct {
    int family;
    uint16_t vendor, product;
    int hid_index;
    uint8_t ident[26];
    uint8_t status[20];
    int touches, mouse;
    /* After each piece of work, busy_left starts from busy_reads and status reads return 1 until
       it reaches zero; never_done keeps them at 1; otherwise done_value is returned. */
    int busy_reads, busy_left, never_done, done_value;
    /* fault_locked consumes these: the next fail_count HID sets, HID gets or USB control transfers
       fail with fail_err. */
    int fail_count, fail_err;
    int unplugged, unplug_on_reset;
    int reboot_ms;
    /* Monotonic time before which the device counts as absent; reboot_locked sets it and tsim_plug
       and tsim_replug clear it. */
    double gone_until;
    int short_count;
    int denied_nodes;
    /* latched requests */
    int page, address, length, block;
    /* Parameter registers written by set commands and read back by gets; param[0] is the frequency
       register that freq_write_locked and the corner reports use. */
    int param[256];
    /* value_a picks the param that a Tembra get of id 16 returns; value_b is stored only. */
    int value_a, value_b;
    int ext_report;
    /* input */
    uint8_t queue[QUEUE][64];
    int qlen[QUEUE];
    int qany[QUEUE]; /* handed to the next input read, whatever id it asks for */
    int held_elsewhere; /* in-process backend: the node is another program's */
    /* Ring indices into queue: equal means empty, qhead is the next report read and qtail the next
       free slot. */
    int qhead, qtail;
    uint8_t stream[64];
    /* Replayed report: stream_rate reports per second from stream_start, up to stream_count, of
       which stream_taken have been read; stream_moving shifts the x values. */
    int stream_len, stream_rate, stream_count, stream_taken, stream_moving;
    double stream_start;
    int record_polls;
    /* Status sequence given by tsim_status_sequence; seq_active is set only by a calibration start
       and cleared by a soft reset. */
    int seq[64], seq_n, seq_pos, seq_active;
    double cal_started;
    /* Timestamps of status reads made while the sequence is active, returned after cal_started by
       tsim_status_read_times. */
    double read_times[4096];
    int nreads;
    uint8_t match[8];
    /* Prefix that makes matching HID sets fail with match_err; match_count is the number of such
       failures left, and a negative count has no limit. */
    int match_n, match_err, match_count;
    /* sensor streams */
    int zmode, sensor_on, sensor_chunk, sensor_frame, sensor_pos;
    /* Eight corner values; reports add corner_off to corner_base, while baseline reads return
       corner_base alone. */
    int32_t corner_base[8], corner_off[8];
    /* Noise level for each frequency code; corner_samples counts the corner reports made. */
    int corner_noise[256], corner_on, corner_samples;
    int freq_fail, freq_writes[64], nfreq_writes, baseline_fail;
    /* Reply fault for gets of report bad_id: bad_len shortens the reply, bad_reply_id replaces its
       id byte, and bad_count limits how many are hit, with a negative count having no limit. */
    int bad_id, bad_len, bad_reply_id, bad_count;
} s;

/* Memory pages of the controller, indexed by the low byte of the page number; callers mask each
   address to 12 bits before use. */
static uint8_t pages[256][4096];
/* Zyfa data blocks. Block 7 also holds the sensor geometry that sensor_byte_locked reads back. */
static uint8_t zblocks[256][512];
/* Two bytes written by USB request 17 and read by USB request 16. */
static uint8_t block99[2];
/* firmware memory of the loaders */
static uint8_t fw_tembra[32768];
static uint8_t fw_zyfa[262144];
static uint8_t fw_page[4096];
/* Log of loader actions: 'C' copies into firmware memory, 'K' commits a Zyfa page, and 'M' maps a
   block. */
static tsim_fw_entry fw_journal[8192];
/* fw_rom is set by a Zyfa reboot command with argument 3 and cleared by one with argument 5;
   fw_map_fails makes USB map-block writes fail. */
static int fw_count, fw_rom, fw_map_fails;

/* Entries past the 8192nd are dropped, so fw_count never exceeds the journal size. */
static void fw_log_locked(char type, int page, int offset, int length)
{
    if (fw_count < 8192)
        fw_journal[fw_count++] = (tsim_fw_entry){type, page, offset, length};
}
/* Transcript lines, each allocated by strdup; clear_lines frees them. */
static char *lines[MAX_LINES];
static int nlines;

/* USB handles: each open gives a handle of its own. One handle at a time
 * holds interface 0, from its claim to its release or close; a claim by
 * another handle meanwhile fails as busy, as on a real device. A reset
 * makes a new device: handles of the old one neither count nor hold it. */
typedef struct ub_handle {
    /* The value of ub_gen when the handle was opened. A reset bumps ub_gen, so an older handle
       stops counting toward open handles and cannot hold the claim. */
    int gen;
} ub_handle;
static int ub_gen, ub_open_handles;
static ub_handle *ub_claimed_by;

/* Uses the monotonic clock, so reboot windows and stream timing do not move when the wall clock is
   changed. */
static double now_s(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Formats into a 1200-byte buffer, so longer lines are cut, and stores a heap copy of the result. */
static void logf_locked(const char *fmt, ...)
{
    if (nlines >= MAX_LINES)
        return;
    char buf[1200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    lines[nlines++] = strdup(buf);
}

static void clear_lines(void)
{
    for (int i = 0; i < nlines; i++)
        free(lines[i]);
    nlines = 0;
}

/* Returns the simulator to an empty, unplugged state with defaults. It bumps ub_gen so that
   handles opened before the reset no longer count or hold the interface. The defaults come after
   the memset, which would otherwise erase them. */
void tsim_reset(void)
{
    pthread_mutex_lock(&mu);
    clear_lines();
    memset(&s, 0, sizeof s);
    memset(pages, 0, sizeof pages);
    memset(zblocks, 0, sizeof zblocks);
    memset(block99, 0, sizeof block99);
    memset(fw_tembra, 0, sizeof fw_tembra);
    memset(fw_zyfa, 0, sizeof fw_zyfa);
    fw_count = fw_rom = fw_map_fails = 0;
    ub_gen++;
    ub_open_handles = 0;
    ub_claimed_by = NULL;
    s.vendor = TAPCAL_VENDOR_ID;
    s.busy_reads = 0;
    /* After the busy reads are used up, status reads return 3 by default. */
    s.done_value = 3;
    /* A reboot makes the device absent for 500 ms by default. */
    s.reboot_ms = 500;
    pthread_mutex_unlock(&mu);
}

/* Sets up a family with its identify and status bytes, and clears the unplug and reboot window so
   that present_locked is true at once. */
void tsim_plug(int family, uint16_t product)
{
    pthread_mutex_lock(&mu);
    s.family = family;
    s.product = product;
    s.unplugged = 0;
    s.gone_until = 0;
    memset(s.ident, 0, sizeof s.ident);
    memset(s.status, 0, sizeof s.status);
    if (family == TSIM_ZYFA) {
        s.ident[0] = 4;
        s.ident[1] = 'Z';
        s.ident[2] = 'Y';
        s.ident[3] = 0x02;
        s.ident[4] = 0x15;
        s.ident[20] = 2; /* 4 records of 15 bytes: input report 118 */
        s.touches = 10;
        s.mouse = 0;
    } else {
        /* Byte 0 matches the report id that tembra_get_locked answers with for the HID family, and
           is 0 for the USB family. */
        s.ident[0] = family == TSIM_TEMBRA_HID ? 129 : 0;
        s.ident[1] = 'T';
        s.ident[2] = 'M';
        s.ident[3] = 0x05;
        s.ident[4] = 0x07;
    }
    /* Byte 0 of the status is the status report id of the family: 6 for Zyfa, 128 for Tembra HID,
       0 for Tembra USB. */
    s.status[0] = family == TSIM_ZYFA ? 6 : (family == TSIM_TEMBRA_HID ? 128 : 0);
    pthread_mutex_unlock(&mu);
}

void tsim_set_vendor(uint16_t vendor) { pthread_mutex_lock(&mu); s.vendor = vendor; pthread_mutex_unlock(&mu); }
void tsim_set_hid_index(int index) { pthread_mutex_lock(&mu); s.hid_index = index; pthread_mutex_unlock(&mu); }
int tsim_family(void) { return s.family; }
uint16_t tsim_product(void) { return s.product; }

/* An index outside the 26 identify bytes is ignored. */
void tsim_set_identify(int i, uint8_t value)
{
    pthread_mutex_lock(&mu);
    if (i >= 0 && i < (int)sizeof s.ident)
        s.ident[i] = value;
    pthread_mutex_unlock(&mu);
}

void tsim_set_status_byte(int i, uint8_t value)
{
    pthread_mutex_lock(&mu);
    if (i >= 0 && i < (int)sizeof s.status)
        s.status[i] = value;
    pthread_mutex_unlock(&mu);
}

/* Spreads the word little-endian over status bytes 1, 2, 9 and 10; for example 0x04030201 gives
   status[1]=1, status[2]=2, status[9]=3 and status[10]=4. */
void tsim_set_tembra_errors(uint32_t word)
{
    pthread_mutex_lock(&mu);
    s.status[1] = (uint8_t)word;
    s.status[2] = (uint8_t)(word >> 8);
    s.status[9] = (uint8_t)(word >> 16);
    s.status[10] = (uint8_t)(word >> 24);
    pthread_mutex_unlock(&mu);
}

void tsim_set_touches(int n) { pthread_mutex_lock(&mu); s.touches = n; pthread_mutex_unlock(&mu); }
void tsim_set_mouse(int on) { pthread_mutex_lock(&mu); s.mouse = on; pthread_mutex_unlock(&mu); }
void tsim_set_busy_reads(int n) { pthread_mutex_lock(&mu); s.busy_reads = n; pthread_mutex_unlock(&mu); }
void tsim_set_never_done(int on) { pthread_mutex_lock(&mu); s.never_done = on; pthread_mutex_unlock(&mu); }
void tsim_set_done_value(int v) { pthread_mutex_lock(&mu); s.done_value = v; pthread_mutex_unlock(&mu); }

/* Only stores up to 64 states. The sequence starts with the next calibration start, and status
   reads after it return the states in order, with the last one repeating. */
void tsim_status_sequence(const int *states, int n)
{
    pthread_mutex_lock(&mu);
    s.seq_n = n > 64 ? 64 : n;
    memcpy(s.seq, states, sizeof(int) * (size_t)s.seq_n);
    s.seq_pos = 0;
    s.seq_active = 0;
    s.nreads = 0;
    pthread_mutex_unlock(&mu);
}


/* out[0] gets the calibration start time, followed by one timestamp per logged status read. For
   example, 3 reads and a max of 10 return 4 values. */
int tsim_status_read_times(double *out, int max)
{
    pthread_mutex_lock(&mu);
    int n = s.nreads + 1 < max ? s.nreads + 1 : max;
    if (n > 0)
        out[0] = s.cal_started;
    memcpy(out + 1, s.read_times, sizeof(double) * (size_t)(n - 1));
    pthread_mutex_unlock(&mu);
    return n;
}

/* Builds a 17-byte report with id 3; byte 2 is 3 while touching and 2 on lift, and x and y are
   little-endian at bytes 3-4 and 5-6. For example, x=1000 gives bytes E8 03. */
void tsim_frame_tembra_hid(uint8_t *f, int touching, int x, int y)
{
    memset(f, 0, 17);
    f[0] = 3;
    f[2] = touching ? 3 : 2;
    f[3] = (uint8_t)x;
    f[4] = (uint8_t)(x >> 8);
    f[5] = (uint8_t)y;
    f[6] = (uint8_t)(y >> 8);
}

/* Builds an 11-byte report with id 1 in the same layout, with touch flags 0xC0 and lift flags 0x40
   in byte 2. */
void tsim_frame_tembra_usb(uint8_t *f, int touching, int x, int y)
{
    memset(f, 0, 11);
    f[0] = 1;
    f[2] = touching ? 0xC0 : 0x40;
    f[3] = (uint8_t)x;
    f[4] = (uint8_t)(x >> 8);
    f[5] = (uint8_t)y;
    f[6] = (uint8_t)(y >> 8);
}

/* Each row c[i] gives two single bytes, a 16-bit x and a 16-bit y. For each format the table holds
   the report id, the number of records, the record size, the offset of the first record, the
   offset of the count byte and the offset of y within a record. For example, format 2 is id 118
   with four 15-byte records from byte 1, so record 1 starts at byte 16 and its y sits at bytes
   22-23. */
void tsim_frame_zyfa(uint8_t *r, int format, int count, int number, const int (*c)[4], int n)
{
    static const struct {
        int id, records, size, first, count_at, y_at;
    } f[5] = {{119, 10, 6, 1, 61, 4}, {115, 6, 10, 1, 61, 4}, /* the poll asks format 1 for 115 */ {118, 4, 15, 1, 61, 6}, {116, 7, 8, 1, 57, 4},
              {115, 10, 6, 1, 61, 4}};
    /* A format outside 0..4 falls back to the last entry, id 115 with ten 6-byte records. */
    if (format < 0 || format > 4)
        format = 4;
    memset(r, 0, 64);
    r[0] = (uint8_t)f[format].id;
    /* Rows beyond the record count of the format are dropped. */
    for (int i = 0; i < n && i < f[format].records; i++) {
        uint8_t *b = r + f[format].first + i * f[format].size;
        b[0] = (uint8_t)c[i][0];
        b[1] = (uint8_t)c[i][1];
        b[2] = (uint8_t)c[i][2];
        b[3] = (uint8_t)(c[i][2] >> 8);
        b[f[format].y_at] = (uint8_t)c[i][3];
        b[f[format].y_at + 1] = (uint8_t)(c[i][3] >> 8);
    }
    /* unused records of the tracked formats carry the free id */
    for (int i = n; i < f[format].records; i++)
        r[f[format].first + i * f[format].size + 1] = 255;
    r[f[format].count_at] = (uint8_t)count;
    /* The frame number is little-endian in the last two bytes of the 64-byte report. */
    r[62] = (uint8_t)number;
    r[63] = (uint8_t)(number >> 8);
}

/* The failures are consumed one per HID set, HID get or USB control transfer; interrupt reads are
   not affected. */
void tsim_fail_next(int count, int err)
{
    pthread_mutex_lock(&mu);
    s.fail_count = count;
    s.fail_err = err;
    pthread_mutex_unlock(&mu);
}

/* Only HID sets are checked against the prefix, which is cut to 8 bytes. */
void tsim_fail_matching(const uint8_t *prefix, int n, int err, int count)
{
    pthread_mutex_lock(&mu);
    s.match_n = n > 8 ? 8 : n;
    memcpy(s.match, prefix, (size_t)s.match_n);
    s.match_err = err;
    s.match_count = count;
    pthread_mutex_unlock(&mu);
}

/* Matches when the set starts with the prefix. A zero count or an empty prefix disables the check,
   and a negative count is never decremented, so it fails every matching set. The caller negates
   the returned error. */
static int match_fault_locked(const uint8_t *buf, size_t len)
{
    if (!s.match_n || !s.match_count || len < (size_t)s.match_n || memcmp(buf, s.match, (size_t)s.match_n) != 0)
        return 0;
    if (s.match_count > 0)
        s.match_count--;
    return s.match_err;
}

void tsim_unplug(void) { pthread_mutex_lock(&mu); s.unplugged = 1; pthread_mutex_unlock(&mu); }
/* Read by soft_reset_locked: with this on, a soft reset command leaves the device unplugged until
   tsim_replug. */
void tsim_unplug_on_reset(int on) { pthread_mutex_lock(&mu); s.unplug_on_reset = on; pthread_mutex_unlock(&mu); }
void tsim_replug(void) { pthread_mutex_lock(&mu); s.unplugged = 0; s.gone_until = 0; pthread_mutex_unlock(&mu); }
void tsim_set_reboot_ms(int ms) { pthread_mutex_lock(&mu); s.reboot_ms = ms; pthread_mutex_unlock(&mu); }
/* Each remaining count trims one byte off the next successful USB control-in reply. */
void tsim_short_transfers(int count) { pthread_mutex_lock(&mu); s.short_count = count; pthread_mutex_unlock(&mu); }
/* A length of 0 keeps the reply length, and a reply_id of 0 keeps the id byte. */
void tsim_bad_reply(int id, int length, int reply_id, int count)
{
    pthread_mutex_lock(&mu);
    s.bad_id = id;
    s.bad_len = length;
    s.bad_reply_id = reply_id;
    s.bad_count = count;
    pthread_mutex_unlock(&mu);
}

/* hb_open refuses hidraw nodes with an index below this count with EACCES. */
void tsim_deny_hid_access(int nodes) { pthread_mutex_lock(&mu); s.denied_nodes = nodes; pthread_mutex_unlock(&mu); }

/* Present only with a family plugged, not unplugged, and past any reboot window. */
static int present_locked(void) { return s.family != TSIM_NONE && !s.unplugged && now_s() >= s.gone_until; }

int tsim_present(void)
{
    pthread_mutex_lock(&mu);
    int p = present_locked();
    pthread_mutex_unlock(&mu);
    return p;
}

/* A full ring drops the report without notice, and reports longer than 64 bytes are cut to 64.
   any_id lets a read for any report id take it. */
static void push_input(const uint8_t *report, int length, int any_id)
{
    pthread_mutex_lock(&mu);
    int next = (s.qtail + 1) % QUEUE;
    if (next != s.qhead) {
        if (length > 64)
            length = 64;
        memcpy(s.queue[s.qtail], report, (size_t)length);
        s.qlen[s.qtail] = length;
        s.qany[s.qtail] = any_id;
        s.qtail = next;
    }
    pthread_mutex_unlock(&mu);
}

void tsim_push_input(const uint8_t *report, int length) { push_input(report, length, 0); }
void tsim_push_input_any(const uint8_t *report, int length) { push_input(report, length, 1); }

int tsim_input_pending(void)
{
    pthread_mutex_lock(&mu);
    /* Adding QUEUE keeps the difference positive after tail wraps; for example qtail=2 and
       qhead=4090 give 8. */
    int n = (s.qtail - s.qhead + QUEUE) % QUEUE;
    pthread_mutex_unlock(&mu);
    return n;
}

/* Starts offering the same report rate_hz times per second from now, up to count reports. A rate
   of 0 turns replay off. */
void tsim_stream(const uint8_t *report, int length, int rate_hz, int count)
{
    pthread_mutex_lock(&mu);
    if (length > 64)
        length = 64;
    memcpy(s.stream, report, (size_t)length);
    s.stream_len = length;
    s.stream_rate = rate_hz;
    s.stream_count = count;
    s.stream_taken = 0;
    s.stream_start = now_s();
    pthread_mutex_unlock(&mu);
}

/* Counts the reports due by now; for example, 100 Hz and 0.25 s elapsed give 25, capped at
   stream_count. */
static int stream_due_locked(void)
{
    if (!s.stream_rate)
        return 0;
    int due = (int)((now_s() - s.stream_start) * s.stream_rate);
    return due > s.stream_count ? s.stream_count : due;
}

void tsim_stream_moving(int on) { pthread_mutex_lock(&mu); s.stream_moving = on; pthread_mutex_unlock(&mu); }

int tsim_stream_offered(void)
{
    pthread_mutex_lock(&mu);
    int n = stream_due_locked();
    pthread_mutex_unlock(&mu);
    return n;
}

int tsim_stream_taken(void)
{
    pthread_mutex_lock(&mu);
    int n = s.stream_taken;
    pthread_mutex_unlock(&mu);
    return n;
}

/* Returns direct pointers without the lock; the page index is masked, so any int selects one of
   the 256 pages. */
uint8_t *tsim_page(int page) { return pages[page & 0xFF]; }
uint8_t *tsim_zyfa_block(int block) { return zblocks[block & 0xFF]; }
uint8_t *tsim_block99(void) { return block99; }

/* With this on, input-report HID gets and USB interrupt reads are also logged, as HG and UR lines. */
void tsim_record_polls(int on) { pthread_mutex_lock(&mu); s.record_polls = on; pthread_mutex_unlock(&mu); }

int tsim_transcript_count(void)
{
    pthread_mutex_lock(&mu);
    int n = nlines;
    pthread_mutex_unlock(&mu);
    return n;
}

/* Copies line i cut to size and returns 1, or returns 0 for an index out of range. */
int tsim_transcript_line(int i, char *out, size_t size)
{
    pthread_mutex_lock(&mu);
    int ok = i >= 0 && i < nlines;
    if (ok)
        snprintf(out, size, "%s", lines[i]);
    pthread_mutex_unlock(&mu);
    return ok;
}

/* Counts the lines that start with prefix; an empty prefix counts all of them. */
int tsim_transcript_has(const char *prefix)
{
    pthread_mutex_lock(&mu);
    int n = 0;
    size_t len = strlen(prefix);
    for (int i = 0; i < nlines; i++)
        if (strncmp(lines[i], prefix, len) == 0)
            n++;
    pthread_mutex_unlock(&mu);
    return n;
}

void tsim_transcript_clear(void)
{
    pthread_mutex_lock(&mu);
    clear_lines();
    pthread_mutex_unlock(&mu);
}

/* The file is opened before the lock is taken, and the function returns 1 only if closing the file
   succeeds. */
int tsim_transcript_write(const char *path)
{
    FILE *f = fopen(path, "w");
    if (!f)
        return 0;
    pthread_mutex_lock(&mu);
    for (int i = 0; i < nlines; i++)
        fprintf(f, "%s\n", lines[i]);
    pthread_mutex_unlock(&mu);
    return fclose(f) == 0;
}

/* ---- behaviour ---- */

static void start_work_locked(void) { s.busy_left = s.busy_reads; }

/* A calibration start: the state sequence runs from here. */
static void cal_start_locked(void)
{
    /* Restarts the busy countdown, arms the status sequence from its first state, and clears the
       read log so that read times are measured from this start. */
    start_work_locked();
    s.seq_active = 1;
    s.seq_pos = 0;
    s.nreads = 0;
    s.cal_started = now_s();
}


/* Order of precedence: an active sequence, then never_done, then the busy countdown, then
   done_value. Callers turn a negative state into an I/O error. For example, with sequence {1,1,3},
   reads return 1, 1, 3, 3 and so on. */
static int state_locked(void)
{
    /* Timestamps are kept only while a sequence is armed, up to 4096 of them. */
    if (s.seq_active && s.nreads < 4096)
        s.read_times[s.nreads++] = now_s();
    if (s.seq_n > 0 && s.seq_active) {
        int v = s.seq[s.seq_pos];
        /* The position stops at the last state, so that state repeats. */
        if (s.seq_pos < s.seq_n - 1)
            s.seq_pos++;
        return v;
    }
    if (s.never_done)
        return 1;
    if (s.busy_left > 0) {
        s.busy_left--;
        return 1;
    }
    return s.done_value;
}

/* The device is absent for reboot_ms; for example, 500 gives 0.5 s, and calls in that window fail
   as no device. */
static void reboot_locked(void) { s.gone_until = now_s() + s.reboot_ms / 1000.0; }

/* Restarts the busy countdown and drops any running status sequence. With unplug_on_reset set, the
   device also goes away until tsim_replug. */
static void soft_reset_locked(void)
{
    start_work_locked();
    s.seq_active = 0; /* a calibration under way is given up */
    if (s.unplug_on_reset)
        s.unplugged = 1;
}

/* Writes the geometry into Zyfa block 7: columns in byte 5, rows in byte 6, and the two full-scale
   bytes in 18 and 17. A block write by the program to block 7 therefore also changes the shape of
   the stream. */
void tsim_sensor_geometry(int cols, int rows, int raw_fs_byte, int comp_fs_byte)
{
    pthread_mutex_lock(&mu);
    zblocks[7][5] = (uint8_t)cols;
    zblocks[7][6] = (uint8_t)rows;
    zblocks[7][18] = (uint8_t)raw_fs_byte;
    zblocks[7][17] = (uint8_t)comp_fs_byte;
    pthread_mutex_unlock(&mu);
}

void tsim_sensor_stream(int on, int chunk)
{
    pthread_mutex_lock(&mu);
    s.sensor_on = on;
    /* Limited to 1..56, since sensor data starts at byte 8 of a 64-byte report. */
    s.sensor_chunk = chunk < 1 ? 1 : chunk > 56 ? 56 : chunk;
    pthread_mutex_unlock(&mu);
}

/* Gives deterministic values that tests can recompute. Mode 12 gives signed differences, and other
   modes give 1000+100r+c+10·frame; for example, frame 2, r=1, c=3 gives 1123. Results are cut to
   16 bits. */
int tsim_sensor_value(int mode, int frame, int r, int c)
{
    if (mode == 12)
        return (int16_t)((r - c) * 300 - frame * 7);
    return (int16_t)(1000 + 100 * r + c + 10 * frame);
}

/* Read without the lock. */
int tsim_zyfa_report_mode(void) { return s.zmode; }
int tsim_sensor_frames_sent(void) { return s.sensor_frame; }

/* Byte i of the endless sensor stream in the current mode. */
static uint8_t sensor_byte_locked(int *frame_done)
{
    /* Each row is '@', the row number, two big-endian bytes per column, then 13; zero rows count
       as one. For example, 4 columns and 3 rows give 11-byte rows and 33-byte frames, and position
       13 is r=1, k=2, the high byte of column 0 of row 1. */
    int cols = zblocks[7][5], rows = zblocks[7][6];
    int row_len = 3 + 2 * cols;
    int frame_len = row_len * (rows ? rows : 1);
    int at = s.sensor_pos % frame_len, r = at / row_len, k = at % row_len;
    uint8_t b;
    if (k == 0)
        b = '@';
    else if (k == 1)
        b = (uint8_t)r;
    else if (k == row_len - 1)
        b = 13;
    else {
        int v = tsim_sensor_value(s.zmode, s.sensor_frame, r, (k - 2) / 2);
        b = (k - 2) % 2 == 0 ? (uint8_t)((uint16_t)v >> 8) : (uint8_t)v;
    }
    s.sensor_pos++;
    /* At each frame boundary the frame counter advances, so the next frame carries new values, and
       the caller learns that the frame ended. */
    if (s.sensor_pos % frame_len == 0) {
        s.sensor_frame++;
        *frame_done = 1;
    }
    return b;
}

void tsim_corner_baseline(const int32_t *base8) { pthread_mutex_lock(&mu); memcpy(s.corner_base, base8, sizeof s.corner_base); pthread_mutex_unlock(&mu); }
void tsim_corner_offset(const int32_t *off8) { pthread_mutex_lock(&mu); memcpy(s.corner_off, off8, sizeof s.corner_off); pthread_mutex_unlock(&mu); }
void tsim_corner_noise(int code, int level) { pthread_mutex_lock(&mu); s.corner_noise[code & 0xFF] = level; pthread_mutex_unlock(&mu); }
void tsim_corner_stream(int on) { pthread_mutex_lock(&mu); s.corner_on = on; pthread_mutex_unlock(&mu); }
/* Read without the lock. */
int tsim_corner_samples(void) { return s.corner_samples; }
int tsim_freq_register(void) { return s.param[0]; }
void tsim_set_freq_register(int value) { pthread_mutex_lock(&mu); s.param[0] = value; pthread_mutex_unlock(&mu); }
void tsim_fail_baseline(int count) { pthread_mutex_lock(&mu); s.baseline_fail = count; pthread_mutex_unlock(&mu); }
void tsim_fail_freq_write(int count) { pthread_mutex_lock(&mu); s.freq_fail = count; pthread_mutex_unlock(&mu); }

/* Returns the recorded successful frequency codes, up to max, oldest first. */
int tsim_freq_writes(int *codes, int max)
{
    pthread_mutex_lock(&mu);
    int n = s.nfreq_writes < max ? s.nfreq_writes : max;
    memcpy(codes, s.freq_writes, sizeof(int) * (size_t)n);
    pthread_mutex_unlock(&mu);
    return n;
}

/* Stores a value little-endian in two's complement; for example, -2 becomes FE FF FF FF. */
static void put_le32(uint8_t *p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

/* A 35-byte report: the id at byte 0 and eight little-endian 32-bit values from byte 3. Only value
   0 carries noise: the full level on every sample k with k%7==3, and half the level otherwise. For
   example, base 100, offset 5 and level 10 give 115 on sample 3 and 110 on the others. */
static void corner_report_locked(uint8_t *out, int id)
{
    memset(out, 0, 35);
    out[0] = (uint8_t)id;
    /* The level is looked up with the low two bits of the frequency register cleared. */
    int level = s.corner_noise[s.param[0] & 0xFC];
    int k = s.corner_samples++;
    for (int i = 0; i < 8; i++) {
        int64_t v = (int64_t)s.corner_base[i] + s.corner_off[i];
        if (i == 0)
            v += k % 7 == 3 ? level : level / 2;
        put_le32(out + 3 + 4 * i, (int32_t)v);
    }
}

/* A frequency write: recorded; fails when asked; the controller is busy after it. */
static int freq_write_locked(int code)
{
    /* A failure is consumed before anything is recorded, so a failed write leaves the register and
       the freq_writes log unchanged. */
    if (s.freq_fail > 0) {
        s.freq_fail--;
        return 0;
    }
    if (s.nfreq_writes < 64)
        s.freq_writes[s.nfreq_writes++] = code;
    s.param[0] = code;
    /* Like other work, a frequency change makes the following status reads busy. */
    start_work_locked();
    return 1;
}

/* Takes one input report for a poll read of report id (0: any). */
static int take_input_locked(int id, uint8_t *out, int len)
{
    /* Sources are tried in order: the queued head report, the Zyfa sensor stream, corner reports,
       then the replayed stream; -1 means nothing is available. A head report with another id is
       not skipped, so it blocks all later queued reports for that read. */
    if (s.qhead != s.qtail && (id == 0 || s.qany[s.qhead] || s.queue[s.qhead][0] == id)) {
        /* The copy is cut to the read length, and the rest of the buffer is zeroed. */
        int n = s.qlen[s.qhead] < len ? s.qlen[s.qhead] : len;
        memset(out, 0, (size_t)len);
        memcpy(out, s.queue[s.qhead], (size_t)n);
        s.qhead = (s.qhead + 1) % QUEUE;
        return n;
    }
    /* The sensor stream needs a Zyfa device, report id 9, the stream on, the extended report mode
       4 or 12 set by command 5, and a full 64-byte buffer. */
    if (s.family == TSIM_ZYFA && id == 9 && s.sensor_on && s.ext_report && (s.zmode == 4 || s.zmode == 12) &&
        len >= 64) {
        memset(out, 0, (size_t)len);
        out[0] = 9;
        int n = 0, done = 0;
        /* Byte 7 holds the data count and the data starts at byte 8. A report stops at the end of
           a frame, so with chunk 56 and a 33-byte frame, the first report carries 33 bytes. */
        while (n < s.sensor_chunk) {
            out[8 + n++] = sensor_byte_locked(&done);
            if (done)
                break; /* a report ends with its frame */
        }
        out[7] = (uint8_t)n;
        return len;
    }
    /* Tembra HID serves corner reports as id 5. The USB family serves them as id 2 on interrupt
       reads, only after request 1 has turned on the extended report. */
    if (s.corner_on && s.family == TSIM_TEMBRA_HID && id == 5 && len >= 35) {
        corner_report_locked(out, 5);
        return len;
    }
    if (s.corner_on && s.family == TSIM_TEMBRA_USB && id == 0 && s.ext_report && len >= 35) {
        corner_report_locked(out, 2);
        return 35;
    }
    /* Replay only hands out reports that are due and not yet taken. */
    if (s.stream_rate && s.stream_taken < stream_due_locked() && (id == 0 || s.stream[0] == id)) {
        int n = s.stream_len < len ? s.stream_len : len;
        memset(out, 0, (size_t)len);
        memcpy(out, s.stream, (size_t)n);
        /* Moves the 16-bit value at bytes 3-4 of each of ten 6-byte records by 37 per report
           taken, modulo 32767; for example, 100 becomes 174 on the third report. */
        if (s.stream_moving && n >= 61) {
            for (int i = 0; i < 10; i++) {
                uint8_t *rec = out + 1 + i * 6;
                int x = ((rec[2] | rec[3] << 8) + 37 * s.stream_taken) % 32767;
                rec[2] = (uint8_t)x;
                rec[3] = (uint8_t)(x >> 8);
            }
        }
        s.stream_taken++;
        return n;
    }
    return -1;
}

/* These ids go to take_input_locked instead of the feature handlers, and their gets are logged
   only when polls are recorded. */
static int is_input_id(int id)
{
    if (s.family == TSIM_ZYFA)
        return id == 9 || id == 115 || id == 116 || id == 118 || id == 119;
    return id == 3 || id == 5;
}

/* Returns the error as a positive value; HID callers negate it, and the USB control path replaces
   it with a pipe error. */
static int fault_locked(void)
{
    if (s.fail_count > 0) {
        s.fail_count--;
        return s.fail_err;
    }
    return 0;
}

/* A node of no plugged HID device, or of another index, gives 0 with zero ids. The device node
   while unplugged or rebooting gives -ENODEV. */
int tsim_hid_raw_info(int index, uint16_t *vendor, uint16_t *product)
{
    pthread_mutex_lock(&mu);
    int rc = 0;
    if (s.family == TSIM_NONE || s.family == TSIM_TEMBRA_USB || index != s.hid_index) {
        *vendor = 0; /* a node of some other device */
        *product = 0;
    } else if (!present_locked())
        rc = -ENODEV;
    else {
        *vendor = s.vendor;
        *product = s.product;
    }
    pthread_mutex_unlock(&mu);
    return rc;
}

/* Writes head, the length and each byte as two uppercase hex digits, stopping when fewer than 4
   bytes of room remain; for example, "HS 3 01 0A FF". */
static void hex_line(char *out, size_t size, const char *head, const uint8_t *buf, size_t len)
{
    size_t at = (size_t)snprintf(out, size, "%s %zu", head, len);
    for (size_t i = 0; i < len && at + 4 < size; i++)
        at += (size_t)snprintf(out + at, size - at, " %02X", buf[i]);
}

/* Layout: id, command, argument at byte 2, byte 3, address little-endian at bytes 4-5, count at
   byte 6, data from byte 8. Only ids 32 and 16 are accepted. */
static int tembra_set_locked(const uint8_t *b, size_t len)
{
    int id = b[0], cmd = b[1];
    int addr = b[4] | b[5] << 8, n = b[6];
    if (id == 32 && cmd == 32) {
        if (n > 64)
            n = 64;
        /* Page 9 goes to the loader's firmware memory and the journal, and does not make the
           device busy. */
        if (b[2] == 9) { /* firmware page of the loader */
            if (addr + n <= 32768)
                memcpy(fw_tembra + addr, b + 8, (size_t)n);
            fw_log_locked('C', 9, addr, n);
            return 0;
        }
        /* Other pages are written at the address masked to 12 bits, with at most 64 bytes. */
        memcpy(&pages[b[2]][addr & 0xFFF], b + 8, (size_t)n);
        start_work_locked();
        return 0;
    }
    if (id != 16)
        return -EPIPE;
    switch (cmd) {
    /* Command 16 is accepted and has no effect. */
    case 16: break;
    case 17: cal_start_locked(); break;
    /* Argument 5 reboots, 1 soft-resets, and any other value just makes the device busy. */
    case 18:
        if (b[2] == 5)
            reboot_locked();
        else if (b[2] == 1)
            soft_reset_locked();
        else
            start_work_locked();
        break;
    case 19: start_work_locked(); break;
    case 20:
        /* Parameter 0 goes through the frequency path, whose failure turns into -EPIPE. */
        if (b[2] == 0) {
            if (!freq_write_locked(b[4] | b[5] << 8))
                return -EPIPE;
        } else {
            s.param[b[2]] = b[4] | b[5] << 8;
        }
        break;
    /* Selects which param the next get of id 16 returns. */
    case 21: s.value_a = b[2]; s.value_b = b[3]; break;
    /* Latches the page range that the next get of id 32 returns. */
    case 22: s.page = b[2]; s.address = addr; s.length = n; break;
    case 32:
        if (n > 64)
            n = 64;
        /* Command 32 writes to page 48 whatever the argument byte holds. */
        memcpy(&pages[48][addr & 0xFFF], b + 8, (size_t)n);
        start_work_locked();
        break;
    default: return -EPIPE;
    }
    return 0;
}

/* Id 5 carries block writes and loader page fills; id 3 carries commands. Any other id gives
   -EPIPE. */
static int zyfa_set_locked(const uint8_t *b, size_t len)
{
    int id = b[0], cmd = b[1];
    if (id == 5 && cmd == 1) {
        int n = b[6];
        if (n > 64)
            n = 64;
        /* Writes up to 64 bytes at the start of the block named by byte 4, and makes the device
           busy. */
        memcpy(zblocks[b[4]], b + 8, (size_t)n);
        start_work_locked();
        return 0;
    }
    if (id == 5 && cmd == 17) {
        /* Fills the loader's page buffer at a 16-bit offset and journals it with page -1; the
           buffer stays uncommitted until command 18. */
        int off = b[4] | b[5] << 8, n = b[6];
        if (off + n <= 4096 && n <= 64)
            memcpy(fw_page + off, b + 8, (size_t)n);
        fw_log_locked('C', -1, off, n);
        return 0;
    }
    if (id != 3)
        return -EPIPE;
    switch (cmd) {
    /* Latches the block and a 16-bit length for the next get of id 5 or 15. */
    case 2: s.block = b[4]; s.length = b[6] | b[7] << 8; break;
    case 4: cal_start_locked(); break;
    case 5:
        /* Extended reporting is on for modes 4 and 12, since 12 & ~8 is 4. A change of mode
           restarts the sensor stream at frame 0. */
        s.ext_report = (b[4] & ~8) == 4;
        if (b[4] != s.zmode) {
            s.sensor_frame = 0;
            s.sensor_pos = 0;
        }
        s.zmode = b[4];
        break;
    case 7:
        /* Argument 3 reboots into ROM and argument 5 reboots out of it; identify reads then show
           0x30 in byte 2 while in ROM. */
        if (b[2] == 5 || b[2] == 3)
            fw_rom = b[2] == 3;
        if (b[2] == 5 || b[2] == 3)
            reboot_locked();
        else if (b[2] == 1)
            soft_reset_locked();
        else
            start_work_locked();
        break;
    case 8: start_work_locked(); break;
    case 18: {
        /* The page size is identify byte 21 times 256; for example, a value of 2 gives 512-byte
           pages, so page 3 lands at offset 1536. A size of zero or out of range copies nothing,
           but the buffer is still reset and the page journaled. */
        int page = b[4] | b[5] << 8, size = s.ident[21] * 256;
        if (size > 0 && size <= 4096 && (long)(page + 1) * size <= (long)sizeof fw_zyfa)
            memcpy(fw_zyfa + (size_t)page * (size_t)size, fw_page, (size_t)size);
        /* After a commit the page buffer is refilled with 0xFF. */
        memset(fw_page, 0xFF, sizeof fw_page);
        fw_log_locked('K', page, 0, 0);
        start_work_locked();
        break;
    }
    default: return -EPIPE;
    }
    return 0;
}

/* Every set is logged as an HS line before any check, so failed writes also show in the
   transcript. Checks run in this order: presence, the general fault count, the prefix fault, then
   a minimum length of 8. Returns len on success. */
int tsim_hid_set(const uint8_t *buf, size_t len)
{
    char line[1200];
    pthread_mutex_lock(&mu);
    hex_line(line, sizeof line, "HS", buf, len);
    logf_locked("%s", line);
    int rc;
    if (!present_locked())
        rc = -ENODEV;
    else if ((rc = fault_locked()) != 0 || (rc = match_fault_locked(buf, len)) != 0)
        rc = -rc;
    else if (len < 8)
        rc = -EINVAL;
    else
        rc = s.family == TSIM_ZYFA ? zyfa_set_locked(buf, len) : tembra_set_locked(buf, len);
    pthread_mutex_unlock(&mu);
    return rc < 0 ? rc : (int)len;
}

/* b[0] holds the requested id; the rest of the buffer is zeroed first. Each status read (id 128)
   advances the state and puts it in byte 3. */
static int tembra_get_locked(uint8_t *b, size_t len)
{
    int id = b[0];
    memset(b + 1, 0, len - 1);
    switch (id) {
    case 128: {
        memcpy(b, s.status, len < 20 ? len : 20);
        b[0] = 128;
        int st = state_locked();
        if (st < 0)
            return -EIO;
        b[3] = (uint8_t)st;
        return 0;
    }
    case 129: memcpy(b, s.ident, len < 26 ? len : 26); b[0] = 129; return 0;
    case 32: {
        int n = s.length > 64 ? 64 : s.length;
        /* A buffer too short for the latched length gets zeros instead. */
        if (len >= 8 + (size_t)n)
            memcpy(b + 8, &pages[s.page][s.address & 0xFFF], (size_t)n);
        return 0;
    }
    case 16: {
        int v = s.param[s.value_a];
        /* The selected param goes little-endian into bytes 1-2. */
        b[1] = (uint8_t)v;
        b[2] = (uint8_t)(v >> 8);
        return 0;
    }
    case 144:
        /* A pending baseline failure is consumed before any data is written. */
        if (s.baseline_fail > 0) {
            s.baseline_fail--;
            return -EPIPE;
        }
        if (len >= 40)
            for (int i = 0; i < 8; i++)
                put_le32(b + 8 + 4 * i, s.corner_base[i]);
        return 0;
    default: return -EPIPE;
    }
}

/* Id 4 returns the identify bytes, id 6 the status with the state in byte 2, id 17 the inverse of
   the mouse flag, id 18 the touch count, and ids 5 and 15 the latched block. Any other id gives
   -EPIPE. */
static int zyfa_get_locked(uint8_t *b, size_t len)
{
    int id = b[0];
    memset(b + 1, 0, len - 1);
    switch (id) {
    case 4:
        memcpy(b, s.ident, len < 24 ? len : 24);
        b[0] = 4;
        if (fw_rom && len > 2)
            b[2] = 0x30;
        return 0;
    case 6: {
        memcpy(b, s.status, len < 8 ? len : 8);
        b[0] = 6;
        int st = state_locked();
        if (st < 0)
            return -EIO;
        b[2] = (uint8_t)st;
        return 0;
    }
    case 17: b[1] = s.mouse ? 0 : 1; return 0;
    case 18: b[1] = (uint8_t)s.touches; return 0;
    case 5:
    case 15: {
        int n = s.length;
        /* The amount copied is limited by the buffer after its 8 header bytes, and by the 512-byte
           block size. */
        if (n > (int)len - 8)
            n = (int)len - 8;
        if (n > 0)
            memcpy(b + 8, zblocks[s.block], (size_t)(n > 512 ? 512 : n));
        return 0;
    }
    default: return -EPIPE;
    }
}

/* Input ids go to the input sources and fail with -EPIPE when nothing is available. A bad reply is
   applied only to successful gets of the chosen id; for example, bad_len 5 on a 64-byte read
   returns 5 with bytes 5..63 zeroed. */
int tsim_hid_get(uint8_t *buf, size_t len)
{
    pthread_mutex_lock(&mu);
    int id = buf[0], rc;
    int input = is_input_id(id);
    if (!input || s.record_polls)
        logf_locked("HG %d %zu", id, len);
    if (!present_locked())
        rc = -ENODEV;
    else if ((rc = fault_locked()) != 0)
        rc = -rc;
    else if (input)
        rc = take_input_locked(id, buf, (int)len) < 0 ? -EPIPE : 0;
    else
        rc = s.family == TSIM_ZYFA ? zyfa_get_locked(buf, len) : tembra_get_locked(buf, len);
    int got = (int)len;
    if (rc == 0 && s.bad_count != 0 && id == s.bad_id) {
        if (s.bad_count > 0)
            s.bad_count--;
        if (s.bad_len > 0 && (size_t)s.bad_len < len) {
            got = s.bad_len;
            memset(buf + got, 0, len - (size_t)got);
        }
        if (s.bad_reply_id)
            buf[0] = (uint8_t)s.bad_reply_id;
    }
    pthread_mutex_unlock(&mu);
    return rc < 0 ? rc : got;
}

/* Request 2 reads a page from byte 3, up to 4000 bytes. Request 6 returns the status, at most 8
   bytes for the Tembra USB product id and 20 otherwise, with the state in byte 3. Request 10
   returns the identify bytes, 10 or 24. Requests 11, 16 and 18 return the baseline, the two stored
   bytes and a param. */
static int usb_in_locked(uint8_t request, uint16_t value, uint16_t index, uint8_t *d, uint16_t len)
{
    memset(d, 0, len);
    switch (request) {
    case 2: {
        int n = len > 3 ? len - 3 : 0;
        memcpy(d + 3, &pages[value & 0xFF][index & 0xFFF], (size_t)(n > 4000 ? 4000 : n));
        return len;
    }
    case 6: {
        int max = s.product == TAPCAL_PID_TEMBRA_USB ? 8 : 20;
        int n = len < max ? len : max;
        memcpy(d, s.status, (size_t)n);
        int st = state_locked();
        if (st < 0)
            return LIBUSB_ERROR_IO;
        /* The state is always advanced, but it is written only if the reply reaches byte 3. */
        if (n > 3)
            d[3] = (uint8_t)st;
        return n;
    }
    case 10: {
        int max = s.product == TAPCAL_PID_TEMBRA_USB ? 10 : 24;
        int n = len < max ? len : max;
        memcpy(d, s.ident, (size_t)n);
        return n;
    }
    case 11:
        if (s.baseline_fail > 0) {
            s.baseline_fail--;
            return LIBUSB_ERROR_PIPE;
        }
        if (len >= 35)
            for (int i = 0; i < 8; i++)
                put_le32(d + 3 + 4 * i, s.corner_base[i]);
        return len;
    case 16:
        if (len >= 5)
            memcpy(d + 3, block99, 2);
        return len;
    case 18: {
        int v = s.param[value & 0xFF];
        if (len > 2) {
            d[1] = (uint8_t)v;
            d[2] = (uint8_t)(v >> 8);
        }
        return len;
    }
    default: return LIBUSB_ERROR_PIPE;
    }
}

/* Request 1 with index 2 sets the extended report. Request 3 writes firmware or pages, 4 starts
   calibration, 7 resets, 8 makes the device busy, 17 stores two bytes, and 19 writes params. Each
   success returns len. */
static int usb_out_locked(uint8_t request, uint16_t value, uint16_t index, const uint8_t *d, uint16_t len)
{
    switch (request) {
    case 1:
        if (index == 2)
            s.ext_report = value & 1;
        return len;
    case 3:
        if (value == 7) { /* map block of the loader */
            /* With fw_map_fails set, the map write fails and is not journaled. */
            if (fw_map_fails)
                return LIBUSB_ERROR_PIPE;
            fw_log_locked('M', 7, 0, len);
            return len;
        }
        if (value == 32 && len >= 3) { /* firmware page of the loader */
            /* The last three bytes of the transfer are left out of the firmware copy. */
            int n = len - 3;
            if (index + n <= 32768)
                memcpy(fw_tembra + index, d, (size_t)n);
            fw_log_locked('C', 32, index, n);
            return len;
        }
        /* Only exact writes at 0x0200, 0x0400 or 0x0600 of page 0 or 1 copy the whole length and
           make the device busy; other writes copy all but the last three bytes and do not. */
        if ((index == 0x0200 || index == 0x0400 || index == 0x0600) && value <= 1) {
            memcpy(&pages[value][index], d, len);
            start_work_locked();
        } else if (len >= 3) {
            /* a range write: the data, then three bytes without content */
            memcpy(&pages[value & 0xFF][index & 0xFFF], d, (size_t)(len - 3));
        }
        return len;
    case 4: cal_start_locked(); return len;
    case 7:
        if (value == 5 || value == 3)
            reboot_locked();
        else if (value == 1)
            soft_reset_locked();
        else
            start_work_locked();
        return len;
    case 8: start_work_locked(); return len;
    case 17:
        if (len >= 2)
            memcpy(block99, d, 2);
        start_work_locked();
        return len;
    case 19:
        /* Parameter 0 goes through the frequency path, so a pending failure gives a pipe error. A
           transfer shorter than 2 bytes writes 0. */
        if ((value & 0xFF) == 0)
            return freq_write_locked(len >= 2 ? (d[0] | d[1] << 8) : 0) ? len : LIBUSB_ERROR_PIPE;
        s.param[value & 0xFF] = len >= 2 ? (d[0] | d[1] << 8) : 0;
        return len;
    default: return LIBUSB_ERROR_PIPE;
    }
}

/* Bit 7 of type selects the direction. IN requests log their arguments as a UI line, and OUT
   requests also log their data as a UO line. Any pending fault becomes a pipe error, whatever
   errno it holds. */
int tsim_usb_control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data, uint16_t len)
{
    pthread_mutex_lock(&mu);
    int in = (type & 0x80) != 0;
    if (in) {
        logf_locked("UI %u %u %u %u", request, value, index, len);
    } else {
        char line[1200], head[64];
        snprintf(head, sizeof head, "UO %u %u %u", request, value, index);
        /* A null data pointer is logged as an empty payload. */
        hex_line(line, sizeof line, head, data ? data : (const uint8_t *)"", data ? len : 0);
        logf_locked("%s", line);
    }
    int rc;
    if (!present_locked())
        rc = LIBUSB_ERROR_NO_DEVICE;
    else if ((rc = fault_locked()) != 0)
        rc = LIBUSB_ERROR_PIPE;
    else if (in) {
        uint8_t tmp[4096];
        /* IN replies are built in a local buffer of at most 4096 bytes and copied out only when
           the reply is positive. */
        rc = usb_in_locked(request, value, index, tmp, len > sizeof tmp ? (uint16_t)sizeof tmp : len);
        if (rc > 0) {
            /* For example, an 8-byte status reply with one short transfer pending returns 7 bytes. */
            if (s.short_count > 0) {
                s.short_count--;
                rc--;
            }
            memcpy(data, tmp, (size_t)rc);
        }
    } else {
        rc = usb_out_locked(request, value, index, data, len);
    }
    pthread_mutex_unlock(&mu);
    return rc;
}

/* Takes the next input of any id. An empty source gives a timeout, and general faults do not apply
   here. */
int tsim_usb_interrupt(uint8_t ep, uint8_t *data, int len, int *transferred)
{
    pthread_mutex_lock(&mu);
    if (s.record_polls)
        logf_locked("UR %u %d", ep, len);
    int rc;
    *transferred = 0;
    if (!present_locked())
        rc = LIBUSB_ERROR_NO_DEVICE;
    else {
        int n = take_input_locked(0, data, len);
        if (n < 0)
            rc = LIBUSB_ERROR_TIMEOUT;
        else {
            *transferred = n;
            rc = 0;
        }
    }
    pthread_mutex_unlock(&mu);
    return rc;
}

/* ---- in-process backends ---- */

#define FD_BASE 7000

/* Only paths of the form /dev/hidrawN open. Denial is checked before existence, so a denied node
   fails with EACCES even when it is the device. The descriptor is FD_BASE plus the index, from
   which hb_raw_info recovers the index. */
static int hb_open(const char *path, int flags)
{
    int index;
    if (sscanf(path, "/dev/hidraw%d", &index) != 1) {
        errno = ENOENT;
        return -1;
    }
    pthread_mutex_lock(&mu);
    int denied = index < s.denied_nodes;
    int exists = s.family != TSIM_NONE && s.family != TSIM_TEMBRA_USB && index == s.hid_index;
    pthread_mutex_unlock(&mu);
    if (denied) {
        errno = EACCES;
        return -1;
    }
    if (!exists) {
        errno = ENOENT;
        return -1;
    }
    return FD_BASE + index;
}

/* Nothing to release, since no real descriptor is opened. */
static int hb_close(int fd) { return 0; }

/* Fails with EWOULDBLOCK while tsim_hold_elsewhere is on, and succeeds otherwise. */
static int hb_lock(int fd)
{
    pthread_mutex_lock(&mu);
    int held = s.held_elsewhere;
    pthread_mutex_unlock(&mu);
    if (held) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return 0;
}

void tsim_hold_elsewhere(int held) { pthread_mutex_lock(&mu); s.held_elsewhere = held; pthread_mutex_unlock(&mu); }

static int hb_raw_info(int fd, hidio_info *info)
{
    uint16_t v = 0, p = 0;
    int rc = tsim_hid_raw_info(fd - FD_BASE, &v, &p);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    /* Bus type 3, the Linux input bus number for USB. */
    info->bustype = 3;
    info->vendor = v;
    info->product = p;
    return 0;
}

static int hb_set(int fd, const uint8_t *buf, size_t len)
{
    /* Turns a negative errno return into -1 with errno set, the way a system call reports failure. */
    int rc = tsim_hid_set(buf, len);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return rc;
}

static int hb_get(int fd, uint8_t *buf, size_t len)
{
    int rc = tsim_hid_get(buf, len);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return rc;
}

/* A positional initializer, so the order must follow the fields of hidio_ops. */
static const hidio_ops hid_ops = {hb_open, hb_close, hb_raw_info, hb_set, hb_get, hb_lock};
const hidio_ops *tsim_hid_backend(void) { return &hid_ops; }

/* Whether a kernel driver is bound. Open and attach set it and detach clears it; it is shared by
   all handles and not guarded by mu. */
static int ub_driver_active;

static int ub_init(void)
{
    pthread_mutex_lock(&mu);
    logf_locked("U init");
    pthread_mutex_unlock(&mu);
    return 0;
}

static void ub_exit(void)
{
    pthread_mutex_lock(&mu);
    logf_locked("U exit");
    pthread_mutex_unlock(&mu);
}

/* Lists at most one device, and only the Tembra USB family while present. */
static int ub_list(usbio_devdesc *out, int max)
{
    pthread_mutex_lock(&mu);
    int n = 0;
    if (s.family == TSIM_TEMBRA_USB && present_locked() && max > 0) {
        out[0].vendor = s.vendor;
        out[0].product = s.product;
        n = 1;
    }
    pthread_mutex_unlock(&mu);
    return n;
}

/* Only index 0 exists. The handle is stamped with the current generation so that a later reset
   makes it stale. */
static int ub_open(int index, void **handle)
{
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    ub_handle *h = calloc(1, sizeof *h);
    if (!h)
        return LIBUSB_ERROR_NO_MEM;
    ub_driver_active = 1;
    pthread_mutex_lock(&mu);
    h->gen = ub_gen;
    ub_open_handles++;
    logf_locked("U open");
    pthread_mutex_unlock(&mu);
    *handle = h;
    return 0;
}

/* Only a handle of the current generation lowers the count; the handle is freed in every case. */
static void ub_close(void *handle)
{
    ub_handle *h = handle;
    pthread_mutex_lock(&mu);
    if (h->gen == ub_gen)
        ub_open_handles--;
    if (ub_claimed_by == h)
        ub_claimed_by = NULL; /* closing a handle lets its interface go */
    logf_locked("U close");
    pthread_mutex_unlock(&mu);
    free(h);
}

int tsim_usb_open_handles(void)
{
    pthread_mutex_lock(&mu);
    int n = ub_open_handles;
    pthread_mutex_unlock(&mu);
    return n;
}

static int ub_kda(void *h, int i) { return ub_driver_active; }

static int ub_detach(void *h, int i)
{
    ub_driver_active = 0;
    pthread_mutex_lock(&mu);
    logf_locked("U detach %d", i);
    pthread_mutex_unlock(&mu);
    return 0;
}

static int ub_attach(void *h, int i)
{
    ub_driver_active = 1;
    pthread_mutex_lock(&mu);
    logf_locked("U attach %d", i);
    pthread_mutex_unlock(&mu);
    return 0;
}

static int ub_claim(void *handle, int i)
{
    ub_handle *h = handle;
    pthread_mutex_lock(&mu);
    int rc = 0;
    /* A claim is refused only while another current handle holds the interface. A stale handle's
       claim is logged as a success but takes no hold. */
    if (h->gen == ub_gen && ub_claimed_by && ub_claimed_by != h) {
        logf_locked("U busy %d", i);
        rc = LIBUSB_ERROR_BUSY;
    } else {
        if (h->gen == ub_gen)
            ub_claimed_by = h;
        logf_locked("U claim %d", i);
    }
    pthread_mutex_unlock(&mu);
    return rc;
}

/* Releasing by a handle that does not hold the interface still logs and succeeds. */
static int ub_release(void *handle, int i)
{
    ub_handle *h = handle;
    pthread_mutex_lock(&mu);
    if (ub_claimed_by == h)
        ub_claimed_by = NULL;
    logf_locked("U release %d", i);
    pthread_mutex_unlock(&mu);
    return 0;
}

/* The handle and timeout are ignored, so transfers work whether or not the interface is claimed. */
static int ub_control(void *h, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                      uint16_t length, unsigned timeout_ms)
{
    return tsim_usb_control(type, request, value, index, data, length);
}

static int ub_interrupt(void *h, uint8_t ep, uint8_t *data, int length, int *transferred, unsigned timeout_ms)
{
    return tsim_usb_interrupt(ep, data, length, transferred);
}

static const char *ub_error_name(int code) { return libusb_error_name(code); }

/* A positional initializer, so the order must follow the fields of usbio_ops. */
static const usbio_ops usb_ops = {ub_init,   ub_exit,    ub_list,    ub_open,  ub_close,
                                  ub_kda,    ub_detach,  ub_attach,  ub_claim, ub_release,
                                  ub_control, ub_interrupt, ub_error_name};
const usbio_ops *tsim_usb_backend(void) { return &usb_ops; }

/* ---- firmware memory and linearization touches ---- */

uint8_t *tsim_fw_tembra(void) { return fw_tembra; }
uint8_t *tsim_fw_zyfa(void) { return fw_zyfa; }

int tsim_fw_journal_count(void)
{
    pthread_mutex_lock(&mu);
    int n = fw_count;
    pthread_mutex_unlock(&mu);
    return n;
}

/* Copies entry i and returns 1, or returns 0 for an index out of range. */
int tsim_fw_journal(int i, tsim_fw_entry *out)
{
    pthread_mutex_lock(&mu);
    int ok = i >= 0 && i < fw_count;
    if (ok)
        *out = fw_journal[i];
    pthread_mutex_unlock(&mu);
    return ok;
}

int tsim_zyfa_in_rom(void) { return fw_rom; }

void tsim_fail_map_block(int on)
{
    pthread_mutex_lock(&mu);
    fw_map_fails = on;
    pthread_mutex_unlock(&mu);
}

/* Coordinates of a 5x5 grid along one axis; index j uses j%5 for x and j/5 for y. */
static const int lin_grid_sim[5] = {102, 511, 1023, 1535, 1945};
/* One reading order per orientation, holding the grid index of each of the 25 captures. */
static const int lin_order_sim[4][25] = {
    {24, 19, 14, 9, 4, 23, 18, 13, 8, 3, 22, 17, 12, 7, 2, 21, 16, 11, 6, 1, 20, 15, 10, 5, 0},
    {4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 14, 13, 12, 11, 10, 19, 18, 17, 16, 15, 24, 23, 22, 21, 20},
    {20, 21, 22, 23, 24, 15, 16, 17, 18, 19, 10, 11, 12, 13, 14, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4},
    {0, 5, 10, 15, 20, 1, 6, 11, 16, 21, 2, 7, 12, 17, 22, 3, 8, 13, 18, 23, 4, 9, 14, 19, 24}};

void tsim_lin_raw(int t, int orientation, int distortion, int *x, int *y)
{
    /* Orientations 12, 9 and 3 pick rows 0-2, and any other value picks row 3. */
    int o = orientation == 12 ? 0 : orientation == 9 ? 1 : orientation == 3 ? 2 : 3;
    /* the sensor point that lands on screen target t sits at index j of the
     * sensor's own grid, where the reading order puts capture t */
    int j = 0;
    for (int k = 0; k < 25; k++)
        if (lin_order_sim[o][k] == t)
            j = k;
    /* For example, orientation 12 and t=0 give k=24, so the point is (1945, 1945); distortion 1
       then yields (1982, 1920). */
    double tx = lin_grid_sim[j % 5], ty = lin_grid_sim[j / 5], rx = tx, ry = ty;
    /* Distortion 1 shifts, 2 scales and offsets, 3 rotates by 0.02 rad about (1024, 1024), and 4
       bows each axis by a term that is largest at the center of the other axis. Other values leave
       the point unchanged. */
    switch (distortion) {
    case 1: rx = tx + 37; ry = ty - 25; break;
    case 2: rx = 100 + tx * 0.8; ry = 60 + ty * 0.9; break;
    case 3:
        rx = 1024 + (tx - 1024) * cos(0.02) - (ty - 1024) * sin(0.02);
        ry = 1024 + (tx - 1024) * sin(0.02) + (ty - 1024) * cos(0.02);
        break;
    case 4: {
        double u = (ty - 1024) / 1024, v = (tx - 1024) / 1024;
        rx = tx + 30 * (1 - u * u);
        ry = ty - 25 * (1 - v * v);
        break;
    }
    default: break;
    }
    *x = (int)lround(rx);
    *y = (int)lround(ry);
}

/* Queues frames touching reports followed by one lift report, each 17 bytes with id 3; reports
   that meet a full queue are dropped. Coordinates are multiplied by 8 and stored at bytes 7-10
   rather than at 3-6 as in tsim_frame_tembra_hid; for example, x 1982 becomes 15856, bytes F0 3D. */
void tsim_lin_touch(int t, int orientation, int distortion, int frames, int spread)
{
    int x, y;
    tsim_lin_raw(t, orientation, distortion, &x, &y);
    uint8_t f[17];
    for (int i = 0; i <= frames; i++) {
        int touching = i < frames;
        /* Adds a jitter that alternates around x; for example, spread 5 gives -3 on even frames
           and +2 on odd frames. */
        int dx = spread ? ((i & 1) ? spread / 2 : -(spread - spread / 2)) : 0;
        memset(f, 0, sizeof f);
        f[0] = 3;
        f[2] = touching ? 3 : 2;
        int rx = (x + dx) << 3, ry = y << 3;
        f[7] = (uint8_t)rx;
        f[8] = (uint8_t)(rx >> 8);
        f[9] = (uint8_t)ry;
        f[10] = (uint8_t)(ry >> 8);
        tsim_push_input(f, 17);
    }
}
