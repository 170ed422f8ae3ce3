// The small tables, the manufacturer set-up and the pour times against a
// real encrypted database in a private install tree, restored from the
// defaults database of the build.
#include "tablebrands.h"
#include "tableflavorcombos.h"
#include "tableinstructions.h"
#include "tablemanufacturersetup.h"
#include "tablepourtimes.h"
#include "tablescheduleevents.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QtTest>

#include <memory>

namespace {

// Reads the first column of the first row as an int. A statement that fails reads as 0, because
// genericGetColumn then gives an empty value and toInt turns that into 0.
int count(const QString& sql, const QVariantList& values = {})
{
    return DatabaseBase::genericGetColumn(sql, values).toInt();
}

// Gives one QVariantList per row, holding the columns in the order the SELECT names them. The
// QCOMPARE checks below build their expected values in that same shape.
QVariantList rows(const QString& sql)
{
    return DatabaseBase::genericGetMapList(sql).toList();
}

// Serves both to change the schema and to prove that a SELECT names only columns that exist. A
// statement with an unknown column returns false.
bool exec(const QString& sql, const QVariantList& values = {})
{
    return DatabaseBase::genericQuery(sql, values);
}

} // namespace

// QtTest runs the slots in the order they are declared, and every case shares one database. Later
// cases drop or fill tables that freshDatabaseGetsEveryTable created, so the order of the slots
// matters.
class TestConfigTables : public QObject
{
    Q_OBJECT

private slots:
    // Registers the driver and makes the private tree before the table object, because that object
    // holds this thread's connection.
    void initTestCase();

    void freshDatabaseGetsEveryTable();
    void presentTablesAreLeftAlone();
    void brandsKeepMappingWhenOnlyColumnsAreMissing();
    void scheduleEventsRestoreBoth();
    void manufacturerKeysAreAddedNotChanged();
    void manufacturerValues();
    void manufacturerValuesTogether_data();
    void manufacturerValuesTogether();
    void pourTimes();

private:
    // Made in initTestCase, after the driver is registered. It lives as long as the test object.
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableManufacturerSetup> m_manufacturer; // keeps this thread's connection
};

void TestConfigTables::initTestCase()
{
    QSqlCipher::registerDriver();
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_manufacturer = std::make_unique<TableManufacturerSetup>();
}

