// The extended system-message log on a real SQLCipher file: the pending
// rules state by state, the pending messages reloaded by a new process,
// exact counts from three threads, the clean-up that keeps three months, and
// the table's statements with texts that hold quotes.
#include "clock.h"
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "systemmessagesext.h"
#include "tablesysmesgext.h"
#include "testroot.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using E = SysMsgsEnums;

namespace {

// Turns a plain number into the message id type, so each test can pick its own ids (9000 and up)
// and its rows stay apart from other tests' rows in the shared table.
E::SYS_MSG_ID msgId(int n)
{
    return E::SYS_MSG_ID(n);
}

// Rows of one message id in the order stored, as "state/pending".
QStringList rowsOf(int id)
{
    QStringList out;
    // Ordering by the row id gives the order the log stored the rows, so a step that adds a row
    // shows up as one more entry at the end of the list.
    const QVariantList rows = DatabaseBase::genericGetMapList(
                                  QStringLiteral("SELECT state, pending FROM systemMessagesExt WHERE msg_id = ? ORDER BY id"),
                                  QVariantList{id})
                                  .toList();
    for (const QVariant& row : rows) {
        const QVariantList r = row.toList();
        // Column 0 is the state and column 1 the pending flag, giving texts such as "2/1" that the
        // states data rows compare against.
        out << QStringLiteral("%1/%2").arg(r[0].toInt()).arg(r[1].toInt());
    }
    return out;
}

int countOf(int id)
{
    // Counts every row of the id whatever its state or pending flag, so a repeated report that
    // stores nothing leaves the count unchanged.
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM systemMessagesExt WHERE msg_id = ?"),
                                          QVariantList{id})
        .toInt();
}

// Pending entries of one id as "element:state".
QStringList pendingOf(SystemMessagesExt& log, int id)
{
    QStringList out;
    // Keeps getPending's order and drops entries of other ids, which other tests may still have
    // pending in the same database.
    for (const QVariant& v : log.getPending()) {
        const SYS_MESG_STRUCT m = v.value<SYS_MESG_STRUCT>();
        if (m.mesgId == id)
            out << QStringLiteral("%1:%2").arg(m.element).arg(int(m.state));
    }
    return out;
}

} // namespace

// All slots share one database opened in initTestCase; no slot empties the table, so every test
// uses its own message ids and counts only those.
class TestSystemMessagesExt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void states_data();
    void states();
    void pendingReloadedByNewProcess();
    void threeThreads();
    void cleanUpKeepsThreeMonths();
    void tableStatements();
    void uniqueMessage();

private:
    // Built together with the test object, before any slot runs; initTestCase then checks isValid
    // before anything touches the database.
    TestRoot m_root;
    std::unique_ptr<TableSysMesgExt> m_table; // keeps this thread's connection
};

void TestSystemMessagesExt::initTestCase()
{
    // The SQLCipher driver has to be registered before initializeDatabase opens any connection.
    QSqlCipher::registerDriver();
    QVERIFY(m_root.isValid());
    SqlQuery::lockRetryMs = 20;
    // QSignalSpy and QVariant::value need SYS_MESG_STRUCT registered before the first spy or
    // getPending call reads it.
    SystemMessagesExt::registerTypes();
    DatabaseHelper helper;
    // Creates the tables; only after this can m_table be made and systemMessagesExt be checked.
    QVERIFY(DatabaseHelper::initializeDatabase());
    m_table = std::make_unique<TableSysMesgExt>();
    QVERIFY(DatabaseBase::genericTableExists(QStringLiteral("systemMessagesExt")));
}

void TestSystemMessagesExt::cleanup()
{
    // Clock::reset runs after each test function, so a time fixed by cleanUpKeepsThreeMonths
    // doesn't reach later tests.
    Clock::reset();
}

