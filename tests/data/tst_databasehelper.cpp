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

// Checks how DatabaseHelper and DatabaseBase build tables from the defaults database, update them,
// restore them and reset the whole live database, working on an encrypted file under a private
// test root. initTestCase registers the SQLCipher driver once for the run. Before each test, init
// deletes the live database, reinstalls the defaults file and runs initializeDatabase, so every
// test starts from a freshly built database; cleanup then empties the collected system messages.
// The tests construct a DatabaseHelper, call the static methods, and read results back as row
// counts, table lists, create statements, full dumps and the integrity check. The two private
// helpers rebuild systemMessages with a chosen definition and three rows, and compare definitions
// by their sorted column texts.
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
    void tableOfAnotherVersionKeepsItsRows_data();
    void tableOfAnotherVersionKeepsItsRows();
    void missingDefaultsLoseNothing_data();
    void missingDefaultsLoseNothing();
    void missingColumnIsReported();
    void resetReplacesContentInPlace();
    void resetWhileAnotherProcessWrites();

private:
    static void recreateMessagesTable(const QString& create);
    static QStringList columnsOf(const QString& create);
    TestRoot m_root;
};

void StoreMaintenance::initTestCase()
{
    // Registered once, before the first init, so the driver is known by the time the live database
    // is first initialised.
    QSqlCipher::registerDriver();
    // Stops the whole run at once if the private install tree could not be set up, since every
    // path the tests use lies inside it.
    QVERIFY(m_root.isValid());
    // missingColumnIsReported expects this same application name in the name column of the warning
    // it reads back.
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    SqlQuery::lockRetryMs = 20;
}

void StoreMaintenance::init()
{
    // The order matters: the old live file goes first and the defaults are reinstalled next, so
    // the build below starts from clean defaults. Changes a previous test made to either file are
    // gone.
    QVERIFY(removeLiveDatabase());
    QVERIFY(reinstallDefaults());
    DatabaseHelper helper;
    // Every test therefore begins with a live database built from the defaults. Tests that need a
    // start with no database, such as freshRootBuildsEveryTableFromDefaults, delete it again
    // themselves.
    QVERIFY(DatabaseHelper::initializeDatabase());
}

void StoreMaintenance::cleanup()
{
    // The message list is static, so messages collected in one test would otherwise still be there
    // when the next test runs.
    SystemMessage::Status::_messages.clear();
}

// The column definitions of a create statement, in name order: two tables
// of equal columns in any order give the same.
QStringList StoreMaintenance::columnsOf(const QString& create)
{
    // The separator is a parenthesis or comma with any spaces around it. "CREATE TABLE t ( a INT
    // ,b TEXT)" splits into "CREATE TABLE t", "a INT" and "b TEXT", and mid(1) drops the table
    // clause. Spaces inside one definition, as in "id INTEGER PRIMARY KEY", are kept.
    static const QRegularExpression separators(QStringLiteral(" *[(,)] *"));
    QStringList parts = create.split(separators, Qt::SkipEmptyParts).mid(1);
    parts.sort();
    return parts;
}

// Leaves systemMessages with the given definition and exactly three rows, ids 1 to 3 named a, b
// and c. The insert names only id and name, so the definition must have both columns.
void StoreMaintenance::recreateMessagesTable(const QString& create)
{
    // A failing QVERIFY here returns only from this helper. The calling test then goes on and
    // fails at its own later checks.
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
    // Removes the database that init just built, so initializeDatabase below has to create every
    // table from the defaults file.
    QVERIFY(removeLiveDatabase());
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());

    const QString built = TestRoot::buildDir() + QStringLiteral("/tidewell_defaults.db");
    // The build's defaults database is attached to the live connection under the name built, so
    // its tables can be read. It is detached again before the live tables are listed, so its
    // tables are not counted among them.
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
    // The reverse direction: no live table may exist that the built defaults database lacks.
    for (const QString& table : live)
        QVERIFY2(builtTables.contains(table), qPrintable(table + " is not in the built defaults database"));

    QCOMPARE(language, QStringLiteral("english"));
    // The live dictionary holds exactly as many rows as the built one, so nothing was added to it
    // or lost.
    QCOMPARE(rows(QStringLiteral("dictionary")), builtDictionaryRows);
    QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("oneTimeDatabaseUpdateLevel")), QStringLiteral("1"));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// Changes made after the first initialisation, one dictionary value and one new message, must
