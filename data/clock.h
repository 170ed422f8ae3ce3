#pragma once

#include <QDateTime>
#include <QtGlobal>

// The program's one source of "now".
//
// Everything that acts on the time of day (the automatic update window, the
// daily reboot, the screen-sleep schedule) or measures short spans (the
// duplicate window of the short message log) asks here instead of asking
// the system directly, so tests can put the program at any moment.
namespace Clock {

// The current local date and time, or the set one.
QDateTime now();

// Milliseconds on a monotonic clock (never jumps when the wall clock is
// set), or the set value.
qint64 monotonicMs();

// Test seam: fixes now() at `when`; an invalid date-time returns to the
// system clock.
void setNow(const QDateTime& when);

// Test seam: fixes monotonicMs() at `ms`; a negative value returns to the
// system's monotonic clock.
void setMonotonicMs(qint64 ms);

} // namespace Clock
