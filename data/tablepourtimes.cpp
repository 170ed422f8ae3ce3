/*
 * Reads and writes the pour-times table, where each row holds a syrup name, a type, a cup size and
 * a pour time. Each reader opens the database and runs one statement. The list overload returns
 * [size, time] pairs for one syrup and type, and the map overload folds every brand row into name
 * → size → time. Writes go through insertEntry, which looks up the (name, type, cupSize) key first
 * and then inserts or updates, so the key stays unique while every write takes this path.
 * savePourTimes feeds insertEntry one pair at a time.
 */
#include "tablepourtimes.h"

#include "sqlquery.h"

#include <QDebug>
#include <QSqlQuery>

namespace {
const QString kTable = QStringLiteral("pourTimes");
}

TablePourTimes::TablePourTimes(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TablePourTimes::initializeTable()
{
    // Because of the short-circuit, the restore runs only when the existence check fails, so a
    // table that is already there keeps its rows.
    return genericTableExists(kTable) || genericRestoreTable(kTable);
}

bool TablePourTimes::restoreTableDefaults()
{
    const bool restored = genericRestoreTable(kTable);
    if (!restored)
        qDebug() << "pour times restore failed";
    return restored;
}

QVariantList TablePourTimes::getPourTimes(const QString& strSyrupName, const QString& strType)
{
    QVariantList rows;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT cupSize, pourTime FROM pourTimes WHERE name = ? AND type = ?"),
               QVariantList{strSyrupName, strType});
    if (!q.result)
        return rows;
    while (q.query->next())
        rows.append(QVariant(QVariantList{q.query->value(0).toString(), q.query->value(1).toDouble()}));
    return rows;
}

QMap<QString, QMap<QString, double>> TablePourTimes::getPourTimes()
{
    QMap<QString, QMap<QString, double>> times;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT name, cupSize, pourTime FROM pourTimes WHERE type = 'brand' ORDER BY name"));
    if (!q.result)
        return times;
    while (q.query->next())
        times[q.query->value(0).toString()][q.query->value(1).toString()] = q.query->value(2).toDouble();
    return times;
}

bool TablePourTimes::savePourTimes(const QString& strSyrupName, const QString& strType,
                                   const QVariantList& qvlPourList)
{
    bool allSaved = true;
    for (const QVariant& element : qvlPourList) {
        const QVariantList pair = element.toList();
        // An element that is not a list, or that has fewer than two items, counts as a failure but
        // does not stop the loop. Items after the second are ignored.
        if (pair.size() < 2) {
            qDebug() << "savePourTimes" << "skipping an entry that is not [size, time]:" << element;
            allSaved = false;
            continue;
        }
        // The time is handed on as text through toString, so a double 3.5 is written as "3.5".
        if (!insertEntry(strSyrupName, strType, pair.at(0).toString(), pair.at(1).toString()))
            allSaved = false;
    }
    return allSaved;
}

bool TablePourTimes::insertEntry(const QString& strSyrupName, const QString& strSyrupType, const QString& strSize,
                                 const QString& strPourtime)
{
    // The count and the write that follows are separate statements, and uniqueness rests on this
    // check rather than on the table.
    const int count =
        genericGetColumn(QStringLiteral("SELECT count(*) FROM pourTimes WHERE name = ? AND type = ? AND cupSize = ?"),
                         QVariantList{strSyrupName, strSyrupType, strSize})
            .toInt();
    if (count == 0) {
        // The first column gets null and the four values fill the remaining columns in table
        // order, so this statement relies on the table having exactly five columns in that order.
        const bool inserted = genericQuery(QStringLiteral("INSERT INTO pourTimes VALUES(null, ?, ?, ?, ?)"),
                                           QVariantList{strSyrupName, strSyrupType, strSize, strPourtime});
        if (!inserted)
            qDebug().noquote() << "insertEntry"
                               << QStringLiteral("error inserting '%1', '%2', '%3', '%4'")
                                      .arg(strSyrupName, strSyrupType, strSize, strPourtime);
        return inserted;
    }
    const bool updated =
        genericQuery(QStringLiteral("UPDATE pourTimes SET pourTime = ? WHERE name = ? AND type = ? AND cupSize = ?"),
                     QVariantList{strPourtime, strSyrupName, strSyrupType, strSize});
    if (!updated)
        qDebug().noquote() << "insertEntry"
                           << QStringLiteral("error upding '%1', '%2', '%3', '%4'")
                                  .arg(strSyrupName, strSyrupType, strSize, strPourtime);
    return updated;
}
