/*
 * Lists the serial ports without the excluded one, puts the saved port first and calls the
 * caller's tryPort on each in turn. The first port that tryPort accepts is returned, or an empty
 * string if none is accepted.
 */
#include "zemloportsearch.h"

#include "serialportnames.h"

#include <QDebug>

namespace {

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

} // namespace

bool ZemloPortSearch::samePort(const QString& a, const QString& b)
{
    // An empty name matches nothing, so an empty exclusion leaves every port in.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const auto located = [](const QString& name) {
        // "ttyS0" and "/dev/ttyS0" both become "/dev/ttyS0".
        return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    };
    return located(a) == located(b);
}

QStringList ZemloPortSearch::portList(bool bLog) const
{
    QStringList ports;
    for (const QString& name : m_lister ? m_lister() : serialPortNames()) {
        if (!samePort(name, m_excluded))
            ports << name;
    }
    if (bLog)
        logLine(QStringLiteral("ZemloThread::getPortList = ") + ports.join(QStringLiteral(", ")));
    return ports;
}

QStringList ZemloPortSearch::searchOrder(QStringList ports, const QString& saved)
{
    // Example: [ttyS0, ttyUSB0, ttyS1] with saved ttyUSB0 gives [ttyUSB0, ttyS0, ttyS1]. The match
    // is exact, so a saved "/dev/ttyUSB0" leaves the order unchanged.
    if (!saved.isEmpty() && ports.contains(saved)) {
        ports.removeAll(saved);
        ports.prepend(saved);
    }
    return ports;
}

QString ZemloPortSearch::search(const QString& saved, bool bLog, const TryPort& tryPort,
                                const Stopping& stopping) const
{
    const QStringList ports = searchOrder(portList(bLog), saved);
    if (bLog)
        logLine(QStringLiteral("ZemloThread::open ports: (%1)").arg(ports.join(QStringLiteral(", "))));
    for (const QString& name : ports) {
        // Stopping is checked only between tries, not during one.
        if (stopping && stopping())
            return QString();
        if (bLog)
            logLine(QStringLiteral("Attempting to open port: ") + name);
        if (tryPort(name)) {
            if (bLog)
                logLine(QStringLiteral("Opened port ") + name);
            return name;
        }
    }
    return QString();
}
