// The pour pipeline: requests queued per valve board, coalesced, and carried
// by the Valvekeep worker thread to the hardware manager (a real
// tidewell-testpeer on a private session bus), with the confirmed pour
// command's retry, its time-out, the result of each request, and the stops
// the worker still sends when the program quits.
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourqueue.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "systemmessage.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QElapsedTimer>
#include <QSemaphore>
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
    void workerResults_data();
    void workerResults();
    void managerGoneAndBack();
    void availabilityAfterStart();
    void noWorkerNoQueue();
    void quitWhileCallWaits_data();
    void quitWhileCallWaits();

private:
    void startWorker();
    void stopWorker();

    std::unique_ptr<TestRoot> m_root;
    PeerProcess m_valvekeep;
    QThread* m_thread = nullptr;
    Valvekeep* m_worker = nullptr;
    // Registered with the application: never deleted, as the application
    // keeps them in its list.
    bool m_threadRegistered = false;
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

// The worker's thread as the program starts it, with a bound for the stops
// at quit that leaves a hung manager's case well within the application's
// thread-stop bound.
void TstPourPipeline::startWorker()
{
    m_worker = new Valvekeep;
    m_thread = new ValvekeepThread(m_worker, 2000);
    m_thread->start();
}

void TstPourPipeline::stopWorker()
{
    if (!m_thread)
        return;
    m_thread->quit();
    QVERIFY(m_thread->wait(10000));
    if (!m_threadRegistered) {
        delete m_worker;
        delete m_thread;
    }
    m_threadRegistered = false;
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
    QSignalSpy results(signaler, &EventSignaler::pourResult);

    // Hold the worker busy until every request is queued.
    QSemaphore hold;
    QMetaObject::invokeMethod(m_worker, [&hold] { hold.acquire(); }, Qt::QueuedConnection);
    for (const QString& r : requests) {
        const QStringList w = r.split(' ');
        if (w[0] == "start")
            signaler->startPour(w[1].toUInt(), w[2].toUInt());
        else
            signaler->stopPour(w[1].toUInt());
    }
    hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(PourQueue::getInstance()->count(), 0, 10000);
    // Every request has its result: the ones the queue replaced were not sent.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), requests.size(), 10000);
    int notSent = 0;
    for (const QList<QVariant>& r : qAsConst(results))
        notSent += r.at(3).toInt() == EventSignaler::PourNotSent ? 1 : 0;
    QCOMPARE(notSent, requests.size() - sent.size());
    QCOMPARE(LogCapture::instance().count("Start a pour from MFV"), sent.size());
    QCOMPARE(pourCalls(m_valvekeep), sent);
}

// The result of a start (and of the stop that ends it) as the worker tells
// it, with the calls the manager saw. A request that is not confirmed is
// sent again after a pause, a start once, a stop up to five times in all,
// unless a newer request of its board has come.
void TstPourPipeline::workerResults_data()
{
    QTest::addColumn<QStringList>("script");   // the manager's answers
    QTest::addColumn<int>("stopAfterMs");      // after the start reached the manager; -1: no stop
    QTest::addColumn<QStringList>("calls");    // uiMFVPour arguments
    QTest::addColumn<QList<int>>("results");   // the start's, then the stop's
    QTest::addColumn<bool>("config");          // the valve configuration asked for first

    const QString start = QStringLiteral("130 768 1");
    const QString stop = QStringLiteral("0 0 1");
    const int ok = EventSignaler::PourConfirmed;
    const int failed = EventSignaler::PourFailed;
    QTest::newRow("confirmed at once") << QStringList{} << -1 << QStringList{start} << QList<int>{ok} << false;
    QTest::newRow("refused twice") << QStringList{"reply uiMFVPour 1"} << -1 << QStringList{start, start}
                                   << QList<int>{failed} << false;
    QTest::newRow("error, then confirmed") << QStringList{"next uiMFVPour error:org.tidewell.Error.Busy:busy"} << -1
                                           << QStringList{start, start} << QList<int>{ok} << false;
    QTest::newRow("unanswered twice") << QStringList{"reply uiMFVPour none"} << -1 << QStringList{start, start}
                                      << QList<int>{failed} << false;
    QTest::newRow("confirmed after 1.2 s, stopped before")
        << QStringList{"delay uiMFVPour 1200"} << 330 << QStringList{start, stop} << QList<int>{ok, ok} << false;
    QTest::newRow("start unanswered, then stopped: the start is not sent again")
        << QStringList{"next uiMFVPour none"} << 330 << QStringList{start, stop} << QList<int>{failed, ok} << false;
    QTest::newRow("stop refused twice") << QStringList{"next uiMFVPour 3", "next uiMFVPour 1", "next uiMFVPour 1"}
                                        << 0 << QStringList{start, stop, stop, stop} << QList<int>{ok, ok} << false;
    QTest::newRow("stop refused always") << QStringList{"next uiMFVPour 3", "reply uiMFVPour 1"} << 0
                                         << QStringList{start, stop, stop, stop, stop, stop}
                                         << QList<int>{ok, failed} << false;
    // The pour goes out and is confirmed while the configuration still
    // waits for its answer.
    QTest::newRow("configuration unanswered") << QStringList{"reply uiMFVConfig none"} << -1 << QStringList{start}
                                              << QList<int>{ok} << true;
}

