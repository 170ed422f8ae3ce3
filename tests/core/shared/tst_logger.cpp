// The message handler, in a second process (store-helper log ...) so that
// its standard output, its flood reboot and its crash on a fatal line can be
// watched from here.
#include "databasehelper.h"
#include "lockholder.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "sqlquery.h"
#include "storetest.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "testroot.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoreTest;

// Every test starts store-helper with the log subcommand and a scenario name, then checks what it
// wrote to standard output, how it ended, the rows of the systemMessages table and the record left
// by the fake reboot script.
class StoreLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lineFormat();
    void fatalLine();
    void floodReboot_data();
    void floodReboot();
    void wholeLinesFromThreads();
    void warningsReachShortLog_data();
    void warningsReachShortLog();
    void failingShortLogDoesNotDeadlock();
    void logInsideWriteTransaction();
    void warningWhileLocked();
    void afterEventLoopStandardOutputOnly();

private:
    // Runs store-helper log <args>; returns its standard output lines.
    QStringList runLog(const QStringList& args, int* exitCode = nullptr, bool crashes = false,
                       QByteArray* standardError = nullptr);
    static void setDictionary(const QString& name, const QString& value);
    static QVariantList shortLog();

    TestRoot m_root;
    QTemporaryDir m_bin;
};

void StoreLog::initTestCase()
{
    QSqlCipher::registerDriver();
    QVERIFY(m_root.isValid());
    QVERIFY(m_bin.isValid());
    SqlQuery::lockRetryMs = 20;
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());

    // A recording stand-in for the system's reboot, found first on PATH.
    QFile fake(m_bin.filePath(QStringLiteral("reboot")));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // The script appends the line "reboot" to a file named reboots in its own folder, so
    // floodReboot counts reboot calls by counting newlines in that file.
    fake.write("#!/bin/sh\necho reboot >> \"$(dirname \"$0\")/reboots\"\n");
    fake.close();
    // The execute bit is needed for the shell to run the script when the child looks up reboot on
    // PATH.
    QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void StoreLog::init()
{
    DatabaseHelper helper;
    TableMessages::clearSystemMessages();
    // Deleting the row rather than setting it gives the "absent" row of warningsReachShortLog; the
    // tests that need copies set the value again themselves.
    DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = 'logDevMessages'"));
    // floodReboot changes rebootHour per data row, so it goes back to 2 here, and the reboots file
    // is removed so each test counts only its own reboots.
    setDictionary(QStringLiteral("rebootHour"), QStringLiteral("2"));
    QFile::remove(m_bin.filePath(QStringLiteral("reboots")));
}

void StoreLog::setDictionary(const QString& name, const QString& value)
{
    DatabaseHelper helper;
    // A failing QVERIFY returns only from this helper, so the calling test goes on running after
    // the failure has been recorded.
    QVERIFY(TableDictionary::setDictionaryValue(name, value));
}

QVariantList StoreLog::shortLog()
{
    DatabaseHelper helper;
    return DatabaseBase::genericGetMapList(QStringLiteral("SELECT name, type, msg FROM systemMessages ORDER BY id"))
        .toList();
}

QStringList StoreLog::runLog(const QStringList& args, int* exitCode, bool crashes, QByteArray* standardError)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The temporary folder goes first on PATH so the child finds the fake reboot before the
    // system's one.
    env.insert(QStringLiteral("PATH"), m_bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    child.setProcessEnvironment(env);
    // Separate channels keep standard error out of the returned lines; it is read on its own
    // below.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(helper(), QStringList{QStringLiteral("log")} + args);
    // After 120 s the child is killed and reaped, so no process outlives the test; whatever it
    // wrote by then is still returned.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        qWarning("store-helper did not finish");
    }
    // fatalLine passes crashes = true, because there an abnormal end is the expected outcome.
    if (!crashes && child.exitStatus() != QProcess::NormalExit)
        qWarning("store-helper crashed");
    if (exitCode)
        *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    const QByteArray err = child.readAllStandardError();
    // Standard error goes to the caller when asked for; otherwise any non-empty output is printed
    // as a warning so it shows in the test log.
    if (standardError)
        *standardError = err;
    else if (!err.isEmpty())
        qWarning("store-helper stderr: %s", err.constData());
    // SkipEmptyParts drops the empty piece after the final newline and any blank lines.
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StoreLog::lineFormat()
{
    const QStringList lines = runLog({QStringLiteral("format")});
    // BEGIN is searched for rather than assumed at index 0, so lines written before it do not
    // matter; the five lines after it must follow in this exact order and format.
    const int begin = lines.indexOf(QStringLiteral("01-02-03 04:05:06 Debug : BEGIN"));
    QVERIFY2(begin >= 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(begin, 5), QStringList({
                                      "01-02-03 04:05:06 Debug : BEGIN",
                                      "01-02-03 04:05:06 Debug : plain debug",
                                      "01-02-03 04:05:06 Warning a warning",
                                      "01-02-03 04:05:06 Critical a critical",
                                      "01-02-03 04:05:06 Debug : END",
                                  }));
    // The info line must be absent from standard output altogether, not just from the five
    // compared lines.
    QVERIFY(!lines.join('\n').contains(QStringLiteral("an info line")));
}

