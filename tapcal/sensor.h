/* Sensor data of the touch controllers, free of GTK: the id-9 sensor stream
 * parser of the ZYFA matrix windows, the .csv and .cse texts of a frame, the
 * frame rotation, the four-corner magnitudes of the TEMBRA scope and the
 * frequency table and noise arithmetic of the frequency tools. */
#ifndef TAPCAL_SENSOR_H
#define TAPCAL_SENSOR_H

#include <stddef.h>
#include <stdint.h>

/* Matrices: up to 512 x 512 values, row-major with a stride of 512. */
#define SENSOR_DIM 512
#define SENSOR_CELLS (SENSOR_DIM * SENSOR_DIM)

/* The two one-byte keys of the .cse scrambling: the first for characters at
 * odd counts, the second for even counts. They are part of the file format
 * (every reader needs them); the scrambling hides nothing. */
#define SENSOR_CSE_KEY_ODD 0x5Au
#define SENSOR_CSE_KEY_EVEN 0xC3u

enum { SENSOR_IDLE = 0, SENSOR_ROW = 1, SENSOR_HIGH = 2, SENSOR_LOW = 3, SENSOR_END = 4 };
enum { SENSOR_MODE_NONE = 0, SENSOR_MODE_RAW = 1, SENSOR_MODE_COMP = 2 };

typedef struct sensor_parser {
    int state, row, col;
    int rows, cols;          /* frame geometry (block 7 bytes 6 and 5) */
    int16_t *matrix;         /* working matrix, SENSOR_CELLS values */
    int track;               /* keep the lowest and highest value */
    int low, high;
    int snapshot_request;    /* a snapshot is asked for (or a capture armed) */
    int snapshot_pending;    /* set by row 0 while requested */
    long frames;             /* complete frames so far */
    void (*on_frame)(struct sensor_parser *p, void *ctx);
    void *ctx;
} sensor_parser;

/* Back to idle (the matrix stays). */
void sensor_parser_reset(sensor_parser *p);
/* One input report: id 9 with its data length at byte 7 (1 to 56) and the
 * data from byte 8; any other id resets the parser. Calls on_frame for every
 * complete frame; returns their count. */
int sensor_feed_report(sensor_parser *p, const uint8_t *bytes, int length);
void sensor_feed_byte(sensor_parser *p, uint8_t byte);

/* Frame geometry from data block 7: columns byte 5, rows byte 6; the full
 * scales from bytes 18 (raw) and 17 (compensated) times 256, each only when
 * its byte is not 0. */
void sensor_geometry_from_block7(const uint8_t *block7, int *cols, int *rows, int *raw_fs, int *comp_fs);

/* The .csv text of a frame (header "65536,rows,cols,mode,rawfs,compfs,"),
 * lines ended by CR LF. Returns a malloc'ed text and its length in *len. */
char *sensor_csv_text(const int16_t *m, int rows, int cols, int mode, int raw_fs, int comp_fs, size_t *len);
/* Scrambles text in place for a .cse file: the count goes up by one per
 * character and picks the key (odd: first, even: second). Scrambling twice
 * with the same start count gives the text back. */
void sensor_cse_scramble(char *text, size_t len, unsigned long *count);

/* Display matrix d from frame f (fr rows, fc columns) turned by rotation
 * (0, 90, 180, 270); gives the display rows and columns. */
void sensor_rotate(const int16_t *f, int fr, int fc, int rotation, int16_t *d, int *dr, int *dc);

/* round(sqrt(a^2 + b^2)) and the distance of two pairs, in double (the
 * squares of two 32-bit values overflow a 64-bit sum at the extremes). */
double sensor_magnitude(int32_t a, int32_t b);
double sensor_distance(int32_t a, int32_t b, int32_t a0, int32_t b0);
/* Eight signed 32-bit little-endian values from p: UL, UR, LL, LR pairs. */
void sensor_read_corners(const uint8_t *p, int32_t *out8);

/* Scope: the scale list, the screen y of a value. */
#define SCOPE_SCALES 24
#define SCOPE_DEFAULT_SCALE 15
extern const char *const scope_scale_names[SCOPE_SCALES];
extern const long scope_scale_spans[SCOPE_SCALES];
int scope_screen_y(double value, int h, long span, int comp);

/* Frequency table: index i has code 236 - 4 i. */
#define FREQ_ENTRIES 56
#define FREQ_USABLE 5
extern const int freq_table_hz[FREQ_ENTRIES];
extern const int freq_usable_codes[FREQ_USABLE];
int freq_code_of(int index);
/* Index of the entry whose code is value AND 0xFFFC, or -1. */
int freq_index_of_register(int value);
int freq_code_usable(int code);
/* "70.1KHz" ... "109KHz" for usable index 0..4. */
void freq_usable_name(int usable, char *out, size_t size);
int freq_usable_hz(int usable);
/* The proposal from the five noise counts. */
int freq_propose(const int *counts);
/* Noise of one four-corner report against the baseline:
 * round(largest distance / 10000). */
int freq_report_noise(const int32_t *live8, const int32_t *base8);

#endif
