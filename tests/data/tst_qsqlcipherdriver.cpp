// The QSQLCIPHER driver on real files: encryption on disk, value and binding
// round trips, "database is locked" from another process and the repeat of
// the same prepared statement, read locks released, statements and schema.
#include "qsqlcipherdriver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace {

// Has an apostrophe and a percent sign: the key never travels through SQL text.
const QString kPassword = QStringLiteral("t3st pass'word%");
// The same password written as a sqlcipher shell statement, with its apostrophe doubled as SQL
// string quoting requires. Only the command-line tool sees it, fed on standard input.
const QByteArray kKeyPragma = "PRAGMA key='t3st pass''word%';\n";
// SQLite's message for a busy database. Tests compare databaseText() with it to tell a lock apart
// from any other failure.
const QString kLocked = QStringLiteral("database is locked");

// Reads the process's own memory map (the Linux /proc file) and reports whether any mapped file
// name contains libsqlite3. When the file cannot be opened it reports false.
bool plainSqliteMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsqlite3");
}

// Returns the first 16 bytes of the file, or an empty array if it cannot be opened. Tests compare
// them with the 16-byte header that plain SQLite writes at the start of every unencrypted
// database.
QByteArray fileHead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

// Runs a command-line tool on `file` with `script` on its standard input.
int runTool(const QString& tool, const QString& file, const QByteArray& script, QByteArray* output)
{
    // Standard output and error are merged so that a tool's error messages also land in output and
    // appear in failure texts.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {file});
    // Returns -1 when the tool cannot be started within 10 s, for example when it is not
    // installed; output is left untouched.
    if (!p.waitForStarted(10000))
        return -1;
    p.write(script);
    // Closing the write channel sends end of file, so the shell exits after the last statement
    // instead of waiting for more input.
    p.closeWriteChannel();
    // A tool still running after 30 s is killed and reported as -2. The second waitForFinished
    // collects the killed process.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    *output = p.readAll();
    // The tool's own exit status, 0 when every statement succeeded.
    return p.exitCode();
}

// Run with LD_PRELOAD of plain libsqlite3: the driver must refuse to open.
int plainSqliteProbe(const QString& file)
{
    // Exit code 3 tells the parent that LD_PRELOAD had no effect because the plain library is not
    // installed, so the guard cannot be exercised.
    if (!plainSqliteMapped())
        return 3;
    int rc = 2;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLCIPHER"), QStringLiteral("probe"));
        db.setDatabaseName(file);
        db.setPassword(kPassword);
        const bool opened = db.open();
        // The driver's error text goes to standard output, where the parent looks for
        // "cipher_version".
        std::fputs(qPrintable(db.lastError().text() + QLatin1Char('\n')), stdout);
        // If the driver does open, creating a table writes to the file, so the parent's check that
        // the file stayed empty fails as well.
        if (opened) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE leaked(v)"));
        }
        // 1 means the driver opened on plain SQLite, 0 that it refused.
        rc = opened ? 1 : 0;
    }
    // Called after the inner block so that no QSqlDatabase copy for "probe" is still alive when
    // the connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return rc;
}

} // namespace

// Each slot opens its connections through openDb. cleanup closes and removes all of them after
// every test function and every data row, so files in the shared temporary directory can be
// reopened by name.
class TestSqlCipherDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void encryptedOnDisk();
    void roundTrip_data();
    void roundTrip();
    void lockedExecRepeatsWithItsBindings();
    void readLockReleased_data();
    void readLockReleased();
    void statementsAndSchema();

private:
    // The password goes to open() rather than to setPassword(). options goes to setConnectOptions,
    // for example QSQLITE_BUSY_TIMEOUT=300.
    QSqlDatabase openDb(const QString& file, const QString& password = kPassword,
                        const QString& options = QString());
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Holds every database file. The directory and its contents are deleted when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    // Names of the connections opened since the last cleanup, in opening order.
    QStringList m_connections;
};

QSqlDatabase TestSqlCipherDriver::openDb(const QString& file, const QString& password, const QString& options)
{
    // Names are c0, c1, … counted within one test function. They restart after cleanup, which has
    // already removed the earlier connections of those names.
    const QString name = QStringLiteral("c%1").arg(m_connections.size());
    m_connections << name;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLCIPHER"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(options);
    // A failed open only logs a warning; callers check isOpen() or fail on their first query.
    if (!db.open(QString(), password))
        qWarning() << "open failed:" << db.lastError().text();
    return db;
}

