// The pour pipeline: requests queued per valve board, coalesced, and carried
// by the Valvekeep worker thread to the hardware manager (a real
// tidewell-testpeer on a private session bus), with the confirmed pour
// command's retry, its time-out and the quit of the worker.
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourqueue.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "systemmessage.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

using PourTest::LogCapture;

namespace {

struct Request
{
    uint num;
    uint valves;
    uint pourTime;
};

// Peer lines of the uiMFVPour calls it saw until it answers a ping.
QStringList pourCalls(PeerProcess& peer)
{
    QStringList lines, calls;
    if (!peer.sync(&lines))
        return {QStringLiteral("no pong")};
    for (const QString& line : qAsConst(lines)) {
        if (line.startsWith(QLatin1String("call uiMFVPour ")))
            calls << line.mid(int(strlen("call uiMFVPour ")));
    }
    return calls;
}

} // namespace

Q_DECLARE_METATYPE(Request)

class TstPourPipeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queueOrder_data();
    void queueOrder();
    void workerCoalesces_data();
    void workerCoalesces();
    void guiThreadNotBlocked();
    void pourReplies_data();
    void pourReplies();
    void mfvConfig_data();
    void mfvConfig();
    void availabilityAfterStart();
    void noWorkerNoQueue();
    void quitWhileCallWaits();

private:
    void startWorker();
    void stopWorker();

    std::unique_ptr<TestRoot> m_root;
    PeerProcess m_valvekeep;
    QThread* m_thread = nullptr;
    Valvekeep* m_worker = nullptr;
};

void TstPourPipeline::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("oskan")));
    LogCapture::instance().install();
    QVERIFY(Event::instance());
    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));
}

void TstPourPipeline::init()
{
    m_valvekeep.send("reply uiMFVPour 3");
    m_valvekeep.send("reply uiMFVConfig 1");
    m_valvekeep.send("delay uiMFVPour 0");
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    while (PourQueue::getInstance()->pourQueueGet().kind == 0) {
    }
    LogCapture::instance().clear();
    PourTest::clearShortLog();
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::_messages.clear();
}

void TstPourPipeline::cleanup()
{
    stopWorker();
}

