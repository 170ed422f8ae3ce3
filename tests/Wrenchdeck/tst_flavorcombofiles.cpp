// The flavour-combination files of the product page: the export and load
// scripts of the installed version, started the way the page starts them,
// on the encrypted database of a private install tree.
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "scriptlauncher.h"
#include "tableflavorcombos.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QtTest>
#include <memory>

namespace {

// A row in the column order of storedRows: the name, then 15 flag strings, where flag i (counted
// from 1) is "FALSE" when listed. For example, comboRow("Cola", {1}) gives Cola, FALSE, and then
// fourteen TRUE.
QVariantList comboRow(const QString& name, const QList<int>& falseFlags = {})
{
    QVariantList row{name};
    for (int i = 1; i <= 15; ++i)
        row << (falseFlags.contains(i) ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
    return row;
}

// Ordered by id, so a comparison also checks that the rows kept their order.
QVariantList storedRows()
{
    return DatabaseBase::genericGetMapList(
               QStringLiteral("SELECT syrup, f1, f2, f3, f4, f12, f13, f14, f23, f24, f34, f123, f124, f134, "
                              "f234, f1234 FROM flavorCombos ORDER BY id"))
        .toList();
}

// The export must begin with exactly this line, and a file with any other first line is refused on
// load.
const QByteArray kHeader = "syrup,f1,f2,f3,f4,f12,f13,f14,f23,f24,f34,f123,f124,f134,f234,f1234\n";

} // namespace

class TstFlavorComboFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QSqlCipher::registerDriver();
        // The table object is held for the whole run, because it is what keeps this thread's
        // database connection alive.
        m_holder.reset(new TableFlavorCombos);
        QVERIFY(DatabaseHelper::initializeDatabase());
        // The scripts run directly, without a terminal window.
        qunsetenv("DISPLAY");
        m_drive = m_root.file(QStringLiteral("/media/quenwick/STICK"));
        QVERIFY(QDir().mkpath(m_drive));
    }

    void init()
    {
        // Each name tests one kind of text that must survive export and load unchanged: an
        // apostrophe, a comma with quotes, non-ASCII characters, and SQL text.
        QVERIFY(TableFlavorCombos::saveCombos(QVariantList{
            QVariant(comboRow(QStringLiteral("Dr Pepper's"), {3, 15})),
            QVariant(comboRow(QStringLiteral("Brand, \"Quoted\""), {1})),
            QVariant(comboRow(QStringLiteral("Crème brûlée ☕ Ω"))),
            QVariant(comboRow(QStringLiteral("x'); DROP TABLE flavorCombos; --"), {2, 4, 6})),
        }));
        m_rows = storedRows();
        QCOMPARE(m_rows.size(), 4);
    }

    // Export to the drive, empty the table, load the file back: the same rows.
    void roundTrip()
    {
        ScriptLauncher launcher;
        launcher.launchProgram(QStringLiteral("console-launch-fullscreen"),
                               {QStringLiteral("./Scripts/flavorComboExport.sh"), m_drive});
        QFile file(m_drive + QStringLiteral("/flavorCombos.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.startsWith(kHeader), text.constData());
        // One header line plus the four rows from init() gives five newlines.
        QCOMPARE(text.count('\n'), 5);
        // CSV quoting: the field is wrapped in quotes and its inner quotes are doubled, and the
        // first flag is FALSE because this row was built with {1}.
        QVERIFY(text.contains("\"Brand, \"\"Quoted\"\"\",FALSE,TRUE"));

        // Saving an empty list empties the table, so the rows that follow can only have come from
        // the loaded file.
        QVERIFY(TableFlavorCombos::saveCombos(QVariantList()));
        QVERIFY(storedRows().isEmpty());
        launcher.launchProgram(QStringLiteral("console-launch-fullscreen"),
                               {QStringLiteral("./Scripts/flavorComboLoad.sh"), file.fileName()});
        QCOMPARE(storedRows(), m_rows);
    }

    // Files that are refused leave the table as it was.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray row = "Cola,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE\n";
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("other header") << QByteArray("name,f1,f2,f3,f4,f12,f13,f14,f23,f24,f34,f123,f124,f134,f234,f1234\n") + row;
        QTest::newRow("flag YES") << kHeader + row + "Orange,YES,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE\n";
        QTest::newRow("short line") << kHeader + row + "Orange,TRUE,FALSE\n";
        QTest::newRow("no brand name") << kHeader + ",TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE\n";
        // The last flag is a quoted field holding SQL, so it is neither TRUE nor FALSE.
        QTest::newRow("statement as data") << kHeader + "a,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,\"TRUE'); DELETE FROM flavorCombos; --\"\n";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = m_drive + QStringLiteral("/refused.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // A refused file must end the script with status 1 and leave the table exactly as init()
        // left it.
        QCOMPARE(TestRoot::run(TidewellPaths::scriptsDir() + QStringLiteral("flavorComboLoad.sh"), {path}), 1);
        QCOMPARE(storedRows(), m_rows);
    }

    // A file of the user's naming, and a brand listed twice (its first line
    // counts).
    void oddFileNameAndDuplicate()
    {
        // The name holds an apostrophe, double quotes and $( ), so the script must take it as one
        // literal argument.
        const QString path = m_drive + QStringLiteral("/it's a \"combo\" $(file).csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kHeader);
        // The lines end in CR LF, which the load must accept.
        file.write("Cola,FALSE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE\r\n");
        file.write("Lemon,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,FALSE\r\n");
        file.write("Cola,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE,TRUE\r\n");
        file.close();
        QCOMPARE(TestRoot::run(TidewellPaths::scriptsDir() + QStringLiteral("flavorComboLoad.sh"), {path}), 0);
        // The first Cola line, with f1 FALSE, wins over the later all-TRUE Cola line; Lemon's
        // FALSE is the 15th flag, f1234.
        const QVariantList expected{QVariant(comboRow(QStringLiteral("Cola"), {1})),
                                    QVariant(comboRow(QStringLiteral("Lemon"), {15}))};
        QCOMPARE(storedRows(), expected);
    }

private:
    TestRoot m_root;
    std::unique_ptr<TableFlavorCombos> m_holder;
    QString m_drive;
    QVariantList m_rows;
};

QTEST_GUILESS_MAIN(TstFlavorComboFiles)
#include "tst_flavorcombofiles.moc"
