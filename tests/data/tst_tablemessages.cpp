// The short system-message log: its 60-second duplicate rule on the
// monotonic clock, the message table and the hourly trims.
#include "clock.h"
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "databasemaintenance.h"
#include "sqlquery.h"
#include "storetest.h"
#include "systemmessage.h"
#include "tablemessages.h"
#include "testroot.h"

#include <QtTest>

using namespace StoreTest;
using SystemMessage::Message;
using SystemMessage::Status;

// Qt Test fixture. Each private slot is a test, and each _data slot supplies rows to the test of
// the same name. init and cleanup run around every test, so each test starts with an empty message
// table, an empty pending list and a reset clock.
class StoreShortLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void duplicateWindow_data();
    void duplicateWindow();
    void storedNames();
    void valuesStoredAsWritten();
    void pageOfMessages();
    void cleanMessages_data();
    void cleanMessages();
    void failedTrimIsNotReported();
    void cleanStatistics();

private:
    // Returns the msg column in id order, which is insertion order, so the tests can check what
    // logging and trims appended last.
    static QStringList messages();
    TestRoot m_root;
};

void StoreShortLog::initTestCase()
{
    QSqlCipher::registerDriver();
    // Checked before any database work, so a bad root stops the whole run at once.
    QVERIFY(m_root.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    // Lowered to 20 for the whole run, before the database is initialized.
    SqlQuery::lockRetryMs = 20;
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());
}

void StoreShortLog::init()
{
    TableMessages table;
    // Empties the table and the pending list kept in Status, so duplicate checks and row counts
    // never see an earlier test's messages.
    TableMessages::clearSystemMessages();
    Status::_messages.clear();
}

void StoreShortLog::cleanup()
{
    // Undoes setMonotonicMs and setNow, so faked time never leaks into the next test.
    Clock::reset();
}

QStringList StoreShortLog::messages()
{
    QStringList texts;
    for (const QVariant& v : DatabaseBase::genericGetColumnList(QStringLiteral("SELECT msg FROM systemMessages ORDER BY id")))
        texts << v.toString();
    return texts;
}

void StoreShortLog::duplicateWindow_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("services");
    // Each message uses the entries at the same index of times (a monotonic offset in ms), types
    // and services; expectedRows is how many rows survive the duplicate rule.
    QTest::addColumn<int>("expectedRows");

    const QList<int> errors{1, 1};
    const QList<int> service2{2, 2};
    QTest::newRow("0 s and 59 s") << QList<qint64>{0, 59000} << errors << service2 << 1;
    QTest::newRow("0 s and 59.999 s") << QList<qint64>{0, 59999} << errors << service2 << 1;
    // Exactly 60000 ms apart keeps both messages, while 59999 drops the second, so only gaps under
    // 60 s count as duplicates.
    QTest::newRow("0 s and 60 s") << QList<qint64>{0, 60000} << errors << service2 << 2;
    // Gives 3 rows, not 1: 0 is kept, 30000 is dropped, 60000 is kept (60 s after 0), 90000 is
    // dropped and 120000 is kept. The window is measured from the last stored message, not the
    // last one seen.
    QTest::newRow("every 30 s") << QList<qint64>{0, 30000, 60000, 90000, 120000} << QList<int>{1, 1, 1, 1, 1}
                                << QList<int>{2, 2, 2, 2, 2} << 3;
    // A different type or service is never a duplicate, even 1 s apart.
    QTest::newRow("other type") << QList<qint64>{0, 1000} << QList<int>{1, 2} << service2 << 2;
    QTest::newRow("other service") << QList<qint64>{0, 1000} << errors << QList<int>{2, 1} << 2;
}

void StoreShortLog::duplicateWindow()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, services);
    QFETCH(int, expectedRows);

    // The wall clock goes back between the messages: the window is measured
    // on the monotonic clock only.
    QDateTime wall = QDateTime::currentDateTime();
    for (int i = 0; i < times.size(); ++i) {
        // The offsets start from 1000000 ms rather than zero.
        Clock::setMonotonicMs(1000000 + times.at(i));
        // Each message is stamped an hour earlier than the one before. Measured on wall time,
        // every gap would be negative.
        wall = wall.addSecs(-3600);
        Message m{services.at(i), types.at(i), QStringLiteral("Script Failed [x]"), wall};
        // Status::log is always called here with _systemMessageMutex held.
        QMutexLocker lock(&Status::_systemMessageMutex);
        Status::log(m);
    }
    TableMessages table;
    QCOMPARE(rows(QStringLiteral("systemMessages")), expectedRows);
}