// Each step: a state letter (A active, K acknowledged, I ignored, E event,
// R resolved, N inactive), the element, and optionally "@" and seconds from
// a base time given as the report's time.
void TestSystemMessagesExt::states_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");      // "state/pending" in storing order
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QStringList>("pending");   // "element:state"

    // Example: the second "A0" finds element 0 already pending as active, so it stores no row and
    // sends no signal: one row "2/1", one signal, one pending entry "0:2".
    QTest::newRow("active twice: one row") << QStringList{"A0", "A0"} << QStringList{"2/1"} << 1
                                           << QStringList{"0:2"};
    QTest::newRow("active, acknowledged, active: two rows")
        << QStringList{"A0", "K0", "A0"} << QStringList{"2/1", "3/1"} << 2 << QStringList{"0:3"};
    QTest::newRow("event on a pending key resolves it")
        << QStringList{"A0", "E0"} << QStringList{"2/0", "5/0"} << 2 << QStringList();
    // The resolve is 60 s older than the active report, so it is stored as a non-pending row and
    // the active row stays pending ("2/1" is kept).
    QTest::newRow("resolved earlier than the pending entry")
        << QStringList{"A0@0", "R0@-60"} << QStringList{"2/1", "5/0"} << 2 << QStringList{"0:2"};
    QTest::newRow("resolved later than the pending entry")
        << QStringList{"A0@-60", "R0@0"} << QStringList{"2/0", "5/0"} << 2 << QStringList();
    QTest::newRow("resolved, never pending: dropped") << QStringList{"R0"} << QStringList() << 0 << QStringList();
    QTest::newRow("elements are separate keys")
        << QStringList{"A0", "A1", "E0", "A1"} << QStringList{"2/0", "2/1", "5/0"} << 3 << QStringList{"1:2"};
    QTest::newRow("inactive is a one-off") << QStringList{"A0", "N0"} << QStringList{"2/1", "1/0"} << 2
                                           << QStringList{"0:2"};
    QTest::newRow("ignored, ignored, event")
        << QStringList{"I0", "I0", "E0"} << QStringList{"4/0", "5/0"} << 2 << QStringList();
    // With no pending entry, each event is stored and sent on its own, and nothing becomes
    // pending.
    QTest::newRow("event on a free key is a one-off") << QStringList{"E0", "E0"} << QStringList{"0/0", "0/0"} << 2
                                                      << QStringList();
}

void TestSystemMessagesExt::states()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(int, emitted);
    QFETCH(QStringList, pending);

    // Static, so every data row gets a fresh id: rows stored by an earlier data row stay in the
    // table and would otherwise be counted again.
    static int nextId = 9000;
    const int id = nextId++;
    // Ten seconds back, so both offsets used (@0 and @-60) give report times in the past.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 10);
    const QHash<QChar, E::SYS_MSG_STATE> states{{'A', E::SM_STATE_ACTIVE},   {'K', E::SM_STATE_ACK},
                                                {'I', E::SM_STATE_IGNORE},   {'E', E::SM_STATE_EVENT},
                                                {'R', E::SM_STATE_RESOLVED}, {'N', E::SM_STATE_INCACTIVE}};
    SystemMessagesExt log;
    QSignalSpy spy(&log, &SystemMessagesExt::newMessage);
    for (const QString& step : steps) {
        // Example "A0@-60": at is 2, the element is mid(1, 1) = "0", and the time is base minus 60
        // s; "A1" has no '@', so the element is the rest of the text and nullptr goes in as the
        // time.
        const int at = step.indexOf(QLatin1Char('@'));
        const int element = step.mid(1, at < 0 ? -1 : at - 1).toInt();
        QDateTime time;
        if (at >= 0)
            time = base.addSecs(step.mid(at + 1).toInt());
        // A letter missing from the hash would give a default-constructed state; every data row
        // uses only the six listed letters.
        log.logMessage(E::SM_MOD_ZEMLO_SYSTEM, E::SM_SEV_ERROR, states.value(step[0]), msgId(id), element,
                       QStringLiteral("step ") + step, at >= 0 ? &time : nullptr);
    }
    QCOMPARE(rowsOf(id), rows);
    QCOMPARE(spy.count(), emitted);
    QCOMPARE(pendingOf(log, id), pending);
    // Every signal carries the row it stored.
    for (const QList<QVariant>& args : qAsConst(spy))
        QVERIFY(args[0].value<SYS_MESG_STRUCT>().internalId > 0);
}

