#pragma once

#include <string>

namespace zsim {

// One simulated serial port: a pseudo-terminal in raw mode, published as a
// symlink. Both ends stay open: a master whose slave is closed reports
// hang-up for ever and a poll loop on it would spin, so the simulator keeps a
// slave descriptor of its own besides the one the program opens.
//
// unplug() closes both ends and removes the link, so the program's open
// descriptor reads errors at once, like a USB adapter pulled out; plug()
// makes a new pseudo-terminal behind the same link.
class Pty
{
public:
    explicit Pty(std::string linkPath = std::string());
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool plug(std::string* error = nullptr);
    void unplug();

    bool isPlugged() const { return m_master >= 0; }
    // A line nobody listens to loses its bytes: input waiting at the slave
    // beyond limit bytes is thrown away, so the master never blocks.
    void dropUnread(int limit);
    int masterFd() const { return m_master; }
    const std::string& linkPath() const { return m_link; }
    const std::string& devicePath() const { return m_device; }

private:
    std::string m_link;
    std::string m_device;
    int m_master = -1;
    int m_slave = -1;
};

} // namespace zsim