void TestSqlCipherDriver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The probe loads plain libsqlite3 into a child process. This makes sure the test process
    // itself runs without it.
    QVERIFY2(!plainSqliteMapped(), "plain libsqlite3 must not be loaded into this process");
    QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLCIPHER")));
}

void TestSqlCipherDriver::cleanup()
{
    for (const QString& name : qAsConst(m_connections)) {
        // database(name, false) fetches the connection without reopening it. Closing first
        // finalizes any statement still held by a QSqlQuery.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    m_connections.clear();
}

void TestSqlCipherDriver::encryptedOnDisk()
{
    const QString file = path(QStringLiteral("encrypted.db"));
    {
        // Both connections are keyed before the file exists; the one that
        // did not create the table still reads it.
        QSqlDatabase early = openDb(file);
        QSqlDatabase db = openDb(file);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("CREATE TABLE dictionary(name TEXT, value TEXT)")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO dictionary VALUES('rebootHour', 'secret-looking value')")));
        QSqlQuery e(early);
        QVERIFY2(e.exec(QStringLiteral("SELECT value FROM dictionary")), qPrintable(e.lastError().text()));
        QVERIFY(e.next());
        QCOMPARE(e.value(0).toString(), QStringLiteral("secret-looking value"));
        e.finish();
        db.close();
    }
    // The encrypted file must not begin with the plain SQLite header.
    QVERIFY(fileHead(file) != QByteArray("SQLite format 3\0", 16));

    QByteArray out;
    QCOMPARE(runTool(QStringLiteral("sqlcipher"), file, kKeyPragma + "SELECT value FROM dictionary;\n", &out), 0);
    QVERIFY2(out.contains("secret-looking value"), out.constData());

    // Plain sqlite3 cannot read the encrypted file: it exits non-zero and prints no stored value.
    const int plainRc = runTool(QStringLiteral("sqlite3"), file, "SELECT value FROM dictionary;\n", &out);
    QVERIFY(plainRc != 0);
    QVERIFY2(!out.contains("secret-looking value"), out.constData());

    {   // A wrong key opens (nothing is read) and fails on the first read, not as a lock.
        QSqlDatabase db = openDb(file, QStringLiteral("wrong key"));
        // Opening reads nothing from the file, so a wrong key is only noticed on the first query.
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        QVERIFY(!q.exec(QStringLiteral("SELECT value FROM dictionary")));
        QVERIFY(q.lastError().isValid());
        QVERIFY(q.lastError().databaseText() != kLocked);
        // 26 is SQLite's "file is not a database" code, as opposed to 5 for busy. The error text
        // must not echo the password.
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("26"));
        QVERIFY(!q.lastError().text().contains(kPassword));
    }

    {   // No password: a plain file that plain SQLite reads.
        const QString plain = path(QStringLiteral("unencrypted.db"));
        // An empty password leaves the file unencrypted.
        QSqlDatabase db = openDb(plain, QString());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE p(x)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO p VALUES('in the clear')")));
        db.close();
        // With no key the file carries the plain header, and the stock sqlite3 shell reads its
        // row.
        QCOMPARE(fileHead(plain), QByteArray("SQLite format 3\0", 16));
        QCOMPARE(runTool(QStringLiteral("sqlite3"), plain, "SELECT x FROM p;\n", &out), 0);
        QVERIFY(out.contains("in the clear"));
    }

    // With plain SQLite loaded in its place, the driver refuses to open and
    // writes nothing.
    const QString guarded = path(QStringLiteral("guarded.db"));
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child runs this same executable. LD_PRELOAD loads plain libsqlite3 ahead of everything
    // else, and the second variable makes main() run plainSqliteProbe on the given path instead of
    // the tests.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libsqlite3.so.0"));
    env.insert(QStringLiteral("SQLCIPHER_TEST_PLAIN_PROBE"), guarded);
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(probe.waitForFinished(30000));
    const QByteArray probeOut = probe.readAll();
    // Exit code 3 from plainSqliteProbe means the preloaded library was not mapped.
    if (probe.exitCode() == 3)
        QSKIP("libsqlite3.so.0 is not installed, the guard cannot be exercised");
    QVERIFY2(probe.exitCode() == 0, probeOut.constData());
    QVERIFY2(probeOut.contains("cipher_version"), probeOut.constData());
    // QFileInfo reports 0 both for a missing file and for an empty one, so either passes.
    QCOMPARE(QFileInfo(guarded).size(), 0);
}

