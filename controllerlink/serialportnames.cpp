/*
 * Lists the system's serial ports, then appends the configured extra ones.
 */
#include "serialportnames.h"

#include "tidewellpaths.h"

#include <QSerialPortInfo>

QStringList serialPortNames()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    for (const QString& extra : TidewellPaths::extraSerialPorts()) {
        // An extra port already enumerated is not listed twice.
        if (!names.contains(extra))
            names << extra;
    }
    return names;
}