void TestSystemMessagesExt::pendingReloadedByNewProcess()
{
    SystemMessagesExt log;
    // Quotes, a semicolon and a comment marker must come back exactly as written through the store
    // and the helper process.
    const QString quoted = QStringLiteral("port 'ttyUSB0' \"A\"; --");
    log.logMessage(E::SM_MOD_WRENCHDECK, E::SM_SEV_CRITICAL, E::SM_STATE_ACTIVE, msgId(9500), 0, quoted);
    log.logMessage(E::SM_MOD_WRENCHDECK, E::SM_SEV_CRITICAL, E::SM_STATE_ACTIVE, msgId(9500), 1, QStringLiteral("b"));
    log.logMessage(E::SM_MOD_WRENCHDECK, E::SM_SEV_CRITICAL, E::SM_STATE_ACK, msgId(9500), 1, QStringLiteral("b ack"));
    log.logMessage(E::SM_MOD_WRENCHDECK, E::SM_SEV_CRITICAL, E::SM_STATE_ACTIVE, msgId(9500), 2, QStringLiteral("c"));
    // The event resolves element 2's pending entry, so element 2 does not appear in the helper's
    // output.
    log.logEvent(E::SM_MOD_WRENCHDECK, E::SM_SEV_CRITICAL, msgId(9500), 2, QStringLiteral("c over"));
    // Two pending rows of one key, as another program may leave them: the
    // newer one wins.
    const QDateTime older = QDateTime::currentDateTime().addSecs(-100);
    const QDateTime newer = QDateTime::currentDateTime().addSecs(-50);
    // The newer row is inserted first, so it gets the lower row id; the expected "new" shows that
    // the reload picks the pending row by its time, not by its id.
    QVERIFY(m_table->insertMessage(E::SM_SEV_ERROR, E::SM_MOD_TELEMETRA, E::SM_STATE_ACTIVE, 9501, -1, 1,
                                   QStringLiteral("new"), 0, &newer) > 0);
    QVERIFY(m_table->insertMessage(E::SM_SEV_ERROR, E::SM_MOD_TELEMETRA, E::SM_STATE_ACTIVE, 9501, -1, 1,
                                   QStringLiteral("old"), 0, &older) > 0);

    QProcess helper;
    helper.start(QStringLiteral(WORKER_HELPER), {QStringLiteral("pending")});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitCode(), 0);
    QStringList lines;
    // Only lines of ids 9500 and 9501 are kept, which drops pending entries that other tests left
    // in the shared database.
    for (const QString& line : QString::fromLocal8Bit(helper.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("950")))
            lines << line;
    }
    QCOMPARE(lines, (QStringList{QStringLiteral("9500 0 2 ") + quoted, QStringLiteral("9500 1 3 b ack"),
                                 QStringLiteral("9501 -1 2 new")}));
}

void TestSystemMessagesExt::threeThreads()
{
    constexpr int kEach = 40;
    QAtomicInt activeSignals;
    QList<QThread*> threads;
    for (int t = 0; t < 3; ++t) {
        // Each thread makes its own log and connects a lambda with no context object, so the slot
        // runs directly in the sending thread; that is why the counter is a QAtomicInt.
        threads << QThread::create([t, &activeSignals] {
            SystemMessagesExt log; // this thread's own connection
            QObject::connect(&log, &SystemMessagesExt::newMessage, [&activeSignals](const SYS_MESG_STRUCT& m) {
                if (m.mesgId == 9601)
                    activeSignals.ref();
            });
            for (int i = 0; i < kEach; ++i) {
                log.logEvent(E::SM_MOD_WRENCHDECK, E::SM_SEV_INFO, msgId(9600), t,
                             QStringLiteral("thread %1 event %2").arg(t).arg(i));
                // Three threads report the same active key 40 times each; all the reports must end
                // as one row and one signal, with no duplicates.
                log.logMessage(E::SM_MOD_WRENCHDECK, E::SM_SEV_ERROR, E::SM_STATE_ACTIVE, msgId(9601), 0,
                               QStringLiteral("standing"));
            }
        });
        threads.last()->start();
    }
    for (QThread* t : qAsConst(threads)) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(countOf(9600), 3 * kEach);
    // kEach distinct texts for each element show that no event of any thread was lost or merged
    // with another.
    for (int t = 0; t < 3; ++t)
        QCOMPARE(DatabaseBase::genericGetColumn(
                     QStringLiteral("SELECT count(DISTINCT text) FROM systemMessagesExt WHERE msg_id = 9600 AND element = ?"),
                     QVariantList{t})
                     .toInt(),
                 kEach);
    QCOMPARE(countOf(9601), 1);
    QCOMPARE(activeSignals.loadRelaxed(), 1);
}

