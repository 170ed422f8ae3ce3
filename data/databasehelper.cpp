#include "databasehelper.h"

#include "defaultsdatabase.h"
#include "tabledictionary.h"
#include "tablemessages.h"

#include <QDebug>

DatabaseHelper::DatabaseHelper(QObject* parent)
    : DatabaseBase(parent)
{
}

bool DatabaseHelper::initializeDatabase()
{
    using Initialize = bool (*)();
    static const Initialize tables[] = {
        &TableDictionary::initializeTable,

        &TableMessages::initializeTable,
    };
    for (const Initialize initializeTable : tables) {
        if (!initializeTable())
            return false;
    }

    const QString levelKey = QStringLiteral("oneTimeDatabaseUpdateLevel");
    const int level = TableDictionary::getDictionaryValue(levelKey, 0);
    if (level != 0)
        return true;
    qDebug() << "Applying database update level" << 0;
    TableDictionary::setDictionaryValue(levelKey, 1);
    return true;
}

bool DatabaseHelper::restoreDatabaseDefaults()
{
    qDebug() << "Error:" << "restoreDatabaseDefaults" << "Database reset requested";
    if (!resetToDefaults()) {
        qDebug() << "Error:" << "restoreDatabaseDefaults" << "error resetting database";
        return false;
    }
    const bool result = initializeDatabase();
    if (!result)
        qDebug() << "Error:" << "restoreDatabaseDefaults" << "error initializing database";
    return result;
}

bool DatabaseHelper::resetToDefaults()
{
    openDatabase();
    bool committed = false;
    {
        DefaultsDatabase::Attachment defaults;
        if (!defaults.isAttached())
            return false;
        const QStringList defaultTables = DefaultsDatabase::tableNames(DefaultsDatabase::schema);
        if (defaultTables.isEmpty()) {
            qDebug() << "Error:" << "restoreDatabaseDefaults" << "the default database holds no table";
            return false;
        }

        DefaultsDatabase::WriteTransaction transaction;
        bool ok = transaction.isOpen();
        for (const QString& table : defaultTables) {
            if (!ok)
                break;
            if (!isIdentifier(table))
                continue;
            ok = DefaultsDatabase::replaceTable(
                table, DefaultsDatabase::createStatement(DefaultsDatabase::schema, table));
        }
        const QStringList liveTables = ok ? DefaultsDatabase::tableNames(QStringLiteral("main")) : QStringList();
        for (const QString& table : liveTables) {
            if (!ok)
                break;
            if (!defaultTables.contains(table) && isIdentifier(table))
                ok = DefaultsDatabase::dropTable(table);
        }
        committed = ok && transaction.commit();
    }
    if (committed && !DefaultsDatabase::run(QStringLiteral("VACUUM")))
        qDebug() << "restoreDatabaseDefaults: VACUUM failed, the file keeps its free pages";
    return committed;
}
