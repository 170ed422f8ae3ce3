/* bench_ds_writeback <file> <bytes>: floor of the data compare. Writes a new
 * file as the compare does (500 bytes of pseudo-random text repeated, in
 * writes of 4,096,000 bytes through the page cache, until more than <bytes>
 * are written), reads each write back at once through a second descriptor
 * open with O_DIRECT (the kernel writes the range out first, the bytes come
 * from the device), then removes the file. The same transfers through the
 * same kernel calls, without the comparison of the bytes. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define BLOCK 500
#define BATCH 8192
#define ALIGN 4096

int main(int argc, char **argv)
{
    unsigned long long limit, written = 0;
    char *pattern, *back;
    int fd, direct;

    if (argc != 3)
        return 2;
    limit = strtoull(argv[2], NULL, 0);
    if (posix_memalign((void **)&pattern, ALIGN, BLOCK * BATCH) != 0
        || posix_memalign((void **)&back, ALIGN, BLOCK * BATCH) != 0)
        return 1;
    srand(1);
    for (int i = 0; i < BLOCK; i++)
        pattern[i] = (char)(rand() % 127);
    for (int i = 1; i < BATCH; i++)
        for (int j = 0; j < BLOCK; j++)
            pattern[i * BLOCK + j] = pattern[j];
    fd = open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    direct = open(argv[1], O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (direct < 0) {
        perror("bench_ds_writeback: O_DIRECT");
        return 1;
    }
    while (written <= limit) {
        unsigned long long blocks = (limit - written) / BLOCK + 1;
        size_t n = (blocks < BATCH ? (size_t)blocks : BATCH) * BLOCK;
        ssize_t r;

        if (pwrite(fd, pattern, n, (off_t)written) != (ssize_t)n)
            return 1;
        r = pread(direct, back, (n + ALIGN - 1) / ALIGN * ALIGN, (off_t)written);
        if (r < (ssize_t)n)
            return 1;
        written += n;
    }
    close(direct);
    close(fd);
    return unlink(argv[1]) == 0 ? 0 : 1;
}
