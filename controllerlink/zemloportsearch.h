#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Finds the controller among the serial ports: the ports a search tries, in
// their order, and the search itself, one port after the other until one
// answers. Which ports exist comes from a lister: the system's serial ports
// and those named in TIDEWELL_EXTRA_SERIAL_PORTS (serialPortNames) unless
// one is set (an in-process board in tests). The merchandiser link's port is
// never tried once it is known.
//
// Plain: trying a port (open it, ask the board for its versions) is the
// caller's, and so are the settings key of the last good port and the
// messages of a failed search. Used from the worker's thread.
class ZemloPortSearch
{
public:
    using PortLister = std::function<QStringList()>;
    using TryPort = std::function<bool(const QString& port)>;
    using Stopping = std::function<bool()>;

    void setLister(PortLister lister) { m_lister = std::move(lister); }
    // The merchandiser link's port, left out from now on.
    void exclude(const QString& port) { m_excluded = port; }
    const QString& excluded() const { return m_excluded; }

    // The ports there are, without the excluded one, in the lister's order;
    // logs "ZemloThread::getPortList = " and the list when bLog.
    QStringList portList(bool bLog) const;
    // The order of a search: saved (the port of the last connection) first
    // when it is among ports, the others in their order.
    static QStringList searchOrder(QStringList ports, const QString& saved);
    // Tries the ports in search order until tryPort says one answers; logs
    // its steps when bLog. The port found, or empty (none answered, or
    // stopping said so before a try).
    QString search(const QString& saved, bool bLog, const TryPort& tryPort, const Stopping& stopping = {}) const;

    // Whether two names are one port ("ttyS0" and "/dev/ttyS0").
    static bool samePort(const QString& a, const QString& b);

private:
    PortLister m_lister;
    QString m_excluded;
};