// Runs six initializeTable calls on an empty store. TableScheduleEvents creates two tables,
// scheduledEvents and defaultCleaningEvents, so the loop below checks seven names.
void TestConfigTables::freshDatabaseGetsEveryTable()
{
    QVERIFY(TableManufacturerSetup::initializeTable());
    QVERIFY(TableInstructions::initializeTable());
    QVERIFY(TableScheduleEvents::initializeTable());
    QVERIFY(TableFlavorCombos::initializeTable());
    QVERIFY(TableBrands::initializeTable());
    QVERIFY(TablePourTimes::initializeTable());

    for (const char* table : {"manufacturerSetup", "instructions", "scheduledEvents", "defaultCleaningEvents",
                              "flavorCombos", "brands", "pourTimes"})
        QVERIFY2(DatabaseBase::genericTableExists(QString::fromLatin1(table)), table);

    // The columns the pages name in their statements.
    QVERIFY(exec("SELECT id, type, language, number, instructionTitle, instructionText, imageName FROM instructions"));
    // UNION needs the same number of columns on both sides, so this statement proves that both
    // event tables carry the five columns.
    QVERIFY(exec("SELECT id, type, day, hour, minute FROM scheduledEvents UNION "
                 "SELECT id, type, day, hour, minute FROM defaultCleaningEvents ORDER BY id DESC"));
    QVERIFY(exec("SELECT id, syrup, f1, f2, f3, f4, f12, f13, f14, f23, f24, f34, f123, f124, f134, f234, f1234 "
                 "FROM flavorCombos"));
    QVERIFY(exec("SELECT id, imageName, position FROM brands"));
    // A fresh install shows an installed card on each of the four barrels.
    QCOMPARE(rows("SELECT position FROM brands ORDER BY id"),
             (QVariantList{QVariantList{"1"}, QVariantList{"2"}, QVariantList{"3"}, QVariantList{"4"}}));
    // Each of the four default brand rows points at a png under the shared brands pictures folder.
    QCOMPARE(count("SELECT count(*) FROM brands WHERE imageName LIKE '%/Pictures/Shared/Brands/%.png'"), 4);
    QVERIFY(exec("SELECT id, name, type, cupSize, pourTime FROM pourTimes"));

    // The defaults database must supply English instructions for both the daily clean and the
    // sanitize pages.
    QVERIFY(count("SELECT count(*) FROM instructions WHERE language = 'english' AND type = 'dailyClean'") > 0);
    QVERIFY(count("SELECT count(*) FROM instructions WHERE language = 'english' AND type = 'sanitize'") > 0);
    // Six keys in id order: setupComplete starts as "true" and every serial and address starts
    // empty.
    QCOMPARE(rows("SELECT name, value FROM manufacturerSetup ORDER BY id"),
             (QVariantList{QVariantList{"setupComplete", "true"}, QVariantList{"serialNumber", ""},
                           QVariantList{"doorSerialNumber", ""}, QVariantList{"eBoxSerialNumber", ""},
                           QVariantList{"modemSerialNumber", ""}, QVariantList{"modemMACAddress", ""}}));

    // A second start changes nothing.
    const QVariantList instructions = rows("SELECT * FROM instructions ORDER BY id");
    // initializeTable on tables that already exist neither reloads nor duplicates rows:
    // instructions stay identical and manufacturerSetup keeps exactly six rows.
    QVERIFY(TableInstructions::initializeTable());
    QVERIFY(TableBrands::initializeTable());
    QVERIFY(TableManufacturerSetup::initializeTable());
    QCOMPARE(rows("SELECT * FROM instructions ORDER BY id"), instructions);
    QCOMPARE(count("SELECT count(*) FROM manufacturerSetup"), 6);
}

// Replaces three tables with a schema of its own, (id, other), holding one row "kept".
// initializeTable must leave that schema and row in place.
void TestConfigTables::presentTablesAreLeftAlone()
{
    // A present table is never compared with the defaults.
    for (const char* table : {"instructions", "flavorCombos", "pourTimes"}) {
        const QString name = QString::fromLatin1(table);
        QVERIFY(exec("DROP TABLE " + name));
        QVERIFY(exec("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, other TEXT)"));
        QVERIFY(exec("INSERT INTO " + name + " VALUES(null, 'kept')"));
    }
    QVERIFY(TableInstructions::initializeTable());
    QVERIFY(TableFlavorCombos::initializeTable());
    QVERIFY(TablePourTimes::initializeTable());
    for (const char* table : {"instructions", "flavorCombos", "pourTimes"})
        QCOMPARE(rows(QStringLiteral("SELECT other FROM %1").arg(QString::fromLatin1(table))),
                 QVariantList{QVariantList{"kept"}});

    // ... until it is restored on request.
    QVERIFY(TableInstructions::restoreTableDefaults());
    QVERIFY(TableFlavorCombos::restoreTableDefaults());
    QVERIFY(TablePourTimes::restoreTableDefaults());
    // The column "other" is gone after the restore, so the table was replaced by the defaults'
    // definition. Instructions come back with rows, while flavorCombos and pourTimes default to
    // zero rows.
    QVERIFY(!DatabaseBase::genericColumnExists(QStringLiteral("instructions"), QStringLiteral("other")));
    QVERIFY(count("SELECT count(*) FROM instructions") > 0);
    QCOMPARE(count("SELECT count(*) FROM flavorCombos"), 0);
    QCOMPARE(count("SELECT count(*) FROM pourTimes"), 0);
}

