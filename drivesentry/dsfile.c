#include "dsfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int ds_open_regular(const char *path, int flags, mode_t mode, struct stat *st)
{
    struct stat own;
    int fd = open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    int status, err;

    if (fd < 0)
        return -1;
    if (st == NULL)
        st = &own;
    if (fstat(fd, st) != 0)
        goto fail;
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        goto fail;
    }
    /* a second name may be the user's link to a file of someone else's: it
     * is neither read nor written (nor emptied) through this one */
    if (st->st_nlink != 1) {
        errno = EMLINK;
        goto fail;
    }
    status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        goto fail;
    if ((flags & O_TRUNC) && (ftruncate(fd, 0) != 0 || fstat(fd, st) != 0))
        goto fail;
    return fd;
fail:
    err = errno;
    close(fd);
    errno = err;
    return -1;
}

int ds_unlink_same(const char *path, int fd)
{
    struct stat mine, now;

    if (fstat(fd, &mine) != 0 || lstat(path, &now) != 0)
        return -1;
    if (now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) {
        errno = ENOENT;
        return -1;
    }
    return unlink(path);
}
