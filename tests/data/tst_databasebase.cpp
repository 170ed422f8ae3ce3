// The encrypted store's base: per-thread connections, the locked retry,
// the generic operations and the settings store, on a real SQLCipher file;
// a start on a store that cannot be used.
#include "databasebase.h"
#include "databasehelper.h"
#include "logcapture.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "storehealth.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopedPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Runs SQL through the sqlcipher command-line tool with the live key.
QByteArray cli(const QString& file, const QString& sql, const QString& key = QStringLiteral("t1dew3ll%"))
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {file});
    p.waitForStarted();
    if (!key.isEmpty())
        p.write(QStringLiteral("PRAGMA key='%1';\n").arg(key).toUtf8());
    p.write(sql.toUtf8() + "\n");
    // Closing stdin lets the tool reach end of input and exit. stdout and stderr are joined so
    // callers can search either one.
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

} // namespace

// The slots run in declaration order against one live file. The rows in t3 and the dictionary keys
// written by earlier cases are counted and reused by later ones, such as the three t3 rows in
// connectionOutlivesOneObject.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        QVERIFY(m_root.isValid());
        // This table object keeps the thread's connection for the whole case. The two tables are
        // then created directly on the fresh store.
        m_table.reset(new TableDictionary);
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("CREATE TABLE dictionary (id INTEGER PRIMARY KEY, name TEXT, value TEXT)")));
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("CREATE TABLE t3 (id INTEGER PRIMARY KEY, a TEXT, b REAL)")));
    }

    void liveFileIsEncrypted()
    {
        // Writes a known value, then checks the file four ways: a plain SQLite file would begin
        // with "SQLite format 3", the keyed tool finds the value, the unkeyed tool does not, and
        // plain sqlite3 exits non-zero.
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("probe"), QStringLiteral("visible")));
        QFile f(TidewellPaths::liveDatabaseFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();
        QVERIFY(cli(f.fileName(), QStringLiteral("SELECT value FROM dictionary WHERE name='probe';"))
                    .contains("visible"));
        QVERIFY(!cli(f.fileName(), QStringLiteral("SELECT value FROM dictionary;"), QString()).contains("visible"));
        QProcess plain;
        plain.start(QStringLiteral("sqlite3"), {f.fileName(), QStringLiteral("SELECT count(*) FROM dictionary;")});
        QVERIFY(plain.waitForFinished(10000));
        QVERIFY(plain.exitCode() != 0);
    }

    void settingsRoundTrip_data()
    {
        // The rows cover quotes that could close an SQL string, %1 and %2 that QString::arg would
        // replace, non-ASCII text and an empty string.
        QTest::addColumn<QString>("value");
        QTest::newRow("injection") << QStringLiteral("x', name='rebootHour");
        QTest::newRow("apostrophes") << QStringLiteral("it's Bob's");
        QTest::newRow("placeholder") << QStringLiteral("%1 and %2");
        QTest::newRow("non-ascii") << QStringLiteral("Crème brûlée — 冷饮");
        QTest::newRow("empty") << QString(QLatin1String(""));
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, value);
        // rebootHour is set beforehand and checked afterwards, so a value that rewrote other rows
        // would show. A count of 1 shows repeated writes do not add rows.
        TableDictionary::setDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2"));
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("roundTrip"), value));
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("roundTrip")), value);
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("rebootHour")), QStringLiteral("2"));
        QCOMPARE(DatabaseBase::genericGetColumn(
                     QStringLiteral("SELECT count(*) FROM dictionary WHERE name='roundTrip'")).toInt(), 1);
    }

    void typedReadsWithDefaults()
    {
        // An absent key stores its default once; later reads return the stored value.
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("newKey"), QStringLiteral("first")),
                 QStringLiteral("first"));
        // The second default "second" is ignored because "first" was stored by the first read.
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("newKey"), QStringLiteral("second")),
                 QStringLiteral("first"));
        QCOMPARE(DatabaseBase::genericGetColumn(
                     QStringLiteral("SELECT count(*) FROM dictionary WHERE name='newKey'")).toInt(), 1);

        TableDictionary::setDictionaryValue(QStringLiteral("flag"), QStringLiteral("TrUe"));
        // Booleans read true for "true" in any case, so "TrUe" is true. "1" is false even when the
        // default is true.
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("flag"), false), true);
        TableDictionary::setDictionaryValue(QStringLiteral("flag"), QStringLiteral("1"));
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("flag"), true), false);
        TableDictionary::setDictionaryValue(QStringLiteral("num"), QStringLiteral("12abc"));
        // A stored "12abc" converts to 0 rather than falling back to the default 7. An absent key
        // returns 7 and stores it, so the text read that follows gives "7".
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("num"), 7), 0);
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("absentNum"), 7), 7);
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("absentNum")), QStringLiteral("7"));
        TableDictionary::setDictionaryValue(QStringLiteral("boolWrite"), true);
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("boolWrite")), QStringLiteral("true"));

        // An existing empty value is returned as it is; the default is not stored.
        TableDictionary::setDictionaryValue(QStringLiteral("emptyKey"), QString(QLatin1String("")));
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("emptyKey"), QStringLiteral("dflt")), QString());
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("emptyKey")), QString());
    }

    void genericOperations()
    {
        // t3 is emptied so the ids and counts below start from a known set: ids 1 and 40000.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM t3")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("INSERT INTO t3 VALUES(1, ?, ?)"),
                                           QVariantList{QStringLiteral("k'ey"), 1.5}));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("INSERT INTO t3 VALUES(40000, 'key', NULL)")));
        // genericGetID returns -1 both when no row matches and when the statement fails.
        QCOMPARE(DatabaseBase::genericGetID(QStringLiteral("SELECT id FROM t3 WHERE id > 100")), 40000);
        QCOMPARE(DatabaseBase::genericGetID(QStringLiteral("SELECT id FROM t3 WHERE id < 0")), -1);
        QCOMPARE(DatabaseBase::genericGetID(QStringLiteral("SELECT nothing FROM nowhere")), -1);
        QCOMPARE(DatabaseBase::genericGetIDs(QStringLiteral("SELECT id FROM t3 ORDER BY id")),
                 (QVariantList{1, 40000}));
        // A NULL column and a failing statement both read as an empty string.
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT b FROM t3 WHERE id=40000")).toString(),
                 QString());
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT broken")).toString(), QString());
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT a FROM t3 WHERE a = ?"),
                                                QVariantList{QStringLiteral("k'ey")}).toString(),
                 QStringLiteral("k'ey"));
        // A second argument that is not a list is ignored, as the pages pass "leaveOpen".
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM t3"),
                                                QStringLiteral("leaveOpen")).toInt(), 2);
        // An UPDATE that matches no row still succeeds. Only an UPDATE on a table that does not
        // exist fails.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE t3 SET a='x' WHERE id=-5")));
        QVERIFY(!DatabaseBase::genericQuery(QStringLiteral("UPDATE nowhere SET a=1")));

        const QVariantList rows = DatabaseBase::genericGetMapList(QStringLiteral("SELECT * FROM t3 ORDER BY id")).toList();
        QCOMPARE(rows.size(), 2);
        // genericGetMapList keeps the column types: 1 stays an int and 1.5 a double, while
        // getRowAsList below turns every value into a string.
        QCOMPARE(rows.at(0).toList(), (QVariantList{1, QStringLiteral("k'ey"), 1.5}));

        QCOMPARE(DatabaseBase::getRowAsList(QStringLiteral("t3"), 1),
                 (QVariantList{QStringLiteral("1"), QStringLiteral("k'ey"), QStringLiteral("1.5")}));
        // The size grows by three, t3's column count, per matching row. One 'key' row gives 4, two
        // give 7, and an empty column name takes all three rows for 10.
        const QVariantList two = DatabaseBase::getRowAsList(QStringLiteral("t3"), QStringLiteral("a"), QStringLiteral("key"));
        QCOMPARE(two.size(), 4);
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("INSERT INTO t3 VALUES(2, 'key', 2)")));
        QCOMPARE(DatabaseBase::getRowAsList(QStringLiteral("t3"), QStringLiteral("a"), QStringLiteral("key")).size(), 7);
        QCOMPARE(DatabaseBase::getRowAsList(QStringLiteral("t3"), QString()).size(), 10);
        // Names that are not plain identifiers never reach the SQL text.
        QVERIFY(DatabaseBase::getRowAsList(QStringLiteral("t3; DROP TABLE t3"), 1).isEmpty());
        // A column name with quotes and a comment marker gives an empty list. The count of 3 that
        // follows shows t3 still has every row.
        QVERIFY(DatabaseBase::getRowAsList(QStringLiteral("t3"), QStringLiteral("a='' OR 1=1 --"), QString()).isEmpty());
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM t3")).toInt(), 3);
    }

    // Destroying one table object must not close the connection under a
    // live query of another object of the same thread.
    void connectionOutlivesOneObject()
    {
        // A second table object on the same thread is destroyed while the query is part way
        // through. The query must still walk all three rows: 1, 2 and 40000.
        QScopedPointer<TableDictionary> other(new TableDictionary);
        DatabaseBase::openDatabase();
        SqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("SELECT id FROM t3 ORDER BY id")));
        QVERIFY(q.exec());
        QVERIFY(q.query->next());
        other.reset();
        int rows = 1;
        while (q.query->next())
            ++rows;
        QCOMPARE(rows, 3);
    }

    // A statement waits while another process holds the lock and goes on as
    // soon as it is released; other errors fail at once.
    void lockedRetry()
    {
        // The holder commits by itself: this thread is blocked in the retry.
        QProcess holder;
        // %% is printf's escape for a percent sign, and %1 is filled by arg with the live file's
        // path. The holder prints the marker only once BEGIN EXCLUSIVE has taken the lock, then
        // sleeps 1.2 s before committing.
        const QString script = QStringLiteral(
            "{ printf \"PRAGMA key='t1dew3ll%%';\\nBEGIN EXCLUSIVE;\\nINSERT INTO t3 VALUES(99, 'held', 0);\\n"
            "SELECT 'locked-now';\\n\"; sleep 1.2; printf 'COMMIT;\\n'; } | sqlcipher '%1'")
                                   .arg(TidewellPaths::liveDatabaseFile());
        holder.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        QVERIFY(holder.waitForStarted());
        // qWaitFor runs the event loop and polls the holder's output for up to 10 s until the
        // marker appears.
        QVERIFY(QTest::qWaitFor([&] { return holder.readAllStandardOutput().contains("locked-now"); }, 10000));

        QElapsedTimer clock;
        clock.start();
        // The write blocks until the holder commits, so at least 700 ms must pass. Afterwards the
        // committed row 99 is visible as well.
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("afterLock"), QStringLiteral("ok")));
        QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("afterLock")), QStringLiteral("ok"));
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT a FROM t3 WHERE id=99")).toString(),
                 QStringLiteral("held"));
        holder.waitForFinished(5000);

        // A retry would wait a whole retry interval, made long here, before
        // its second attempt: an error other than a lock fails before that.
        const int retryMs = SqlQuery::lockRetryMs;
        // lockRetryMs is static and shared by every query. It is set back right after the call,
        // before the timing check. Reusing id 1 breaks the primary key, which is not a lock, so
        // the call must return well under the 5000 ms a retry would wait.
        SqlQuery::lockRetryMs = 5000;
        clock.restart();
        QVERIFY(!DatabaseBase::genericQuery(QStringLiteral("INSERT INTO t3 VALUES(1, 'dup', 0)")));
        SqlQuery::lockRetryMs = retryMs;
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    void wrongKeyFailsWithoutRetry()
    {
        // other.db is made with a different key and then opened with the live key under its own
        // connection name. The thread's main connection is left untouched.
        const QString other = m_root.file(QStringLiteral("/other.db"));
        cli(other, QStringLiteral("CREATE TABLE x (a); INSERT INTO x VALUES (1);"), QStringLiteral("another key"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLCIPHER"), QStringLiteral("wrongkey"));
        db.setDatabaseName(other);
        db.setPassword(QStringLiteral("t1dew3ll%"));
        db.open();
        QElapsedTimer clock;
        clock.start();
        {
            QSqlQuery q(db);
            QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM x")));
            // The wrong key must surface as an error other than "database is locked", because a
            // lock error would send the statement into the busy wait.
            QVERIFY(q.lastError().databaseText() != QLatin1String("database is locked"));
        }
        // A busy wait would last the connection's 2000 ms time-out; the key
        // derivation alone stays far below it even on a loaded machine.
        QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
        db.close();
        // The handle is released before removeDatabase, because Qt warns when a QSqlDatabase copy
        // still refers to a connection being removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("wrongkey"));
    }

    // Without its key setting the live database is not opened at all.
    void missingKeySettingRefusesToOpen()
    {
        // The secrets file is moved aside and the connection closed, so the next open has to read
        // the settings again.
        QFile::rename(TidewellPaths::secretsFile(), TidewellPaths::secretsFile() + ".away");
        m_table.reset();
        DatabaseBase::closeDatabase();
        // Each expected critical message must match one of these patterns, and QtTest fails the
        // case if one is not emitted.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Secrets")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no database key")));
        QVERIFY(!DatabaseBase::openDatabase());
        // Moves the secrets file back and makes a new table object, so later cases open normally.
        QFile::rename(TidewellPaths::secretsFile() + ".away", TidewellPaths::secretsFile());
        m_table.reset(new TableDictionary);
        QVERIFY(DatabaseBase::openDatabase());
    }

    void unusableStoreAtStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("usable");
        // Four rows damage the store in different ways, and the last one starts from an undamaged
        // copy.
        QTest::newRow("torn settings page") << "torn" << false;
        QTest::newRow("cut to half") << "half" << false;
        QTest::newRow("wrong key") << "key" << false;
        QTest::newRow("no secrets file") << "secrets" << false;
        QTest::newRow("sound store") << "" << true;
    }

    // A start on a damaged store says so in one line, keeps the reason
    // for the pages and leaves the file's bytes as they were; a sound
    // store starts as before.
    void unusableStoreAtStart()
    {
        QFETCH(QString, damage);
        QFETCH(bool, usable);
        const QString live = TidewellPaths::liveDatabaseFile();
        const QString secrets = TidewellPaths::secretsFile();
        // sound.db is built only by the first row. Later rows find it and reuse it, along with
        // m_settingsPage, m_pageSize and m_secrets.
        const QString sound = m_root.file(QStringLiteral("/sound.db"));
        if (!QFile::exists(sound)) {
            // Settings and 200 hour rows, as on a unit that was set up.
            QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true")));
            // The recursive CTE counts i from 1 to 200 and inserts a = 'hour i' and b = i * 1.5;
            // for example, i = 200 gives 300.
            QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
                "INSERT INTO t3 (a, b) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                "WHERE i < 200) SELECT 'hour ' || i, i * 1.5 FROM n")));
            m_settingsPage = DatabaseBase::genericGetColumn(
                                 QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'dictionary'"))
                                 .toInt();
            m_pageSize = DatabaseBase::genericGetColumn(QStringLiteral("PRAGMA page_size")).toInt();
            // Page 1 holds the schema, so the dictionary's root page must come after it.
            QVERIFY(m_settingsPage > 1 && m_pageSize > 0);
            m_table.reset();
            QVERIFY(QFile::copy(live, sound));
            QFile f(secrets);
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_secrets = f.readAll();
        }
        // Every row starts from a fresh copy of sound.db. Earlier damage therefore never carries
        // over to the next row.
        m_table.reset();
        QFile::remove(live);
        QVERIFY(QFile::copy(sound, live));

        QFile file(live);
        if (damage == QLatin1String("torn")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Page n begins at (n - 1) × page size. For example, root page 3 with 4096-byte pages
            // starts at byte 8192, and that whole page is zeroed.
            QVERIFY(file.seek(qint64(m_settingsPage - 1) * m_pageSize));
            QCOMPARE(file.write(QByteArray(m_pageSize, '\0')), qint64(m_pageSize));
            file.close();
        } else if (damage == QLatin1String("half")) {
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == QLatin1String("key")) {
            QByteArray text = m_secrets;
            // Puts "not" in front of the stored passphrase, so the key no longer matches the file.
            text.replace("database_passphrase=", "database_passphrase=not");
            QFile f(secrets);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        } else if (damage == QLatin1String("secrets")) {
            QVERIFY(QFile::remove(secrets));
        }
        // The hash taken before the start is compared with one taken after, to show the start left
        // the bytes as they were.
        const QByteArray before = fileHash(live);
        // The captured log is cleared, so only this start's lines are counted.
        LogCapture::install();
        LogCapture::clear();

        // The store steps of a program's start.
        const QString fault = StoreHealth::check();
        m_table.reset(new TableDictionary);
        DatabaseHelper::initializeDatabase();
        // Reads the settings a start reads. Then a write and a full read of t3 make the damaged
        // store face both kinds of access.
        for (const char* key : {"logDevMessages", "systemType", "setupCustomized", "screenshotEnabled",
                                "portionControlEnabled", "rebootHour"})
            TableDictionary::getDictionaryValue(QString::fromLatin1(key));
        TableDictionary::setDictionaryValue(QStringLiteral("lastStart"), QStringLiteral("now"));
        DatabaseBase::genericGetMapList(QStringLiteral("SELECT * FROM t3"));
        m_table.reset();

        const QStringList lines = LogCapture::lines();
        const QByteArray after = fileHash(live);
        // Clears the fault and writes back the original secrets in every row. This undoes the key
        // and secrets damage before the next row or case.
        StoreHealth::setFault(QString());
        QFile::remove(secrets);
        QFile f(secrets);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_secrets);
        f.close();
        m_table.reset(new TableDictionary);

        // The sound store logs no "cannot be used" line, reports no fault and keeps the lastStart
        // write.
        const QStringList said = lines.filter(QStringLiteral("cannot be used"));
        if (usable) {
            QCOMPARE(said.size(), 0);
            QVERIFY(fault.isEmpty());
            QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("lastStart")), QStringLiteral("now"));
            return;
        }
        // A damaged store must keep its bytes, log at most ten lines, and log exactly one "cannot
        // be used" line naming the live file.
        QVERIFY2(before == after, "the start changed the file");
        QVERIFY2(lines.size() <= 10, qPrintable(QStringLiteral("%1 lines, first: %2")
                                                    .arg(lines.size())
                                                    .arg(lines.mid(0, 4).join(QLatin1String(" | ")))));
        QCOMPARE(said.size(), 1);
        QVERIFY(said.at(0).contains(live));
        QVERIFY(!fault.isEmpty());
    }

private:
    // SHA-256 of the whole file. A file that cannot be opened gives an empty array, so two
    // unreadable files compare equal.
    static QByteArray fileHash(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    TestRoot m_root;
    // Reset and made again around every close and reopen in these cases, because it keeps the
    // thread's connection.
    QScopedPointer<TableDictionary> m_table;
    // Root page of the dictionary and the page size, found on the first row of
    // unusableStoreAtStart and used by the "torn" row.
    int m_settingsPage = 0;
    int m_pageSize = 0;
    // The original bytes of the secrets file, written back after every row of
    // unusableStoreAtStart.
    QByteArray m_secrets;
};

// Provides a main with a QCoreApplication. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_databasebase.moc"
