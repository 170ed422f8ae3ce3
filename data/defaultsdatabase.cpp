/*
 * Helpers that compare the live database (schema main) with the installed defaults database
 * attached on the same connection, and that copy or rebuild tables from it. Attachment and
 * WriteTransaction are scoped guards. Callers attach the defaults, open an immediate transaction,
 * call replaceTable or rebuildTable for each table, then commit. Leaving the scope detaches the
 * defaults and rolls back anything uncommitted. Queries go through SqlQuery, whose result flag
 * each helper passes on.
 */
#include "defaultsdatabase.h"

#include "sqlquery.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace DefaultsDatabase {

namespace {

// One step of a rebuild: on failure the first reason is kept in `why`.
bool step(const QString& sql, const QVariantList& values, QString* why)
{
    SqlQuery q(sql, values);
    // Later failures in the same rebuild leave the first reason untouched.
    if (!q.result && why->isEmpty())
        *why = QStringLiteral("%1 (%2)").arg(q.query->lastError().text(), sql);
    return q.result;
}

// The column names of `table` in `schemaName`, in their order.
QStringList columnNames(const QString& schemaName, const QString& table)
{
    QStringList names;
    SqlQuery q(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schemaName, table));
    while (q.result && q.query->next())
        names << q.query->value(1).toString();
    return names;
}

QString quotedName(const QString& name)
{
    QString n = name;
    // Doubling embedded quotes makes any name a quoted SQL identifier: my"col becomes "my""col".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool createIndexes(const QString& table, QString* why)
{
    for (const QString& index : indexStatements(table)) {
        // Stops at the first index that fails, whose reason step has stored.
        if (!step(index, {}, why))
            return false;
    }
    return true;
}

} // namespace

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
    // The ESCAPE makes the underscore literal, so only names starting with sqlite_ are left out,
    // not e.g. sqliteX.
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
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than partway
    // through the writes.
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
    // Cleared before COMMIT so that the destructor never issues a second ROLLBACK.
    m_open = false;
    if (run(QStringLiteral("COMMIT")))
        return true;
    // A failed COMMIT can leave the transaction open; the explicit rollback ends it.
    run(QStringLiteral("ROLLBACK"));
    return false;
}

bool dropTable(const QString& table)
{
    qDebug().noquote().nospace() << "DROPPING TABLE " << table;
    // IF EXISTS lets a table absent from the live file count as dropped.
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
    // SELECT * relies on the live table having just been created from the defaults' own statement,
    // so the column order matches.
    const QString copy = QStringLiteral("INSERT INTO main.%1 SELECT * FROM %2.%1").arg(table, schema);
    const bool copied = run(copy);
    qDebug().noquote() << copy << QStringLiteral("result: %1").arg(copied ? 1 : 0);
    if (!copied)
        return false;
    // Dropping the table dropped its indexes: recreate the defaults' ones.
    QString why;
    // The reason is discarded; only success or failure reaches the caller.
    return createIndexes(table, &why);
}

bool rebuildTable(const QString& table, const QString& create, QString* why)
{
    const QString kept = table + QStringLiteral("_kept");
    // A taken name would make the rename below fail, so the rebuild stops first and gives a
    // reason.
    if (!firstText(QStringLiteral("SELECT name FROM main.sqlite_master WHERE name = ?"), {kept}).isEmpty()) {
        *why = QStringLiteral("the name %1 it would be kept under is taken").arg(kept);
        return false;
    }
    const QStringList wanted = columnNames(schema, table);
    QStringList shared;
    for (const QString& column : columnNames(QStringLiteral("main"), table)) {
        // Case-insensitive, as SQLite's column names are; only columns present in both definitions
        // carry over, in the live table's order.
        if (wanted.contains(column, Qt::CaseInsensitive))
            shared << quotedName(column);
    }
    const QString columns = shared.join(QStringLiteral(", "));
    if (!step(QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(table, kept), {}, why)
        || !step(create, {}, why)
        || (!shared.isEmpty()
            && !step(QStringLiteral("INSERT INTO main.%1 (%3) SELECT %3 FROM main.%2").arg(table, kept, columns), {},
                     why)))
        return false;
    if (create.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) {
        // The next id follows the highest the old table ever handed out.
        if (!step(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, seq FROM main.sqlite_sequence "
                                 "WHERE name = ? AND NOT EXISTS (SELECT 1 FROM main.sqlite_sequence WHERE name = ?)"),
                  {table, kept, table}, why)
            || !step(QStringLiteral("UPDATE main.sqlite_sequence SET seq = max(seq, coalesce((SELECT seq FROM "
                                    "main.sqlite_sequence WHERE name = ?), 0)) WHERE name = ?"),
                     {kept, table}, why))
            return false;
    }
    // Dropping the kept table drops its indexes too, so the defaults' indexes are created on the
    // new table.
    return step(QStringLiteral("DROP TABLE main.%1").arg(kept), {}, why) && createIndexes(table, why);
}

QStringList indexStatements(const QString& table)
{
    QStringList statements;
    // sql IS NOT NULL leaves out SQLite's automatic indexes, which have no statement to rerun.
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
    // The reading statement is finished before any CREATE INDEX runs on the same connection.
    q.query->finish();
    for (const QString& index : missing) {
        qDebug().noquote() << "adding missing index:" << index;
        // Keeps going after a failure, so each missing index gets its attempt.
        ok = run(index) && ok;
    }
    return ok;
}

} // namespace DefaultsDatabase