void StoreShortLog::storedNames()
{
    // Pairs of (service, type). The expected rows show unmapped values, including service 0 and
    // type 4, stored as "Type::Unknown".
    const QList<QPair<int, int>> cases{{0, 3}, {2, 0}, {6, 2}, {7, 4}};
    for (const auto& c : cases) {
        QMutexLocker lock(&Status::_systemMessageMutex);
        Status::log(Message{c.first, c.second, QStringLiteral("names %1").arg(c.first), QDateTime::currentDateTime()});
    }
    TableMessages table;
    const QVariantList rows = DatabaseBase::genericGetMapList(QStringLiteral("SELECT name, type FROM systemMessages ORDER BY id")).toList();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).toStringList(), QStringList({"Type::Unknown", "Message"}));
    QCOMPARE(rows.at(1).toStringList(), QStringList({"Wrenchdeck", "Critical"}));
    QCOMPARE(rows.at(2).toStringList(), QStringList({"Telemetra", "Warning"}));
    QCOMPARE(rows.at(3).toStringList(), QStringList({"Type::Unknown", "Type::Unknown"}));
    // The lookup is case-sensitive: only "Pourdeck" maps to 1.
    QCOMPARE(Message::serviceStringToEnum(QStringLiteral("pourdeck")), 0);
    QCOMPARE(Message::serviceStringToEnum(QStringLiteral("Pourdeck")), 1);
}

void StoreShortLog::valuesStoredAsWritten()
{
    // Quotes, a %1 placeholder and an SQL fragment must all come back unchanged. The table must
    // also still hold both rows afterwards.
    const QString text = QStringLiteral("it's \"quoted\" %1 '); DELETE FROM systemMessages; --");
    const QString name = QStringLiteral("O'Brien");
    // Fixes the stored time, which reads back as "31-12-24 23:59:58".
    Clock::setNow(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
    TableMessages table;
    QVERIFY(TableMessages::insertSystemMessage(name, QStringLiteral("Error"), text));
    // A direct insert of identical content keeps both rows: the 60-second rule is not applied
    // here.
    QVERIFY(TableMessages::insertSystemMessage(name, QStringLiteral("Error"), text));
    // Arguments are limit, offset, type filter, name filter, order column and direction. Each row
    // holds type, name, time and text.
    const QVariantList rows = TableMessages::getSystemMessages(10, 0, "All", name, "id", "asc").toList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toStringList(), QStringList({"Error", name, "31-12-24 23:59:58", text}));
}

void StoreShortLog::pageOfMessages()
{
    TableMessages table;
    const QStringList types{"Error", "Warning", "Message"};
    // Text is i. Odd i is named Pourdeck and even i Wrenchdeck. i % 3 picks Error, Warning or
    // Message.
    for (int i = 0; i < 90; ++i)
        TableMessages::insertSystemMessage(i % 2 ? "Pourdeck" : "Wrenchdeck", types.at(i % 3), QString::number(i));

    auto texts = [](const QVariant& page) {
        QStringList t;
        for (const QVariant& row : page.toList())
            t << row.toList().value(3).toString();
        return t;
    };
    QCOMPARE(texts(TableMessages::getSystemMessages(20, 40, "All", "All", "id", "desc")).size(), 20);
    // Descending ids run 89..0, and offset 40 skips 89..50, so the page starts at 49.
    QCOMPARE(texts(TableMessages::getSystemMessages(20, 40, "All", "All", "id", "desc")).first(), QStringLiteral("49"));
    // Error is every i with i % 3 == 0, which is 30 of 90.
    QCOMPARE(texts(TableMessages::getSystemMessages(100, 0, "Error", "All", "id", "asc")).size(), 30);
    // Error and Pourdeck needs i odd and divisible by 3, so 3 comes first.
    QCOMPARE(texts(TableMessages::getSystemMessages(100, 0, "Error", "Pourdeck", "id", "asc")).first(),
             QStringLiteral("3"));
    // The upper-case direction is accepted. The newest odd i with i % 3 == 1 is 85.
    QCOMPARE(texts(TableMessages::getSystemMessages(100, 0, "Warning", "Pourdeck", "id", "DESC")).first(),
             QStringLiteral("85"));
    // A refused order reaches no SQL text: newest first.
    for (const auto& order : {QStringList{"id;", "asc"}, QStringList{"id", "asc; DROP TABLE x"}}) {
        // A column or direction with extra text falls back to id descending, so the page still
        // starts at 89.
        const QStringList page = texts(TableMessages::getSystemMessages(10, 0, "All", "All", order.at(0), order.at(1)));
        QCOMPARE(page.size(), 10);
        QCOMPARE(page.first(), QStringLiteral("89"));
    }
    // Counts the 90 inserted rows, with nothing else in the table.
    QCOMPARE(TableMessages::getNumberOfEntries(), 90);
}

