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
} // namespace

TimerControl::TimerControl(QObject* parent)
    : QObject(parent)
{
    m_startTimer.setObjectName(QStringLiteral("sleepStartTimer"));
    m_endTimer.setObjectName(QStringLiteral("sleepEndTimer"));
    connect(&m_startTimer, &QTimer::timeout, this, &TimerControl::startSleepAction);
    connect(&m_endTimer, &QTimer::timeout, this, &TimerControl::endSleepAction);
    connect(RunningWork::getInstance(), &RunningWork::changed, this, &TimerControl::onWorkChanged);
    sleepOff();
}

void TimerControl::sleepOff()
{
    m_blanking = false;
    m_launcher.executeSystemCommand(kSleepOff);
}

void TimerControl::sleepOn()
{
    m_blanking = true;
    m_launcher.executeSystemCommand(kSleepOn);
    m_launcher.executeSystemCommand(kSleepTimeout);
}

void TimerControl::onWorkChanged()
{
    if (!m_inWindow)
        return;
    const bool busy = RunningWork::getInstance()->busy();
    if (busy && m_blanking) {
        qDebug() << "Screen sleep waits for running work";
        sleepOff();
    } else if (!busy && !m_blanking) {
        qDebug() << "Running work ended, screen sleep on";
        sleepOn();
    }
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

int TimerControl::getSecsToSleep(const QTime& t)
{
    int s = Clock::now().time().secsTo(t);
    if (s < 0)
        s += 86400;
    return s;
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
    m_inWindow = false;
    sleepOff();

    if (!enabled) {
        qDebug() << "Sleep Mode is OFF ";
        sleepOff();
        return;
    }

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
        m_startTimer.start(getSecsToSleep(s) * 1000);
    } else if (n >= s && n < e) {
        startSleepAction();
    } else {
        m_startTimer.start(getSecsToSleep(s) * 1000);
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
    m_endTimer.start(secs * 1000);
}

void TimerControl::endSleepAction()
{
    qDebug() << " END SLEEP.............";
    m_endTimer.stop();
    m_inWindow = false;
    endIdleSleepScript();
    const int secs = getSecsToSleep(returnQTimeObject(m_startText));
    qDebug() << "Time till next sleep " << secs;
    m_startTimer.start(secs * 1000);
}
