/* Baseline of the quick scan: 5000 single 64 KiB direct reads spread over
 * the device, as the scan places them (timed from outside, as the program is). */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    unsigned long long bytes = 0, total, step;
    void *buf;
    int fd;

    if (argc != 2)
        return 2;
    fd = open(argv[1], O_RDONLY | O_DIRECT);
    if (fd < 0 || ioctl(fd, BLKGETSIZE64, &bytes) != 0 || posix_memalign(&buf, 4096, 65536) != 0)
        return 1;
    total = bytes / 512;
    step = total / 5000 ? total / 5000 : 1;
    for (unsigned long long block = 0; block < total; block += step)
        if (pread(fd, buf, 65536, (off_t)(block * 512)) <= 0)
            return 1;
    return 0;
}