// survive a second initializeDatabase. The full dump before and after has to be identical.
void StoreMaintenance::secondStartChangesNothing()
{
    DatabaseHelper helper;
    TableDictionary::setDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("5"));
    TableMessages::insertSystemMessage(QStringLiteral("Wrenchdeck"), QStringLiteral("Error"), QStringLiteral("kept"));
    const QString before = dump();
    QVERIFY(DatabaseHelper::initializeDatabase());
    QCOMPARE(dump(), before);
}

// Each row gives a systemMessages definition to rebuild the table with, the row count expected
// after genericUpdateTable, and whether the live text must stay exactly as written. Only the row
// that differs in spacing alone keeps its text. Rows with a missing, changed or extra column must
// end with the columns read before the rebuild.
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
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg INTEGER)" << 3
        << false;
    QTest::newRow("extra column")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg TEXT, x TEXT)"
        << 3 << false;
    QTest::newRow("missing and changed")
        << "CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type INTEGER, date TEXT)" << 3 << false;
}

void StoreMaintenance::updateTable()
{
    QFETCH(QString, create);
    QFETCH(int, rowsAfter);
    QFETCH(bool, keepsLiveDefinition);

    DatabaseHelper helper;
    // Read before the rebuild, so this is the definition init built from the defaults.
    const QString expected = createStatement(QStringLiteral("systemMessages"));
    recreateMessagesTable(create);

    QVERIFY(DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages")));
    QCOMPARE(rows(QStringLiteral("systemMessages")), rowsAfter);
    const QString after = createStatement(QStringLiteral("systemMessages"));
    if (keepsLiveDefinition) {
        QCOMPARE(after, create);
    } else {
        // Compared as sorted columns, so spacing and column order in the rebuilt statement do not
        // matter.
        QCOMPARE(columnsOf(after), columnsOf(expected));
    }
    // Row 2 still being named b shows the rows were carried over by id, not only counted.
    if (rowsAfter > 0)
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT name FROM systemMessages WHERE id = 2")),
                 QVariant(QStringLiteral("b")));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// A start on tables another version left: each gets this version's
// definition and keeps its rows in the columns both share; one whose rows
// do not fit that definition stays as it was, with a line saying why.
void StoreMaintenance::tableOfAnotherVersionKeepsItsRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("rowsAfter"); // "id:column" of every row, in id order
    QTest::addColumn<bool>("updated");      // false: the live definition stays

    const QString brands = QStringLiteral("brands");
    const QString ext = QStringLiteral("systemMessagesExt");
    // In the row lacking imageName, rowsAfter is read from position. The values 4, 2, 3 and 1
    // coming back under ids 1 to 4 show each value landed in the column of the same name.
    const QString mapping = QStringLiteral(
        "INSERT INTO brands (id, imageName, position) VALUES (1, 'a.png', '4'), (2, 'b.png', '2'), "
        "(3, 'c.png', '3'), (4, 'd.png', '1')");
    // The ids 7 and 9 leave a gap, so rowsAfter also shows that ids are kept rather than
    // renumbered.
    const QString messages = QStringLiteral("INSERT INTO systemMessagesExt (id, time, text) VALUES "
                                            "(7, 1700000000, 'logged an hour before'), (9, 1700003600, 'later')");

    QTest::newRow("brands with one column more")
        << brands << "CREATE TABLE brands (id INTEGER PRIMARY KEY, imageName TEXT, position TEXT, shelf INTEGER)"
        << mapping << "1:4,2:2,3:3,4:1" << true;
    QTest::newRow("brands lacking a column")
        << brands << "CREATE TABLE brands (id INTEGER PRIMARY KEY, position TEXT)"
        << "INSERT INTO brands (id, position) VALUES (1, '4'), (2, '2'), (3, '3'), (4, '1')" << "1:4,2:2,3:3,4:1"
        << true;
    QTest::newRow("brands with a changed type")
        << brands << "CREATE TABLE brands (id INTEGER PRIMARY KEY, imageName BLOB, position TEXT)" << mapping
        << "1:4,2:2,3:3,4:1" << true;
    QTest::newRow("systemMessagesExt with one column more")
        << ext
        << "CREATE TABLE systemMessagesExt (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER, level INTEGER, "
           "module INTEGER, state INTEGER, msg_id INTEGER, pending INTEGER, text TEXT, iot_synced INTEGER DEFAULT 0, "
           "element INTEGER, origin TEXT)"
        << messages << "7:logged an hour before,9:later" << true;
    // Text ids such as b1 are the case expected to fail. initializeDatabase then returns false,
    // and the table keeps this definition and its two rows.
    QTest::newRow("rows that do not fit the new definition")
        << brands << "CREATE TABLE brands (id TEXT PRIMARY KEY, imageName TEXT, position TEXT)"
        << "INSERT INTO brands VALUES ('b1', 'a.png', '4'), ('b2', 'b.png', '2')" << "b1:4,b2:2" << false;
}

