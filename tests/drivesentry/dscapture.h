/* Standard output of a block of code, caught in a file. */
#ifndef DSCAPTURE_H
#define DSCAPTURE_H

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static int ds_saved_stdout = -1;

static inline void ds_capture_begin(const char *file)
{
    int fd;
    fflush(stdout);
    ds_saved_stdout = dup(1);
    fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
}

static inline void ds_capture_end(void)
{
    fflush(stdout);
    dup2(ds_saved_stdout, 1);
    close(ds_saved_stdout);
}

/* Standard input from a text. */
static inline void ds_stdin_text(const char *text)
{
    FILE *f = fopen("stdin.txt", "wb");
    fputs(text, f);
    fclose(f);
    if (freopen("stdin.txt", "rb", stdin) == NULL)
        perror("freopen");
}

#endif
