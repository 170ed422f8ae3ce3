#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// How far this process's resident memory rose while a piece of work ran:
// made before the work, it resets the kernel's peak mark (VmHWM) and notes
// the resident size; grownKb() is the peak since then less that size.
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        m_valid = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
        refs.close();
        m_startKb = statusKb("VmRSS:");
        m_valid = m_valid && m_startKb > 0;
    }
    bool isValid() const { return m_valid; }
    qint64 grownKb() const { return statusKb("VmHWM:") - m_startKb; }

private:
    static qint64 statusKb(const char* key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    bool m_valid = false;
    qint64 m_startKb = 0;
};
