#include "rebooter.h"

#include "clock.h"
#include "idletimer.h"
#include "runningwork.h"
#include "tabledictionary.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <cstdlib>

namespace {
// Found through PATH; a fixed command, never a setting.
const char kRebootCommand[] = "reboot";

// The date in the record file; invalid when there is none or it cannot be read.
QDate readRecordedDate()
{
    QFile file(TidewellPaths::lastRebootDateFile());
    if (!file.open(QIODevice::ReadOnly))
        return QDate();
    return QDate::fromString(QString::fromLatin1(file.read(64)).trimmed(), Qt::ISODate);
}

bool writeRecordedDate(const QDate& date)
{
    QSaveFile file(TidewellPaths::lastRebootDateFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(date.toString(Qt::ISODate).toLatin1() + '\n');
    return file.commit();
}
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
    m_lastRebootDate = readRecordedDate();
    enable();
    if (m_lastRebootDate.isValid())
        qDebug() << "Reboot set at " << m_rebootHour << ", last reboot: " << m_lastRebootDate.toString(Qt::ISODate);
    else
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
    const QDate today = Clock::now().date();
    if (!TableDictionary::setDictionaryValue(QStringLiteral("lastRebootDay"), QString::number(today.day())))
        return false;
    if (!writeRecordedDate(today)) {
        qDebug() << "The date of the reboot could not be written to" << TidewellPaths::lastRebootDateFile();
        // Neither record holds today, so that a later start tries again.
        TableDictionary::setDictionaryValue(QStringLiteral("lastRebootDay"), QString::number(m_lastRebootDay));
        return false;
    }
    m_lastRebootDay = today.day();
    m_lastRebootDate = today;
    return true;
}

bool Rebooter::rebootedOn(const QDate& today) const
{
    if (m_lastRebootDate.isValid())
        return m_lastRebootDate == today;
    return m_lastRebootDay == today.day();
}

void Rebooter::rebootNow()
{
    qDebug() << "REBOOT";
    if (!recordDay()) {
        qDebug() << "The day of the reboot could not be recorded";
        m_lastRebootDate = Clock::now().date(); // no second try in this run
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
    if (!rebootedOn(now.date()) && now.time().hour() == m_rebootHour) {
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
