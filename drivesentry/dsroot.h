/* Install-root prefix of Drivesentry's fixed paths. */
#ifndef DSROOT_H
#define DSROOT_H

#include <stddef.h>

/*
 * Writes into out the path under the folder named by TIDEWELL_ROOT:
 * "<root>/<path>" for an absolute path as for a name relative to the working
 * folder (the working folder becomes the root). With TIDEWELL_ROOT unset or
 * empty the path is copied unchanged. Returns out; a path that does not fit
 * gives the empty text (which no open accepts).
 */
const char *ds_path(char *out, size_t size, const char *path);

#endif
