/*
 * Builds fixed paths under the folder named by TIDEWELL_ROOT, adding a "/" only when path lacks a
 * leading one; a result too long becomes empty text.
 */
#include "dsroot.h"

#include <stdio.h>
#include <stdlib.h>

const char *ds_path(char *out, size_t size, const char *path)
{
    const char *root = getenv("TIDEWELL_ROOT");
    int n;

    if (size == 0)
        return out;
    if (root == NULL || root[0] == '\0')
        n = snprintf(out, size, "%s", path);
    else
        n = snprintf(out, size, "%s%s%s", root, path[0] == '/' ? "" : "/", path);
    if (n < 0 || (size_t)n >= size)
        out[0] = '\0';
    return out;
}
