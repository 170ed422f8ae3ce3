// The connection and poll state machine with its sequence runner, answered
// by a scripted stand-in of the worker: the order of requests, the retry
// after a failure, results matched by the request's identity, key sequences
// ahead of the polls and their completion reports.
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "zemlosequencerunner.h"
#include "zemlothreadfsm.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Answers every request of the machine and every step of its runner in a
// later pass of the event loop, as the worker does, with success unless told
// to fail that command.
class Responder : public QObject
{
    Q_OBJECT
public:
    explicit Responder(ZemloThreadFSM& fsm)
        : m_fsm(fsm)
    {
        fsm.setRunner(&runner);
        connect(&fsm, &ZemloThreadFSM::zemloRequest, this, &Responder::take);
        // The worker takes the steps from the runner as they become ready,
        // in its next pass.
        connect(
            &runner, &ZemloSequenceRunner::ready, this,
            [this] {
                if (SHARED_ZEMLO_MESSAGE step = runner.next())
                    take(step, false);
            },
            Qt::QueuedConnection);
        connect(&runner, &ZemloSequenceRunner::sequenceComplete, this, [this](bool ok, int id) {
            log << QStringLiteral("%1%2").arg(ok ? QStringLiteral("done") : QStringLiteral("failed")).arg(id);
        });
        timer.start();
    }

    QStringList log;              // commands ("i9" for a poll) and completions
    QList<qint64> times;          // of the requests, ms since start
    QList<SHARED_ZEMLO_MESSAGE> requests;
    ZemloSequenceRunner runner;
    QSet<int> failOnce;           // commands to fail once
    bool hold = false;            // keep the answers back
    QList<SHARED_ZEMLO_MESSAGE> held;
    QElapsedTimer timer;

    QStringList commands() const
    {
        QStringList out;
        for (const QString& s : log) {
            if (!s.startsWith(QLatin1String("done")) && !s.startsWith(QLatin1String("failed")))
                out << s;
        }
        return out;
    }

    void answer(const SHARED_ZEMLO_MESSAGE& m)
    {
        m->bSuccess = !failOnce.remove(int(m->eCommand));
        m_fsm.zemloResponse(m);
        runner.stepResult(m);
    }

private slots:
    void take(SHARED_ZEMLO_MESSAGE m, bool internal)
    {
        log << QStringLiteral("%1%2").arg(internal ? QStringLiteral("i") : QString()).arg(int(m->eCommand));
        times << timer.elapsed();
        requests << m;
        if (hold) {
            held << m;
            return;
        }
        QTimer::singleShot(0, this, [this, m] { answer(m); });
    }

private:
    ZemloThreadFSM& m_fsm;
};

QStringList polls()
{
    return {"i9", "i10", "i19", "i15", "i8", "i7"};
}

const QStringList kConnect{"1", "3", "5", "11", "13", "16"};

QVector<SHARED_ZEMLO_MESSAGE> sequence(std::initializer_list<ZEMLO_COMMAND_ENUM> commands)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq;
    for (ZEMLO_COMMAND_ENUM c : commands)
        seq << ZEMLO_MESSAGE_STRUCT::create(c);
    return seq;
}

} // namespace

class TestZemloThreadFSM : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startUpOrderAndCycle();
    void failureReconnectsFromOpen();
    void onlyTheRequestInFlightCounts();
    void sequenceEndsTheWait();
    void sequenceWaitsForTheResultInFlight();
    void sequenceReplacedAndFailed();
    void emptySequenceAndStoppedPolling();

private:
    void setIntervals(int poll, int retry, int noop);
    bool waitForLog(Responder& r, int count, int timeoutMs = 5000);

    TestRoot m_root;
    std::unique_ptr<TableDictionary> m_dictionary;
};

void TestZemloThreadFSM::initTestCase()
{
    QSqlCipher::registerDriver();
    QVERIFY(m_root.isValid());
    SqlQuery::lockRetryMs = 20;
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());
    m_dictionary = std::make_unique<TableDictionary>();
}

void TestZemloThreadFSM::init()
{
    setIntervals(150, 300, 60);
}

void TestZemloThreadFSM::setIntervals(int poll, int retry, int noop)
{
    TableDictionary::setDictionaryValue(QStringLiteral("zemloPollInterval"), poll);
    TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), retry);
    TableDictionary::setDictionaryValue(QStringLiteral("zemloSeqNoOp"), noop);
}

bool TestZemloThreadFSM::waitForLog(Responder& r, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return r.log.size() >= count; }, timeoutMs);
}

void TestZemloThreadFSM::startUpOrderAndCycle()
{
    QCOMPARE(ZemloThreadFSM().pollInterval(), 150);
    // A long interval tells the pause between cycles from the work within
    // one, however slowly a loaded machine runs the cycle.
    setIntervals(1000, 300, 60);
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 18, 15000));
    QCOMPARE(r.log.mid(0, 18), kConnect + polls() + polls());
    // The pause between cycles is the poll interval, and only there.
    QVERIFY(r.times[12] - r.times[11] >= 990);
    QVERIFY(r.times[11] - r.times[6] < 900);
    // Every request is a record of its own.
    QSet<quint64> ids;
    QSet<const void*> records;
    for (const SHARED_ZEMLO_MESSAGE& m : qAsConst(r.requests)) {
        ids.insert(m->nRequestId);
        records.insert(m.data());
    }
    QCOMPARE(ids.size(), r.requests.size());
    QCOMPARE(records.size(), r.requests.size());
}

