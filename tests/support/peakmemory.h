#pragma once

#include "residentmemory.h"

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
        m_startKb = procStatusKb("VmRSS:");
        m_valid = m_valid && m_startKb > 0;
    }
    bool isValid() const { return m_valid; }
    qint64 grownKb() const { return procStatusKb("VmHWM:") - m_startKb; }

private:
    bool m_valid = false;
    qint64 m_startKb = 0;
};