void StoreMaintenance::tableOfAnotherVersionKeepsItsRows()
{
    QFETCH(QString, table);
    QFETCH(QString, create);
    QFETCH(QString, insert);
    QFETCH(QString, rowsAfter);
    QFETCH(bool, updated);

    DatabaseHelper helper;
    // Taken before the table is dropped, so this is the definition built from the defaults.
    const QString expected = createStatement(table);
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE %1").arg(table)));
    QVERIFY(DatabaseBase::genericQuery(create));
    QVERIFY(DatabaseBase::genericQuery(insert));
    // The sequence is raised to 20, above the highest id 9. The final insert must then get 21, not
    // 10, which shows the counter was carried over and not recomputed from the rows.
    if (table == QLatin1String("systemMessagesExt"))
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE sqlite_sequence SET seq = 20 WHERE name = ?"),
                                           QVariantList{table}));
    // A table set up after these is missing.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE pourTimes")));
    // Brands are compared through position and messages through text, matching the rowsAfter
    // strings of the data rows.
    const QString column = table == QLatin1String("brands") ? QStringLiteral("position") : QStringLiteral("text");
    // Produces "id:value" pairs in id order, joined by commas. For the brands rows this gives
    // "1:4,2:2,3:3,4:1".
    const QString values = QStringLiteral("SELECT group_concat(id || ':' || %1) FROM (SELECT * FROM %2 ORDER BY id)")
                               .arg(column, table);
    // Only the failing row prints the debug line that names the kept table. ignoreMessage keeps
    // that line out of the test log.
    if (!updated)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^table %1 kept as it was: ").arg(table)));

    // initializeDatabase reports false only for the table whose rows did not fit. The tables after
    // it are still set up, as the check below shows.
    QCOMPARE(DatabaseHelper::initializeDatabase(), updated);
    QCOMPARE(DatabaseBase::genericGetColumn(values).toString(), rowsAfter);
    if (updated)
        QCOMPARE(columnsOf(createStatement(table)), columnsOf(expected));
    else
        QCOMPARE(createStatement(table), create);
    // The tables after it were set up all the same.
    QVERIFY(tables().contains(QStringLiteral("pourTimes")));
    QCOMPARE(integrity(), QStringLiteral("ok"));
    if (table == QLatin1String("systemMessagesExt")) {
        // An id once handed out is not handed out again.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("INSERT INTO systemMessagesExt (text) VALUES ('new')")));
        // 21 is the raised sequence value 20 plus one.
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT id FROM systemMessagesExt WHERE text = 'new'"))
                     .toInt(),
                 21);
    }
}