void StoreLog::fatalLine()
{
    int exitCode = 0;
    const QStringList lines = runLog({QStringLiteral("fatal")}, &exitCode, true);
    QVERIFY(lines.contains(QStringLiteral("01-02-03 04:05:06 Fatal a fatal")));
    // -1 from runLog means the process did not exit normally, while the fatal line had still
    // reached standard output.
    QCOMPARE(exitCode, -1);
}

void StoreLog::floodReboot_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("rebootHour");
    QTest::addColumn<int>("reboots");
    QTest::addColumn<int>("disabled");
    // Each line past 1000 gives one flood message: 1001 lines give one reboot, 1002 give two; with
    // rebootHour -1 the 1002 lines give two flood messages, two REBOOT DISABLED lines and no
    // recorded reboot.
    QTest::newRow("1000 lines") << 1000 << "2" << 0 << 0;
    QTest::newRow("1001 lines") << 1001 << "2" << 1 << 0;
    QTest::newRow("1002 lines") << 1002 << "2" << 2 << 0;
    QTest::newRow("1002 lines, reboot disabled") << 1002 << "-1" << 0 << 2;
}

void StoreLog::floodReboot()
{
    QFETCH(int, lines);
    QFETCH(QString, rebootHour);
    QFETCH(int, reboots);
    QFETCH(int, disabled);
    setDictionary(QStringLiteral("rebootHour"), rebootHour);

    const QStringList out = runLog({QStringLiteral("repeat"), QString::number(lines), QStringLiteral("same line")});
    QCOMPARE(out.filter(QStringLiteral(" Debug : same line")).size(), lines);
    // The flood message appears both for real and for disabled reboots, so its count is reboots +
    // disabled, e.g. 0 + 2 for the last row.
    QCOMPARE(out.filter(QRegularExpression(QStringLiteral("^\\S+ \\S+ Message flood detected, rebooting\\.\\.\\.$"))).size(),
             reboots + disabled);
    QCOMPARE(out.filter(QRegularExpression(QStringLiteral("^REBOOT DISABLED!!!$"))).size(), disabled);

    QFile record(m_bin.filePath(QStringLiteral("reboots")));
    // A missing reboots file means reboot never ran and counts as zero.
    const int recorded = record.open(QIODevice::ReadOnly) ? record.readAll().count('\n') : 0;
    QCOMPARE(recorded, reboots);
}

void StoreLog::wholeLinesFromThreads()
{
    const int threads = 8;
    const int perThread = 3000;
    const QStringList out = runLog({QStringLiteral("threads"), QString::number(threads), QString::number(perThread)});
    // A line torn by another thread or merged with one would fail this match, since the text must
    // end in exactly 100 x characters.
    static const QRegularExpression line(
        QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Debug : thread (\\d+) line (\\d+) x{100}$"));
    QVector<int> next(threads, 0);
    for (const QString& l : out) {
        // Only lines mentioning a thread are checked; any other output is skipped.
        if (!l.contains(QStringLiteral("thread ")))
            continue;
        const auto m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        const int t = m.captured(1).toInt();
        // next[t] holds the number expected from thread t, so a gap, repeat or reordering of that
        // thread's lines fails here.
        QCOMPARE(m.captured(2).toInt(), next[t]); // in order, none lost, none twice
        ++next[t];
    }
    // Every one of the 8 threads must have reached 3000 lines.
    QCOMPARE(next, QVector<int>(threads, perThread));
}

void StoreLog::warningsReachShortLog_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("copied");
    // Only "true" in either letter case turns on copying; "1", "false" and no setting at all leave
    // the short log empty.
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("false") << "false" << false;
}