void TestSystemMessagesExt::cleanUpKeepsThreeMonths()
{
    // Whole seconds, so the summary row's stored time can be compared with toSecsSinceEpoch
    // exactly.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    Clock::setNow(now);
    // The cutoff is three months before now in UTC; the rows one day and one second on either side
    // of it test the boundary.
    const QDateTime cutoff = now.toUTC().addMonths(-3);
    struct Row
    {
        QDateTime time;
        int pending;
        bool kept;
    };
    const QVector<Row> rows{
        {QDateTime(QDate(2017, 12, 31), QTime(12, 0)), 0, true},  // at or before 2018: never
        {QDateTime(QDate(2018, 1, 1), QTime(0, 0)), 0, true},
        {QDateTime(QDate(2018, 6, 1), QTime(0, 0)), 0, false},
        {cutoff.addDays(-1).toLocalTime(), 0, false},
        {cutoff.addDays(-1).toLocalTime(), 1, true},              // pending: kept
        {cutoff.addSecs(-1).toLocalTime(), 0, false},
        {cutoff.addSecs(1).toLocalTime(), 0, true},
        {now.addMonths(-2), 0, true},
    };
    for (const Row& r : rows)
        QVERIFY(m_table->insertMessage(E::SM_SEV_INFO, E::SM_MOD_WRENCHDECK, E::SM_STATE_EVENT, 9700, -1, r.pending,
                                       QStringLiteral("old"), 0, &r.time) > 0);
    SystemMessagesExt log;
    // The removal runs at once here: the count is checked right after with no event loop. Of the 8
    // rows 5 are kept, so 3 are removed.
    log.startCleanUpTimer();
    int kept = 0;
    for (const Row& r : rows)
        kept += r.kept ? 1 : 0;
    QCOMPARE(countOf(9700), kept);
    // The removal writes one summary row under SM_ID_LOGS_REMOVED whose text is the number of rows
    // removed, "3" in this case.
    const QVariantList removed =
        DatabaseBase::genericGetMapList(QStringLiteral("SELECT level, module, state, text, iot_synced, pending, element, "
                                                       "time FROM systemMessagesExt WHERE msg_id = ?"),
                                        QVariantList{int(E::SM_ID_LOGS_REMOVED)})
            .toList();
    QCOMPARE(removed.size(), 1);
    const QVariantList r = removed[0].toList();
    QCOMPARE(r[0].toInt(), int(E::SM_SEV_TRACE));
    QCOMPARE(r[1].toInt(), int(E::SM_MOD_WRENCHDECK));
    QCOMPARE(r[2].toInt(), int(E::SM_STATE_EVENT));
    QCOMPARE(r[3].toString(), QString::number(rows.size() - kept));
    QCOMPARE(r[4].toInt(), 1);
    QCOMPARE(r[5].toInt(), 0);
    QVERIFY(r[6].isNull());
    QCOMPARE(r[7].toLongLong(), now.toSecsSinceEpoch());

    // Nothing left to remove: no further row.
    log.timerEvent(nullptr);
    QCOMPARE(countOf(E::SM_ID_LOGS_REMOVED), 1);
    // A removal time before 2018 deletes nothing.
    QCOMPARE(m_table->removeMessages(QDateTime(QDate(2017, 6, 1), QTime(0, 0))), 0);
}