void TestZemloThreadFSM::failureReconnectsFromOpen()
{
    ZemloThreadFSM fsm;
    Responder r(fsm);
    r.failOnce = {ZCE_GET_CONFIG};
    fsm.start();
    QVERIFY(waitForLog(r, 10));
    QCOMPARE(r.log.mid(0, 10), (QStringList{"1", "3", "5", "11", "1", "3", "5", "11", "13", "16"}));
    QVERIFY(r.times[4] - r.times[3] >= 290); // the retry interval
}

void TestZemloThreadFSM::onlyTheRequestInFlightCounts()
{
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 6 + 3));
    r.hold = true;
    QVERIFY(waitForLog(r, 6 + 4)); // the error poll is in flight
    QTRY_COMPARE(r.held.size(), 1);
    const SHARED_ZEMLO_MESSAGE inFlight = r.held.takeFirst();
    QCOMPARE(inFlight->eCommand, ZCE_GET_ERRORS);
    // A failed result of the same command that is not this request (a
    // stale error report after a page's failure) changes nothing; nor does
    // a connection report.
    SHARED_ZEMLO_MESSAGE stale = inFlight->requestCopy();
    stale->bSuccess = false;
    fsm.zemloResponse(stale);
    fsm.zemloResponse(ZEMLO_MESSAGE_STRUCT::create(ZCE_NONE));
    QTest::qWait(400);
    QCOMPARE(r.log.size(), 10);
    r.hold = false;
    r.answer(inFlight);
    QVERIFY(waitForLog(r, 11));
    QCOMPARE(r.log.at(10), QStringLiteral("i8"));
    // The same result delivered again is not taken twice.
    inFlight->bSuccess = false;
    fsm.zemloResponse(inFlight);
    QVERIFY(waitForLog(r, 14));
    QCOMPARE(r.log.mid(6, 8), (polls() + QStringList{"i9", "i10"}));
}

void TestZemloThreadFSM::sequenceEndsTheWait()
{
    setIntervals(5000, 300, 80);
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 12));
    QTest::qWait(100); // in WaitLoop now
    QVector<SHARED_ZEMLO_MESSAGE> seq = sequence({ZCE_PRESS_KEY, ZCE_NONE, ZCE_GET_STATE});
    const qint64 start = r.timer.elapsed();
    r.runner.setSequence(seq, 26);
    QVERIFY(waitForLog(r, 16, 2000));
    QCOMPARE(r.log.mid(12, 4), (QStringList{"23", "10", "done26", "i9"}));
    QVERIFY(r.times[12] - start < 2500);        // the wait ended long before its 5000 ms
    QVERIFY(r.times[13] - r.times[12] >= 75);   // one pause
    QVERIFY(!r.runner.hasSequence());
    // The steps went out as copies.
    QVERIFY(r.requests[12] != seq[0]);
}

void TestZemloThreadFSM::sequenceWaitsForTheResultInFlight()
{
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 6 + 2));
    r.hold = true;
    QVERIFY(waitForLog(r, 6 + 3)); // the third poll is out
    QVector<SHARED_ZEMLO_MESSAGE> seq = sequence({ZCE_GET_CONFIG, ZCE_GET_OPTION});
    r.runner.setSequence(seq, 32);
    QTest::qWait(50);
    QCOMPARE(r.log.size(), 9); // nothing before the poll's result
    r.hold = false;
    for (const SHARED_ZEMLO_MESSAGE& m : r.held)
        r.answer(m);
    r.held.clear();
    QVERIFY(waitForLog(r, 13));
    QCOMPARE(r.log.mid(8, 5), (QStringList{"i19", "11", "13", "done32", "i15"}));
}

void TestZemloThreadFSM::sequenceReplacedAndFailed()
{
    setIntervals(5000, 300, 1000);
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 12));
    QVector<SHARED_ZEMLO_MESSAGE> first = sequence({ZCE_PRESS_KEY, ZCE_NONE, ZCE_GET_STATE});
    r.runner.setSequence(first, 26);
    QVERIFY(waitForLog(r, 13));
    // Replaced during its pause: reported failed at once, in the call.
    QVector<SHARED_ZEMLO_MESSAGE> second = sequence({ZCE_SET_SCREEN, ZCE_GET_STATE});
    r.runner.setSequence(second, 27);
    QCOMPARE(r.log.last(), QStringLiteral("failed26"));
    QVERIFY(waitForLog(r, 17, 2000));
    QCOMPARE(r.log.mid(12, 5), (QStringList{"23", "failed26", "21", "10", "done27"}));

    // A failing step ends the sequence with the retry, then reconnects.
    r.failOnce = {ZCE_SET_SCREEN};
    QVector<SHARED_ZEMLO_MESSAGE> third = sequence({ZCE_SET_SCREEN, ZCE_GET_STATE});
    const int at = r.log.size();
    r.runner.setSequence(third, 28);
    QVERIFY(waitForLog(r, at + 3, 2000));
    QCOMPARE(r.log.mid(at, 3), (QStringList{"21", "failed28", "1"}));
}

void TestZemloThreadFSM::emptySequenceAndStoppedPolling()
{
    setIntervals(-1, 300, 50);
    ZemloThreadFSM fsm;
    Responder r(fsm);
    fsm.start();
    QVERIFY(waitForLog(r, 12));
    QTest::qWait(300);
    QCOMPARE(r.log.size(), 12); // no second cycle
    QVector<SHARED_ZEMLO_MESSAGE> empty;
    r.runner.setSequence(empty, 35);
    // Ends the wait; one more cycle; never reported.
    QVERIFY(waitForLog(r, 18));
    QTest::qWait(300);
    QCOMPARE(r.log.mid(12), polls());
}

QTEST_GUILESS_MAIN(TestZemloThreadFSM)
#include "tst_zemlothreadfsm.moc"
