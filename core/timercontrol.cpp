#include "timercontrol.h"

#include "clock.h"
#include "runningwork.h"
#include "tabledictionary.h"

#include <QDebug>
#include <QStringList>

namespace {
// Fixed display commands, run through the shell; "xset" is found on PATH.
const QString kSleepOff = QStringLiteral("xset -dpms s off");
const QString kSleepOn = QStringLiteral("xset +dpms s on");
const QString kSleepTimeout = QStringLiteral("xset s 60 60");
// How often the clock watch looks, and the move of the wall clock against
// the monotonic clock that counts as set (timers fire late on a loaded
// board, the clock is slewed by fractions of a second).
const int kClockWatchMs = 10 * 1000;
const qint64 kClockSetMs = 5 * 1000;

// The stored value of `key`; false when the store has no such row or could
// not be read.
bool readStored(const char* key, QString* value)
{
    const QVariantList values = TableDictionary::genericGetColumnList(
        QStringLiteral("SELECT value FROM dictionary WHERE name = ? LIMIT 1"), QVariantList{QLatin1String(key)});
    if (values.isEmpty())
        return false;
    *value = values.first().toString();
    return true;
}
} // namespace

TimerControl::TimerControl(QObject* parent)
    : QObject(parent)
{
    m_startTimer.setObjectName(QStringLiteral("sleepStartTimer"));
    m_endTimer.setObjectName(QStringLiteral("sleepEndTimer"));
    // A timer armed before the wall clock was set fires at the wrong time of
    // day: the look at the clock then decides instead.
    connect(&m_startTimer, &QTimer::timeout, this, [this] {
        if (!checkClock())
            startSleepAction();
    });
    connect(&m_endTimer, &QTimer::timeout, this, [this] {
        if (!checkClock())
            endSleepAction();
    });
    m_clockWatch.setObjectName(QStringLiteral("sleepClockWatch"));
    m_clockWatch.setInterval(kClockWatchMs);
    connect(&m_clockWatch, &QTimer::timeout, this, &TimerControl::checkClock);
    connect(RunningWork::getInstance(), &RunningWork::changed, this, &TimerControl::onWorkChanged);
    sleepOff();
}

void TimerControl::sleepOff()
{
    m_blanking = false;
    showBlanking();
}

void TimerControl::sleepOn()
{
    m_blanking = true;
    showBlanking();
}

void TimerControl::showBlanking()
{
    // A display command waits with the events flowing: the clock watch, a
    // timer or a change of running work may want the other state meanwhile.
    // The state under way is sent whole first, then the newest one.
    if (m_showing) {
        m_showAgain = true;
        return;
    }
    m_showing = true;
    do {
        m_showAgain = false;
        if (m_blanking) {
            m_launcher.executeSystemCommand(kSleepOn);
            m_launcher.executeSystemCommand(kSleepTimeout);
        } else {
            m_launcher.executeSystemCommand(kSleepOff);
        }
    } while (m_showAgain);
    m_showing = false;
}

void TimerControl::onWorkChanged()
{
    if (RunningWork::getInstance()->busy()) {
        if (m_inWindow && m_blanking) {
            qDebug() << "Screen sleep waits for running work";
            sleepOff();
        }
        return;
    }
    // The last work ended; a restore among it may have replaced the settings.
    if (followStore())
        return;
    if (m_inWindow && !m_blanking) {
        qDebug() << "Running work ended, screen sleep on";
        sleepOn();
    }
}

bool TimerControl::followStore()
{
    QString enabledText;
    QString start;
    QString end;
    if (!readStored("sleepModeEnabled", &enabledText) || !readStored("sleepStartTime", &start)
        || !readStored("sleepEndTime", &end)) {
        qDebug() << "Sleep schedule not readable from the store, the armed one stays";
        return false;
    }
    const bool enabled = enabledText.toLower() == QLatin1String("true");
    const bool same = enabled == m_enabled
                      && (!enabled
                          || (returnQTimeObject(start) == returnQTimeObject(m_startText)
                              && returnQTimeObject(end) == returnQTimeObject(m_endText)));
    if (same)
        return false;
    qDebug() << "The stored sleep schedule changed";
    onSleepModeChange(enabled, start, end);
    return true;
}

qint64 TimerControl::clockOffsetMs()
{
    return Clock::now().toMSecsSinceEpoch() - Clock::monotonicMs();
}

bool TimerControl::checkClock()
{
    const qint64 offset = clockOffsetMs();
    const qint64 moved = offset - m_clockOffsetMs;
    m_clockOffsetMs = offset;
    if (!m_enabled || (moved < kClockSetMs && moved > -kClockSetMs))
        return false;
    const QTime s = returnQTimeObject(m_startText);
    const QTime e = returnQTimeObject(m_endText);
    const QTime n = Clock::now().time();
    const bool inWindow = s <= e ? (s <= n && n < e) : (n >= s || n < e);
    qDebug().noquote() << "The wall clock was set by" << moved / 1000 << "s, now"
                       << Clock::now().toString(Qt::ISODate);
    if (inWindow && !m_inWindow) {
        startSleepAction();
    } else if (!inWindow && m_inWindow) {
        endSleepAction();
    } else if (m_inWindow) {
        startAt(m_endTimer, e);
    } else {
        startAt(m_startTimer, s);
    }
    return true;
}

