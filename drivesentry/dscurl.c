/*
 * Uploads an open file to a URL by running curl as a child process. The user and password go to
 * curl as config text on a pipe to its standard input rather than on its command line. Returns
 * curl's exit status, or -1 when it cannot be started or waited for.
 */
#include "dscurl.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* curl config text quoting: backslash and double quote escaped */
static void config_quote(const char *in, char *out, size_t size)
{
    size_t n = 0;

    /* Stops three bytes short of size, leaving room for an escape, the character and the
       terminator; longer input is cut off. */
    for (; *in && n + 3 < size; in++) {
        if (*in == '\\' || *in == '"')
            out[n++] = '\\';
        out[n++] = *in;
    }
    out[n] = '\0';
}

int ds_curl_upload(int fd, const char *url, const char *user, const char *password)
{
    char quser[300], qpass[300], config[700];
    int in[2], status;
    pid_t pid;
    struct sigaction ign = {0}, old;

    config_quote(user, quser, sizeof quser);
    config_quote(password, qpass, sizeof qpass);
    snprintf(config, sizeof config, "user = \"%s:%s\"\n", quser, qpass);
    if (lseek(fd, 0, SEEK_SET) != 0 || pipe2(in, O_CLOEXEC) != 0)
        return -1;
    pid = fork();
    if (pid < 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    if (pid == 0) {
        /* the one descriptor curl inherits besides its standard ones, out of their way */
        int upload = fcntl(fd, F_DUPFD, 3);
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        char file[32];

        if (upload < 0)
            _exit(127);
        snprintf(file, sizeof file, "/dev/fd/%d", upload);
        dup2(in[0], 0);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        /* -q first: no .curlrc of the environment's home */
        execlp("curl", "curl", "-q", "-s", "--connect-timeout", "10", "--max-time", "60", "-K", "-", "-T", file, url,
               (char *)NULL);
        _exit(127);
    }
    close(in[0]);
    ign.sa_handler = SIG_IGN;
    /* With SIGPIPE ignored, a write to a curl that has already exited fails instead of killing
       this process. */
    sigaction(SIGPIPE, &ign, &old);
    if (write(in[1], config, strlen(config)) < 0) {
        /* curl ended early: its status tells */
    }
    close(in[1]);
    sigaction(SIGPIPE, &old, NULL);
    /* Wipes the copies of the password held in this frame. */
    memset(config, 0, sizeof config);
    memset(qpass, 0, sizeof qpass);
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    /* 127 means curl could not be executed; a death by signal gives -1. */
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
