/*
 * Creates a raw pseudo-terminal pair at 38400 baud, keeps both ends open, and publishes the
 * slave's device name under a fixed symlink. plug always tears down first, so calling it again
 * gives a fresh pair, and any failure leaves the port unplugged.
 */
#include "zsimpty.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zsim {

Pty::Pty(std::string linkPath)
    : m_link(std::move(linkPath))
{
}

Pty::~Pty()
{
    unplug();
}

bool Pty::plug(std::string* error)
{
    unplug();
    char name[128] = {0};
    struct termios raw;
    memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B38400);
    cfsetospeed(&raw, B38400);
    raw.c_cflag |= CLOCAL | CREAD;
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + strerror(errno);
        m_master = m_slave = -1;
        return false;
    }
    // Nonblocking master, so the simulator's reads and writes return at once instead of stalling
    // its poll loop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_device = name;

    if (!m_link.empty()) {
        // Replace the link in one step, so that it never dangles.
        const std::string tmp = m_link + ".new";
        ::unlink(tmp.c_str());
        // The link is built under a temporary name and then renamed over the real path, so the
        // path is always either the old link or the new one.
        if (::symlink(m_device.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), m_link.c_str()) != 0) {
            if (error)
                *error = "link " + m_link + ": " + strerror(errno);
            ::unlink(tmp.c_str());
            unplug();
            return false;
        }
    }
    return true;
}

void Pty::dropUnread(int limit)
{
    int waiting = 0;
    // FIONREAD on the slave counts bytes written at the master that the program has not read.
    // Above limit, all of that pending input is flushed, not just the excess.
    if (m_slave >= 0 && ioctl(m_slave, FIONREAD, &waiting) == 0 && waiting > limit)
        tcflush(m_slave, TCIFLUSH);
}

void Pty::unplug()
{
    // This does nothing if the port is already unplugged. Otherwise the link is removed first, so
    // the program cannot reopen a pseudo-terminal that is about to close.
    if (m_master < 0)
        return;
    if (!m_link.empty())
        ::unlink(m_link.c_str());
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
    m_device.clear();
}

} // namespace zsim