void TstPourPipeline::startWorker()
{
    m_thread = new QThread;
    m_worker = new Valvekeep;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void TstPourPipeline::stopWorker()
{
    if (!m_thread)
        return;
    m_thread->quit();
    QVERIFY(m_thread->wait(10000));
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
}

void TstPourPipeline::queueOrder_data()
{
    QTest::addColumn<QList<Request>>("added");
    QTest::addColumn<QList<Request>>("taken");

    QTest::newRow("empty") << QList<Request>{} << QList<Request>{};
    QTest::newRow("start then stop leaves the stop")
        << QList<Request>{{0, 5, 130}, {0, 0, 0}} << QList<Request>{{0, 0, 0}};
    QTest::newRow("oldest board first, newest request of it")
        << QList<Request>{{0, 5, 130}, {1, 6, 130}, {0, 0, 0}} << QList<Request>{{0, 0, 0}, {1, 6, 130}};
    QTest::newRow("other board keeps its order")
        << QList<Request>{{1, 1, 130}, {0, 2, 130}, {1, 4, 130}, {0, 8, 130}, {1, 0, 0}}
        << QList<Request>{{1, 0, 0}, {0, 8, 130}};
    QTest::newRow("a board number beyond the two boards is its own board")
        << QList<Request>{{2, 1, 130}, {0, 2, 130}} << QList<Request>{{2, 1, 130}, {0, 2, 130}};
}

void TstPourPipeline::queueOrder()
{
    QFETCH(QList<Request>, added);
    QFETCH(QList<Request>, taken);
    PourQueue* queue = PourQueue::getInstance();
    for (const Request& r : added) {
        POUR_INFO info;
        info.kind = 0;
        info.num = r.num;
        info.valves = r.valves;
        info.pourTime = r.pourTime;
        queue->pourQueueAdd(info);
    }
    for (const Request& r : taken) {
        const POUR_INFO info = queue->pourQueueGet();
        QCOMPARE(int(info.kind), 0);
        QCOMPARE(info.num, r.num);
        QCOMPARE(info.valves, r.valves);
        QCOMPARE(info.pourTime, r.pourTime);
    }
    // Empty: kind 1, and asking again changes nothing.
    QCOMPARE(int(queue->pourQueueGet().kind), 1);
    QCOMPARE(int(queue->pourQueueGet().kind), 1);
    QCOMPARE(queue->count(), 0);
}

// Requests made while the worker is busy with another board's slow pour:
// the worker then sends exactly what the queue leaves, one request per board.
void TstPourPipeline::workerCoalesces_data()
{
    QTest::addColumn<QStringList>("requests"); // "start VALVES BOARD" or "stop BOARD"
    QTest::addColumn<QStringList>("sent");     // uiMFVPour arguments: time valves board

    QTest::newRow("start and stop of one board")
        << QStringList{"start 5 0", "stop 0"} << QStringList{"0 0 0"};
    QTest::newRow("start 0, start 1, stop 0")
        << QStringList{"start 5 0", "start 6 1", "stop 0"} << QStringList{"0 0 0", "130 6 1"};
    QTest::newRow("burst on one board sends the last")
        << QStringList{"start 1 0", "stop 0", "start 2 0", "stop 0", "start 4 0"} << QStringList{"130 4 0"};
    QTest::newRow("a start asks for the fixed time")
        << QStringList{"start 16777473 1"} << QStringList{"130 16777473 1"};
}

void TstPourPipeline::workerCoalesces()
{
    QFETCH(QStringList, requests);
    QFETCH(QStringList, sent);
    startWorker();
    EventSignaler* signaler = EventSignaler::createInstance();

    // Hold the worker in a slow pour of a third board.
    m_valvekeep.send("next uiMFVPour none");
    QVERIFY(m_valvekeep.sync());
    signaler->startPour(1, 7);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVPour 130 1 7").isNull());

    for (const QString& r : requests) {
        const QStringList w = r.split(' ');
        if (w[0] == "start")
            signaler->startPour(w[1].toUInt(), w[2].toUInt());
        else
            signaler->stopPour(w[1].toUInt());
    }
    // The held pour times out twice; then the queued requests go out.
    QTRY_COMPARE_WITH_TIMEOUT(PourQueue::getInstance()->count(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(LogCapture::instance().count("Start a pour from MFV"), 1 + sent.size(), 10000);
    // Every slot run of the worker has had its turn.
    QTRY_VERIFY_WITH_TIMEOUT(QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection), 5000);
    QStringList calls = pourCalls(m_valvekeep);
    calls.removeAll(QStringLiteral("130 1 7")); // the held pour's retry
    QCOMPARE(calls, sent);
}

void TstPourPipeline::guiThreadNotBlocked()
{
    startWorker();
    m_valvekeep.send("delay uiMFVPour 600");
    QVERIFY(m_valvekeep.sync());

    // Ticks of this thread's event loop while the worker waits for the answer.
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - last);
        last = now;
    });
    clock.start();
    ticker.start(5);
    EventSignaler::createInstance()->startPour(3, 0);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVPour 130 3 0").isNull());
    QTRY_COMPARE_WITH_TIMEOUT(LogCapture::instance().count("Start a pour from MFV 0"), 1, 5000);
    QTest::qWait(700);
    ticker.stop();

    // The call was made from the worker's thread, and this thread kept
    // running its events (a blocked thread would show a gap of ~600 ms).
    QCOMPARE(LogCapture::instance().threadOf("Start a pour from MFV 0"), m_thread);
    QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));
}

void TstPourPipeline::pourReplies_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("3 at once") << QStringList{"3"} << 1 << true;
    QTest::newRow("1 twice") << QStringList{"1", "1"} << 2 << false;
    QTest::newRow("error, then 3") << QStringList{"error:org.tidewell.Error.Busy:busy", "3"} << 2 << true;
    QTest::newRow("0 then 3") << QStringList{"0", "3"} << 2 << true;
    QTest::newRow("a text is not a confirmation") << QStringList{"s:ok", "s:ok"} << 2 << false;
    QTest::newRow("no answer: two time-outs") << QStringList{"none", "none"} << 2 << false;
}

