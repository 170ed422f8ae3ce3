/*
 * Trims the message table and the pour-statistics table on hourly timers, and logs each trim as a
 * system message. Each clean stops its timer, trims, then restarts the timer, so the next run
 * comes a full period after this one ends. timerEvent routes each timer id to its clean.
 */
#include "databasemaintenance.h"

#include "databasebase.h"
#include "tablemessages.h"

#include <QTimerEvent>

namespace {

const QString kService = QStringLiteral("Wrenchdeck");
const QString kMessage = QStringLiteral("Message");
const QString kStatisticsTable = QStringLiteral("pourStatisticsCounts");

} // namespace

DatabaseMaintenance::DatabaseMaintenance(QObject* parent)
    : QObject(parent)
{
    TableMessages table;
    // Every construction logs a restart message before any trim.
    TableMessages::insertSystemMessage(kService, kMessage, QStringLiteral("System restarted"));
}

void DatabaseMaintenance::cleanMarketingData()
{
    stopMarketingDataMaintenance();
    TableMessages table;
    const int n = statisticsEntries();
    if (n > statisticsLimit) {
        const int k = n - statisticsKept;
        if (cleanStatisticsEntries(k))
            TableMessages::insertSystemMessage(kService, kMessage,
                                               QStringLiteral("Statistics: cleaned %1 entries").arg(k));
    }
    startMarketingDataMaintenance();
}

void DatabaseMaintenance::cleanMessages()
{
    stopMessagesMaintenance();
    TableMessages table;
    const int n = TableMessages::getNumberOfEntries();
    if (n > messagesKept) {
        // E.g. 620 rows gives k = 120, leaving 500.
        const int k = n - messagesKept;
        if (TableMessages::cleanEntries(k))
            TableMessages::insertSystemMessage(kService, kMessage,
                                               QStringLiteral("Messages: cleaned %1 entries").arg(k));
    }
    startMessagesMaintenance();
}

void DatabaseMaintenance::startMarketingDataMaintenance()
{
    startCustomTimer(marketingTimerId, periodMs);
}

void DatabaseMaintenance::startMessagesMaintenance()
{
    startCustomTimer(messagesTimerId, periodMs);
}

void DatabaseMaintenance::stopMarketingDataMaintenance()
{
    killCustomTimer(marketingTimerId);
}

void DatabaseMaintenance::stopMessagesMaintenance()
{
    killCustomTimer(messagesTimerId);
}

void DatabaseMaintenance::startCustomTimer(int& timerId, qint64 intervalMs)
{
    // Killing the old timer first means a restart never leaves two timers running for one task.
    killCustomTimer(timerId);
    timerId = startTimer(int(intervalMs), Qt::CoarseTimer);
}

void DatabaseMaintenance::killCustomTimer(int& timerId)
{
    // -1 marks that no timer is running, so a second stop does nothing.
    if (timerId != -1) {
        killTimer(timerId);
        timerId = -1;
    }
}

void DatabaseMaintenance::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == marketingTimerId)
        cleanMarketingData();
    else if (event->timerId() == messagesTimerId)
        cleanMessages();
}

int DatabaseMaintenance::statisticsEntries()
{
    // A missing table counts as zero rows, so no trim is attempted.
    if (!DatabaseBase::genericTableExists(kStatisticsTable))
        return 0;
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(id) AS number FROM %1").arg(kStatisticsTable))
        .toInt();
}

// The oldest hour rows go (lowest id); the newest, not yet sent ones among
// them, stay.
bool DatabaseMaintenance::cleanStatisticsEntries(int count)
{
    // The count is bound as a parameter; only the table name is put into the text.
    const bool result = DatabaseBase::genericQuery(
        QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM %1 ORDER BY id ASC LIMIT ?)").arg(kStatisticsTable),
        QVariantList{count});
    // VACUUM returns freed pages to the file system; its result does not affect the returned
    // value.
    DatabaseBase::genericQuery(QStringLiteral("VACUUM"));
    return result;
}
