/* hidraw layer: the few calls the program makes on a hidraw node. The Linux
 * backend makes the real calls; another backend (the controller simulator)
 * can take its place. Every call returns -1 with errno set on failure. */
#ifndef TAPCAL_HIDIO_H
#define TAPCAL_HIDIO_H

#include <stddef.h>
#include <stdint.h>

typedef struct hidio_info {
    uint32_t bustype;
    uint16_t vendor;
    uint16_t product;
} hidio_info;

typedef struct hidio_ops {
    int (*open_node)(const char *path, int flags);
    int (*close_node)(int fd);
    int (*raw_info)(int fd, hidio_info *info);
    int (*set_feature)(int fd, const uint8_t *buf, size_t len);
    int (*get_feature)(int fd, uint8_t *buf, size_t len);
    /* Takes the node for this program alone, without waiting: -1 with
     * EWOULDBLOCK while another program holds it. The hold ends when the
     * node is closed. */
    int (*lock_node)(int fd);
} hidio_ops;

/* NULL restores the Linux backend. */
void hidio_set_backend(const hidio_ops *ops);
const hidio_ops *hidio_linux_backend(void);

int hidio_open(const char *path, int flags);
int hidio_close(int fd);
int hidio_raw_info(int fd, hidio_info *info);
int hidio_lock(int fd);
/* Lengths above 520 bytes fail with EINVAL. */
int hidio_set_feature(int fd, const uint8_t *buf, size_t len);
int hidio_get_feature(int fd, uint8_t *buf, size_t len);

#endif