void TstPourPipeline::workerResults()
{
    QFETCH(QStringList, script);
    QFETCH(int, stopAfterMs);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, results);
    QFETCH(bool, config);
    for (const QString& line : script)
        m_valvekeep.send(line);
    QVERIFY(m_valvekeep.sync());
    startWorker();
    EventSignaler* signaler = EventSignaler::createInstance();
    QSignalSpy told(signaler, &EventSignaler::pourResult);

    if (config)
        signaler->mfvConfig(150, 300, 1);
    QList<uint> ids{signaler->startPour(0x300, 1)};
    QVERIFY(ids.first() != 0);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVPour " + calls.first()).isNull());
    if (stopAfterMs >= 0) {
        QTimer::singleShot(stopAfterMs, [&] { ids << signaler->stopPour(1); });
        QTRY_COMPARE(ids.size(), 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), results.size(), 30000);
    if (config) {
        QCOMPARE(LogCapture::instance().count("mfvConfig : invalid reply"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(LogCapture::instance().count("mfvConfig : invalid reply"), 1,
                                  2 * Event::valvekeepCallTimeoutMs);
    }
    // In the order the answers came.
    QMap<uint, int> byId;
    for (const QList<QVariant>& t : qAsConst(told))
        byId.insert(t.at(0).toUInt(), t.at(3).toInt());
    for (int i = 0; i < results.size(); ++i)
        QCOMPARE(byId.value(ids.at(i), -1), results.at(i));
    calls.removeFirst(); // seen above
    QCOMPARE(pourCalls(m_valvekeep), calls);
    const bool failure = results.contains(EventSignaler::PourFailed);
    QCOMPARE(LogCapture::instance().count("!!! POUR COMMAND FAILED TO GET CONFIRMATION !!!"), failure ? 1 : 0);
    QCOMPARE(PourTest::shortLog().size(), failure ? 1 : 0);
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
    // Unanswered calls end at the short time-out, not the bus's 25 s (the
    // bus library's time-out timer may fire up to 5 % early).
    if (answers.first() == "none")
        QVERIFY2(elapsed >= 2 * Event::valvekeepCallTimeoutMs * 95 / 100
                     && elapsed < 4 * Event::valvekeepCallTimeoutMs,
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

// The manager leaves the bus and comes back: a pour meanwhile fails at
// once, the next one after its return is confirmed.
void TstPourPipeline::managerGoneAndBack()
{
    m_valvekeep.stop();
    startWorker();
    EventSignaler* signaler = EventSignaler::createInstance();
    QSignalSpy told(signaler, &EventSignaler::pourResult);
    const uint gone = signaler->startPour(0x300, 1);
    QTRY_COMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).toUInt(), gone);
    QCOMPARE(told.at(0).at(3).toInt(), int(EventSignaler::PourFailed));

    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));
    const uint back = signaler->startPour(0x300, 1);
    QVERIFY(!m_valvekeep.waitFor("call uiMFVPour 130 768 1").isNull());
    QTRY_COMPARE(told.count(), 2);
    QCOMPARE(told.at(1).at(0).toUInt(), back);
    QCOMPARE(told.at(1).at(3).toInt(), int(EventSignaler::PourConfirmed));
}

