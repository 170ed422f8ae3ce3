#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Whether some process of the machine runs with exactly this command line
// (its arguments each ended by a zero byte, as /proc/<pid>/cmdline holds
// them).
inline bool processRunning(const QByteArray& cmdline)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (entry.toInt() > 0 && file.open(QIODevice::ReadOnly) && file.readAll() == cmdline)
            return true;
    }
    return false;
}
