// Table maintenance from the defaults database: initialisation of a fresh
// and of an existing database, table updates and restores, and the reset of
// the whole database, against a real SQLCipher file of a private install tree.
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "storetest.h"
#include "systemmessage.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "testroot.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace StoreTest;

class StoreMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshRootBuildsEveryTableFromDefaults();
    void secondStartChangesNothing();
    void updateTable_data();
    void updateTable();
    void missingDefaultsLoseNothing_data();
    void missingDefaultsLoseNothing();
    void missingColumnIsReported();
    void resetReplacesContentInPlace();
    void resetWhileAnotherProcessWrites();

private:
    static void recreateMessagesTable(const QString& create);
    TestRoot m_root;
};

void StoreMaintenance::initTestCase()
{
    QSqlCipher::registerDriver();
    QVERIFY(m_root.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    SqlQuery::lockRetryMs = 20;
}

void StoreMaintenance::init()
{
    QVERIFY(removeLiveDatabase());
    QVERIFY(reinstallDefaults());
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());
}

void StoreMaintenance::cleanup()
{
    SystemMessage::Status::_messages.clear();
}

void StoreMaintenance::recreateMessagesTable(const QString& create)
{
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE systemMessages")));
    QVERIFY(DatabaseBase::genericQuery(create));
    QVERIFY(DatabaseBase::genericQuery(
        QStringLiteral("INSERT INTO systemMessages (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')")));
}

// Every table an initializeTable names must be in the built defaults
// database: on a fresh root each one is restored from there, and a missing
// one fails the initialisation.
void StoreMaintenance::freshRootBuildsEveryTableFromDefaults()
{
    QVERIFY(removeLiveDatabase());
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());

    const QString built = TestRoot::buildDir() + QStringLiteral("/tidewell_defaults.db");
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("ATTACH DATABASE ? AS built KEY ''"), QVariantList{built}));
    const QVariantList builtTables = DatabaseBase::genericGetColumnList(
        QStringLiteral("SELECT name FROM built.sqlite_master WHERE type = 'table'"));
    const QString language = DatabaseBase::genericGetColumn(
        QStringLiteral("SELECT value FROM built.dictionary WHERE name = 'language'")).toString();
    const int builtDictionaryRows = DatabaseBase::genericGetColumn(
        QStringLiteral("SELECT count(*) FROM built.dictionary")).toInt();
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DETACH DATABASE built")));

    const QStringList live = tables();
    for (const QString& table : {QStringLiteral("dictionary"), QStringLiteral("systemMessages")})
        QVERIFY2(live.contains(table), qPrintable(table));
    for (const QString& table : live)
        QVERIFY2(builtTables.contains(table), qPrintable(table + " is not in the built defaults database"));

    QCOMPARE(language, QStringLiteral("english"));
    QCOMPARE(rows(QStringLiteral("dictionary")), builtDictionaryRows);
    QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("oneTimeDatabaseUpdateLevel")), QStringLiteral("1"));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void StoreMaintenance::secondStartChangesNothing()
{
    DatabaseHelper helper;
    TableDictionary::setDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("5"));
    TableMessages::insertSystemMessage(QStringLiteral("Wrenchdeck"), QStringLiteral("Error"), QStringLiteral("kept"));
    const QString before = dump();
    QVERIFY(DatabaseHelper::initializeDatabase());
    QCOMPARE(dump(), before);
}

void StoreMaintenance::updateTable_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("keepsLiveDefinition");

    QTest::newRow("spacing only")
        << "CREATE TABLE systemMessages ( id INTEGER PRIMARY KEY ,name TEXT,type TEXT , date TEXT,msg TEXT )" << 3
        << true;
    QTest::newRow("two columns missing")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT)" << 3 << false;
    QTest::newRow("changed column")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg INTEGER)" << 0
        << false;
    QTest::newRow("extra column")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg TEXT, x TEXT)"
        << 0 << false;
    QTest::newRow("missing and changed")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type INTEGER, date TEXT)" << 0 << false;
}

