/*
 * Serves monotonic and wall-clock time; a test can pin either one through a process-wide atomic.
 * While a clock is pinned its stored value is returned, and reset() goes back to both real
 * sources.
 */
#include "clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <climits>

namespace {

// LLONG_MIN marks an unpinned clock, so that one value can never itself be pinned.
constexpr qint64 kNotPinned = LLONG_MIN;
std::atomic<qint64> pinnedMonotonicMs{kNotPinned};
std::atomic<qint64> pinnedNowMs{kNotPinned};

} // namespace

namespace Clock {

qint64 monotonicMs()
{
    const qint64 pinned = pinnedMonotonicMs.load(std::memory_order_relaxed);
    if (pinned != kNotPinned)
        return pinned;
    // The timer starts on the first unpinned call, so monotonic time counts from then.
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

QDateTime now()
{
    const qint64 pinned = pinnedNowMs.load(std::memory_order_relaxed);
    if (pinned != kNotPinned)
        return QDateTime::fromMSecsSinceEpoch(pinned);
    return QDateTime::currentDateTime();
}

void setMonotonicMs(qint64 ms)
{
    pinnedMonotonicMs.store(ms, std::memory_order_relaxed);
}

void setNow(const QDateTime& when)
{
    pinnedNowMs.store(when.toMSecsSinceEpoch(), std::memory_order_relaxed);
}

void reset()
{
    pinnedMonotonicMs.store(kNotPinned, std::memory_order_relaxed);
    pinnedNowMs.store(kNotPinned, std::memory_order_relaxed);
}

} // namespace Clock
