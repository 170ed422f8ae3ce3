/* bench_ds_fill <device>: fills the device from end to end with text, words
 * of a small list picked by a fixed pseudo-random sequence, and flushes it.
 * The same bytes on every run; no two blocks alike and none of one repeated
 * byte, so that a memory-backed device that compresses (zram) holds them
 * compressed and has to unpack every block a scan reads, as a drive has to
 * transfer it, instead of filling it with one byte value. */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static const char *words[] = {
        "drive", "sector", "read", "write", "erase", "block", "scan", "health", "lifetime", "workload",
        "serial", "model", "firmware", "error", "status", "finish", "compare", "partition", "mount", "report",
        "day", "week", "hours", "cycles", "spare", "wear", "level", "temperature", "flash", "cell",
        "page", "buffer", "queue", "command", "identify", "smart", "threshold", "value", "worst", "raw",
    };
    static char block[1 << 20];
    unsigned long long bytes = 0, done = 0;
    unsigned int seed = 12345;
    int fd;

    if (argc != 2)
        return 2;
    fd = open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        perror(argv[1]);
        return 1;
    }
    while (done < bytes) {
        size_t n = 0, want = bytes - done < sizeof block ? (size_t)(bytes - done) : sizeof block;

        while (n < want) {
            const char *w;
            size_t len;

            seed = seed * 1103515245u + 12345u;
            w = words[(seed >> 16) % (sizeof words / sizeof *words)];
            len = strlen(w);
            if (len + 1 > want - n)
                len = want - n - 1;
            memcpy(block + n, w, len);
            n += len;
            block[n++] = (seed >> 8) % 7 ? ' ' : '\n';
        }
        if (write(fd, block, want) != (ssize_t)want) {
            perror(argv[1]);
            return 1;
        }
        done += want;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