// A brands table that only lacks imageName gets the column added. Row 7 and its position "1,3"
// survive unchanged.
void TestConfigTables::brandsKeepMappingWhenOnlyColumnsAreMissing()
{
    QVERIFY(exec("DROP TABLE brands"));
    QVERIFY(exec("CREATE TABLE brands (id INTEGER PRIMARY KEY, position TEXT)"));
    QVERIFY(exec("INSERT INTO brands VALUES(7, '1,3')"));
    QVERIFY(TableBrands::initializeTable());
    QVERIFY(DatabaseBase::genericColumnExists(QStringLiteral("brands"), QStringLiteral("imageName")));
    QCOMPARE(rows("SELECT id, position FROM brands"), (QVariantList{QVariantList{7, "1,3"}}));

    // A column of another type: the table gets the defaults' definition and
    // keeps its rows.
    QVERIFY(exec("DROP TABLE brands"));
    // Here position is INTEGER, not the defaults' type. After initializeTable, row 7 is still
    // there and its position is expected back as the text "1".
    QVERIFY(exec("CREATE TABLE brands (id INTEGER PRIMARY KEY, imageName TEXT, position INTEGER)"));
    QVERIFY(exec("INSERT INTO brands VALUES(7, 'card.png', 1)"));
    QVERIFY(TableBrands::initializeTable());
    QCOMPARE(rows("SELECT id, imageName, position FROM brands ORDER BY id"),
             (QVariantList{QVariantList{7, "card.png", "1"}}));
    // A row inserted without an id still gets one. Matching position with LIKE '%2%' then finds
    // it, as a position list such as "1,3" needs text matching.
    QVERIFY(exec("DELETE FROM brands"));
    QVERIFY(exec("INSERT INTO brands (imageName, position) VALUES('card.png', '2')"));
    QCOMPARE(DatabaseBase::genericGetColumn("SELECT imageName FROM brands WHERE position LIKE '%2%'").toString(),
             QStringLiteral("card.png"));
}

// restoreTableDefaults empties both event tables, because the defaults hold no rows for either
// one.
void TestConfigTables::scheduleEventsRestoreBoth()
{
    QVERIFY(exec("INSERT INTO scheduledEvents (type, day, hour, minute) VALUES(1, 2, 3, 4)"));
    QVERIFY(exec("INSERT INTO defaultCleaningEvents (type, day, hour, minute) VALUES(1, 2, 3, 4)"));
    QVERIFY(TableScheduleEvents::restoreTableDefaults());
    QCOMPARE(count("SELECT count(*) FROM scheduledEvents"), 0);
    QCOMPARE(count("SELECT count(*) FROM defaultCleaningEvents"), 0);

    // The second table is checked even when the first is present.
    QVERIFY(exec("INSERT INTO scheduledEvents (type, day, hour, minute) VALUES(1, 2, 3, 4)"));
    // Drops only the second table. initializeTable recreates it and keeps the single row already
    // in scheduledEvents.
    QVERIFY(exec("DROP TABLE defaultCleaningEvents"));
    QVERIFY(TableScheduleEvents::initializeTable());
    QVERIFY(DatabaseBase::genericTableExists(QStringLiteral("defaultCleaningEvents")));
    QCOMPARE(count("SELECT count(*) FROM scheduledEvents"), 1);
}