// Two ways the defaults can lack systemMessages: the table is dropped from the defaults file, or
// the whole file is gone.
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
    // The live table differs from the other definitions in this file only in the type of msg.
    recreateMessagesTable(
        QStringLiteral("CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, date TEXT, msg BLOB)"));

    // Each call must report failure and leave the live table alone, rather than dropping it with
    // nothing to restore from.
    QVERIFY(!DatabaseBase::genericRestoreTable(QStringLiteral("systemMessages")));
    QVERIFY(!TableMessages::restoreTableDefaults());
    QVERIFY(!DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages")));
    if (removeFile)
        QVERIFY(!DatabaseHelper::restoreDatabaseDefaults());
    // The three rows from recreateMessagesTable are all still there.
    QCOMPARE(rows(QStringLiteral("systemMessages")), 3);
    // None of the calls created a missing defaults file or deleted an existing one.
    QCOMPARE(QFile::exists(defaults), !removeFile);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void StoreMaintenance::missingColumnIsReported()
{
    DatabaseHelper helper;
    QVERIFY(DatabaseBase::genericColumnExists(QStringLiteral("systemMessages"), QStringLiteral("msg")));
    // The column lookup is case-sensitive: msg is found, Msg is not.
    QVERIFY(!DatabaseBase::genericColumnExists(QStringLiteral("systemMessages"), QStringLiteral("Msg")));
    const QVariantList rows = DatabaseBase::genericGetMapList(
        QStringLiteral("SELECT name, type, msg FROM systemMessages")).toList();
    // The only row is the warning logged by the failed Msg lookup, and its message text names the
    // table.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toStringList(),
             QStringList({"Wrenchdeck", "Warning", "Database column does not exist- [systemMessages]"}));
    // A column name holding a semicolon and a keyword is refused, and genericAddColumn returns
    // false.
    QVERIFY(!DatabaseBase::genericAddColumn(QStringLiteral("systemMessages"), QStringLiteral("a; DROP"), "TEXT"));
}

void StoreMaintenance::resetReplacesContentInPlace()
{
    DatabaseHelper helper;
    // The dump of the freshly built database, which the reset must bring back exactly.
    const QString defaults = dump();
    // Four kinds of change the reset must undo: an extra table, a changed dictionary value, a new
    // message, and a table with a different definition.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("CREATE TABLE strayTable (a TEXT)")));
    TableDictionary::setDictionaryValue(QStringLiteral("language"), QStringLiteral("german"));
    TableMessages::insertSystemMessage(QStringLiteral("Wrenchdeck"), QStringLiteral("Error"), QStringLiteral("gone"));
    recreateMessagesTable(QStringLiteral("CREATE TABLE systemMessages (id INTEGER PRIMARY KEY, name TEXT)"));

    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(TidewellPaths::liveDatabaseFile()).constData(), &before), 0);
    QVERIFY(DatabaseHelper::restoreDatabaseDefaults());
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(TidewellPaths::liveDatabaseFile()).constData(), &after), 0);

    // The same inode means the reset rewrote the existing file in place instead of deleting it and
    // creating a new one.
    QCOMPARE(after.st_ino, before.st_ino);
    // Equal dumps also show the stray table is gone and systemMessages has its defaults definition
    // again.
    QCOMPARE(dump(), defaults);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// The pour program keeps writing while the service program resets: its
// writes land in the reset database, which stays intact.
void StoreMaintenance::resetWhileAnotherProcessWrites()
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    // Starts the helper program as a separate process. It prints one line for each message it has
    // committed.
    writer.start(helper(), {QStringLiteral("write"), QStringLiteral("w"), QStringLiteral("-1"), QStringLiteral("5")});
    QVERIFY(writer.waitForStarted());

    QStringList committed;
    // Collects each line's text after its first word and stops once count lines are in. It returns
    // false if the writer stops running first.
    auto readUntil = [&](int count) {
        while (committed.size() < count && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(100);
            while (writer.canReadLine())
                committed << QString::fromUtf8(writer.readLine()).trimmed().section(QLatin1Char(' '), 1);
        }
        return committed.size() >= count;
    };
    // Twenty commits before the reset ensure the reset meets a writer that is already active.
    QVERIFY(readUntil(20));

    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::restoreDatabaseDefaults());
    const int atReset = committed.size();
    // Forty more commits after the reset show the writer keeps working on the reset database.
    QVERIFY(readUntil(atReset + 40));
    writer.kill();
    writer.waitForFinished();

    const QVariantList stored = DatabaseBase::genericGetColumnList(
        QStringLiteral("SELECT msg FROM systemMessages WHERE name = 'crash'"));
    // The last twenty messages were committed after the reset, so each of them must be stored.
    for (const QString& row : committed.mid(committed.size() - 20))
        QVERIFY2(stored.contains(row), qPrintable(row));
    // Fewer stored rows than committed lines shows that the writes made before the reset were
    // removed by it.
    QVERIFY(stored.size() < committed.size());
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(StoreMaintenance)
#include "tst_databasehelper.moc"
