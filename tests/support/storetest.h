#pragma once

// Small helpers of the store tests: they all work on the calling thread's
// connection, so the caller keeps a table object alive while using them.
#include "databasebase.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace StoreTest {

inline QStringList tables()
{
    QStringList names;
    for (const QVariant& v : DatabaseBase::genericGetColumnList(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names << v.toString();
    return names;
}

inline int rows(const QString& table)
{
    const QVariant n = DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return n.toString().isEmpty() ? -1 : n.toInt();
}

inline QString createStatement(const QString& table)
{
    return DatabaseBase::genericGetColumn(
               QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), QVariantList{table})
        .toString();
}

inline QString integrity()
{
    return DatabaseBase::genericGetColumn(QStringLiteral("PRAGMA integrity_check")).toString();
}

// Every table's definition and rows as text, to compare two states.
inline QString dump()
{
    QString text;
    for (const QString& table : tables()) {
        text += createStatement(table) + QLatin1Char('\n');
        const QVariantList all =
            DatabaseBase::genericGetMapList(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)).toList();
        for (const QVariant& row : all)
            text += row.toStringList().join(QLatin1Char('|')) + QLatin1Char('\n');
    }
    return text;
}

// Removes the live database; call with no table object alive, so that the
// thread's connection is closed.
inline bool removeLiveDatabase()
{
    QFile::remove(TidewellPaths::liveDatabaseFile());
    return !QFile::exists(TidewellPaths::liveDatabaseFile());
}

// The installed defaults database back as the build made it.
inline bool reinstallDefaults()
{
    const QString target = TidewellPaths::defaultsDatabaseFile();
    QFile::remove(target);
    return QFile::copy(TestRoot::buildDir() + QStringLiteral("/tidewell_defaults.db"), target);
}

inline QString helper()
{
    return QStringLiteral(STORE_HELPER);
}

} // namespace StoreTest