void StoreLog::warningsReachShortLog()
{
    QFETCH(QString, setting);
    QFETCH(bool, copied);
    if (!setting.isNull())
        setDictionary(QStringLiteral("logDevMessages"), setting);

    // Quotes and SQL fragments in the text must come back unchanged in the stored row, and the
    // table must still hold the expected rows.
    const QString text = QStringLiteral("it's \"quoted\" '); DELETE FROM systemMessages; --");
    runLog({QStringLiteral("lines"), text});
    QVariantList expected;
    if (copied) {
        expected << QVariant(QStringList{"Wrenchdeck", "Warning", text})
                 << QVariant(QStringList{"Wrenchdeck", "Critical", "critical " + text});
    }
    QVariantList stored;
    // Each row becomes a string list so it compares against the expected QStringList values.
    for (const QVariant& row : shortLog())
        stored << QVariant(row.toStringList());
    QCOMPARE(stored, expected);
}

// The short-log insert fails and logs its error from inside the handler.
void StoreLog::failingShortLogDoesNotDeadlock()
{
    setDictionary(QStringLiteral("logDevMessages"), QStringLiteral("true"));
    {
        DatabaseHelper helper;
        // With the table gone every short-log insert fails, which makes the handler log that
        // failure from inside itself.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE systemMessages")));
    }
    int exitCode = -1;
    QByteArray err;
    const QStringList out = runLog({QStringLiteral("lines"), QStringLiteral("first")}, &exitCode, false, &err);
    DatabaseHelper helper;
    // The table is restored before the checks, because a failing QCOMPARE returns at once and
    // would leave later tests without it.
    QVERIFY(TableMessages::restoreTableDefaults());
    QCOMPARE(exitCode, 0);
    QCOMPARE(out.filter(QStringLiteral(" Warning first")).size(), 1);
    // The insert runs in the store worker's thread: its own error lines go
    // to standard output like any other and are not copied again; what was
    // not written is said.
    QCOMPARE(out.filter(QStringLiteral("SQLERROR: [ ")).size(), 2);
    QCOMPARE(out.filter(QStringLiteral("short log: not written")).size(), 2);
    QCOMPARE(out.filter(QStringLiteral(" Debug : DONE")).size(), 1);
}

// A table restore logs while it holds a write transaction; another thread's
// handler call may be waiting for that transaction with the handler's lock.
void StoreLog::logInsideWriteTransaction()
{
    setDictionary(QStringLiteral("logDevMessages"), QStringLiteral("true"));
    int exitCode = -1;
    // Standard error is captured instead of being printed as a warning for every run.
    QByteArray err; // the waits of the other thread
    const QStringList out = runLog({QStringLiteral("transaction")}, &exitCode, false, &err);
    QCOMPARE(exitCode, 0);
    QCOMPARE(out.filter(QStringLiteral(" Debug : logged inside the transaction")).size(), 1);
    QCOMPARE(out.filter(QStringLiteral(" Debug : DONE")).size(), 1);
    // Exactly one row, the other thread's warning, ends up in the short log.
    QCOMPARE(shortLog(), QVariantList{QVariant(QVariantList{"Wrenchdeck", "Warning", "waits for the transaction"})});
}

// Another program holds the store while a warning is copied to the short
// log: neither the thread that logged it nor any other waits for the lock,
// and the copy is written once the lock is gone.
void StoreLog::warningWhileLocked()
{
    setDictionary(QStringLiteral("logDevMessages"), QStringLiteral("true"));
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Started directly rather than through runLog, because the test must write to the child while
    // it runs.
    child.start(helper(), {QStringLiteral("log"), QStringLiteral("locked")});
    QVERIFY(child.waitForStarted(10000));
    QByteArray out;
    // Output is accumulated across reads; the lock is taken only after the child prints ready.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("ready\n"), 10000);
    LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase()));
    // Each newline lets the child go on to its next step.
    child.write("\n");
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains(" Debug : the next line"), 10000);
    QVERIFY(out.contains(" Debug : another thread's line"));
    // Both threads' lines came out while the lock was still held, so neither waited for it.
    QVERIFY(lock.holding());
    lock.release();
    child.write("\n");
    // Closing the write channel gives the child end of input after its last step.
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    // The copy of the warning made during the lock is in the table once the lock is released.
    QCOMPARE(shortLog(), QVariantList{QVariant(QVariantList{"Wrenchdeck", "Warning", "a warning during the lock"})});
}

void StoreLog::afterEventLoopStandardOutputOnly()
{
    setDictionary(QStringLiteral("logDevMessages"), QStringLiteral("true"));
    const QStringList out = runLog({QStringLiteral("afterloop")});
    QCOMPARE(out.filter(QStringLiteral(" Warning after the end of the event loop")).size(), 1);
    // Only the warning from before the end of the event loop is copied; the one after it reaches
    // standard output alone.
    QCOMPARE(shortLog(), QVariantList{QVariant(QVariantList{"Wrenchdeck", "Warning", "before the end of the event loop"})});
}

QTEST_GUILESS_MAIN(StoreLog)
#include "tst_logger.moc"
