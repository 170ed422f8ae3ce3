#include "clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
QDateTime g_fixedNow;                    // invalid: use the system clock
std::atomic<qint64> g_fixedMonotonic{-1}; // negative: use the system clock

} // namespace

namespace Clock {

QDateTime now()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fixedNow.isValid())
            return g_fixedNow;
    }
    return QDateTime::currentDateTime();
}

qint64 monotonicMs()
{
    const qint64 fixed = g_fixedMonotonic.load(std::memory_order_relaxed);
    if (fixed >= 0)
        return fixed;
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

void setNow(const QDateTime& when)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixedNow = when;
}

void setMonotonicMs(qint64 ms)
{
    g_fixedMonotonic.store(ms < 0 ? -1 : ms, std::memory_order_relaxed);
}

} // namespace Clock
