// Syrups with the calorie import, water mapping, cups, valve times and the
// pour statistics writers, on a real encrypted database.
#include "databasehelper.h"
#include "productsfixture.h"
#include "tidewellpaths.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>

// Exercises the syrups, water mapping, cups, valve time and pour statistics tables through their
// static methods. The encrypted database they run on is set up once by the ProductsDb member in
// initTestCase. Before each test, init restores syrups to its defaults and deletes the nutrition
// file, so calorie tests start with nothing pending. Tests that change another table restore it
// themselves. writeNutrition writes a CSV file that TableSyrups::checkCalorieData then reads, and
// the results are read back through calories and scalar queries. Several cases pass quotes and
// SQL-like text as names and values and expect them to be stored and matched literally.
class TestProductTables : public QObject
{
    Q_OBJECT

    ProductsDb db;

    // Truncates, so the file holds exactly content. It returns false if the file cannot be opened
    // or not every byte was written.
    static bool writeNutrition(const QByteArray& content)
    {
        QFile f(TidewellPaths::nutritionFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(content) == content.size();
    }

    // The name is passed as a bound value. A syrup without calories, or a name with no row, gives
    // an empty string.
    static QString calories(const QString& name)
    {
        return scalar(QStringLiteral("SELECT calories FROM syrups WHERE name = ?"), {name}).toString();
    }

private slots:
    void initTestCase() { QVERIFY(db.setUp()); }

    void init()
    {
        // Restored before every test, because several tests change syrup rows or replace the
        // table.
        QVERIFY(TableSyrups::restoreTableDefaults());
        // No nutrition file may be left over, since checkCalorieData would import and delete it.
        QFile::remove(TidewellPaths::nutritionFile());
    }

    // --- CSV reader -------------------------------------------------------
    void readCSVRow_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QStringList>>("records");

        // Inside quotes, a comma does not split and a doubled quote becomes one quote. That gives
        // three fields, the last being say "hi" "yo".
        QTest::newRow("quoted comma and doubled quotes")
            << QByteArray("1,\"Cola, Classic\",\"say \"\"hi\"\" \"\"yo\"\"\"\n")
            << QList<QStringList>{{"1", "Cola, Classic", "say \"hi\" \"yo\""}};
        // A line feed inside quotes stays in the field, and the record continues on the next line.
        // That gives two records, not three.
        QTest::newRow("line feed inside quotes")
            << QByteArray("1,\"two\nlines\",3\n4,5,6\n")
            << QList<QStringList>{{"1", "two\nlines", "3"}, {"4", "5", "6"}};
        QTest::newRow("last line without line feed")
            << QByteArray("1,a,3\n4,b,6") << QList<QStringList>{{"1", "a", "3"}, {"4", "b", "6"}};
        // Input that ends inside an open quote drops the unfinished field, leaving only "1" and
        // "a".
        QTest::newRow("last line inside an open quote")
            << QByteArray("1,a,\"3") << QList<QStringList>{{"1", "a"}};
        QTest::newRow("empty second field") << QByteArray("1,,3\n") << QList<QStringList>{{"1", "", "3"}};
        // A quote in the middle of an unquoted field still starts quoting. So ab"c,d"e reads as
        // the single field abc,de.
        QTest::newRow("quote inside an unquoted field")
            << QByteArray("ab\"c,d\"e,f\n") << QList<QStringList>{{"abc,de", "f"}};
        QTest::newRow("carriage return and line feed")
            << QByteArray("1,a,3\r\n4,b,6\r\n") << QList<QStringList>{{"1", "a", "3"}, {"4", "b", "6"}};
        QTest::newRow("text beyond Latin-1")
            << QString::fromUtf8("1,Caf\u00e9 \u2615,\u2248 120 kcal \U0001F964\n").toUtf8()
            << QList<QStringList>{{"1", QString::fromUtf8("Caf\u00e9 \u2615"),
                                    QString::fromUtf8("\u2248 120 kcal \U0001F964")}};
        // Empty input gives no record: the first call already returns false.
        QTest::newRow("empty input") << QByteArray() << QList<QStringList>{};
    }

