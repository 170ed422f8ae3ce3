/*
 * Holds an idle interval read from the store and a repeating QTimer that fires once per interval
 * after the last restart(). Each firing marks the system idle and emits systemIdle. m_activity
 * measures the time since the last activity, which elapsed() reports and the idle log uses.
 */
#include "idletimer.h"

#include "tabledictionary.h"

#include <QDebug>
#include <QRegularExpression>

#include <climits>

namespace {
const qint64 kDefaultIdleSeconds = 120;
// INT_MAX milliseconds caps this at 2147483 seconds, so int(m_idleSeconds * 1000) in the
// constructor still fits in an int.
const qint64 kMaxIdleSeconds = INT_MAX / 1000; // QTimer counts in int milliseconds
} // namespace

IdleTimer* IdleTimer::getInstance()
{
    static IdleTimer instance;
    return &instance;
}

qint64 IdleTimer::idleSecondsFrom(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)\\d+\\s*$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return kDefaultIdleSeconds;
    bool ok = false;
    const qint64 seconds = text.trimmed().toLongLong(&ok);
    // With a plus sign or no sign, an oversized number is capped at the maximum; with a minus sign
    // it falls back to the default.
    if (!ok) // more digits than 64 bits hold
        return match.captured(1) == QLatin1String("-") ? kDefaultIdleSeconds : kMaxIdleSeconds;
    if (seconds < 1)
        return kDefaultIdleSeconds;
    return qMin(seconds, kMaxIdleSeconds);
}

IdleTimer::IdleTimer(QObject* parent)
    : QObject(parent)
{
    const QString stored = TableDictionary::getDictionaryValue(QStringLiteral("systemIdleTime"),
                                                               QStringLiteral("120"));
    m_idleSeconds = idleSecondsFrom(stored);
    // Logs whenever the stored text was not taken as written, e.g. "0" or "abc" become 120, and
    // "+5" becomes 5.
    if (QString::number(m_idleSeconds) != stored.trimmed())
        qDebug().noquote() << "systemIdleTime" << stored << "out of range, using" << m_idleSeconds;
    qDebug() << "System idle timer set at " << m_idleSeconds;

    connect(&m_timer, &QTimer::timeout, this, &IdleTimer::idleExpired);
    m_timer.start(int(m_idleSeconds * 1000));
    m_activity.start();
}

qint64 IdleTimer::elapsed() const
{
    return m_activity.elapsed();
}

void IdleTimer::restart()
{
    m_idle = false;
    // Without an argument, start() reuses the interval set in the constructor.
    m_timer.start();
    m_activity.restart();
}

void IdleTimer::idleExpired()
{
    const qint64 s = elapsed() / 1000;
    // Throttles the log: with 120 s, the firings near 360 and 600 s log (remainders 60 and 0),
    // while 120, 240 and 480 s do not.
    if (s % 300 < m_idleSeconds)
        qDebug() << "System idle " << s << " seconds";
    m_idle = true;
    emit systemIdle();
}