// Starts from the defaults, changes two values and deletes two keys. initializeTable then adds
// back only the two missing keys, with empty values, and keeps "SN-1" and "false". The rows are
// ordered by name because re-added keys get new ids.
void TestConfigTables::manufacturerKeysAreAddedNotChanged()
{
    QVERIFY(TableManufacturerSetup::restoreTableDefaults());
    QVERIFY(m_manufacturer->setValue("serialNumber", "SN-1"));
    QVERIFY(m_manufacturer->setValue("setupComplete", "false"));
    QVERIFY(exec("DELETE FROM manufacturerSetup WHERE name IN ('modemMACAddress', 'doorSerialNumber')"));
    QVERIFY(TableManufacturerSetup::initializeTable());
    QCOMPARE(rows("SELECT name, value FROM manufacturerSetup ORDER BY name"),
             (QVariantList{QVariantList{"doorSerialNumber", ""}, QVariantList{"eBoxSerialNumber", ""},
                           QVariantList{"modemMACAddress", ""}, QVariantList{"modemSerialNumber", ""},
                           QVariantList{"serialNumber", "SN-1"}, QVariantList{"setupComplete", "false"}}));

    // A missing table is restored and completed.
    QVERIFY(exec("DROP TABLE manufacturerSetup"));
    // A dropped table comes back with all six default rows, so setupComplete reads "true" again.
    // The same m_manufacturer object keeps working afterwards.
    QVERIFY(TableManufacturerSetup::initializeTable());
    QCOMPARE(count("SELECT count(*) FROM manufacturerSetup"), 6);
    QCOMPARE(m_manufacturer->getValue("setupComplete"), QStringLiteral("true"));
}

void TestConfigTables::manufacturerValues()
{
    // Restores the defaults first, so exactly the six known keys exist.
    QVERIFY(TableManufacturerSetup::restoreTableDefaults());
    TableManufacturerSetup& table = *m_manufacturer;

    // Values go into the table as written, quotes included.
    const QString serial = QStringLiteral("O'Neil \"7\"'); DROP TABLE manufacturerSetup; --");
    // The value holds quotes, a semicolon and a comment marker. It reads back unchanged, and the
    // later count of six shows the table is still there.
    QVERIFY(table.setValue("serialNumber", serial));
    QCOMPARE(table.getValue("serialNumber"), serial);
    QVERIFY(table.setValue("modemMACAddress", "00:11:22:33:44:55"));
    QCOMPARE(table.getValue("modemMACAddress"), QStringLiteral("00:11:22:33:44:55"));

    // setValue never creates a key; an unknown key reads as empty.
    QVERIFY(!table.setValue("noSuchKey", "x"));
    // A key containing quotes must fail instead of matching serialNumber. The row count stays at 6
    // and serialNumber keeps the value stored above.
    QVERIFY(!table.setValue("serialNumber' OR '1'='1", "x"));
    QCOMPARE(count("SELECT count(*) FROM manufacturerSetup"), 6);
    QCOMPARE(table.getValue("noSuchKey"), QString());
    QCOMPARE(table.getValue("serialNumber"), serial);
}

// The first row writes only the two known keys. The second row adds one unknown key, which must
// make the whole write fail.
void TestConfigTables::manufacturerValuesTogether_data()
{
    QTest::addColumn<QString>("extraKey");
    QTest::addColumn<bool>("stored");
    QTest::newRow("every key known") << QString() << true;
    QTest::newRow("one key unknown") << QStringLiteral("noSuchKey") << false;
}

