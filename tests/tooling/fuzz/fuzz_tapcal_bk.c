/* libFuzzer target: the ".bk2" and ".bk4" readers of the linearization
 * editors. The first byte picks the block (even: 50 bytes, odd: 60). The
 * checking reader fills at most the values it counts and, for a file of
 * another kind or an empty one, none. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "datafile.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int length = (data[0] & 1) ? 60 : 50;
    uint8_t block[64];
    for (int i = 0; i < 64; i++)
        block[i] = 0xA5;
    FILE *in = fmemopen((void *)(data + 1), size - 1 ? size - 1 : 1, "r");
    if (!in)
        return 0;
    int n = size > 1 ? data_read_block_text(in, block, length) : 0;
    fclose(in);
    if (n < 0 || n > length)
        abort();
    for (int i = length; i < 64; i++)
        if (block[i] != 0xA5)
            abort();

    for (int i = 0; i < 64; i++)
        block[i] = 0xA5;
    in = fmemopen((void *)(data + 1), size - 1 ? size - 1 : 1, "r");
    if (!in)
        return 0;
    int count = -1, kind = size > 1 ? data_read_block_file(in, block, length, &count) : BLOCK_FILE_EMPTY;
    fclose(in);
    if (size > 1 && (count < 0 || count > length))
        abort();
    if (size > 1 && (kind == BLOCK_FILE_WHOLE) != (count == length))
        abort();
    if ((kind == BLOCK_FILE_EMPTY || kind == BLOCK_FILE_FOREIGN) && count > 0)
        abort();
    for (int i = count > 0 ? count : 0; i < 64; i++)
        if (block[i] != 0xA5)
            abort();
    return 0;
}
