/*
 * Keeps a QElapsedTimer started on construction; restart and elapsed report its milliseconds.
 */
#include "elapsedtimer.h"

ElapsedTimer::ElapsedTimer(QObject* parent)
    : QObject(parent)
{
    m_timer.start();
}

qlonglong ElapsedTimer::restart()
{
    return m_timer.restart();
}

qlonglong ElapsedTimer::elapsed() const
{
    return m_timer.elapsed();
}
