/*
 * Serializes a ds_fixture record into the 512-byte IDENTIFY block and SMART page that a simulated
 * drive hands back. ds_fx_default fills the record with one baseline drive. ds_fx_named starts
 * from that baseline and changes a few fields by name. Tests may override more fields before
 * calling ds_fx_identify and ds_fx_smart. Both serializers clear their whole buffer first, so
 * every byte not set here reads as zero.
 */
#include "dsfixture.h"

#include <stdio.h>
#include <string.h>

/* Fills a fixed-width text field with s, padded with blanks, cut at width and with no terminating
   zero. For example, "S1" in a 20-byte field becomes S1 followed by 18 blanks, and discovery hands
   it back with the blanks kept. */
static void put_text(unsigned char *at, const char *s, size_t width)
{
    size_t n = strlen(s);

    memset(at, ' ', width);
    memcpy(at, s, n < width ? n : width);
}

/* Stores v as 16-bit word w, low byte first, at byte offset 2*w; bits above 16 are dropped. */
static void put_word(unsigned char *id, int w, unsigned v)
{
    id[2 * w] = (unsigned char)(v & 0xFF);
    id[2 * w + 1] = (unsigned char)(v >> 8);
}

void ds_fx_default(ds_fixture *f)
{
    static const ds_fx_attr attrs[] = {
        {9, 1200}, {12, 57}, {163, 40}, {164, 30}, {166, 0}, {167, 0}, {168, 0},
        {171, 0}, {172, 0}, {175, 0}, {192, 3}, {194, 35}, {241, 2048000},
    };
    memset(f, 0, sizeof *f);
    f->model = "TW SSD 512";
    f->firmware = "KVTA0101";
    f->serial = "S1";
    /* This is 2^30 sectors, under 2^32, so words 60-61 carry it uncut. */
    f->sectors = 512ULL * 1024 * 1024 * 2; /* 512 GiB */
    f->w76 = (1u << 8) | (1u << 3) | (1u << 2);
    f->w82 = 1u | 2u;
    f->w83 = 1u << 10;
    f->w128 = 0;
    f->w169 = 1;
    f->smart_major = '2';
    f->smart_minor = '0';
    f->pe = 30; /* x 100 for family 0: 3000 */
    f->pe_kind = 2;
    f->p408 = 3000;
    /* The count is derived from the table, which must not outgrow the 32 slots of attrs. */
    f->attr_count = (int)(sizeof attrs / sizeof attrs[0]);
    memcpy(f->attrs, attrs, sizeof attrs);
}

void ds_fx_identify(const ds_fixture *f, unsigned char id[512])
{
    memset(id, 0, 512);
    /* A NULL serial leaves bytes 20-39 as the zeros written by memset. */
    if (f->serial != NULL)
        put_text(id + 20, f->serial, 20);
    put_text(id + 46, f->firmware, 8);
    put_text(id + 54, f->model, 40);
    /* Only the low 32 bits go in: 0x1FFFFFFFF gives 0xFFFF in both words, which reads as
       0xFFFFFFFF sectors. */
    put_word(id, 60, (unsigned)(f->sectors & 0xFFFF));
    put_word(id, 61, (unsigned)((f->sectors >> 16) & 0xFFFF));
    put_word(id, 76, f->w76);
    put_word(id, 82, f->w82);
    put_word(id, 83, f->w83);
    put_word(id, 128, f->w128);
    put_word(id, 169, f->w169);
}

void ds_fx_smart(const ds_fixture *f, unsigned char page[512])
{
    int n = 0;

    memset(page, 0, 512);
    page[0] = 0x10;
    /* Entries start at byte 2, twelve bytes each. No more than 30 are written, so a fixture
       attribute past the 30th is dropped. Unless no_terminator is set, the slot after the last
       entry stays zero and ends the list. */
    for (int i = 0; i < f->attr_count && n < 30; i++, n++) {
        unsigned char *e = page + 2 + 12 * n;
        e[0] = (unsigned char)f->attrs[i].id;
        e[1] = 0x32;
        e[3] = 100;
        e[4] = 100;
        /* Seven raw bytes are written low first, so bits above 56 are lost. */
        for (int b = 0; b < 7; b++)
            e[5 + b] = (unsigned char)(f->attrs[i].raw >> (8 * b));
    }
    if (f->no_terminator) {
        /* every entry used: a kept id up to the page's end */
        for (; 2 + 12 * n + 12 <= 512 && n < 42; n++)
            page[2 + 12 * n] = 9;
    }
    /* These bytes are written after the filler, so they overwrite any filler slot that lands on
       bytes 388-415. */
    page[388] = (unsigned char)f->smart_major;
    page[389] = (unsigned char)f->smart_minor;
    page[398] = (unsigned char)(f->pe & 0xFF);
    page[399] = (unsigned char)(f->pe >> 8);
    page[400] = (unsigned char)(f->pe >> 16);
    page[401] = (unsigned char)(f->pe >> 24);
    page[403] = f->pe_kind;
    page[408] = (unsigned char)(f->p408 & 0xFF);
    page[409] = (unsigned char)(f->p408 >> 8);
    memcpy(page + 412, f->b412, 4);
}

int ds_fx_named(const char *name, ds_fixture *f)
{
    ds_fx_default(f);
    if (strcmp(name, "fam0") == 0)
        return 0;
    if (strcmp(name, "unknown") == 0) {
        f->firmware = "XQ12ABCD";
        f->serial = "U1";
        return 0;
    }
    if (strcmp(name, "flag13") == 0) {
        f->firmware = "ZQQ00123";
        f->serial = "Z13";
        f->model = "TW SSD 64";
        f->sectors = 64ULL * 1024 * 1024 * 2;
        return 0;
    }
    /* Each digit has its own static slot, so the serial pointer stays valid after return, and
       asking for d2 does not alter the serial already handed out for d1. */
    if (name[0] == 'd' && name[1] >= '1' && name[1] <= '6' && name[2] == '\0') {
        static char serials[6][8];
        snprintf(serials[name[1] - '1'], sizeof serials[0], "D%c", name[1]);
        f->serial = serials[name[1] - '1'];
        return 0;
    }
    static const struct {
        const char *name, *serial;
    } odd[] = {{"brace", "B]1"}, {"cr", "C\r2"}, {"lf", "L\n3"}, {"noserial", NULL}};
    for (size_t i = 0; i < sizeof odd / sizeof odd[0]; i++) {
        if (strcmp(name, odd[i].name) == 0) {
            f->serial = odd[i].serial;
            return 0;
        }
    }
    if (strcmp(name, "smart19") == 0) {
        f->serial = "V19";
        f->smart_major = '1';
        f->smart_minor = '9';
        return 0;
    }
    /* For an unknown name f is left as the default drive. */
    return -1;
}
