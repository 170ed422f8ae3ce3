/*
 * Starts a private Xvfb and points the process at it. The child runs Xvfb with -displayfd aimed at
 * a pipe, and the parent reads the display number from that pipe to set DISPLAY and force the xcb
 * platform. On any failure m_display stays empty and the environment is untouched. The destructor
 * sends SIGTERM and reaps the child.
 */
#include "ownxvfb.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

OwnXvfb::OwnXvfb(const char* screen, int dpi)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        char fd[16], res[16];
        snprintf(fd, sizeof fd, "%d", fds[1]);
        snprintf(res, sizeof res, "%d", dpi);
        execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-dpi", res, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // execlp returns only on failure. _exit leaves without running the parent's exit handlers
        // in the child.
        _exit(127);
    }
    // The parent drops the write end, so a read sees end of file if Xvfb dies without writing.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts clients; on a
    // loaded machine its start-up alone may take tens of seconds.
    char buffer[32] = {0};
    size_t got = 0;
    struct pollfd p = {fds[0], POLLIN, 0};
    // Reads at most 31 bytes, each wait up to 60 s. It stops at a newline, end of file, an error
    // or a timeout.
    while (got < sizeof buffer - 1 && poll(&p, 1, 60000) > 0) {
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0)
            break;
        got += size_t(n);
        if (buffer[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    // "99\n" gives 99 and the display ":99". An empty buffer reads as 0, which is why got is
    // checked.
    const int number = atoi(buffer);
    if (got == 0 || number < 0)
        return;
    m_display = QStringLiteral(":%1").arg(number);
    setenv("DISPLAY", m_display.toLatin1().constData(), 1);
    // Unset so Qt does not pick Wayland over the X server just started.
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

OwnXvfb::~OwnXvfb()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status;
        // waitpid is retried after a signal interrupts it, so the child is always reaped.
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
