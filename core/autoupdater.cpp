/*
 * Decides on each idle announcement whether to emit startUpdate. The updater must be enabled, the
 * current hour must lie inside the settings window, and no running work may be registered. The
 * window is read again when the updater is enabled and whenever all running work has ended.
 */
#include "autoupdater.h"

#include "clock.h"
#include "idletimer.h"
#include "runningwork.h"
#include "tabledictionary.h"

#include <QDebug>

AutoUpdater* AutoUpdater::getInstance()
{
    static AutoUpdater instance;
    return &instance;
}

AutoUpdater::AutoUpdater(QObject* parent)
    : QObject(parent)
{
    readWindow();
    qDebug() << "Auto update check set between " << m_hourMin << " - " << m_hourMax;
    connect(IdleTimer::getInstance(), &IdleTimer::systemIdle, this, &AutoUpdater::checkUpdate);
    connect(RunningWork::getInstance(), &RunningWork::allEnded, this, &AutoUpdater::followStore);
}

void AutoUpdater::readWindow()
{
    // Both values default to the texts "1" and "2" in the store. Text that is not a number gives 0
    // through toInt.
    m_hourMin = TableDictionary::getDictionaryValue(QStringLiteral("autoUpdateHourMin"), QStringLiteral("1")).toInt();
    m_hourMax = TableDictionary::getDictionaryValue(QStringLiteral("autoUpdateHourMax"), QStringLiteral("2")).toInt();
}

void AutoUpdater::enable()
{
    m_enabled = true;
    readWindow();
    if (m_hourMin >= 0 && m_hourMax >= 0)
        qDebug() << "AutoUpdater enabled";
}

void AutoUpdater::disable()
{
    qDebug() << "AutoUpdater disabled";
    m_enabled = false;
}

void AutoUpdater::followStore()
{
    readWindow();
}

void AutoUpdater::checkUpdate()
{
    const QTime now = Clock::now().time();
    if (m_enabled && m_hourMin >= 0 && m_hourMax >= 0) {
        const int hour = now.hour();
        // Only the hour is compared. A window of 1 to 2 therefore covers 1:00 to 2:59, and a
        // window of 22 to 3 takes the second branch and covers hours 22, 23 and 0 to 3.
        const bool inWindow = m_hourMin <= m_hourMax
                                  ? (hour >= m_hourMin && hour <= m_hourMax)
                                  : (hour >= m_hourMin || hour <= m_hourMax); // across midnight
        if (!inWindow)
            return;
        // Never beside running work, the update itself included: the idle
        // announcements after it ended offer it again.
        const RunningWork* work = RunningWork::getInstance();
        if (work->busy()) {
            qDebug().noquote() << "Update waits for running work:" << work->names().join(QStringLiteral(", "));
            return;
        }
        emit startUpdate();
        return;
    }
    // Reached when the updater is disabled or when either bound is negative.
    if (now.minute() >= m_nextLogMinute) {
        m_nextLogMinute = (now.minute() + 10) % 60;
        qDebug() << "AUTO UPDATE DISABLED";
    }
}
