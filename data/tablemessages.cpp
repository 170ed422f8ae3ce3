/*
 * Writes, pages through and prunes the system-message table. Every value goes in as a bound
 * parameter, and the only text built into getSystemMessages' SQL is a sort column and direction
 * checked against fixed lists. cleanEntries deletes the lowest ids and then compacts the file.
 */
#include "tablemessages.h"

#include "clock.h"

#include <QDebug>

const QString TableMessages::tableName = QStringLiteral("systemMessages");

TableMessages::TableMessages(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableMessages::insertSystemMessage(const QString& name, const QString& type, const QString& msg,
                                        const QDateTime& at)
{
    // Two-digit day, month and year with 24-hour time. An invalid `at` falls back to Clock::now().
    const QString date = (at.isValid() ? at : Clock::now()).toString(QStringLiteral("dd-MM-yy hh:mm:ss"));
    return genericQuery(
        QStringLiteral("INSERT INTO %1 (name, type, date, msg) VALUES (?, ?, ?, ?)").arg(tableName),
        QVariantList{name, type, date, msg});
}

QVariant TableMessages::getSystemMessages(const int& limit, const int& offset, const QString& type,
                                          const QString& name, const QString& orderBy,
                                          const QString& direction)
{
    // Only the table's columns and the two directions reach the SQL text;
    // anything else sorts newest first.
    static const QStringList columns = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"),
                                        QStringLiteral("date"), QStringLiteral("msg")};
    QString column = orderBy;
    QString dir = direction.toLower();
    // The direction is compared lower-cased, so "ASC" passes, but the column must match exactly.
    // One bad part resets both: orderBy "date" with direction "up" sorts by id descending.
    if (!columns.contains(column) || (dir != QLatin1String("asc") && dir != QLatin1String("desc"))) {
        qDebug().noquote() << "TableMessages::getSystemMessages refused order" << orderBy << direction;
        column = QStringLiteral("id");
        dir = QStringLiteral("desc");
    }

    QStringList conditions;
    QVariantList values;
    // Each filter adds its condition and its bound value together, keeping the ? placeholders and
    // the values in the same order.
    if (name != QLatin1String("All")) {
        conditions << QStringLiteral("name = ?");
        values << name;
    }
    if (type != QLatin1String("All")) {
        conditions << QStringLiteral("type = ?");
        values << type;
    }
    QString sql = QStringLiteral("SELECT type, name, date, msg FROM %1").arg(tableName);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1 %2 LIMIT ? OFFSET ?").arg(column, dir);
    // Limit and offset are bound last, matching the two placeholders at the end of the statement.
    values << limit << offset;
    return genericGetMapList(sql, values);
}

bool TableMessages::clearSystemMessages()
{
    return genericQuery(QStringLiteral("DELETE FROM %1").arg(tableName));
}

int TableMessages::getNumberOfEntries()
{
    return genericGetColumn(QStringLiteral("SELECT count(id) AS number FROM %1").arg(tableName)).toInt();
}

bool TableMessages::cleanEntries(const int& count)
{
    // The subquery picks the `count` lowest ids, and a count of 0 deletes nothing.
    const bool result = genericQuery(
        QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM %1 ORDER BY id ASC LIMIT ?)").arg(tableName),
        QVariantList{count});
    // VACUUM runs whether or not the delete worked, and its result is not part of the return
    // value.
    genericQuery(QStringLiteral("VACUUM"));
    return result;
}

bool TableMessages::initializeTable()
{
    if (genericTableExists(tableName))
        return true;
    return genericRestoreTable(tableName);
}

bool TableMessages::restoreTableDefaults()
{
    return genericRestoreTable(tableName);
}