QTime TimerControl::returnQTimeObject(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    int hour = parts.value(0).toInt();
    QString minutePart = parts.value(1);
    minutePart.remove(QStringLiteral(" AM"));
    minutePart.remove(QStringLiteral(" PM"));
    const int minute = minutePart.toInt();
    if (text.contains(QLatin1String("PM")) && hour != 12)
        hour += 12;
    if (text.contains(QLatin1String("AM")) && hour == 12)
        hour = 0;
    return QTime(hour, minute, 0, 0);
}

QDateTime TimerControl::nextShowing(const QTime& t, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    for (int day = 0; day <= 2; ++day) {
        const QDate date = local.date().addDays(day);
        QDateTime at(date, t);
        // Inside the spring gap: the first minute the clock shows after it.
        // (A time that is no time of day reads as midnight.)
        for (int minute = 1; !at.isValid() && t.isValid() && minute < 24 * 60; ++minute) {
            const QTime shown = t.addSecs(60 * minute);
            if (shown < t) // past the end of the day
                break;
            at = QDateTime(date, shown);
        }
        if (!at.isValid())
            continue;
        if (at >= local)
            return at;
        // A time the autumn change shows twice: its second showing may be
        // still to come.
        const qint64 ms = at.toMSecsSinceEpoch();
        const int shift =
            at.offsetFromUtc() - QDateTime::fromMSecsSinceEpoch(ms + qint64(6) * 3600 * 1000).offsetFromUtc();
        if (shift > 0) {
            const QDateTime again = QDateTime::fromMSecsSinceEpoch(ms + qint64(shift) * 1000);
            if (again.date() == date && again.time() == at.time() && again >= local)
                return again;
        }
    }
    return local.addDays(1); // no zone has such days
}

int TimerControl::getSecsToSleep(const QTime& t)
{
    const QDateTime now = Clock::now();
    return int(now.secsTo(nextShowing(t, now)));
}

void TimerControl::startAt(QTimer& timer, const QTime& t)
{
    const QDateTime now = Clock::now();
    timer.start(int(now.msecsTo(nextShowing(t, now))));
}

void TimerControl::initializeSleepMode()
{
    const QString enabled = TableDictionary::getDictionaryValue(QStringLiteral("sleepModeEnabled")).toLower();
    qDebug().noquote() << "onInitialize sleep  Enabled" << enabled;
    sleepOff();
    if (enabled == QLatin1String("true"))
        onSleepModeChange(true, TableDictionary::getDictionaryValue(QStringLiteral("sleepStartTime")),
                          TableDictionary::getDictionaryValue(QStringLiteral("sleepEndTime")));
    qDebug() << "exiting initializeSleepMode";
}

void TimerControl::onSleepModeChange(bool enabled, QString start, QString end)
{
    qDebug().noquote() << "Sleep Mode is " << (enabled ? "true" : "false") << start << end;
    if (m_startTimer.isActive() || m_endTimer.isActive()) {
        m_startTimer.stop();
        m_endTimer.stop();
    }
    m_startText = start;
    m_endText = end;
    m_enabled = enabled;
    m_inWindow = false;
    sleepOff();

    if (!enabled) {
        qDebug() << "Sleep Mode is OFF ";
        m_clockWatch.stop();
        sleepOff();
        return;
    }
    m_clockOffsetMs = clockOffsetMs();
    m_clockWatch.start();

    const QTime s = returnQTimeObject(start);
    const QTime e = returnQTimeObject(end);
    const QTime n = Clock::now().time();
    const int tillStart = s.secsTo(n);
    qDebug() << n << s << e << "Till Start " << tillStart;

    if ((e < s && (n > s || n <= e)) || n == e) {
        qDebug() << "In between time";
        m_startTimer.start(0);
    } else if (tillStart < 0) {
        qDebug() << "Time yet to start, sleeping for " << getSecsToSleep(s);
        startAt(m_startTimer, s);
    } else if (n >= s && n < e) {
        startSleepAction();
    } else {
        startAt(m_startTimer, s);
    }
}

void TimerControl::startSleepAction()
{
    qDebug() << "Started to Sleep..........";
    m_startTimer.stop();
    const QTime s = returnQTimeObject(m_startText);
    const QTime e = returnQTimeObject(m_endText);
    const QTime n = Clock::now().time();
    m_inWindow = true;
    // Armed before the display command: a look at the clock while it runs
    // may end the sleep again.
    startAt(m_endTimer, e);
    if (RunningWork::getInstance()->busy()) {
        qDebug() << "Screen sleep waits for running work";
    } else {
        qDebug() << "Turning on dpms";
        sleepOn();
    }
    const int secs = getSecsToSleep(e);
    if (s < n && n < e)
        qDebug() << "Started In between time, sleeping for  " << secs;
    else
        qDebug() << "Sleeping for " << secs;
}

void TimerControl::endSleepAction()
{
    qDebug() << " END SLEEP.............";
    m_endTimer.stop();
    m_inWindow = false;
    const QTime s = returnQTimeObject(m_startText);
    startAt(m_startTimer, s);
    endIdleSleepScript();
    qDebug() << "Time till next sleep " << getSecsToSleep(s);
}
