// Table maintenance from the defaults database of the installed version:
// no code creates a table; definitions and default rows come from there.
#include "databasebase.h"

#include "defaultsdatabase.h"
#include "sqlquery.h"
#include "systemmessage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

bool refuseName(const char* operation, const QString& name)
{
    qDebug().noquote() << "Error:" << operation << "not a table or column name:" << name;
    return false;
}

// A create statement split into its column parts: name -> definition.
// "CREATE TABLE t (a INTEGER, b TEXT)" gives {a: "INTEGER", b: "TEXT"}; a
// definition holding parentheses or commas falls apart into further parts,
// which take part in a comparison like columns do.
QMap<QString, QString> columnMap(QStringList parts)
{
    parts.removeFirst(); // "CREATE TABLE <name>"
    QMap<QString, QString> map;
    for (const QString& part : qAsConst(parts))
        map.insert(part.section(QLatin1Char(' '), 0, 0), part.section(QLatin1Char(' '), 1, -1));
    return map;
}

} // namespace

bool DatabaseBase::genericTableExists(const QString& table)
{
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
    if (!q.result) {
        qDebug().noquote() << "Error searching for table: " << q.query->lastError().text();
        return false;
    }
    return q.query->next();
}

bool DatabaseBase::genericColumnExists(const QString& table, const QString& column)
{
    if (!isIdentifier(table))
        return refuseName("genericColumnExists", table);
    const QVariantList rows = genericGetMapList(QStringLiteral("PRAGMA table_info(%1)").arg(table)).toList();
    for (const QVariant& row : rows) {
        const QVariantList fields = row.toList();
        if (fields.size() > 1 && fields.at(1).toString() == column)
            return true;
    }

    SystemMessage::Message message{
        SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName()),
        SystemMessage::TypeWarning, QStringLiteral("Database column does not exist- [%1]").arg(table),
        QDateTime::currentDateTime()};
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::log(message);
    return false;
}

bool DatabaseBase::genericAddColumn(const QString& table, const QString& column, const QString& definition)
{
    if (!isIdentifier(table))
        return refuseName("genericAddColumn", table);
    if (!isIdentifier(column))
        return refuseName("genericAddColumn", column);
    const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition);
    qDebug().noquote() << "Adding a new column to the database" << sql;
    return genericQuery(sql);
}

bool DatabaseBase::genericDropTable(const QString& table)
{
    if (!isIdentifier(table))
        return refuseName("genericDropTable", table);
    openDatabase();
    return DefaultsDatabase::dropTable(table);
}

// The live table gets the defaults' definition and rows. The defaults are
// read first: when they lack the table (or cannot be attached) the live
// table is left as it is. Drop, create and copy run in one transaction, so
// a failing step leaves the old table with its rows.
bool DatabaseBase::genericRestoreTable(const QString& table)
{
    qDebug().noquote().nospace() << "RESTORING TABLE " << table << " FROM DEFAULT";
    if (!isIdentifier(table))
        return refuseName("genericRestoreTable", table);
    openDatabase();

    bool restored = false;
    {
        DefaultsDatabase::Attachment defaults;
        if (!defaults.isAttached()) {
            closeDatabase();
            return false;
        }
        const QString create = DefaultsDatabase::createStatement(DefaultsDatabase::schema, table);
        qDebug().noquote() << "query: " << create;
        if (create.isEmpty()) {
            qDebug().noquote() << "Error:" << "genericRestoreTable" << table
                               << "is missing from the default database; live table left as it is";
            return false;
        }
        DefaultsDatabase::WriteTransaction transaction;
        restored = transaction.isOpen() && DefaultsDatabase::replaceTable(table, create)
            && transaction.commit();
    }
    qDebug().noquote() << (restored ? "restore complete" : "restore failed; live table left as it was");
    return restored;
}

// A live table whose definition differs from the defaults' gets theirs and
// keeps its rows in the columns both share (an older version's table gains
// the new columns, a newer one's loses the columns this version does not
// know). When that cannot be done the table stays as it was, and the log
// says why: the rows are the operator's, never given up for the defaults'.
bool DatabaseBase::genericUpdateTable(const QString& table)
{
    if (!genericTableExists(table))
        return genericRestoreTable(table);
    if (!isIdentifier(table))
        return refuseName("genericUpdateTable", table);

    openDatabase();
    DefaultsDatabase::Attachment defaults;
    if (!defaults.isAttached())
        return false;
    const QString actual = DefaultsDatabase::createStatement(QStringLiteral("main"), table);
    const QString expected = DefaultsDatabase::createStatement(DefaultsDatabase::schema, table);
    if (actual.isEmpty() || expected.isEmpty()) {
        qDebug().noquote() << QStringLiteral("table %1 kept as it was: its definition could not be read from %2")
                                  .arg(table, actual.isEmpty() ? QStringLiteral("the live database")
                                                               : QStringLiteral("the default database"));
        return false;
    }
    if (actual == expected)
        return true;
    static const QRegularExpression separators(QStringLiteral(" *[(,)] *"));
    if (columnMap(actual.split(separators, Qt::SkipEmptyParts))
        == columnMap(expected.split(separators, Qt::SkipEmptyParts)))
        return true;

    qDebug().noquote().nospace() << "DatabaseBase::genericUpdateTable updating table " << table
                                 << ", keeping its rows";
    qDebug().noquote() << "DatabaseBase::genericUpdateTable expected: " << expected;
    qDebug().noquote() << "DatabaseBase::genericUpdateTable actual: " << actual;
    QString why;
    bool updated = false;
    {
        DefaultsDatabase::WriteTransaction transaction;
        if (!transaction.isOpen())
            why = QStringLiteral("no write transaction could be opened");
        else if (DefaultsDatabase::rebuildTable(table, expected, &why)) {
            updated = transaction.commit();
            if (!updated)
                why = QStringLiteral("the commit failed");
        }
    }
    if (updated)
        qDebug().noquote() << QStringLiteral("table %1 updated; its rows kept").arg(table);
    else
        qDebug().noquote() << QStringLiteral("table %1 kept as it was: %2").arg(table, why);
    return updated;
}
