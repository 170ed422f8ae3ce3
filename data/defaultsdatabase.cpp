#include "defaultsdatabase.h"

#include "sqlquery.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace DefaultsDatabase {

const QString schema = QStringLiteral("defaults");

bool run(const QString& sql, const QVariantList& values)
{
    SqlQuery q(sql, values);
    return q.result;
}

QString firstText(const QString& sql, const QVariantList& values)
{
    SqlQuery q(sql, values);
    if (q.result && q.query->next())
        return q.query->value(0).toString();
    return QString();
}

QString createStatement(const QString& schemaName, const QString& table)
{
    return firstText(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?")
                         .arg(schemaName),
                     {table});
}

QStringList tableNames(const QString& schemaName)
{
    QStringList names;
    SqlQuery q(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' "
                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")
                   .arg(schemaName));
    while (q.result && q.query->next())
        names << q.query->value(0).toString();
    return names;
}

Attachment::Attachment()
{
    const QString file = TidewellPaths::defaultsDatabaseFile();
    const QFileInfo info(file);
    // ATTACH would create a missing file: an empty defaults database.
    if (info.isFile() && info.isReadable())
        m_attached = run(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ''").arg(schema),
                         {QDir::toNativeSeparators(file)});
    if (!m_attached)
        qDebug().noquote() << "unable to attach default database" << file;
}

Attachment::~Attachment()
{
    if (m_attached && !run(QStringLiteral("DETACH DATABASE %1").arg(schema)))
        qDebug().noquote() << "unable to detach default database";
}

WriteTransaction::WriteTransaction()
{
    m_open = run(QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (m_open)
        run(QStringLiteral("ROLLBACK"));
}

bool WriteTransaction::commit()
{
    if (!m_open)
        return false;
    m_open = false;
    if (run(QStringLiteral("COMMIT")))
        return true;
    run(QStringLiteral("ROLLBACK"));
    return false;
}

bool dropTable(const QString& table)
{
    qDebug().noquote().nospace() << "DROPPING TABLE " << table;
    const bool ok = run(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(table));
    if (!ok)
        qDebug().noquote() << "failed to drop table" << table;
    return ok;
}

bool replaceTable(const QString& table, const QString& create)
{
    if (!dropTable(table))
        return false;
    const bool created = run(create);
    qDebug().noquote() << QStringLiteral("create %1 result: %2").arg(table).arg(created ? 1 : 0);
    if (!created)
        return false;
    const QString copy = QStringLiteral("INSERT INTO main.%1 SELECT * FROM %2.%1").arg(table, schema);
    const bool copied = run(copy);
    qDebug().noquote() << copy << QStringLiteral("result: %1").arg(copied ? 1 : 0);
    if (!copied)
        return false;
    // Dropping the table dropped its indexes: recreate the defaults' ones.
    for (const QString& index : indexStatements(table)) {
        if (!run(index))
            return false;
    }
    return true;
}

QStringList indexStatements(const QString& table)
{
    QStringList statements;
    SqlQuery q(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND tbl_name = ? "
                              "AND sql IS NOT NULL ORDER BY name")
                   .arg(schema),
               {table});
    while (q.result && q.query->next())
        statements << q.query->value(0).toString();
    return statements;
}

bool addMissingIndexes()
{
    Attachment defaults;
    if (!defaults.isAttached())
        return false;
    bool ok = true;
    SqlQuery q(QStringLiteral("SELECT d.name, d.tbl_name, d.sql FROM %1.sqlite_master d "
                              "WHERE d.type = 'index' AND d.sql IS NOT NULL "
                              "AND d.name NOT IN (SELECT name FROM main.sqlite_master WHERE type = 'index') "
                              "AND d.tbl_name IN (SELECT name FROM main.sqlite_master WHERE type = 'table')")
                   .arg(schema));
    QStringList missing;
    while (q.result && q.query->next())
        missing << q.query->value(2).toString();
    q.query->finish();
    for (const QString& index : missing) {
        qDebug().noquote() << "adding missing index:" << index;
        ok = run(index) && ok;
    }
    return ok;
}

} // namespace DefaultsDatabase