void TstPourPipeline::pourReplies()
{
    QFETCH(QStringList, answers);
    QFETCH(int, calls);
    QFETCH(bool, confirmed);
    for (const QString& a : answers)
        m_valvekeep.send("next uiMFVPour " + a);
    QVERIFY(m_valvekeep.sync());

    POUR_INFO info;
    info.kind = 0;
    info.num = 1;
    info.valves = 0x0300;
    info.pourTime = 25;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Event::instance()->pour(info), confirmed);
    const qint64 elapsed = clock.elapsed();

    QStringList expected;
    for (int i = 0; i < calls; ++i)
        expected << QStringLiteral("25 768 1");
    QCOMPARE(pourCalls(m_valvekeep), expected);
    const QList<QStringList> log = PourTest::shortLog();
    if (confirmed) {
        QCOMPARE(LogCapture::instance().count("POUR COMMAND FAILED TO GET CONFIRMATION"), 0);
        QVERIFY(log.isEmpty());
    } else {
        QCOMPARE(LogCapture::instance().count("!!! POUR COMMAND FAILED TO GET CONFIRMATION !!!"), 1);
        QCOMPARE(log, (QList<QStringList>{{"Error", "Pourdeck", "Pour command not confirmed"}}));
    }
    QVERIFY(LogCapture::instance().count("Start a pour from MFV 1 for2 seconds from valves768") == 1);
    if (answers.first().startsWith("error"))
        QCOMPARE(LogCapture::instance().count("pour : invalid reply busy"), 1);
    // Unanswered calls end at the short time-out, not the bus's 25 s.
    if (answers.first() == "none")
        QVERIFY2(elapsed >= 2 * Event::valvekeepCallTimeoutMs && elapsed < 4 * Event::valvekeepCallTimeoutMs,
                 qPrintable(QString::number(elapsed)));
}

void TstPourPipeline::mfvConfig_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");

    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("error") << "error:org.tidewell.Error.Busy:busy" << false;
    QTest::newRow("no answer") << "none" << false;
}

void TstPourPipeline::mfvConfig()
{
    QFETCH(QString, answer);
    QFETCH(bool, result);
    m_valvekeep.send("next uiMFVConfig " + answer);
    QVERIFY(m_valvekeep.sync());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Event::instance()->mfvConfig(150, 300, 1), result);
    QVERIFY(clock.elapsed() < 2 * Event::valvekeepCallTimeoutMs);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVConfig 150 300 1").isNull());
    if (answer.startsWith("error"))
        QCOMPARE(LogCapture::instance().count("mfvConfig : invalid reply busy"), 1);

    // Through the pipeline: the worker makes the same call.
    startWorker();
    EventSignaler::createInstance()->mfvConfig(10, 20, 0);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVConfig 10 20 0").isNull());
}

void TstPourPipeline::availabilityAfterStart()
{
    QSignalSpy available(Event::instance(), &Event::qmlMFVAvailable);
    m_valvekeep.send("boards 0=1,1=0");
    QVERIFY(m_valvekeep.sync());
    QElapsedTimer clock;
    clock.start();
    startWorker();
    QVERIFY(!m_valvekeep.waitFor("call uiGetMFVAvailability", 5000).isNull());
    QVERIFY(clock.elapsed() >= Valvekeep::availabilityDelayMs - 100);
    QTRY_COMPARE(available.count(), 2);
    QCOMPARE(available.at(0), (QList<QVariant>{0u, 1u}));
    QCOMPARE(available.at(1), (QList<QVariant>{1u, 0u}));
    QCOMPARE(LogCapture::instance().threadOf("Check mfv ports"), m_thread);
}

// Without a worker (every system type but the valve-board model) nothing is
// queued and nothing is sent.
void TstPourPipeline::noWorkerNoQueue()
{
    EventSignaler* signaler = EventSignaler::createInstance();
    for (int i = 0; i < 100; ++i) {
        signaler->startPour(1, 0);
        signaler->stopPour(0);
    }
    QCOMPARE(PourQueue::getInstance()->count(), 0);
    QTest::qWait(200);
    QCOMPARE(pourCalls(m_valvekeep), QStringList());
}

// The program quits while the worker waits for an answer that never comes:
// the worker ends after that one call's time-out, skipping the retry and
// the requests still queued.
void TstPourPipeline::quitWhileCallWaits()
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app);
    m_valvekeep.send("reply uiMFVPour none");
    QVERIFY(m_valvekeep.sync());
    startWorker();
    app->appendThread(m_thread);
    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->startPour(1, 0);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVPour 130 1 0").isNull());
    signaler->startPour(2, 1);
    signaler->stopPour(0);

    QElapsedTimer clock;
    clock.start();
    app->shutdownThreads();
    QVERIFY(m_thread->isFinished());
    QVERIFY2(clock.elapsed() < Event::valvekeepCallTimeoutMs + 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(pourCalls(m_valvekeep), QStringList());
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    // The pour program's application object: it owns the bus name, and its
    // name marks the short-log rows as the pour program's.
    Application app(argc, argv);
    TstPourPipeline test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pourpipeline.moc"
