#pragma once

#include <QStringList>

// Names of the serial ports to search: the system's own enumeration
// (QSerialPortInfo, in the order it gives them), then the paths listed in
// TIDEWELL_EXTRA_SERIAL_PORTS (pseudo-terminals never show up in the
// enumeration; this is how a simulated controller board is reached).
QStringList serialPortNames();
