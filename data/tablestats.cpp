/*
 * Writes the pour statistics and offers a few small look-ups over them and the syrups table. A
 * pour is recorded in two steps. First, insertPourStat finds or creates the row for a syrup and
 * its sorted flavour set. Then the hour row of that pair, matched by the hourBucket text, is
 * either created with the pour's count and time or has them added to it. Every write to an hour
 * row sets iot_synced back to 0, and initializeTable migrates an hour-count table that lacks that
 * column. The constructor seeds the Qt random generator used by randInt and fillFakeStats.
 */
#include "tablestats.h"

#include "sqlquery.h"

#include <QDebug>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <cstdlib>

namespace {
const QString kPours = QStringLiteral("pourStatistics");
const QString kCounts = QStringLiteral("pourStatisticsCounts");
const QString kSyrups = QStringLiteral("syrups");
} // namespace

TableStats::TableStats(QObject* parent) : DatabaseBase(parent)
{
    // The seed is the current millisecond, 0 to 999, so there are at most a thousand distinct
    // random sequences. The warning macros only silence the deprecation of qsrand.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QTime::currentTime().msec()));
    QT_WARNING_POP
}

bool TableStats::initializeTable()
{
    if (!genericTableExists(kPours) && !genericRestoreTable(kPours))
        return false;
    if (!genericTableExists(kCounts) && !genericRestoreTable(kCounts))
        return false;
    // The iot_synced column marks an up-to-date table; when it is present, no migration runs.
    if (genericColumnExists(kCounts, QStringLiteral("iot_synced")))
        return true;
    // An older version's table: this version's definition, with its rows.
    if (!genericUpdateTable(kCounts) || !genericColumnExists(kCounts, QStringLiteral("iot_synced")))
        return false;
    // After the migration, every row kept from the older table is marked 0, i.e. not yet taken.
    return genericQuery(QStringLiteral("UPDATE %1 SET %2=0").arg(kCounts, QStringLiteral("iot_synced")));
}

bool TableStats::restoreTableDefaults()
{
    if (!genericRestoreTable(kPours))
        return false;
    if (!genericRestoreTable(kCounts))
        return false;
    // Restoring alone is not the whole job: initializeTable then applies the same iot_synced check
    // and migration to the freshly restored tables.
    return initializeTable();
}

QString TableStats::hourBucket(const QDateTime& when)
{
    // Converting to local time first makes the bucket the same whatever time spec the QDateTime
    // carries. For example, 14:37:05 local and 14:59:59 local both end in " 14:00:00".
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:00:00"));
}

int TableStats::insertPourStat(const QString& syrupId, const QStringList& flavors)
{
    QStringList sorted = flavors;
    // Sorting makes the combination independent of the order the flavours were picked in. The sort
    // is by text, so ["3", "12"] becomes "12,3". An empty list joins to an empty text, not "0".
    std::sort(sorted.begin(), sorted.end());
    const QString combination = sorted.join(QLatin1Char(','));

    openDatabase();
    {
        // The braces destroy this lookup query before the insert statement is built.
        SqlQuery q(QStringLiteral("SELECT id FROM %1 WHERE syrup_id = ? and flavor_combination = ?").arg(kPours),
                   QVariantList{syrupId, combination});
        if (!q.result)
            return -1;
        if (q.query->next())
            return q.query->value(0).toInt();
    }
    SqlQuery insert(QStringLiteral("INSERT INTO %1 (syrup_id, flavor_combination) VALUES (?, ?)").arg(kPours),
                    QVariantList{syrupId, combination});
    if (!insert.result)
        return -1;
    // Returns the id that the driver reports for the row just inserted.
    return insert.query->lastInsertId().toInt();
}

int TableStats::selectStatPourCounts(int pourStatId, const QDateTime& when, int& count, qint64& time)
{
    openDatabase();
    // The match is on the exact bucket text, so it only finds rows whose date was written through
    // hourBucket in the same format.
    SqlQuery q(QStringLiteral("SELECT id, count, time FROM %1 WHERE pour_statistics_id = ? and date = ?").arg(kCounts),
               QVariantList{pourStatId, hourBucket(when)});
    if (!q.result || !q.query->next())
        return -1;
    count = q.query->value(1).toInt();
    time = q.query->value(2).toLongLong();
    return q.query->value(0).toInt();
}

bool TableStats::insertPourStatCount(int pourStatId, const QDateTime& when, int count, qint64 time)
{
    return genericQuery(
        QStringLiteral("INSERT INTO %1 (pour_statistics_id, date, count, time, iot_synced) VALUES (?, ?, ?, ?, 0)")
            .arg(kCounts),
        QVariantList{pourStatId, hourBucket(when), count, time});
}

bool TableStats::updatePourStatCount(int rowId, int count, qint64 time)
{
    return genericQuery(QStringLiteral("UPDATE %1 set count = ?, time = ?, iot_synced=0 WHERE id = ?").arg(kCounts),
                        QVariantList{count, time, rowId});
}