void StoreShortLog::cleanMessages_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<QString>("firstKept");
    QTest::newRow("500") << 500 << 500 << "m0";
    QTest::newRow("501") << 501 << 501 << "m1";
    // With a cap of 500, 503 rows lose m0..m2, and the report row brings the count back to 501.
    QTest::newRow("503") << 503 << 501 << "m3";
}

void StoreShortLog::cleanMessages()
{
    QFETCH(int, stored);
    QFETCH(int, expectedRows);
    QFETCH(QString, firstKept);

    DatabaseMaintenance maintenance;
    TableMessages table;
    // Cleared after both objects are built, so only the generated rows are present.
    TableMessages::clearSystemMessages();
    // The recursive CTE yields i = 0 .. stored-1 as texts m0, m1 and so on.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
        "INSERT INTO systemMessages (name, type, msg) SELECT 'Pourdeck', 'Message', 'm' || i FROM n").arg(stored)));

    maintenance.cleanMessages();
    const QStringList texts = messages();
    QCOMPARE(texts.size(), expectedRows);
    QCOMPARE(texts.first(), firstKept);
    if (stored > 500)
        QCOMPARE(texts.last(), QStringLiteral("Messages: cleaned %1 entries").arg(stored - 500));
    else
        QCOMPARE(texts.last(), QStringLiteral("m499"));
}

void StoreShortLog::failedTrimIsNotReported()
{
    DatabaseMaintenance maintenance;
    TableMessages table;
    // Before filling, the table holds only the restart message.
    QCOMPARE(messages(), QStringList{"System restarted"});
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 600) "
        "INSERT INTO systemMessages (name, type, msg) SELECT 'Pourdeck', 'Message', 'm' || i FROM n")));
    // The trigger aborts every DELETE, so the trim fails.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
        "CREATE TRIGGER keepMessages BEFORE DELETE ON systemMessages BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    maintenance.cleanMessages();
    // Dropped before the checks so later tests can delete again.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TRIGGER keepMessages")));
    // The 600 generated rows plus the restart row: nothing was removed.
    QCOMPARE(rows(QStringLiteral("systemMessages")), 601);
    QVERIFY(!messages().last().startsWith(QStringLiteral("Messages: cleaned")));
}

// The statistics keep their newest rows: a trim removes the oldest ones.
void StoreShortLog::cleanStatistics()
{
    DatabaseMaintenance maintenance;
    TableMessages table;
    const QString stats = QStringLiteral("pourStatisticsCounts");
    // Creates the table if missing, then empties it, so the ids start from 1.
    if (!DatabaseBase::genericTableExists(stats))
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, date TEXT)").arg(stats)));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM %1").arg(stats)));
    auto add = [&](int from, int to) {
        return DatabaseBase::genericQuery(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT %2 UNION ALL SELECT i + 1 FROM n WHERE i < %3) "
            "INSERT INTO %1 (id) SELECT i FROM n").arg(stats).arg(from).arg(to));
    };

    QVERIFY(add(1, 999999));
    maintenance.cleanMarketingData();
    // 999999 rows are under the limit of 1000000, so no trim runs and no report is written.
    QCOMPARE(rows(stats), 999999);
    QCOMPARE(messages().last(), QStringLiteral("System restarted"));

    QVERIFY(add(1000000, 1000000));
    maintenance.cleanMarketingData();
    QCOMPARE(rows(stats), 1000000);
    // At exactly 1000000 rows a report saying 0 is still written, unlike cleanMessages at its cap.
    QCOMPARE(messages().last(), QStringLiteral("Statistics: cleaned 0 entries"));

    QVERIFY(add(1000001, 1000003));
    maintenance.cleanMarketingData();
    QCOMPARE(rows(stats), 1000000);
    // 1000003 rows lose the three oldest ids, leaving ids 4 to 1000003.
    QCOMPARE(messages().last(), QStringLiteral("Statistics: cleaned 3 entries"));
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT min(id) || ' ' || max(id) FROM %1").arg(stats)),
             QVariant(QStringLiteral("4 1000003")));
}

QTEST_GUILESS_MAIN(StoreShortLog)
#include "tst_tablemessages.moc"
