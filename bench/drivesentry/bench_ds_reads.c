/* Floor of the quick scan: 64 KiB direct reads spread over the device, one
 * every total / 5000 sectors (rounded down to whole logical sectors of the
 * device, at least one), as the scan places them; timed from outside, as the
 * program is. */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    unsigned long long bytes = 0, total, step, ratio = 1;
    int sector = 0;
    void *buf;
    int fd;

    if (argc != 2)
        return 2;
    fd = open(argv[1], O_RDONLY | O_DIRECT);
    if (fd < 0 || ioctl(fd, BLKGETSIZE64, &bytes) != 0 || posix_memalign(&buf, 4096, 65536) != 0)
        return 1;
    if (ioctl(fd, BLKSSZGET, &sector) == 0 && sector > 512 && sector % 512 == 0)
        ratio = (unsigned long long)sector / 512;
    total = bytes / 512;
    step = total / 5000;
    step -= step % ratio;
    if (step == 0)
        step = ratio;
    for (unsigned long long block = 0; block < total; block += step)
        if (pread(fd, buf, 65536, (off_t)(block * 512)) <= 0)
            return 1;
    return 0;
}