    void readCSVRow()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QStringList>, records);
        QBuffer buffer(&input);
        // The Text flag turns each carriage return and line feed into a single line feed while
        // reading, which the CRLF row relies on.
        QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&buffer);
        // Decodes the input as UTF-8, so the characters beyond Latin-1 arrive intact.
        in.setCodec("UTF-8");
        QList<QStringList> got;
        QStringList row;
        // The same row object is passed every time. The expected records show that each call
        // replaces its contents instead of appending to them.
        while (TableSyrups::readCSVRow(in, row))
            got << row;
        QCOMPARE(got, records);
    }

    // --- Calorie import ---------------------------------------------------
    void calorieImport()
    {
        // Syrups whose names need care in SQL.
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("INSERT INTO syrups (type, name, ratio, leftValves, rightValves, waterValves) "
                           "VALUES ('brand', ?, '5.0', '', '', 'CW')"),
            QVariantList{QStringLiteral("Dr. O'Malley")}));
        // A name with accented letters and a CJK character must be matched in full by the import.
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("INSERT INTO syrups (type, name, ratio, leftValves, rightValves, waterValves) "
                           "VALUES ('brand', ?, '5.0', '', '', 'CW')"),
            QVariantList{QString::fromUtf8("Caf\u00e9 Cr\u00e8me \u6885")}));
        // Every ratio is captured, so the test can see that no calorie value changed a ratio.
        const QString ratioBefore = scalar(QStringLiteral("SELECT group_concat(ratio) FROM syrups")).toString();

        QByteArray csv;
        csv += "id,name,calories\n";
        csv += "1,Cola,140\n";
        csv += "2,\"Dr. O'Malley\",\"It's 90\"\n";
        csv += "3,Orange,\"0', ratio='99\"\n";                 // tries to rewrite the ratio
        csv += "4,\"x' OR '1'='1\",666\n";                      // tries to match every row
        csv += QString::fromUtf8("5,Caf\u00e9 Cr\u00e8me \u6885,\u2248 120 kcal\n").toUtf8();
        csv += "6,Diet Cola\n";                                  // too short: skipped
        csv += "7,,55\n";                                        // no name: skipped
        // An empty line yields no valid record and is passed over.
        csv += "\n";
        // Only the third field is used, and the fields after it are ignored.
        csv += "8,Root Beer,160,extra,fields\n";
        QVERIFY(writeNutrition(csv));

        // Reads the nutrition file and sets calories on the syrup whose name matches each record's
        // second field.
        TableSyrups::checkCalorieData();

        QCOMPARE(calories("Cola"), QStringLiteral("140"));
        QCOMPARE(calories("Dr. O'Malley"), QStringLiteral("It's 90"));
        QCOMPARE(calories("Orange"), QStringLiteral("0', ratio='99"));
        // The record that was too short left Diet Cola without calories.
        QCOMPARE(calories("Diet Cola"), QString());
        QCOMPARE(calories("Root Beer"), QStringLiteral("160"));
        QCOMPARE(calories(QString::fromUtf8("Caf\u00e9 Cr\u00e8me \u6885")), QString::fromUtf8("\u2248 120 kcal"));
        // The name with quote and OR text matched no syrup, so the value 666 was stored nowhere.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM syrups WHERE calories = '666'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(ratio) FROM syrups")).toString(), ratioBefore);
        // A successful import deletes the file, so it is not applied again on the next run.
        QVERIFY(!QFile::exists(TidewellPaths::nutritionFile()));
        // Success is logged as a system message of type Message.
        QCOMPARE(scalar(QStringLiteral("SELECT type FROM systemMessages WHERE msg = 'Calorie information updated'"))
                     .toString(),
                 QStringLiteral("Message"));
    }

    void calorieImportKeepsFileOnFailure()
    {
        QVERIFY(writeNutrition("1,Cola,140\n2,Orange,150\n"));
        // With syrups renamed away, the update for each of the two records fails.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("ALTER TABLE syrups RENAME TO syrupsAside")));
        // The warning counts the failed records: here Cola and Orange, so 2.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update failed for 2 records"));
        TableSyrups::checkCalorieData();
        // After a failure the file is kept, so a later run can still apply it.
        QVERIFY(QFile::exists(TidewellPaths::nutritionFile()));
        QCOMPARE(scalar(QStringLiteral("SELECT type FROM systemMessages WHERE msg LIKE 'Calorie information "
                                       "update failed for 2 records'"))
                     .toString(),
                 QStringLiteral("Warning"));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("ALTER TABLE syrupsAside RENAME TO syrups")));

        // The next run imports it and consumes it.
        TableSyrups::checkCalorieData();
        QCOMPARE(calories("Orange"), QStringLiteral("150"));
        QVERIFY(!QFile::exists(TidewellPaths::nutritionFile()));
    }

    void calorieImportWithoutFile()
    {
        const QVariant before = DatabaseBase::genericGetMapList(QStringLiteral("SELECT * FROM syrups"));
        // Without a nutrition file, checkCalorieData leaves every syrup row unchanged.
        TableSyrups::checkCalorieData();
        QCOMPARE(DatabaseBase::genericGetMapList(QStringLiteral("SELECT * FROM syrups")), before);
    }

    void initializeImportsAndAddsColumns()
    {
        // A table of an old version without the carousel and calorie columns.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE syrups")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "CREATE TABLE syrups (id INTEGER PRIMARY KEY, type TEXT, name TEXT, imageName TEXT, ratio TEXT, "
            "leftValves TEXT, rightValves TEXT, waterValves TEXT)")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "INSERT INTO syrups VALUES (1, 'brand', 'Cola', '', '5.0', '1', '', 'CW')")));
        QVERIFY(writeNutrition("1,Cola,140\n"));

        // initializeTable adds the missing columns to the old table and also runs the pending
        // calorie import.
        QVERIFY(TableSyrups::initializeTable());
        QCOMPARE(calories("Cola"), QStringLiteral("140"));
        // The added columns read 0 for the row that existed before they were added.
        QCOMPARE(scalar(QStringLiteral("SELECT coverflowOrderLeft FROM syrups WHERE id = 1")), QVariant(0));
        QCOMPARE(scalar(QStringLiteral("SELECT coverflowOrderRight FROM syrups WHERE id = 1")), QVariant(0));
        QVERIFY(!QFile::exists(TidewellPaths::nutritionFile()));
    }

    // --- Syrup reads ------------------------------------------------------
    void syrupReads()
    {
        TableSyrups syrups;
        // Root Beer (4) and Orange (5) are right-side brands; put one off every valve.
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("UPDATE syrups SET leftValves = '', rightValves = '' WHERE id = 5")));
        QVariantList ids;
        // The first element of each brand row is its id.
        for (const QVariant& row : syrups.getBrandList().toList())
            ids << row.toList().value(0);
        // Syrup 5 is missing, since a brand on no valve is not listed.
        QCOMPARE(ids, (QVariantList{1, 2, 3, 4, 6, 7}));
        QCOMPARE(syrups.getFlavorList().toList().size(), 4);
        QCOMPARE(syrups.getWaterType(6), QStringLiteral("PW"));
        // An unknown id gives an empty string.
        QCOMPARE(syrups.getWaterType(999), QString());

        const QList<SyrupsData> list = syrups.getSyrupsDataList();
        QCOMPARE(list.size(), 11); // every syrup but the two waters
        QCOMPARE(list.first().name, QStringLiteral("Cola"));
        QCOMPARE(list.first().type, QStringLiteral("brand"));
        QCOMPARE(list.first().ratio, QStringLiteral("5.0"));
        QCOMPARE(list.first().waterValves, QStringLiteral("CW"));
    }

    // --- Water mapping ----------------------------------------------------
    void waterMapping()
    {
        // Restored first, because this test changes flow rates and syrup water types.
        QVERIFY(TableWaterMapping::restoreTableDefaults());
        QCOMPARE(TableWaterMapping::getWaterType(QStringLiteral("Cola"), QStringLiteral("brand")), 3);
        QCOMPARE(TableWaterMapping::getWaterType(QStringLiteral("Cherry"), QStringLiteral("flavor")), 0);
        QCOMPARE(TableWaterMapping::getWaterType(QStringLiteral("brand"), QStringLiteral("rightValves"), 8), 12);
        // Only the two side columns may stand in the statement.
        QCOMPARE(TableWaterMapping::getWaterType(QStringLiteral("brand"), QStringLiteral("id"), 1), 0);
        // Text that is not one of the two side columns gives 0 instead of being placed into the
        // statement.
        QCOMPARE(TableWaterMapping::getWaterType(QStringLiteral("brand"),
                                                 QStringLiteral("leftValves = 1 or 1"), 1), 0);

        // 2.75 is stored as "2.75" and 3.0 as "3": the stored text drops a trailing zero.
        QVERIFY(TableWaterMapping::setWaterFlowRate(QStringLiteral("PW"), 2.75));
        QCOMPARE(scalar(QStringLiteral("SELECT flowRate FROM waterMapping WHERE name = 'PW'")).toString(),
                 QStringLiteral("2.75"));
        QCOMPARE(TableWaterMapping::getWaterFlowRate(QStringLiteral("PW")), 2.75);
        QVERIFY(TableWaterMapping::setWaterFlowRate(QStringLiteral("CW"), 3.0));
        QCOMPARE(scalar(QStringLiteral("SELECT flowRate FROM waterMapping WHERE name = 'CW'")).toString(),
                 QStringLiteral("3"));
        // A name with no row, even one holding quote and OR text, gives a flow rate of 0.0.
        QCOMPARE(TableWaterMapping::getWaterFlowRate(QStringLiteral("XX' OR '1'='1")), 0.0);

        // The first row of getWaterList is the id and name pair 12, "PW".
        QCOMPARE(TableWaterMapping::getWaterList().toList().first().toList(),
                 (QVariantList{12, QStringLiteral("PW")}));
        QCOMPARE(TableWaterMapping::getWaterNameMap().toList().size(), 3);
        QCOMPARE(TableWaterMapping::getWaterFlowRates().size(), 3);

        // A syrup whose water has no row has no entry.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET waterValves = 'XX' WHERE id = 1")));
        // The hash is keyed by syrup id and holds each syrup's water type and that water's flow
        // rate.
        const QHash<int, WaterData> water = TableWaterMapping::getWaterDataList();
        QVERIFY(!water.contains(1));
        QCOMPARE(water.value(2).waterType, QStringLiteral("CW"));
        // "3" is the CW flow rate set above.
        QCOMPARE(water.value(2).flowRate, QStringLiteral("3"));
        // Puts the water rates back; syrups itself is restored by the next init.
        QVERIFY(TableWaterMapping::restoreTableDefaults());
    }

    // --- Cups -------------------------------------------------------------
    void cups()
    {
        QVERIFY(TableCups::restoreTableDefaults());
        // The four sizes come back in their stored order.
        QCOMPARE(TableCups::getSizes(), (QVariantList{"KD", "S", "M", "L"}));
        const QVariantList cups = TableCups::getCups();
        QCOMPARE(cups.size(), 4);
        const QString image = TidewellPaths::picturesSharedDir() + QStringLiteral("Cups/Cup_Blank.png");
        QStringList times;
        for (const QVariant& c : cups) {
            const QVariantList cup = c.toList();
            // Every default cup is enabled and uses the blank cup image from the shared pictures
            // directory.
            QCOMPARE(cup.value(1), QVariant(true));
            QCOMPARE(cup.value(2).toString(), image);
            times << cup.value(3).toString();
        }
        QCOMPARE(times, (QStringList{"1.1", "2.3", "3.2", "4.3"}));
        // Each cup row is id, enabled flag, image, time and size, so index 4 is the size.
        QCOMPARE(cups.first().toList().value(4).toString(), QStringLiteral("KD"));

        const int id = cups.at(1).toList().value(0).toInt();
        // Image and size texts containing quotes must be stored as given.
        QVERIFY(TableCups::update(id, QStringLiteral("/x/it's.png"), QStringLiteral("Kid's"), false, 2.5f));
        const QVariantList row = TableCups::getCups().at(1).toList();
        // The float 2.5f is read back as the text "2.5".
        QCOMPARE(row, (QVariantList{id, false, "/x/it's.png", "2.5", "Kid's"}));
        // The false enabled flag is stored as 0.
        QCOMPARE(scalar(QStringLiteral("SELECT enabled FROM cups WHERE id = ?"), {id}).toString(), QStringLiteral("0"));

        // A missing id changes nothing; the statement itself succeeds.
        QVERIFY(TableCups::update(9999, QString(), QString(), true, 1.0f));
        QCOMPARE(TableCups::getCups().size(), 4);
        // The inserted XL cup is appended after the four default sizes.
        QVERIFY(TableCups::insert(QStringLiteral("/a.png"), QStringLiteral("XL"), 5.75f));
        QCOMPARE(TableCups::getSizes().last(), QVariant("XL"));

        // A failing statement is reported.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE cups")));
        QVERIFY(!TableCups::insert(QStringLiteral("/a.png"), QStringLiteral("XL"), 5.75f));
        QVERIFY(!TableCups::update(1, QString(), QString(), true, 1.0f));
        // With the table gone, getSizes gives an empty list instead of failing.
        QVERIFY(TableCups::getSizes().isEmpty());
        // initializeTable recreates the cups table with its four default sizes.
        QVERIFY(TableCups::initializeTable());
        QCOMPARE(TableCups::getSizes().size(), 4);
    }

    // --- Valve times ------------------------------------------------------
    void valveTimes()
    {
        QVERIFY(TableValves::restoreTableDefaults());
        const QString valve = QStringLiteral("Z9");
        // Z9 has no row: its time reads 0, and the count below shows the read created a row for
        // it.
        QCOMPARE(TableValves::getValveTime(valve), qint64(0));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM valveTime WHERE name = ?"), {valve}).toInt(), 1);
        QVERIFY(TableValves::setValveTime(valve, 1250));
        QCOMPARE(TableValves::getValveTime(valve), qint64(1250));

        // Beyond 32 bits: a few years of opening.
        for (const qint64 big : {qint64(1) << 31, (qint64(1) << 31) + 1250, qint64(1) << 40}) {
            QVERIFY(TableValves::setValveTime(QStringLiteral("S1"), big));
            QCOMPARE(TableValves::getValveTime(QStringLiteral("S1")), big);
        }
        // The usual add step, read then write, gives 2 to the 40th plus 4000 with no loss of bits.
        const qint64 sum = TableValves::getValveTime(QStringLiteral("S1")) + 4000;
        QVERIFY(TableValves::setValveTime(QStringLiteral("S1"), sum));
        QCOMPARE(TableValves::getValveTime(QStringLiteral("S1")), (qint64(1) << 40) + 4000);

        // The first set on a name without a row only creates that row at 0. The second set stores
        // the 5.
        QVERIFY(TableValves::setValveTime(QStringLiteral("it's"), 5));
        QCOMPARE(TableValves::getValveTime(QStringLiteral("it's")), qint64(0)); // new row, then 0
        QVERIFY(TableValves::setValveTime(QStringLiteral("it's"), 5));
        QCOMPARE(TableValves::getValveTime(QStringLiteral("it's")), qint64(5));

        // Clearing one valve brings its time back to 0; clearing all brings the sum of every row
        // to 0.
        QVERIFY(TableValves::clearValveTime(valve));
        QCOMPARE(TableValves::getValveTime(valve), qint64(0));
        QVERIFY(TableValves::clearAllValveTimes());
        QCOMPARE(scalar(QStringLiteral("SELECT sum(msec) FROM valveTime")).toLongLong(), qint64(0));
    }

    // --- Pour statistics writers -------------------------------------------
    void flavourCombinationIsSortedText()
    {
        QVERIFY(TableStats::restoreTableDefaults());
        // The same flavours in a different order give the same statistics row.
        const int a = TableStats::insertPourStat(QStringLiteral("5"), {QStringLiteral("2"), QStringLiteral("10")});
        const int b = TableStats::insertPourStat(QStringLiteral("5"), {QStringLiteral("10"), QStringLiteral("2")});
        QVERIFY(a > 0);
        QCOMPARE(b, a);
        // The flavours are sorted as text, so "10" comes before "2".
        QCOMPARE(scalar(QStringLiteral("SELECT flavor_combination FROM pourStatistics WHERE id = ?"), {a}).toString(),
                 QStringLiteral("10,2"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM pourStatistics")).toInt(), 1);
        // A pour with only flavour 0 gets its own row, separate from the 2 and 10 row.
        const int none = TableStats::insertPourStat(QStringLiteral("5"), {QStringLiteral("0")});
        QVERIFY(none != a);
        QCOMPARE(scalar(QStringLiteral("SELECT flavor_combination FROM pourStatistics WHERE id = ?"), {none})
                     .toString(),
                 QStringLiteral("0"));
        // Texts are values, not SQL.
        const int odd = TableStats::insertPourStat(QStringLiteral("5"), {QStringLiteral("1' OR '1'='1")});
        QVERIFY(odd > 0 && odd != a && odd != none);
    }

    void hourRows()
    {
        QVERIFY(TableStats::restoreTableDefaults());
        // The id of the row for this pair; the hour rows below must point at it.
        const int pair = TableStats::insertPourStat(QStringLiteral("1"), {QStringLiteral("0")});
        const QDate day(2024, 3, 5);
        // The fourth argument adds to count and the fifth to time. The pours at 14:00:00 and
        // 14:59:59 share one hour row: count 1+1=2 and time 1000+2000=3000. The pour at 15:00:00
        // starts a new row with count 2 and time 500.
        QVERIFY(TableStats::recordPour("1", {"0"}, QDateTime(day, QTime(14, 0, 0)), 1, 1000));
        QVERIFY(TableStats::recordPour("1", {"0"}, QDateTime(day, QTime(14, 59, 59)), 1, 2000));
        QVERIFY(TableStats::recordPour("1", {"0"}, QDateTime(day, QTime(15, 0, 0)), 2, 500));

        const QVariantList rows = DatabaseBase::genericGetMapList(QStringLiteral(
            "SELECT pour_statistics_id, date, count, time, iot_synced FROM pourStatisticsCounts ORDER BY id")).toList();
        QCOMPARE(rows.size(), 2);
        // Hour rows start with iot_synced at 0.
        QCOMPARE(rows.at(0).toList(), (QVariantList{pair, "2024-03-05 14:00:00", 2, 3000, 0}));
        QCOMPARE(rows.at(1).toList(), (QVariantList{pair, "2024-03-05 15:00:00", 2, 500, 0}));

        // A pour given in UTC counts in its local hour.
        const QDateTime utc = QDateTime(day, QTime(14, 30, 0)).toUTC();
        QCOMPARE(TableStats::hourBucket(utc), QStringLiteral("2024-03-05 14:00:00"));

        // No row exists for 16:00, so the call returns -1 and leaves count 77 and time 88
        // unchanged.
        int count = 77;
        qint64 time = 88;
        QCOMPARE(TableStats::selectStatPourCounts(pair, QDateTime(day, QTime(16, 0, 0)), count, time), -1);
        QCOMPARE(count, 77);
        QCOMPARE(time, qint64(88));
        // 15:10 falls in the 15:00 hour and finds that row, returning its id and filling in count
        // and time.
        const int row = TableStats::selectStatPourCounts(pair, QDateTime(day, QTime(15, 10, 0)), count, time);
        QVERIFY(row > 0);
        QCOMPARE(count, 2);
        QCOMPARE(time, qint64(500));

        // An update marks the row for the connectivity agent again; times are 64-bit.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE pourStatisticsCounts SET iot_synced = 1")));
        // 2 to the 33rd does not fit in 32 bits and must be stored in full.
        QVERIFY(TableStats::updatePourStatCount(row, 3, (qint64(1) << 33)));
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM pourStatisticsCounts WHERE id = ?"), {row}), QVariant(0));
        QCOMPARE(scalar(QStringLiteral("SELECT time FROM pourStatisticsCounts WHERE id = ?"), {row}).toLongLong(),
                 qint64(1) << 33);
        // Only the updated row is reset to 0; the other row stays at 1.
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM pourStatisticsCounts WHERE id <> ?"), {row}),
                 QVariant(1));
    }

    void trimAndCounts()
    {
        QVERIFY(TableStats::restoreTableDefaults());
        // An empty table gives an empty first date and 0 entries.
        QCOMPARE(TableStats::getStatsFirstDate(), QString());
        QCOMPARE(TableStats::getNumberOfEntries(), 0);
        // One pour at five past each hour from 0 to 9 gives ten hour rows.
        for (int h = 0; h < 10; ++h)
            QVERIFY(TableStats::recordPour("1", {"0"}, QDateTime(QDate(2024, 1, 2), QTime(h, 5)), 1, 100));
        QCOMPARE(TableStats::getNumberOfEntries(), 10);
        QCOMPARE(TableStats::getStatsFirstDate(), QStringLiteral("2024-01-02"));

        // Cleaning with 0 removes nothing; cleaning with 3 removes the three oldest rows, hours 0
        // to 2, leaving 7.
        QVERIFY(TableStats::cleanEntries(0));
        QCOMPARE(TableStats::getNumberOfEntries(), 10);
        QVERIFY(TableStats::cleanEntries(3));
        QCOMPARE(TableStats::getNumberOfEntries(), 7);
        // The oldest went; the newest, maybe not yet synced, stay.
        QCOMPARE(scalar(QStringLiteral("SELECT min(date) FROM pourStatisticsCounts")).toString(),
                 QStringLiteral("2024-01-02 03:00:00"));
        QCOMPARE(scalar(QStringLiteral("SELECT max(date) FROM pourStatisticsCounts")).toString(),
                 QStringLiteral("2024-01-02 09:00:00"));
        // A negative count also removes nothing.
        QVERIFY(TableStats::cleanEntries(-1));
        QCOMPARE(TableStats::getNumberOfEntries(), 7);
    }

    void initializeAddsSyncColumn()
    {
        // The old table lacks iot_synced; initializeTable must add it, with 0 for the existing
        // row.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE pourStatisticsCounts")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "CREATE TABLE pourStatisticsCounts (id INTEGER PRIMARY KEY, pour_statistics_id INTEGER, date TEXT, "
            "count INTEGER, time INTEGER)")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "INSERT INTO pourStatisticsCounts VALUES (NULL, 1, '2024-01-01 10:00:00', 1, 10)")));
        QVERIFY(TableStats::initializeTable());
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM pourStatisticsCounts")), QVariant(0));
        // Puts the defaults table back, so later tests see the current definition.
        QVERIFY(TableStats::restoreTableDefaults());
    }

    // The per-pour look-up of the hour row needs the index of the defaults;
    // a restore must bring it back with the table.
    void restoreKeepsHourIndex()
    {
        QVERIFY(TableStats::restoreTableDefaults());
        // Indexes that SQLite creates on its own have no sql text, so this counts only indexes
        // made by a CREATE INDEX statement.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                       "AND tbl_name = 'pourStatisticsCounts' AND sql IS NOT NULL")).toInt(),
                 1);
        // A database kept from a version without the index gets it at start.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP INDEX IF EXISTS %1").arg(
            scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                  "AND tbl_name = 'pourStatisticsCounts' AND sql IS NOT NULL")).toString())));
        DatabaseHelper().initializeDatabase();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                       "AND tbl_name = 'pourStatisticsCounts' AND sql IS NOT NULL")).toInt(),
                 1);
    }

    void randIntAndFakeFill()
    {
        // The bounds are inclusive, so a range from 5 to 5 can only give 5.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(TableStats::randInt(5, 5), 5);

        QVERIFY(TableStats::restoreTableDefaults());
        TableStats stats;
        // Three flavours on valves: nothing to draw from, nothing filled.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET leftValves = '' WHERE id = 11")));
        // With too few flavours on valves, fillFakeStats writes no row.
        stats.fillFakeStats();
        QCOMPARE(TableStats::getNumberOfEntries(), 0);
        // No brand on a valve: the same.
        QVERIFY(TableSyrups::restoreTableDefaults());
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("UPDATE syrups SET leftValves = '', rightValves = '' WHERE type = 'brand'")));
        stats.fillFakeStats();
        QCOMPARE(TableStats::getNumberOfEntries(), 0);

        // With the defaults syrups back, brands and flavours are on valves again, so rows are
        // filled.
        QVERIFY(TableSyrups::restoreTableDefaults());
        stats.fillFakeStats();
        QVERIFY(TableStats::getNumberOfEntries() > 0);
        // Every filled row is dated within the single year the query matches.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM pourStatisticsCounts WHERE date NOT LIKE '2016-%'"))
                     .toInt(),
                 0);
        // Leaves pourStatistics empty again for any test that follows.
        QVERIFY(TableStats::restoreTableDefaults());
    }
};

QTEST_MAIN(TestProductTables)
#include "tst_producttables.moc"
