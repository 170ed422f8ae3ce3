/* libFuzzer target: the drive monitor's ini parser and writer on any text.
 * Input: 1 byte of choices, then the file text. Checks that a written value
 * reads back and that the text stays below the library's limit, or (odd
 * choices) that a workload computed on the text as a history is a count of
 * the drive's writes. */
#include "dsclock.h"
#include "health.h"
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

    /* the text as a drive's history: whatever it holds, the workload is a
     * count of the drive's writes */
    if (choice & 1) {
        double written = 1e6 * (choice % 7) + 48000;

        memset(&devInfo[0], 0, sizeof devInfo[0]);
        snprintf(devInfo[0].serial, sizeof devInfo[0].serial, "%s", sec);
        ds_stamp = 1709629650;
        WorkLoadCalculate(&doc, 0, written);
        assert(workloadStatus[0].today >= 0 && workloadStatus[0].today <= written);
        assert(workloadStatus[0].daily >= 0 && workloadStatus[0].daily <= written);
        assert(workloadStatus[0].week >= 0 && workloadStatus[0].week <= written);
        assert(workloadStatus[0].total == written);
        return 0;
    }

    snprintf(value, sizeof value, "v%u", choice * 7919u);
    if (ini_doc_write_string(&doc, sec, key, value)) {
        assert(doc.len < INI_MAX_FILE_SIZE);
        assert(ini_doc_read_string(&doc, sec, key, got, sizeof got, "d") == 1);
        assert(strcmp(got, value) == 0);
    }
    return 0;
}
