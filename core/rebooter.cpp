#include "rebooter.h"

#include "clock.h"
#include "idletimer.h"
#include "runningwork.h"
#include "tabledictionary.h"

#include <QDebug>

#include <cstdlib>

namespace {
// Found through PATH; a fixed command, never a setting.
const char kRebootCommand[] = "reboot";
} // namespace

Rebooter* Rebooter::getInstance()
{
    static Rebooter instance;
    return &instance;
}

Rebooter::Rebooter(QObject* parent)
    : QObject(parent)
{
    m_lastRebootDay = TableDictionary::getDictionaryValue(QStringLiteral("lastRebootDay"), QStringLiteral("0")).toInt();
    enable();
    qDebug() << "Reboot set at " << m_rebootHour << ", last reboot: " << m_lastRebootDay;
    connect(IdleTimer::getInstance(), &IdleTimer::systemIdle, this, &Rebooter::checkReboot);
    connect(RunningWork::getInstance(), &RunningWork::allEnded, this, &Rebooter::followStore);
}

void Rebooter::readHour()
{
    m_rebootHour = TableDictionary::getDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2")).toInt();
    if (TableDictionary::getDictionaryValue(QStringLiteral("portionControlEnabled")) == QLatin1String("true")) {
        qDebug() << "Reboot disabled for portion control";
        m_rebootHour = -1;
    }
}

void Rebooter::enable()
{
    m_enabled = true;
    readHour();
    if (m_rebootHour >= 0)
        qDebug() << "Rebooter enabled";
}

void Rebooter::disable()
{
    qDebug() << "Rebooter disabled";
    m_enabled = false;
}

void Rebooter::followStore()
{
    readHour();
}

bool Rebooter::isRebootValid()
{
    return TableDictionary::getDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2")).toInt() >= 0;
}

bool Rebooter::recordDay()
{
    const int today = Clock::now().date().day();
    if (!TableDictionary::setDictionaryValue(QStringLiteral("lastRebootDay"), QString::number(today)))
        return false;
    m_lastRebootDay = today;
    return true;
}

void Rebooter::rebootNow()
{
    qDebug() << "REBOOT";
    if (!recordDay()) {
        qDebug() << "The day of the reboot could not be recorded";
        m_lastRebootDay = Clock::now().date().day(); // no second try in this run
    }
    std::system(kRebootCommand);
}

void Rebooter::checkReboot()
{
    const QDateTime now = Clock::now();
    if (!m_enabled || m_rebootHour < 0) {
        if (now.time().minute() >= m_nextLogMinute) {
            m_nextLogMinute = (now.time().minute() + 10) % 60;
            qDebug() << "REBOOT DISABLED";
        }
        return;
    }
    if (m_lastRebootDay != now.date().day() && now.time().hour() == m_rebootHour) {
        // Never in the middle of running work (an installation, a copy, a
        // test): the idle announcements after it ended try again.
        const RunningWork* work = RunningWork::getInstance();
        if (work->busy()) {
            qDebug().noquote() << "Reboot waits for running work:" << work->names().join(QStringLiteral(", "));
            return;
        }
        // A reboot whose day is not recorded would come again at every
        // start in this hour: it waits for the next announcement instead.
        if (!recordDay()) {
            qDebug() << "Reboot waits: the day of the reboot could not be recorded";
            return;
        }
        qDebug() << "REBOOT";
        std::system(kRebootCommand);
    }
}
