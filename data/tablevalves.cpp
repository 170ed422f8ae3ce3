/*
 * Keeps each valve's accumulated open time in table valveTime, through DatabaseBase's generic
 * statement helpers. Reading an unknown valve adds a row with 0 for it, so a later setValveTime
 * has a row to update. readValveTime differs from getValveTime by checking the readFault hook
 * before touching the database and by reporting a failed statement apart from a missing row.
 */
#include "tablevalves.h"

#include "sqlquery.h"

#include <QDebug>
#include <QSqlQuery>

namespace {
const QString kTable = QStringLiteral("valveTime");
}

// Empty by default, so readValveTime skips the injected-failure check until a test assigns a
// function.
std::function<bool(const QString&)> TableValves::readFault;

TableValves::TableValves(QObject* parent) : DatabaseBase(parent) {}

bool TableValves::initializeTable()
{
    if (!genericTableExists(kTable))
        return genericRestoreTable(kTable);
    return true;
}

bool TableValves::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

bool TableValves::addValve(const QString& name)
{
    return genericQuery(QStringLiteral("INSERT INTO %1 (name, msec) VALUES(?, 0)").arg(kTable), QVariantList{name});
}

qint64 TableValves::getValveTime(const QString& name)
{
    const QString text =
        genericGetColumn(QStringLiteral("SELECT msec FROM %1 where name = ?").arg(kTable), QVariantList{name})
            .toString();
    // Empty text is treated as no row: a row with 0 is attempted, its outcome ignored, and 0
    // returned.
    if (text.isEmpty()) {
        addValve(name);
        return 0;
    }
    return text.toLongLong();
}

bool TableValves::readValveTime(const QString& name, qint64* msec)
{
    if (readFault && readFault(name)) {
        qWarning() << "TableValves::readValveTime" << name << "read failed (injected)";
        return false;
    }
    bool found = false;
    qint64 value = 0;
    {
        openDatabase();
        SqlQuery q(QStringLiteral("SELECT msec FROM %1 where name = ?").arg(kTable), QVariantList{name});
        if (!q.result) {
            qWarning() << "TableValves::readValveTime" << name << "read failed";
            return false;
        }
        // Only the first matching row is read; value stays 0 when none matches.
        if (q.query->next()) {
            found = true;
            value = q.query->value(0).toLongLong();
        }
    }
    // A valve without a row gets one on its first read.
    if (!found && !addValve(name))
        return false;
    *msec = value;
    return true;
}

bool TableValves::setValveTime(const QString& name, qint64 msec)
{
    // An UPDATE matches nothing for a valve without a row, so that valve is unchanged until a read
    // has created its row.
    return genericQuery(QStringLiteral("UPDATE %1 set msec = ? where name = ?").arg(kTable),
                        QVariantList{msec, name});
}

bool TableValves::clearValveTime(const QString& name)
{
    return setValveTime(name, 0);
}

bool TableValves::clearAllValveTimes()
{
    // Resets every valve's row in one statement.
    return genericQuery(QStringLiteral("UPDATE %1 set msec = '0'").arg(kTable));
}
