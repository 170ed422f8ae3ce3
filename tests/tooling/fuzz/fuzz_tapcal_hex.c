/* libFuzzer target: the firmware loader's Intel HEX reader. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "datafile.h"

/* Sixteen guard bytes follow the image; each run sets them to 0xA5 first, so any change after
   hex_parse means it wrote past HEX_IMAGE_SIZE. */
static uint8_t image[HEX_IMAGE_SIZE + 16];

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int i = 0; i < 16; i++)
        image[HEX_IMAGE_SIZE + i] = 0xA5;
    int r = hex_parse((const char *)data, size, image);
    /* Any result outside the HEX_OK to HEX_CHECKSUM_ERROR range aborts the run. */
    if (r < HEX_OK || r > HEX_CHECKSUM_ERROR)
        abort();
    for (int i = 0; i < 16; i++)
        if (image[HEX_IMAGE_SIZE + i] != 0xA5)
            abort();
    return 0;
}