void TestSqlCipherDriver::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    // The QVariant type the driver returns for the stored value when it is read back.
    QTest::addColumn<int>("storedType");
    // What SQLite's typeof() says of the stored value.
    QTest::addColumn<QString>("sqlType");

    // A SQL NULL also reads back as a null QVariant of QString type, so the NULL rows expect text
    // too.
    const int text = QMetaType::QString;
    QTest::newRow("apostrophes") << QVariant(QStringLiteral("x', name='rebootHour")) << text << "text";
    QTest::newRow("percent") << QVariant(QStringLiteral("%1 of %2")) << text << "text";
    QTest::newRow("non-ASCII") << QVariant(QString::fromUtf8("Grüße, 東京 ✓")) << text << "text";
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << text << "text";
    // QML hands "" over as a null QString: still a text.
    QTest::newRow("null QString") << QVariant(QString()) << text << "text";
    // 3000000000 exceeds 2147483647, so a 32-bit binding would change it.
    QTest::newRow("int64 above 2^31") << QVariant(qlonglong(3000000000LL)) << int(QMetaType::LongLong) << "integer";
    // A plain int comes back as LongLong, the type every SQLite integer is read as here.
    QTest::newRow("negative int") << QVariant(-42) << int(QMetaType::LongLong) << "integer";
    QTest::newRow("double") << QVariant(2.5) << int(QMetaType::Double) << "real";
    QTest::newRow("NULL") << QVariant() << text << "null";
    // QML's null.
    QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << text << "null";
    // The explicit length of 5 keeps the leading zero byte and everything after it.
    QTest::newRow("blob") << QVariant(QByteArray("\x00\x01\xff'\xfe", 5)) << int(QMetaType::QByteArray) << "blob";
}

