/* Tapcal's file formats, free of GTK: Intel HEX firmware images, the
 * ".bk2"/".bk4" linearization blocks, ".cal" calibration data and the ".txt"
 * event log. */
#ifndef DATAFILE_H
#define DATAFILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define HEX_IMAGE_SIZE 32768

enum { HEX_OK = 0, HEX_SIZE_ERROR = 1, HEX_ADDRESS_ERROR = 2, HEX_CHECKSUM_ERROR = 3 };

/* Reads an Intel HEX text into image (HEX_IMAGE_SIZE bytes, filled with 0xFF
 * first). Every record's digits and checksum are checked, type 2 and 4
 * records set the base of the data that follows, and each of the 32768
 * addresses must be covered (overlaps count once). */
int hex_parse(const char *text, size_t length, uint8_t *image);
/* The warning text for a result other than HEX_OK. */
const char *hex_error_text(int result);

/* Reads "%02X " values into block until the input stops matching or the block
 * is full; the rest stays unchanged. Returns the number of values read. */
int data_read_block_text(FILE *in, uint8_t *block, int length);
void data_write_block_text(FILE *out, const uint8_t *block, int length);

/* What a ".bk2"/".bk4" file holds for a block of length bytes. */
enum { BLOCK_FILE_WHOLE = 0, BLOCK_FILE_EMPTY, BLOCK_FILE_SHORT, BLOCK_FILE_FOREIGN, BLOCK_FILE_UNREADABLE };
/* Reads a linearization file as the editors take it: values of two hex
 * digits apart by blanks. WHOLE: exactly length values, all put into the
 * block. SHORT: fewer, then the end of the file or something that is no
 * value; those read are put into the block, the rest stays. EMPTY: nothing
 * but blanks. FOREIGN: a file of another kind (its first item is no value
 * of two digits, as the four-digit words of a .cal, or it holds more values
 * than the block, as a .bk4 for a .bk2); the block stays as it was.
 * UNREADABLE: a read of the file failed; the block stays as it was.
 * *count gets the values put into the block. */
int data_read_block_file(FILE *in, uint8_t *block, int length, int *count);
/* 13 values of the 64-byte block 1, "%04X\r\n", an empty line after the seventh. */
void data_write_cal(FILE *out, const uint8_t *block1);
/* 256 unsigned little-endian words of the block-82 reply, "%d\r\n". */
void data_write_event_log(FILE *out, const uint8_t *reply);

#endif
