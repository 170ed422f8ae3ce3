/* Opening a file in a folder that another user may control. */
#ifndef DSFILE_H
#define DSFILE_H

#include <sys/stat.h>

/*
 * open(2) of path with flags and mode for a run that may be root's in a
 * folder a user owns (the working folder, the user's home), where the user
 * can put anything under the name: the open never waits (a FIFO without a
 * peer would hold it forever), and only a regular file whose sole name is
 * this one is kept (a hard link the user made may name a file of someone
 * else's). O_TRUNC empties the file after these checks. The descriptor is
 * close-on-exec and blocking again. With st the file's status is given back.
 * Returns the descriptor, or -1 with errno (EINVAL: not a regular file;
 * EMLINK: the file has more than one name).
 * Symbolic links are followed unless flags hold O_NOFOLLOW.
 */
int ds_open_regular(const char *path, int flags, mode_t mode, struct stat *st);

/* Removes path only while it names the file open as fd: whatever else was
 * put under the name since is left alone. Returns unlink's result, or -1. */
int ds_unlink_same(const char *path, int fd);

#endif