void TestSystemMessagesExt::tableStatements()
{
    TableSysMesgExt& t = *m_table;
    const QDateTime a = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 30);
    const QDateTime b = a.addSecs(10);
    const QString text = QStringLiteral("it's '; DROP TABLE systemMessagesExt; --");
    // Element -1 is stored as NULL and read back as -1; both rows are stored as pending.
    const int first = t.insertMessage(E::SM_SEV_WARNING, E::SM_MOD_ZEMLO_SYSTEM, E::SM_STATE_ACTIVE, 9800, -1, 1, text,
                                      0, &a);
    const int second = t.insertMessage(E::SM_SEV_WARNING, E::SM_MOD_ZEMLO_SYSTEM, E::SM_STATE_ACTIVE, 9800, 3, 1,
                                       QStringLiteral("three"), 0, &b);
    QVERIFY(first > 0 && second > first);

    TSME_MESG_STRUCT filter;
    filter.nMsgId = 9800;
    QVector<TSME_MESG_STRUCT> found = t.getMessages(filter, TSME_TIME_NONE);
    QCOMPARE(found.size(), 2);
    // The second row's time b is 10 s after a, so it comes first in the result.
    QCOMPARE(found[0].nId, second); // newest first
    QCOMPARE(found[0].nElement, 3);
    QCOMPARE(found[1].nElement, -1); // NULL read back as -1
    QCOMPARE(found[1].strText, text);
    QCOMPARE(found[1].qdtTime, a);
    QCOMPARE(found[1].nLevel, int(E::SM_SEV_WARNING));
    QCOMPARE(found[1].nPending, 1);
    QCOMPARE(found[1].nIotSynced, 0);

    // A text with quotes matches as a filter; id and time join with "and".
    filter.strText = text;
    QCOMPARE(t.getMessages(filter, TSME_TIME_NONE).size(), 1);
    TSME_MESG_STRUCT byId;
    byId.nId = second;
    byId.qdtTime = b;
    QCOMPARE(t.getMessages(byId, TSME_TIME_EQUAL).size(), 1);
    // Only the second row matches the id, and its time is exactly b, so "before b" is strict and
    // finds nothing.
    QCOMPARE(t.getMessages(byId, TSME_TIME_BEFORE).size(), 0);
    TSME_MESG_STRUCT after;
    after.nMsgId = 9800;
    after.qdtTime = a;
    // The first row's time is exactly a, so "after a" leaves only the second row.
    QCOMPARE(t.getMessages(after, TSME_TIME_AFTER).size(), 1);
    QCOMPARE(t.getMessages(after, TSME_TIME_NONE).size(), 2);
    // Every field "any": every row, newest first.
    TSME_MESG_STRUCT any;
    const QVector<TSME_MESG_STRUCT> all = t.getMessages(any, TSME_TIME_NONE);
    QCOMPARE(all.size(), DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM systemMessagesExt")).toInt());
    for (int i = 1; i < all.size(); ++i)
        QVERIFY(all[i - 1].qdtTime >= all[i].qdtTime);

    // Element -1 clears every element of the id.
    t.clearPending(9800, -1, nullptr);
    QCOMPARE(rowsOf(9800), (QStringList{"2/0", "2/0"}));
    QVERIFY(DatabaseBase::genericTableExists(QStringLiteral("systemMessagesExt")));
}

void TestSystemMessagesExt::uniqueMessage()
{
    SystemMessagesExt log;
    SYS_MESG_STRUCT m;
    m.severity = E::SM_SEV_INFO;
    m.module = E::SM_MOD_ZEMLO_SYSTEM;
    m.state = E::SM_STATE_EVENT;
    m.mesgId = msgId(9900);
    m.element = 2;
    m.text = QStringLiteral("set '21-06-01 10:00'");
    // The same message twice stores one row; changing only the text makes it a different message
    // and stores a second row.
    log.logUniqueMesg(m);
    log.logUniqueMesg(m);
    QCOMPARE(countOf(9900), 1);
    m.text += QLatin1Char('!');
    log.logUniqueMesg(m);
    QCOMPARE(countOf(9900), 2);
}

QTEST_GUILESS_MAIN(TestSystemMessagesExt)
#include "tst_systemmessagesext.moc"