void TestSqlCipherDriver::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(int, storedType);
    QFETCH(QString, sqlType);
    const bool sqlNull = sqlType == QLatin1String("null");
    // What reads back: the value as given, a null QString as an empty one.
    const QVariant expected = value.userType() == QMetaType::QString ? QVariant(value.toString()) : value;

    // The data rows share one file. CREATE IF NOT EXISTS followed by DELETE gives each row an
    // empty table.
    QSqlDatabase db = openDb(path(QStringLiteral("roundtrip.db")));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, k TEXT, v)")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM t")));

    // Positional.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t(k, v) VALUES(?, ?)")));
    q.addBindValue(QStringLiteral("positional"));
    q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QCOMPARE(q.numRowsAffected(), 1);
    // Row id of the positional insert; the named insert must get a larger one.
    const QVariant id = q.lastInsertId();
    QCOMPARE(id.userType(), int(QMetaType::LongLong));

    QVERIFY(q.prepare(QStringLiteral("SELECT v, k, typeof(v) FROM t WHERE id = ?")));
    q.addBindValue(id);
    QVERIFY(q.exec());
    // Field names are checked before next(), from the executed statement alone.
    QCOMPARE(q.record().fieldName(0), QStringLiteral("v"));
    QCOMPARE(q.record().fieldName(1), QStringLiteral("k"));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), sqlType);
    QCOMPARE(q.value(0).userType(), storedType);
    // Both value() and isNull() must agree with typeof(v) on whether NULL was stored.
    QCOMPARE(q.value(0).isNull(), sqlNull);
    QCOMPARE(q.isNull(0), sqlNull);
    if (!sqlNull)
        QCOMPARE(q.value(0), expected);
    QCOMPARE(q.value(1).toString(), QStringLiteral("positional"));
    // The id filter matches exactly one row.
    QVERIFY(!q.next());

    // Named, with a name used twice.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t(k, v) VALUES(:k, :v)")));
    // Bound in the opposite order to the placeholders in the text; binding goes by name.
    q.bindValue(QStringLiteral(":v"), value);
    q.bindValue(QStringLiteral(":k"), QStringLiteral("named"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.lastInsertId().toLongLong() > id.toLongLong());

    // :v occurs twice and is bound once. For a non-null value only the named row matches. For
    // NULL, ":v IS NULL" is true, so both rows match, ordered by id.
    QVERIFY(q.prepare(QStringLiteral("SELECT k, v FROM t WHERE v IS :v AND (k = :k OR :v IS NULL) ORDER BY id")));
    q.bindValue(QStringLiteral(":k"), QStringLiteral("named"));
    q.bindValue(QStringLiteral(":v"), value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList keys;
    while (q.next()) {
        keys << q.value(0).toString();
        QCOMPARE(q.value(1).userType(), storedType);
        if (!sqlNull)
            QCOMPARE(q.value(1), expected);
    }
    // A NULL matches the row of both inserts.
    const QStringList expectedKeys = sqlNull ? QStringList{QStringLiteral("positional"), QStringLiteral("named")}
                                             : QStringList{QStringLiteral("named")};
    QCOMPARE(keys, expectedKeys);
}

void TestSqlCipherDriver::lockedExecRepeatsWithItsBindings()
{
    const QString file = path(QStringLiteral("locked.db"));
    QSqlDatabase db = openDb(file);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t(k TEXT, v INTEGER)")));

    // The sqlcipher shell is left running with its input open, so its exclusive transaction, and
    // the lock it holds, last until COMMIT is written.
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral("sqlcipher"), {file});
    QVERIFY(cli.waitForStarted(10000));
    // .timeout 5000 lets the shell itself wait up to 5 s if the file is busy when it starts its
    // transaction.
    cli.write(kKeyPragma + ".timeout 5000\nBEGIN EXCLUSIVE;\nINSERT INTO t VALUES('cli', 1);\n");
    QVERIFY(cli.waitForBytesWritten(10000));

    // Wait until the other process holds the lock.
    QSqlError probeError;
    // One 20 s deadline covers both this wait and the retry loop after COMMIT.
    const QDeadlineTimer deadline(20000);
    // Polls every 20 ms until a read fails. Until the shell has taken its lock, reads succeed.
    while (!probeError.isValid() && !deadline.hasExpired()) {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM t")))
            probeError = probe.lastError();
        else
            QThread::msleep(20);
    }
    // The first failure must be the lock and not, for example, a key error.
    QCOMPARE(probeError.databaseText(), kLocked);

    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t(k, v) VALUES(:k, :v)")));
    q.bindValue(QStringLiteral(":k"), QStringLiteral("app's"));
    // 5000000000 needs more than 32 bits, so the final row shows the binding kept its full value.
    q.bindValue(QStringLiteral(":v"), qlonglong(5000000000LL));
    QVERIFY(!q.exec());
    QCOMPARE(q.lastError().databaseText(), kLocked);
    // SQLite's busy code.
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("5"));
    // Running the same prepared statement again, without rebinding, meets the lock once more.
    QVERIFY(!q.exec());
    QCOMPARE(q.lastError().databaseText(), kLocked);

    {   // The busy timeout option makes SQLite wait before it answers.
        // A separate connection whose busy timeout makes SQLite keep retrying for 300 ms before it
        // reports the lock.
        QSqlDatabase waiting = openDb(file, kPassword, QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
        QSqlQuery w(waiting);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!w.exec(QStringLiteral("SELECT count(*) FROM t")));
        QCOMPARE(w.lastError().databaseText(), kLocked);
        // 250 rather than 300 leaves room for timer granularity. The elapsed time appears in the
        // failure message.
        QVERIFY2(timer.elapsed() >= 250, qPrintable(QString::number(timer.elapsed())));
    }

    cli.write("COMMIT;\n");
    QVERIFY(cli.waitForBytesWritten(10000));
    bool ok = false;
    // Re-executes q with the bindings made before the lock until the shell's commit lands. Any
    // error other than the lock stops the loop, and so does the shared deadline.
    while (!(ok = q.exec()) && q.lastError().databaseText() == kLocked && !deadline.hasExpired())
        QThread::msleep(20);
    QVERIFY2(ok, qPrintable(q.lastError().text()));
    // Exactly one row was inserted, although the statement was executed several times.
    QCOMPARE(q.numRowsAffected(), 1);

    // End of input lets the shell exit. Its output must show no error from its statements.
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(10000));
    const QByteArray cliOut = cli.readAll();
    QVERIFY2(!cliOut.contains("Error"), cliOut.constData());

    QVERIFY(q.exec(QStringLiteral("SELECT k, v FROM t ORDER BY rowid")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    // The shell's row comes first because it committed before the application's insert succeeded.
    // The application's row keeps the apostrophe and the 64-bit value.
    const QStringList expected{QStringLiteral("cli=1"), QStringLiteral("app's=5000000000")};
    QCOMPARE(rows, expected);
}

void TestSqlCipherDriver::readLockReleased_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("reads");   // next() calls; -1: last()
    QTest::addColumn<bool>("finish");
    // Whether another connection can take an exclusive lock once the reading stops.
    QTest::addColumn<bool>("lockFree");

    const QString all = QStringLiteral("SELECT v FROM t ORDER BY v");
    // Reading one of three rows leaves the statement mid-result, so its read lock stays and the
    // writer is refused.
    QTest::newRow("one of three rows read") << all << 1 << false << false;
    QTest::newRow("one of three rows read, finish()") << all << 1 << true << true;
    QTest::newRow("executed only, finish()") << all << 0 << true << true;
    // After the third row next() has not yet returned false, and still the lock is expected gone.
    QTest::newRow("last row read") << all << 3 << false << true;
    QTest::newRow("read past the end") << all << 4 << false << true;
    QTest::newRow("last()") << all << -1 << false << true;
    // A statement that yields no rows is done right after exec().
    QTest::newRow("no rows") << QStringLiteral("SELECT v FROM t WHERE v > 99") << 0 << false << true;
}

