#pragma once
// Figures of this process's memory from /proc/self/status, in kB; -1 when
// they cannot be read.
#include <QByteArray>
#include <QFile>
#include <QList>

// The figure of the line that begins with key ("VmRSS:", "VmHWM:").
inline qint64 procStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The resident memory (VmRSS).
inline qint64 residentKb()
{
    return procStatusKb("VmRSS:");
}
