/*
 * Sets up, upgrades and resets the pages' database. initializeDatabase() runs every table class's
 * initializer, adds indexes that the defaults define but the live file lacks, and applies a
 * one-time data update guarded by a dictionary level. restoreDatabaseDefaults() replaces the live
 * tables in place with those of the attached defaults database inside one write transaction, drops
 * the rest, compacts the file and then reinitialises. Both refuse to act while StoreHealth reports
 * a fault.
 */
#include "databasehelper.h"

#include "defaultsdatabase.h"
#include "storehealth.h"
#include "tablebrands.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tableinstructions.h"
#include "tablemanufacturersetup.h"
#include "tablemessages.h"
#include "tableplaylist.h"
#include "tablepourtimes.h"
#include "tablescheduleevents.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablesysmesgext.h"
#include "tabletranslations.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "tablezemlo.h"

#include <cmath>

#include <QDebug>

DatabaseHelper::DatabaseHelper(QObject* parent)
    : DatabaseBase(parent)
{
}

QString DatabaseHelper::storeFault() const
{
    return StoreHealth::fault();
}

bool DatabaseHelper::initializeDatabase()
{
    // A store found unusable at the start is left exactly as it is.
    if (!StoreHealth::fault().isEmpty())
        return false;
    using Initialize = bool (*)();
    static const Initialize tables[] = {
        &TableTranslations::initializeTable,
        &TableSyrups::initializeTable,
        &TablePlaylist::initializeTable,
        &TableDictionary::initializeTable,
        &TableManufacturerSetup::initializeTable,
        &TableMessages::initializeTable,
        &TableStats::initializeTable,
        &TableInstructions::initializeTable,
        &TableScheduleEvents::initializeTable,
        &TableWaterMapping::initializeTable,
        &TableFlavorCombos::initializeTable,
        &TableValves::initializeTable,
        &TableCups::initializeTable,
        &TableBrands::initializeTable,
        &TablePourTimes::initializeTable,
        &TableZemlo::initializeTable,
        &TableSysMesgExt::initializeTable,
    };
    // A table that could not be set up does not keep the others from it.
    bool ok = true;
    for (const Initialize initializeTable : tables)
        ok = initializeTable() && ok;
    if (!ok)
        return false;
    // Tables kept from an earlier version may lack an index of this one.
    openDatabase();
    // Runs on the connection opened just above; the defaults database is attached and detached
    // inside this call.
    DefaultsDatabase::addMissingIndexes();

    const QString levelKey = QStringLiteral("oneTimeDatabaseUpdateLevel");
    // A missing key reads as 0, so a fresh or never-updated store takes the level-0 step below.
    const int level = TableDictionary::getDictionaryValue(levelKey, 0);
    if (level != 0)
        return true;
    qDebug() << "Applying database update level" << 0;
    // Level 0: flow rates still at the old 3.0 of all three waters become 2.5.
    bool allOld = true;
    for (const char* water : {"PW", "CW", "MW"}) {
        const double rate = TableWaterMapping::getWaterFlowRate(QString::fromLatin1(water));
        // A rate counts as 3.0 only within a relative tolerance of about 1e-12: for 2.5, 0.5e12 >
        // 2.5, so the rates are kept; for exactly 3.0, 0 > 3 is false.
        if (std::fabs(rate - 3.0) * 1e12 > std::min(std::fabs(rate), 3.0)) {
            allOld = false;
            break;
        }
    }
    // Only when all three waters still hold 3.0; one changed rate leaves all three as they are.
    if (allOld) {
        TableWaterMapping waterMapping;
        for (const char* water : {"PW", "CW", "MW"})
            waterMapping.setWaterFlowRate(QString::fromLatin1(water), 2.5);
    }
    // Written whether or not any rate changed, so the level-0 step runs at most once per store.
    TableDictionary::setDictionaryValue(levelKey, 1);
    return true;
}

bool DatabaseHelper::restoreDatabaseDefaults()
{
    if (!StoreHealth::fault().isEmpty())
        return false;
    qDebug() << "Error:" << "restoreDatabaseDefaults" << "Database reset requested";
    if (!resetToDefaults()) {
        qDebug() << "Error:" << "restoreDatabaseDefaults" << "error resetting database";
        return false;
    }
    // The reset copied the defaults' empty cups table; the cups' own restore
    // inserts the four default cups.
    TableCups::restoreTableDefaults();
    // Reinitialising also reruns the one-time update whenever the restored dictionary lacks the
    // level key.
    const bool result = initializeDatabase();
    if (!result)
        qDebug() << "Error:" << "restoreDatabaseDefaults" << "error initializing database";
    return result;
}

bool DatabaseHelper::resetToDefaults()
{
    openDatabase();
    // Set inside the block so that the transaction and the attachment are gone before VACUUM,
    // which SQLite will not run inside a transaction.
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

        // Declared after the attachment, so it is destroyed first: an uncommitted transaction
        // rolls back while the defaults are still attached.
        DefaultsDatabase::WriteTransaction transaction;
        bool ok = transaction.isOpen();
        for (const QString& table : defaultTables) {
            if (!ok)
                break;
            // Names that isIdentifier rejects are left out of the copy rather than put into the
            // SQL text.
            if (!isIdentifier(table))
                continue;
            ok = DefaultsDatabase::replaceTable(
                table, DefaultsDatabase::createStatement(DefaultsDatabase::schema, table));
        }
        // Listed only after every copy has succeeded; each live table absent from the defaults is
        // then dropped.
        const QStringList liveTables = ok ? DefaultsDatabase::tableNames(QStringLiteral("main")) : QStringList();
        for (const QString& table : liveTables) {
            if (!ok)
                break;
            if (!defaultTables.contains(table) && isIdentifier(table))
                ok = DefaultsDatabase::dropTable(table);
        }
        // A failed step skips the commit; the transaction's destructor then rolls everything back,
        // leaving the live file unchanged.
        committed = ok && transaction.commit();
    }
    if (committed && !DefaultsDatabase::run(QStringLiteral("VACUUM")))
        qDebug() << "restoreDatabaseDefaults: VACUUM failed, the file keeps its free pages";
    return committed;
}