void TestSqlCipherDriver::readLockReleased()
{
    QFETCH(QString, sql);
    QFETCH(int, reads);
    QFETCH(bool, finish);
    QFETCH(bool, lockFree);

    const QString file = path(QStringLiteral("readlock.db"));
    QSqlDatabase db = openDb(file);
    // A second connection to the same file acts as the writer.
    QSqlDatabase other = openDb(file);
    {
        // The setup query lives in its own scope, so it is destroyed and its statement released
        // before the read under test.
        QSqlQuery setup(db);
        QVERIFY(setup.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(v INTEGER)")));
        QVERIFY(setup.exec(QStringLiteral("DELETE FROM t")));
        QVERIFY(setup.exec(QStringLiteral("INSERT INTO t VALUES(1), (2), (3)")));
    }

    QSqlQuery q(db);
    QVERIFY(q.exec(sql));
    // -1 selects last() instead of next(). The value 3 confirms it reached the last row in ORDER
    // BY order.
    if (reads < 0) {
        QVERIFY(q.last());
        QCOMPARE(q.value(0).toInt(), 3);
    }
    // Three rows exist, so next() must be true for i from 0 to 2 and false from the fourth call
    // on.
    for (int i = 0; i < reads; ++i)
        QCOMPARE(q.next(), i < 3);
    if (finish)
        q.finish();

    QSqlQuery writer(other);
    // BEGIN EXCLUSIVE needs every other connection's read lock to be gone, so it succeeds exactly
    // when lockFree.
    QCOMPARE(writer.exec(QStringLiteral("BEGIN EXCLUSIVE")), lockFree);
    if (lockFree)
        QVERIFY(writer.exec(QStringLiteral("COMMIT")));
    else
        QCOMPARE(writer.lastError().databaseText(), kLocked);
}

void TestSqlCipherDriver::statementsAndSchema()
{
    QSqlDatabase db = openDb(path(QStringLiteral("schema.db")));
    QSqlQuery q(db);

    // One statement per text; trailing separators and comments are fine.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER DEFAULT 0)")));
    // CREATE TABLE changes no rows.
    QCOMPARE(q.numRowsAffected(), 0);
    // Text with two statements is rejected at prepare, so the DROP TABLE never runs.
    QVERIFY(!q.prepare(QStringLiteral("INSERT INTO items(name) VALUES('a'); DROP TABLE items")));
    QVERIFY(q.lastError().isValid());
    // exec() of text with two statements fails as well.
    QVERIFY(!q.exec(QStringLiteral("SELECT 1; SELECT 2")));
    // Empty statements, a line comment and a block comment after the single statement are
    // accepted.
    QVERIFY(q.prepare(QStringLiteral("SELECT 1 ; ;\n -- done\n /* really */ ")));
    // The table still exists, confirming that the DROP above was not executed.
    QVERIFY(db.tables().contains(QStringLiteral("items")));

    QVERIFY(q.prepare(QStringLiteral("INSERT INTO items(name, qty) VALUES(?, ?)")));
    // The same prepared insert runs three times with new positional values. The table starts
    // empty, so the ids come out 1, 2 and 3.
    for (int i = 1; i <= 3; ++i) {
        q.addBindValue(QStringLiteral("item %1").arg(i));
        q.addBindValue(i);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QCOMPARE(q.lastInsertId().toLongLong(), qlonglong(i));
    }
    QVERIFY(q.exec(QStringLiteral("UPDATE items SET qty = 5 WHERE id >= 2")));
    // The rows with id 2 and 3.
    QCOMPARE(q.numRowsAffected(), 2);

    // Transactions.
    const auto count = [&db]() {
        // A fresh query on each call, so q's state is left alone. Returns -1 if the count cannot
        // be read.
        QSqlQuery c(db);
        return c.exec(QStringLiteral("SELECT count(*) FROM items")) && c.next() ? c.value(0).toInt() : -1;
    };
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO items(name) VALUES('rolled back')")));
    QVERIFY(db.rollback());
    QCOMPARE(count(), 3);
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO items(name) VALUES('committed')")));
    QVERIFY(db.commit());
    QCOMPARE(count(), 4);
    // A commit with no open transaction fails and leaves an error on the connection.
    QVERIFY(!db.commit());
    QVERIFY(db.lastError().isValid());

    // Schema changes and what the driver reports about a table.
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE items ADD COLUMN note TEXT")));
    // table_info lists columns in declaration order, with the name in column 1, so the added
    // column comes last.
    QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(items)")));
    QStringList columns;
    while (q.next())
        columns << q.value(1).toString();
    const QStringList expected{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("qty"), QStringLiteral("note")};
    QCOMPARE(columns, expected);
    const QSqlRecord rec = db.record(QStringLiteral("items"));
    QCOMPARE(rec.count(), 4);
    QCOMPARE(rec.fieldName(3), QStringLiteral("note"));
    // NOT NULL on name makes the field Required.
    QCOMPARE(rec.field(QStringLiteral("name")).requiredStatus(), QSqlField::Required);
    // The INTEGER column qty is reported as LongLong.
    QCOMPARE(rec.field(QStringLiteral("qty")).type(), QVariant::LongLong);
    // The INTEGER PRIMARY KEY column forms the primary index.
    QCOMPARE(db.primaryIndex(QStringLiteral("items")).fieldName(0), QStringLiteral("id"));
    // The identifier is wrapped in double quotes, and its embedded quote is doubled.
    QCOMPARE(db.driver()->escapeIdentifier(QStringLiteral("we\"ird"), QSqlDriver::TableName),
             QStringLiteral("\"we\"\"ird\""));

    // An unencrypted file attached with an empty key, then detached.
    const QString plain = path(QStringLiteral("defaults.db"));
    // The sqlcipher shell, given no key, writes an unencrypted file.
    QByteArray out;
    QCOMPARE(runTool(QStringLiteral("sqlcipher"), plain,
                     "CREATE TABLE p(x);\nINSERT INTO p VALUES('plain row');\n", &out), 0);
    // The path is bound as a parameter. KEY '' attaches the file without encryption, while the
    // main database stays keyed.
    QVERIFY(q.prepare(QStringLiteral("ATTACH DATABASE ? AS defaults KEY ''")));
    q.addBindValue(plain);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("SELECT x FROM defaults.p")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("plain row"));
    QVERIFY2(q.exec(QStringLiteral("DETACH DATABASE defaults")), qPrintable(q.lastError().text()));
    // After detaching, the attached file still carries the plain header.
    QCOMPARE(fileHead(plain), QByteArray("SQLite format 3\0", 16));

    // VACUUM rewrites the whole encrypted main database.
    QVERIFY2(q.exec(QStringLiteral("VACUUM")), qPrintable(q.lastError().text()));

    // Closing with a live query finalizes it; the query then fails cleanly.
    QSqlQuery live(db);
    // live holds an unfinished statement on db when the connection closes.
    QVERIFY(live.exec(QStringLiteral("SELECT id FROM items ORDER BY id")));
    QVERIFY(live.next());
    db.close();
    QVERIFY(!live.isActive());
    QVERIFY(!live.next());
    // exec() with no new text fails once the statement has been finalized.
    QVERIFY(!live.exec());
    QVERIFY(db.open(QString(), kPassword));
    // After reopening, the same QSqlQuery object runs new text on the connection.
    QVERIFY(live.exec(QStringLiteral("DROP TABLE items")));
    QVERIFY(!db.tables().contains(QStringLiteral("items")));
}

int main(int argc, char* argv[])
{
    // Registers the driver before any connection is created, both in the test run and in the probe
    // child.
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    const QString probeFile = qEnvironmentVariable("SQLCIPHER_TEST_PLAIN_PROBE");
    // Set only when encryptedOnDisk starts this executable as the probe child. The probe's return
    // value becomes the exit code.
    if (!probeFile.isEmpty())
        return plainSqliteProbe(probeFile);

    TestSqlCipherDriver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qsqlcipherdriver.moc"
