#pragma once

#include "directlog.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// Building blocks of the table maintenance (databasebase_maintenance.cpp)
// and of the database reset (DatabaseHelper). All of them work on the
// calling thread's connection, which must be open.
namespace DefaultsDatabase {

// The schema name under which the defaults database is attached.
extern const QString schema;

// Runs one statement; false on failure (SqlQuery logs the error).
bool run(const QString& sql, const QVariantList& values = QVariantList());
// Column 0 of the first row as text; empty on failure or without a row.
QString firstText(const QString& sql, const QVariantList& values = QVariantList());

// The create statement of `table` in `schemaName` ("main" or the defaults'),
// empty when the schema has no such table.
QString createStatement(const QString& schemaName, const QString& table);
// The names of the ordinary tables of `schemaName` (SQLite's own left out).
QStringList tableNames(const QString& schemaName);

// The defaults database of the installed version (unencrypted), attached
// for the life of the object.
class Attachment
{
public:
    Attachment();
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool isAttached() const { return m_attached; }

private:
    bool m_attached = false;
};

// A write transaction (BEGIN IMMEDIATE), rolled back unless committed.
// While it is open the thread's log lines go straight to standard output
// (see directlog.h).
class WriteTransaction
{
public:
    WriteTransaction();
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool isOpen() const { return m_open; }
    // Commits; on failure rolls back. True when committed.
    bool commit();

private:
    DirectLog::Scope m_direct;
    bool m_open = false;
};

// Inside a WriteTransaction with the defaults attached: drops the live
// table, creates it with `create` and copies the defaults' rows. False at
// the first failing step (the caller then rolls back).
bool replaceTable(const QString& table, const QString& create);
// Inside a WriteTransaction with the defaults attached: gives the live
// table the definition `create` (and the defaults' indexes) and keeps its
// rows in the columns both definitions share; an AUTOINCREMENT table hands
// out no id again. False at the first failing step (the caller then rolls
// back), with the reason in `why`.
bool rebuildTable(const QString& table, const QString& create, QString* why);
// The defaults' CREATE INDEX statements of `table` (defaults attached).
QStringList indexStatements(const QString& table);

// Creates every index of the defaults that the live database lacks, on the
// tables it has (a table restored by an older version, say). Attaches the
// defaults itself.
bool addMissingIndexes();

// Drops the live table (no error when it does not exist).
bool dropTable(const QString& table);

} // namespace DefaultsDatabase
