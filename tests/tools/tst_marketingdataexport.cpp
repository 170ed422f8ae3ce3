// The sales-data export on a real encrypted database: both CSV files byte
// for byte for a small fixture, the "Unknown" brand, quoting of exactly the
// fields that need it, clearing, and drives that are full or read-only
// (tmpfs mounts in a private mount namespace; skipped when not root).
#include "clock.h"
#include "databasehelper.h"
#include "marketingdataexport.h"
#include "qsqlcipherdriver.h"
#include "systemmessage.h"
#include "tablemessages.h"
#include "tablestats.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Set in main only when the effective user is root and both the unshare and the private remount of
// "/" succeed; fullAndReadOnlyDrives skips every row while it is false.
bool g_ownMounts = false; // the process runs in a mount namespace of its own

// Expected Values file: the brand and flavour syrups in id order, then the water table. The syrup
// of type 'water' inserted in init does not appear, and MW is listed although no syrup uses it.
const QByteArray kValues = "Type,Syrup Name,Syrup Ratio,Water Type\n"
                           "brand,Cola,5.0,CW\n"
                           "brand,Iced Tea,6.0,PW\n"
                           "flavor,Cherry,50.0,NW\n"
                           "Type,Water Name,Flow rate\n"
                           "PW,Plain Water,2.5\n"
                           "CW,Carb Water,2.5\n"
                           "MW,Mid-Carb Water,2.5\n";

const QByteArray kDataHeader = "Brand Name,Flavor List,Drink Ounces,Count,Milliseconds,Water Type,Date Time\n";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that is absent or unreadable yields a marker that no expected content equals, so the
    // comparison prints it instead of an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool sql(const QString& text)
{
    return DatabaseBase::genericQuery(text);
}

QDateTime at(int day, int hour, int minute)
{
    // Only the day, hour and minute vary between tests; the year and month are fixed.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

} // namespace

class TestMarketingExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseHelper> m_db;
    MarketingDataExport m_export;

    // The tests append file names straight onto this folder, so it has to end with a separator.
    QString drive(const QString& name) const { return MarketingDataExport::targetFolder(name); }

    // Returns the text of every stored system message in insertion order. Each row comes back as a
    // list, and its first value is the msg column.
    QStringList messages() const
    {
        QStringList texts;
        const QVariantList rows =
            DatabaseBase::genericGetMapList(QStringLiteral("SELECT msg FROM systemMessages ORDER BY id")).toList();
        for (const QVariant& r : rows)
            texts << r.toList().value(0).toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The driver is registered before any database is opened, because the database is
        // encrypted.
        QSqlCipher::registerDriver();
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        m_db = std::make_unique<DatabaseHelper>();
        QVERIFY(DatabaseHelper::initializeDatabase());
        QVERIFY(QDir().mkpath(drive(QStringLiteral("USB1"))));
        // The clock is frozen, so every export in this test writes the same file names; this is
        // why a second export in the same test overwrites the first.
        Clock::setNow(at(5, 14, 7));
    }

    void cleanupTestCase() { Clock::reset(); }

    void init()
    {
        // Three syrups, one of them a flavour, and the default waters.
        QVERIFY(sql(QStringLiteral("DELETE FROM syrups")));
        // Replaces all syrups on every test, so each test starts from the same ids (1, 6 and 8)
        // whatever an earlier test deleted or renamed.
        QVERIFY(sql(QStringLiteral(
            "INSERT INTO syrups (id, type, name, imageName, ratio, leftValves, rightValves, waterValves) VALUES "
            "(1, 'brand', 'Cola', '', '5.0', '1', '', 'CW'), (6, 'brand', 'Iced Tea', '', '6.0', '', '8', 'PW'), "
            "(8, 'flavor', 'Cherry', '', '50.0', '1', '', 'NW'), (20, 'water', 'Soda', '', '', '', '', 'CW')")));
        QVERIFY(TableStats::restoreTableDefaults());
        // Both the stored messages and the in-memory status list are emptied, so messages() only
        // sees what the current test produced.
        TableMessages::clearSystemMessages();
        SystemMessage::Status::_messages.clear();
        // The export folder is emptied so that entryList in exportFixture sees only this test's
        // two files.
        for (const QString& f : QDir(drive(QStringLiteral("USB1"))).entryList(QDir::Files))
            QFile::remove(drive(QStringLiteral("USB1")) + f);
    }

    // Quoting applies only to a comma, a double quote, a line feed or a carriage return. Quotes
    // inside are doubled. A semicolon or apostrophe passes unchanged, and an empty text stays
    // empty rather than becoming "".
    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Cola Zero 0.5" << "Cola Zero 0.5";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("semicolon and apostrophe") << "Joe's; best" << "Joe's; best";
        QTest::newRow("comma") << "Cola, Classic" << "\"Cola, Classic\"";
        QTest::newRow("double quote") << "Cherry \"Red\"" << "\"Cherry \"\"Red\"\"\"";
        QTest::newRow("line feed") << "two\nlines" << "\"two\nlines\"";
        QTest::newRow("carriage return") << "two\rlines" << "\"two\rlines\"";
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(MarketingDataExport::csvField(text), field);
    }

    void exportFixture()
    {
        // "0" stands for no flavour, as the pour program records it.
        QVERIFY(TableStats::recordPour("6", {"0"}, at(5, 10, 20), 1, 1000));
        // This pour's brand and flavour carry different water types (CW and NW); the expected row
        // shows CW, the brand's.
        QVERIFY(TableStats::recordPour("1", {"8"}, at(5, 9, 40), 1, 1000));
        QVERIFY(TableStats::recordPour("1", {"0"}, at(4, 23, 59), 2, 2000));

        // exportData writes both files in one call. entryList sorts by name, which puts Data
        // before Values.
        QVERIFY(m_export.exportData(QStringLiteral("USB1")));
        QCOMPARE(QDir(drive(QStringLiteral("USB1"))).entryList(QDir::Files),
                 (QStringList{"Marketing-Data-03-05-2024-1407.csv", "Marketing-Values-03-05-2024-1407.csv"}));
        QCOMPARE(readFile(drive("USB1") + "Marketing-Values-03-05-2024-1407.csv"), kValues);
        // Rows come out in time order, not recording order, and each time is cut to the hour
        // (23:59 becomes 23:00). The ounces match flow rate times seconds times one plus the
        // reciprocal of each syrup ratio: 2.5 × 2 × (1 + 1/5) = 6, 2.5 × 1 × (1 + 1/5 + 1/50) =
        // 3.05, and 2.5 × (1 + 1/6) ≈ 2.91667. A flavour of "0" leaves the Flavor List empty.
        QCOMPARE(readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv"),
                 kDataHeader + "Cola,,6,2,2000,CW,2024-03-04 23:00:00\n"
                               "Cola,Cherry,3.05,1,1000,CW,2024-03-05 09:00:00\n"
                               "Iced Tea,,2.91667,1,1000,PW,2024-03-05 10:00:00\n");
        QCOMPARE(messages(), QStringList());
    }

    void emptyStatisticsAndClearing()
    {
        // With no recorded pours, exportMarketingData still writes the data file, holding only the
        // header line.
        QVERIFY(m_export.exportMarketingData(QStringLiteral("USB1")));
        QCOMPARE(readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv"), kDataHeader);

        QVERIFY(TableStats::recordPour("1", {"0"}, at(5, 9, 0), 1, 1000));
        QVERIFY(m_export.exportMarketingData(QStringLiteral("USB1")));
        QVERIFY(readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv") != kDataHeader);
        m_export.clearMarketingData();
        // A second export in the same minute overwrites the first.
        QVERIFY(m_export.exportMarketingData(QStringLiteral("USB1")));
        QCOMPARE(readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv"), kDataHeader);

        // No drive chosen: nothing written, no message.
        QVERIFY(!m_export.exportData(QString()));
        QCOMPARE(messages(), QStringList());
    }

    void deletedSyrupIsUnknown()
    {
        // The pour is recorded before its syrup is deleted, so the statistics refer to an id that
        // no longer exists.
        QVERIFY(TableStats::recordPour("6", {"0"}, at(5, 10, 0), 3, 3000));
        QVERIFY(sql(QStringLiteral("DELETE FROM syrups WHERE id = 6")));
        QVERIFY(m_export.exportMarketingData(QStringLiteral("USB1")));
        const QList<QByteArray> lines = readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv").split('\n');
        // Three parts: the header, one row, and the empty piece after the final newline.
        QCOMPARE(lines.size(), 3);
        // No syrup: no ratio, no water line, no volume.
        QCOMPARE(lines.at(1), QByteArray("Unknown,,0,3,3000,,2024-03-05 10:00:00"));
    }

    void namesThatNeedQuotes()
    {
        QVERIFY(sql(QStringLiteral("UPDATE syrups SET name = 'Cola, Classic' WHERE id = 1")));
        QVERIFY(sql(QStringLiteral("UPDATE syrups SET name = 'Cherry \"Red\"' WHERE id = 8")));
        // The line feed in the water's display name forces quoting in the Values file, just as the
        // comma and quote do for the syrup names.
        QVERIFY(sql(QStringLiteral("UPDATE waterMapping SET userDefinedName = 'Plain\nWater' WHERE name = 'PW'")));
        QVERIFY(TableStats::recordPour("1", {"8"}, at(5, 9, 40), 1, 1000));
        QVERIFY(m_export.exportData(QStringLiteral("USB1")));
        QByteArray values = kValues;
        values.replace("brand,Cola,", "brand,\"Cola, Classic\",");
        values.replace("flavor,Cherry,", "flavor,\"Cherry \"\"Red\"\"\",");
        values.replace("PW,Plain Water,", "PW,\"Plain\nWater\",");
        QCOMPARE(readFile(drive("USB1") + "Marketing-Values-03-05-2024-1407.csv"), values);
        QCOMPARE(readFile(drive("USB1") + "Marketing-Data-03-05-2024-1407.csv"),
                 kDataHeader + "\"Cola, Classic\",\"Cherry \"\"Red\"\"\",3.05,1,1000,CW,2024-03-05 09:00:00\n");
        // The water name is set back here because later tests compare the Values file against
        // kValues.
        QVERIFY(sql(QStringLiteral("UPDATE waterMapping SET userDefinedName = 'Plain Water' WHERE name = 'PW'")));
    }

    void fullAndReadOnlyDrives_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("full") << false;
        QTest::newRow("read-only") << true;
    }

    void fullAndReadOnlyDrives()
    {
        QFETCH(bool, readOnly);
        if (!g_ownMounts)
            QSKIP("needs root for a mount namespace of its own");
        // Each case mounts its own folder, so the read-only row never inherits the full row's
        // filler file.
        const QString name = readOnly ? QStringLiteral("RO") : QStringLiteral("FULL");
        const QString dir = drive(name);
        QVERIFY(QDir().mkpath(dir));
        const QByteArray path = QFile::encodeName(dir);
        // A 64 KB tmpfs is mounted over the drive folder. With MS_RDONLY every create fails;
        // otherwise the loop below fills it.
        QVERIFY2(::mount("tmpfs", path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k") == 0,
                 strerror(errno));
        if (!readOnly) {
            // Fill it up.
            QFile filler(dir + QStringLiteral("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Blocks are written until a write comes up short or a flush fails, which means the 64
            // KB are used up.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        QVERIFY(TableStats::recordPour("1", {"0"}, at(5, 9, 0), 1, 1000));

        // The result is kept and the tmpfs is unmounted before any check, because a failing
        // QVERIFY returns at once and would leave the mount in place over the folder.
        const bool exported = m_export.exportData(name);
        ::umount(path.constData());
        QVERIFY(!exported);
        const QStringList texts = messages();
        QCOMPARE(texts.size(), 1);
        // The Values file is the one named in the message, so the export stops at that file.
        // Exactly one message is stored.
        QVERIFY2(texts.first().startsWith("Marketing Export failed- [Marketing-Values-03-05-2024-1407.csv - "),
                 qPrintable(texts.first()));
        // The prefix alone is about 66 characters, so a length over 70 requires error text between
        // the file name and the closing bracket.
        QVERIFY2(texts.first().endsWith("]") && texts.first().size() > 70, qPrintable(texts.first()));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists: a mount namespace of this process alone, so
    // the tmpfs drives never show outside it.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        g_ownMounts = true;
    // The application object is created only after the namespace attempt, in line with the rule
    // above that no thread may exist yet.
    QCoreApplication app(argc, argv);
    TestMarketingExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_marketingdataexport.moc"
