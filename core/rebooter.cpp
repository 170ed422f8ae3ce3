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
}

void Rebooter::enable()
{
    m_rebootHour = TableDictionary::getDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2")).toInt();
    if (TableDictionary::getDictionaryValue(QStringLiteral("portionControlEnabled")) == QLatin1String("true")) {
        qDebug() << "Reboot disabled for portion control";
        m_rebootHour = -1;
    } else if (m_rebootHour >= 0) {
        qDebug() << "Rebooter enabled";
    }
}

void Rebooter::disable()
{
    qDebug() << "Rebooter disabled";
    m_rebootHour = -1;
}

bool Rebooter::isRebootValid()
{
    return TableDictionary::getDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2")).toInt() >= 0;
}

void Rebooter::rebootNow()
{
    qDebug() << "REBOOT";
    m_lastRebootDay = Clock::now().date().day();
    TableDictionary::setDictionaryValue(QStringLiteral("lastRebootDay"), QString::number(m_lastRebootDay));
    std::system(kRebootCommand);
}

void Rebooter::checkReboot()
{
    const QDateTime now = Clock::now();
    if (m_rebootHour < 0) {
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
        rebootNow();
    }
}