void TstPourPipeline::availabilityAfterStart()
{
    QSignalSpy available(Event::instance(), &Event::qmlMFVAvailable);
    m_valvekeep.send("boards 0=1,1=0");
    QVERIFY(m_valvekeep.sync());
    QElapsedTimer clock;
    clock.start();
    startWorker();
    // Asked once the delay has passed (never before it); how much later, a
    // loaded machine decides, so the bound is a wide one.
    QVERIFY(!m_valvekeep.waitFor("call uiGetMFVAvailability", Valvekeep::availabilityDelayMs + 30000).isNull());
    QVERIFY(clock.elapsed() >= Valvekeep::availabilityDelayMs - 100);
    QTRY_COMPARE_WITH_TIMEOUT(available.count(), 2, 30000);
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

// The program quits while a pour runs, or while its stop waits: the worker
// sends every board that may be pouring its stop before it ends, within its
// bound also when the manager never answers, and while another program
// holds the store; a start still queued is not sent.
void TstPourPipeline::quitWhileCallWaits_data()
{
    QTest::addColumn<QString>("answer"); // the manager's answer to every pour
    QTest::addColumn<int>("delayMs");    // and how late it comes
    QTest::addColumn<QString>("stop");   // "none": the pour is held; "late": stopped 100 ms before the
                                         // quit; "queued": stopped, with a start of board 1, while the
                                         // worker is busy
    QTest::addColumn<uint>("valves");    // of the start on board 0
    QTest::addColumn<bool>("locked");    // another program holds the store from the start to the end

    QTest::newRow("held pour") << "3" << 0 << "none" << 1u << false;
    QTest::newRow("released 0.1 s before quit, manager answers after 600 ms") << "3" << 600 << "late" << 1u << false;
    QTest::newRow("manager never answers, stop and another start queued") << "none" << 0 << "queued" << 1u << false;
    // A crew-service pour: brand, water and flavour valves of one side.
    QTest::newRow("held crew-service pour, store locked") << "3" << 0 << "none" << 1036u << true;
}

void TstPourPipeline::quitWhileCallWaits()
{
    QFETCH(QString, answer);
    QFETCH(int, delayMs);
    QFETCH(QString, stop);
    QFETCH(uint, valves);
    QFETCH(bool, locked);
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app);
    PourTest::LockHolder lock;
    if (locked)
        QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase()));
    m_valvekeep.send("reply uiMFVPour " + answer);
    m_valvekeep.send(QStringLiteral("delay uiMFVPour %1").arg(delayMs));
    QVERIFY(m_valvekeep.sync());
    startWorker();
    app->appendThread(m_thread);
    m_threadRegistered = true;
    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->startPour(valves, 0);
    // The start waits for the worker's thread to enter its event loop: on a
    // loaded machine that may take seconds (were the quit to come first, the
    // start would not be sent at all), so the bound is a wide one.
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 %1 0").arg(valves), 30000).isNull());

    QSemaphore hold;
    if (stop == "queued") {
        QMetaObject::invokeMethod(m_worker, [&hold] { hold.acquire(); }, Qt::QueuedConnection);
        signaler->startPour(2, 1);
        signaler->stopPour(0);
    }
    bool quit = false;
    QTimer::singleShot(stop == "late" ? 100 : 0, [&] {
        // The worker is let go once the quit has begun.
        QTimer::singleShot(0, [&hold] { hold.release(); });
        app->shutdownThreads();
        quit = true;
    });
    if (stop == "late")
        signaler->stopPour(0);
    QTRY_VERIFY_WITH_TIMEOUT(quit, 10000);
    hold.release();
    QVERIFY(m_thread->isFinished());
    const QStringList calls = pourCalls(m_valvekeep);
    QVERIFY2(calls.contains("0 0 0"), qPrintable(calls.join(" | ")));
    QVERIFY2(!calls.contains("130 2 1"), qPrintable(calls.join(" | ")));
    // All of it while the lock lasted.
    if (locked)
        QVERIFY(lock.holding());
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