bool TableStats::recordPour(const QString& syrupId, const QStringList& flavors, const QDateTime& when, int pours,
                            qint64 msec)
{
    const int pairId = insertPourStat(syrupId, flavors);
    if (pairId < 0)
        return false;
    int count = 0;
    qint64 time = 0;
    const int rowId = selectStatPourCounts(pairId, when, count, time);
    if (rowId < 0)
        return insertPourStatCount(pairId, when, pours, msec);
    // Example: an hour row holding count 3 and time 4500, plus one pour of 1200 ms, is rewritten
    // as count 4 and time 5700.
    return updatePourStatCount(rowId, count + pours, time + msec);
}

double TableStats::getRatio(int syrupId)
{
    // The ratio is read through its text, so a null or non-numeric ratio gives 0, and so does a
    // missing syrup.
    return genericGetColumn(QStringLiteral("SELECT ratio FROM %1 where id = ?").arg(kSyrups), QVariantList{syrupId})
        .toString()
        .toDouble();
}

QString TableStats::getSyrupNameFromCache(const QMap<int, QString>& names, int id)
{
    const auto it = names.constFind(id);
    return it == names.constEnd() ? QStringLiteral("Unknown") : it.value();
}

int TableStats::getNumberOfEntries()
{
    return genericGetColumn(QStringLiteral("SELECT count(id) as number FROM %1").arg(kCounts)).toInt();
}

QString TableStats::getStatsFirstDate()
{
    return genericGetColumn(QStringLiteral("SELECT MIN(date(date)) from %1").arg(kCounts)).toString();
}

// n is clamped to 0 or more because SQLite treats a negative LIMIT as no limit, so n = -1 would
// otherwise delete every hour row.
bool TableStats::cleanEntries(int n)
{
    // The oldest hour rows go: the newest are the ones the connectivity
    // agent may not have taken yet.
    const bool deleted = genericQuery(
        QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM %1 order BY id ASC limit ?)").arg(kCounts),
        QVariantList{qMax(0, n)});
    // The vacuum runs even after a failed delete, and its own result does not change the return
    // value.
    genericQuery(QStringLiteral("vacuum"));
    return deleted;
}

// Inclusive at both ends: randInt(1, 10) is 1 + qrand() % 10, which gives 1 to 10.
int TableStats::randInt(int low, int high)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return low + qrand() % (high - low + 1);
    QT_WARNING_POP
}

void TableStats::fillFakeStats()
{
    const QVariantList brands = genericGetIDs(
        QStringLiteral("SELECT * FROM %1 WHERE type='brand' and (leftValves > 0 or rightValves > 0 )").arg(kSyrups));
    const QVariantList flavorIds = genericGetIDs(
        QStringLiteral("SELECT id FROM %1 WHERE type='flavor' and (leftValves > 0 or rightValves > 0 )").arg(kSyrups));
    // The draws below pick among the first four flavours and any brand.
    if (brands.isEmpty() || flavorIds.size() < 4) {
        qDebug() << "TableStats::fillFakeStats needs a brand and four flavours on valves; have" << brands.size()
                 << "brands and" << flavorIds.size() << "flavours";
        return;
    }

    // Pads to two digits, so 7 becomes "07" and 12 stays "12".
    auto pad = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (int i = 0; i < 1000; ++i) {
        QStringList flavors;
        // k is 0 to 4, and 0 stands for no flavour, stored as "0". Otherwise k draws are taken
        // from the first four flavour ids and duplicates are dropped, so k = 3 with draws at
        // indexes 2, 0, 2 yields two flavours.
        const int k = randInt(0, 4);
        if (k == 0) {
            flavors << QStringLiteral("0");
        } else {
            for (int j = 0; j < k; ++j) {
                const QString id = flavorIds.at(randInt(0, 3)).toString();
                if (!flavors.contains(id))
                    flavors << id;
            }
        }
        // The brand index is taken modulo the list size, so it is always a valid index.
        const QString brand = brands.at(qrand() % brands.size()).toString();
        const int pairId = insertPourStat(brand, flavors);
        // Adds between 0 and 9999 ms, never negative, since std::rand is non-negative.
        const qint64 addTime = std::rand() % 10000;
        // Months 1 to 11 and days 1 to 28 give a valid date in every case; hours fall between 10
        // and 22.
        const QString dateText = QStringLiteral("%1-%2-%3 %4:00:00")
                                     .arg(QStringLiteral("2016"), pad(randInt(1, 11)), pad(randInt(1, 28)),
                                          pad(randInt(10, 22)));
        // fromString produces a local time, so hourBucket turns it back into the same text when
        // the row is matched or written.
        const QDateTime when = QDateTime::fromString(dateText, QStringLiteral("yyyy-MM-dd hh:00:00"));

        int count = -1;
        qint64 time = 0;
        const int rowId = selectStatPourCounts(pairId, when, count, time);
        time += addTime;
        count += randInt(1, 10);
        if (rowId < 0) {
            if (!insertPourStatCount(pairId, when, count, time))
                qWarning() << "Stat: INSERT pour count failed";
        } else if (!updatePourStatCount(rowId, count, time)) {
            qWarning() << "Stat: UPDATE pour count failed";
        }
    }
    QT_WARNING_POP
}
