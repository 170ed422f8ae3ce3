/* IDENTIFY and SMART pages of test drives, and a catalogue of named drives. */
#ifndef DSFIXTURE_H
#define DSFIXTURE_H

#include <stddef.h>

typedef struct ds_fx_attr {
    int id;
    unsigned long long raw;
} ds_fx_attr;

typedef struct ds_fixture {
    const char *model;    /* padded with blanks to 40 */
    const char *firmware; /* padded to 8 */
    const char *serial;   /* padded to 20; NULL: the field holds zero bytes (no serial) */
    unsigned long long sectors; /* BLKGETSIZE; words 60-61 carry it cut to 32 bits */
    unsigned short w76, w82, w83, w128, w169;
    char smart_major, smart_minor; /* page bytes 388, 389 */
    unsigned int pe;               /* bytes 398-401 */
    unsigned char pe_kind;         /* byte 403 */
    unsigned short p408;           /* bytes 408-409 */
    unsigned char b412[4];         /* bytes 412-415 */
    int attr_count;
    ds_fx_attr attrs[32];
    int no_terminator;             /* fill every entry: no id 0 ends the list */
} ds_fixture;

/* A family-0 drive of 512 GiB with the usual attributes. */
void ds_fx_default(ds_fixture *f);
void ds_fx_identify(const ds_fixture *f, unsigned char id[512]);
void ds_fx_smart(const ds_fixture *f, unsigned char page[512]);

/* Named drives of the emulated machine:
 *   fam0     "KVTA" revision, SMART 2.0, serial "S1"
 *   unknown  revision "XQ12ABCD"
 *   flag13   "ZQQ" revision, serial "Z13"
 *   smart19  family 0 with SMART version 1.9
 *   d1 - d6  family 0 with serials "D1" to "D6"
 *   brace, cr, lf  family 0 with serials "B]1", "C\r2", "L\n3"
 *   noserial family 0 without a serial number
 * 0 when known. */
int ds_fx_named(const char *name, ds_fixture *f);

#endif
