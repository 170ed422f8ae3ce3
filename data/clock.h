#pragma once

#include <QDateTime>
#include <QtGlobal>

// The time sources of the store and the logs.
//
// monotonicMs() measures intervals (it never goes back when the wall clock
// is set); now() is the local wall-clock time written into log lines and
// rows. Tests may pin either one to a value of their choosing.
namespace Clock {

// Milliseconds on a monotonic clock since an arbitrary start.
qint64 monotonicMs();
// The local current date and time.
QDateTime now();

// Test seams: pin the clock to a value until reset.
void setMonotonicMs(qint64 ms);
void setNow(const QDateTime& when);
void reset();

} // namespace Clock
