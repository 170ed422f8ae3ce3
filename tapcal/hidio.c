/* hidraw layer with its Linux backend. */
#include "hidio.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "ctlids.h"

static int lx_open(const char *path, int flags) { return open(path, flags); }
static int lx_close(int fd) { return close(fd); }

/* The kernel's hidraw_devinfo holds vendor and product as signed 16-bit values; the casts keep the
   same 16 bits, so an id above 0x7FFF comes out unsigned. */
static int lx_raw_info(int fd, hidio_info *info)
{
    struct hidraw_devinfo di;
    if (ioctl(fd, HIDIOCGRAWINFO, &di) < 0)
        return -1;
    info->bustype = di.bustype;
    info->vendor = (uint16_t)di.vendor;
    info->product = (uint16_t)di.product;
    return 0;
}

/* HIDIOCSFEATURE carries the length inside the ioctl request itself, and the first byte of buf is
   the report number, as hidraw expects. */
static int lx_set_feature(int fd, const uint8_t *buf, size_t len)
{
    return ioctl(fd, HIDIOCSFEATURE(len), buf);
}

static int lx_get_feature(int fd, uint8_t *buf, size_t len)
{
    return ioctl(fd, HIDIOCGFEATURE(len), buf);
}

/* LOCK_NB makes flock fail at once with EWOULDBLOCK instead of waiting; the lock belongs to the
   open file and ends with its close. */
static int lx_lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB); }

static const hidio_ops linux_ops = {lx_open, lx_close, lx_raw_info, lx_set_feature, lx_get_feature, lx_lock};
/* Every hidio_ call goes through ops, so a backend set later applies to all calls after it. */
static const hidio_ops *ops = &linux_ops;

void hidio_set_backend(const hidio_ops *o) { ops = o ? o : &linux_ops; }
const hidio_ops *hidio_linux_backend(void) { return &linux_ops; }

int hidio_open(const char *path, int flags) { return ops->open_node(path, flags); }
int hidio_close(int fd) { return ops->close_node(fd); }
int hidio_raw_info(int fd, hidio_info *info) { return ops->raw_info(fd, info); }
/* A backend with no lock_node counts as already holding the node. */
int hidio_lock(int fd) { return ops->lock_node ? ops->lock_node(fd) : 0; }

int hidio_set_feature(int fd, const uint8_t *buf, size_t len)
{
    /* Zero and oversize lengths are refused here, before any backend runs, so no backend ever sees
       a length outside 1..CTL_RX_BUF_SIZE. */
    if (len == 0 || len > CTL_RX_BUF_SIZE) {
        errno = EINVAL;
        return -1;
    }
    return ops->set_feature(fd, buf, len);
}

int hidio_get_feature(int fd, uint8_t *buf, size_t len)
{
    if (len == 0 || len > CTL_RX_BUF_SIZE) {
        errno = EINVAL;
        return -1;
    }
    return ops->get_feature(fd, buf, len);
}