void StoreMaintenance::updateTable()
{
    QFETCH(QString, create);
    QFETCH(int, rowsAfter);
    QFETCH(bool, keepsLiveDefinition);

    DatabaseHelper helper;
    const QString expected = createStatement(QStringLiteral("systemMessages"));
    recreateMessagesTable(create);

    QVERIFY(DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages")));
    QCOMPARE(rows(QStringLiteral("systemMessages")), rowsAfter);
    const QString after = createStatement(QStringLiteral("systemMessages"));
    if (keepsLiveDefinition) {
        QCOMPARE(after, create);
    } else {
        // Same columns and definitions as the defaults, in any order.
        static const QRegularExpression separators(QStringLiteral(" *[(,)] *"));
        QStringList a = after.split(separators, Qt::SkipEmptyParts).mid(1);
        QStringList e = expected.split(separators, Qt::SkipEmptyParts).mid(1);
        a.sort();
        e.sort();
        QCOMPARE(a, e);
    }
    if (rowsAfter > 0)
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT name FROM systemMessages WHERE id = 2")),
                 QVariant(QStringLiteral("b")));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void StoreMaintenance::missingDefaultsLoseNothing_data()
{
    QTest::addColumn<bool>("removeFile");
    QTest::newRow("defaults without the table") << false;
    QTest::newRow("no defaults file") << true;
}

void StoreMaintenance::missingDefaultsLoseNothing()
{
    QFETCH(bool, removeFile);
    const QString defaults = TidewellPaths::defaultsDatabaseFile();
    if (removeFile)
        QVERIFY(QFile::remove(defaults));
    else
        QCOMPARE(TestRoot::run(QStringLiteral("sqlcipher"), {defaults, QStringLiteral("DROP TABLE systemMessages;")}), 0);

    DatabaseHelper helper;
    recreateMessagesTable(
        QStringLiteral("CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg BLOB)"));

    QVERIFY(!DatabaseBase::genericRestoreTable(QStringLiteral("systemMessages")));
    QVERIFY(!TableMessages::restoreTableDefaults());
    QVERIFY(!DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages")));
    if (removeFile)
        QVERIFY(!DatabaseHelper::restoreDatabaseDefaults());
    QCOMPARE(rows(QStringLiteral("systemMessages")), 3);
    QCOMPARE(QFile::exists(defaults), !removeFile);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void StoreMaintenance::missingColumnIsReported()
{
    DatabaseHelper helper;
    QVERIFY(DatabaseBase::genericColumnExists(QStringLiteral("systemMessages"), QStringLiteral("msg")));
    QVERIFY(!DatabaseBase::genericColumnExists(QStringLiteral("systemMessages"), QStringLiteral("Msg")));
    const QVariantList rows = DatabaseBase::genericGetMapList(
        QStringLiteral("SELECT name, type, msg FROM systemMessages")).toList();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toStringList(),
             QStringList({"Wrenchdeck", "Warning", "Database column does not exist- [systemMessages]"}));
    QVERIFY(!DatabaseBase::genericAddColumn(QStringLiteral("systemMessages"), QStringLiteral("a; DROP"), "TEXT"));
}

void StoreMaintenance::resetReplacesContentInPlace()
{
    DatabaseHelper helper;
    const QString defaults = dump();
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("CREATE TABLE strayTable (a TEXT)")));
    TableDictionary::setDictionaryValue(QStringLiteral("language"), QStringLiteral("german"));
    TableMessages::insertSystemMessage(QStringLiteral("Wrenchdeck"), QStringLiteral("Error"), QStringLiteral("gone"));
    recreateMessagesTable(QStringLiteral("CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT)"));

    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(TidewellPaths::liveDatabaseFile()).constData(), &before), 0);
    QVERIFY(DatabaseHelper::restoreDatabaseDefaults());
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(TidewellPaths::liveDatabaseFile()).constData(), &after), 0);

    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(dump(), defaults);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// The pour program keeps writing while the service program resets: its
// writes land in the reset database, which stays intact.
void StoreMaintenance::resetWhileAnotherProcessWrites()
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(helper(), {QStringLiteral("write"), QStringLiteral("w"), QStringLiteral("-1"), QStringLiteral("5")});
    QVERIFY(writer.waitForStarted());

    QStringList committed;
    auto readUntil = [&](int count) {
        while (committed.size() < count && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(100);
            while (writer.canReadLine())
                committed << QString::fromUtf8(writer.readLine()).trimmed().section(QLatin1Char(' '), 1);
        }
        return committed.size() >= count;
    };
    QVERIFY(readUntil(20));

    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::restoreDatabaseDefaults());
    const int atReset = committed.size();
    QVERIFY(readUntil(atReset + 40));
    writer.kill();
    writer.waitForFinished();

    const QVariantList stored = DatabaseBase::genericGetColumnList(
        QStringLiteral("SELECT msg FROM systemMessages WHERE name = 'crash'"));
    for (const QString& row : committed.mid(committed.size() - 20))
        QVERIFY2(stored.contains(row), qPrintable(row));
    QVERIFY(stored.size() < committed.size());
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(StoreMaintenance)
#include "tst_databasehelper.moc"
