/* libFuzzer target: the drive monitor's ini parser and writer on any text.
 * Input: 1 byte of choices, then the file text. Checks that a written value
 * reads back and that the text stays below the library's limit. */
#include "inifile.h"

#ifdef NDEBUG
#error "this target checks with assert(): build it without NDEBUG"
#endif
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static ini_doc doc;

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *sections[] = {"S1", "S1 ", "ABC", "ABC1", "A B", "x"};
    static const char *keys[] = {"k", "k0", "currTime0", "WorkLoadOfDay06", "ChangeDay", "K"};
    char got[64];
    unsigned choice;
    const char *sec, *key;
    char value[24];

    if (size < 1)
        return 0;
    choice = data[0];
    data++, size--;
    if (size >= INI_MAX_FILE_SIZE)
        size = INI_MAX_FILE_SIZE - 1;
    memcpy(doc.buf, data, size);
    doc.buf[size] = '\0';
    doc.len = (int)size;
    doc.refused = 0;
    doc.dirty = 0;

    sec = sections[choice % 6];
    key = keys[(choice / 6) % 6];
    ini_doc_read_string(&doc, sec, key, got, sizeof got, "d");
    (void)ini_doc_read_int(&doc, sec, key, 1);
    (void)ini_doc_read_u64(&doc, sec, key, 1);
    (void)ini_doc_read_double(&doc, sec, key, 1);

    snprintf(value, sizeof value, "v%u", choice * 7919u);
    if (ini_doc_write_string(&doc, sec, key, value)) {
        assert(doc.len < INI_MAX_FILE_SIZE);
        assert(ini_doc_read_string(&doc, sec, key, got, sizeof got, "d") == 1);
        assert(strcmp(got, value) == 0);
    }
    return 0;
}