// All of them or none: a key that cannot be written undoes the others.
void TestConfigTables::manufacturerValuesTogether()
{
    QFETCH(QString, extraKey);
    QFETCH(bool, stored);
    QVERIFY(TableManufacturerSetup::restoreTableDefaults());
    TableManufacturerSetup& table = *m_manufacturer;
    // Known starting values "TW-1" and "false" make an undone write tell apart from the new "TW-2"
    // and "true".
    QVERIFY(table.setValue("serialNumber", "TW-1"));
    QVERIFY(table.setValue("setupComplete", "false"));

    QVariantMap values{{"serialNumber", "TW-2"}, {"setupComplete", "true"}};
    if (!extraKey.isEmpty())
        values.insert(extraKey, "x");
    // setValues returns true only when every key in the map is written. With the unknown key it is
    // false, and both known keys keep their starting values.
    QCOMPARE(table.setValues(values), stored);
    QCOMPARE(table.getValue("serialNumber"), stored ? QStringLiteral("TW-2") : QStringLiteral("TW-1"));
    QCOMPARE(table.getValue("setupComplete"), stored ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(count("SELECT count(*) FROM manufacturerSetup"), 6);
    // No transaction is left open.
    QVERIFY(table.setValue("serialNumber", "TW-3"));
    // SQLite refuses a BEGIN inside an open transaction, so BEGIN succeeding shows none was left
    // open. ROLLBACK then ends the one just begun.
    QVERIFY(DatabaseBase::genericQuery("BEGIN"));
    QVERIFY(DatabaseBase::genericQuery("ROLLBACK"));
}

void TestConfigTables::pourTimes()
{
    // The defaults leave pourTimes empty, so every count below comes only from the writes in this
    // test.
    QVERIFY(TablePourTimes::restoreTableDefaults());
    TablePourTimes table;

    // A second entry with the same name, type and cup size replaces the time instead of adding a
    // row. One row remains, and it reads 5.25 later.
    QVERIFY(table.insertEntry("Cola", "brand", "16", "4.5"));
    QVERIFY(table.insertEntry("Cola", "brand", "16", "5.25"));
    QCOMPARE(count("SELECT count(*) FROM pourTimes"), 1);

    // Each element is a [size, time] pair, and numbers given as strings are accepted. The rows are
    // Cola brand 16, 21 and 32, Cola flavor 16, and Lime's brand 16, which makes 5. The empty list
    // writes nothing and keeps Cola's earlier rows.
    QVERIFY(table.savePourTimes("Cola", "brand", {QVariantList{"21", "6"}, QVariantList{"32", "9.5"}}));
    QVERIFY(table.savePourTimes("Cola", "flavor", {QVariant(QVariantList{"16", "abc"})}));
    QVERIFY(table.savePourTimes("Lime's", "brand", {QVariant(QVariantList{"16", 3.5})}));
    QVERIFY(table.savePourTimes("Cola", "brand", {}));
    QCOMPARE(count("SELECT count(*) FROM pourTimes"), 5);

    // Times come back as doubles paired with their size as text: 16 → 5.25, 21 → 6.0, 32 → 9.5.
    QCOMPARE(table.getPourTimes("Cola", "brand"),
             (QVariantList{QVariantList{"16", 5.25}, QVariantList{"21", 6.0}, QVariantList{"32", 9.5}}));
    // Same name with a different type is read separately, so the type is part of what identifies a
    // row.
    const QVariantList flavor = table.getPourTimes("Cola", "flavor");
    QCOMPARE(flavor.size(), 1);
    QCOMPARE(flavor.first().toList().value(1).toDouble(), 0.0); // not a number
    // A name with no rows gives an empty list, not an error.
    QCOMPARE(table.getPourTimes("Nothing", "brand"), QVariantList());

    // An element that is not [size, time] is skipped and reported; the
    // others are still written.
    QVERIFY(!table.savePourTimes("Lemon", "brand", {QVariantList{"16"}, QVariantList{"21", "7"}}));
    // The one-element [16] entry is skipped. Only 21 → 7 is written for Lemon, and the call
    // returns false.
    QCOMPARE(count("SELECT count(*) FROM pourTimes WHERE name = 'Lemon'"), 1);

    // The overload with no arguments maps name to size to time across the table. QMap sorts its
    // keys, so the names come out as Cola, Lemon, Lime's.
    const QMap<QString, QMap<QString, double>> brands = table.getPourTimes();
    QCOMPARE(brands.keys(), (QStringList{"Cola", "Lemon", "Lime's"}));
    QCOMPARE(brands.value("Cola").value("32"), 9.5);
    QCOMPARE(brands.value("Cola").size(), 3);
    QCOMPARE(brands.value("Lime's").value("16"), 3.5);
}

// Provides a main with a QCoreApplication. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestConfigTables)
#include "tst_configtables.moc"
