// The cable test in its own thread, wired as the controller API wires it,
// against null-modem pairs of pseudo-terminals from the simulator. The end
// "a" of each pair is the adapter the technician plugs in (it appears in the
// port list when plugged); on the end "b" answer the program's own peers:
// the merchandiser display emulation answers the test's merchandiser polls,
// and the controller worker's port search sends its versions request. The
// worker searches every port, so the test's ports are sometimes busy while
// the worker probes them. Timings are shortened; the cable waits scan every
// 200 ms.

#include "databasehelper.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "simfixture.h"
#include "singleapplication.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zemlomerchthread.h"
#include "zemlotestthread.h"
#include "zemlothread.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using zsim::PortId;

namespace {

constexpr int kScanMs = 200;
constexpr int kPollMs = 150;
constexpr int kMerchTestMs = 2500;
// The worker's search interval; the UI test waits twice this, which must
// hold one interval and one search of every port.
constexpr int kComRetryMs = 2000;

void setPorts(const QStringList& ports)
{
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", ports.join(QLatin1Char(':')).toLocal8Bit());
}

void setComRetry(int ms)
{
    QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), ms));
}

ZemloMerchThread* makeEmulation(const QStringList& excluded)
{
    auto* merch = new ZemloMerchThread;
    merch->setProbeWait(300);
    merch->setRetryWait(200);
    for (const QString& p : excluded)
        merch->excludePort(p);
    return merch;
}

// The program's merchandiser display emulation on its own, searching every
// port but the excluded ones, with short waits.
class MerchEmulation
{
public:
    explicit MerchEmulation(const QStringList& excluded)
    {
        ZemloMerchThread* merch = makeEmulation(excluded);
        merch->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::started, merch, &ZemloMerchThread::run);
        QObject::connect(&m_thread, &QThread::finished, merch, &QObject::deleteLater);
        m_thread.start();
    }
    ~MerchEmulation()
    {
        m_thread.quit();
        QVERIFY(m_thread.wait(3000));
    }

private:
    QThread m_thread;
};

// The program's controller worker in its own thread, wired as the controller
// API wires it: it searches every port for its controller (a versions
// request on each, with a short answer window) once per `zemloComRetry`, and
// runs the merchandiser display emulation as its merchandiser link, or none.
class Worker
{
public:
    Worker(bool merchLink, const QStringList& merchExcluded)
    {
        m_worker = new ZemloThread; // reads zemloComRetry
        m_worker->setPortTimings(150, 0);
        m_worker->setMerchStartWait(2000);
        m_worker->setMerchFactory([merchLink, merchExcluded]() -> QObject* {
            return merchLink ? makeEmulation(merchExcluded) : nullptr;
        });
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::started, m_worker, &ZemloThread::run);
        QObject::connect(m_worker, &ZemloThread::finished, &m_thread, &QThread::quit);
        QObject::connect(m_worker, &ZemloThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    ~Worker()
    {
        QVERIFY(ZemloThread::stopThread(&m_thread, 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QThread m_thread;
    ZemloThread* m_worker;
};

// Two null-modem pairs, their "a" ends unplugged, every end in the port
// list; the peers on the "b" ends start on demand.
struct Rig
{
    SimBoard merchPair{nullModem()};
    SimBoard uiPair{nullModem()};
    std::unique_ptr<MerchEmulation> emulation;
    std::unique_ptr<Worker> worker;

    Rig()
    {
        merchPair->unplug(PortId::NullA);
        uiPair->unplug(PortId::NullA);
        setPorts(all());
    }
    ~Rig()
    {
        worker.reset();
        emulation.reset();
    }
    static zsim::Options nullModem()
    {
        zsim::Options o;
        o.ui = false;
        o.merch = false;
        o.nullModem = true;
        return o;
    }
    QString merchCable() const { return merchPair.path(PortId::NullA); }
    QString uiCable() const { return uiPair.path(PortId::NullA); }
    QString merchFar() const { return merchPair.path(PortId::NullB); }
    QString uiFar() const { return uiPair.path(PortId::NullB); }
    QStringList all() const { return {merchCable(), uiCable(), merchFar(), uiFar()}; }

    void plugMerch() { QVERIFY(merchPair->plug(PortId::NullA)); }
    void plugUi() { QVERIFY(uiPair->plug(PortId::NullA)); }
    // The merchandiser emulation searches the far end of its own pair only.
    QStringList notMerch() const { return {merchCable(), uiCable(), uiFar()}; }
    void startEmulation() { emulation = std::make_unique<MerchEmulation>(notMerch()); }
    // The peers on the far ends: the merchandiser emulation (in the worker
    // when both run, as in the program) and the worker's search.
    void startPeers(bool merch, bool ui)
    {
        if (ui)
            worker = std::make_unique<Worker>(merch, notMerch());
        else if (merch)
            startEmulation();
    }
};

// A port that nobody else can open while this holds it.
bool hold(QSerialPort& port, const QString& name)
{
    port.setPortName(name);
    return port.open(QIODevice::ReadWrite);
}

bool canOpen(const QString& name)
{
    QSerialPort port;
    return hold(port, name);
}

// One cable test, started and wired as the controller API starts it; its
// signals are recorded with their arrival times.
class CableRun : public QObject
{
    Q_OBJECT
public:
    explicit CableRun(int merchTestMs = kMerchTestMs)
    {
        auto* test = new ZemloTestThread;
        test->setScanInterval(kScanMs);
        test->setPollInterval(kPollMs);
        test->setMerchTestTime(merchTestMs);
        test->moveToThread(&thread);
        connect(&thread, &QThread::started, test, &ZemloTestThread::run);
        connect(test, &ZemloTestThread::finished, &thread, &QThread::quit);
        connect(test, &ZemloTestThread::finished, test, &QObject::deleteLater);
        connect(this, &CableRun::abortTest, test, &ZemloTestThread::abort);
        connect(test, &QObject::destroyed, test, [this] { destroyed = true; }, Qt::DirectConnection);
        connect(test, &ZemloTestThread::waitingForMerchCable, this, [this] { record(QStringLiteral("merch-wait")); });
        connect(test, &ZemloTestThread::waitingForUiCable, this, [this] { record(QStringLiteral("ui-wait")); });
        connect(test, &ZemloTestThread::startingTest, this, [this] { record(QStringLiteral("starting")); });
        connect(test, &ZemloTestThread::testComplete, this, [this](bool merch, bool ui, bool aborted, bool timeout) {
            record(QStringLiteral("complete %1%2%3%4").arg(int(merch)).arg(int(ui)).arg(int(aborted)).arg(int(timeout)));
        });
        connect(test, &ZemloTestThread::finished, this, [this] { record(QStringLiteral("finished")); });
    }
    ~CableRun() override { QVERIFY(ZemloTestThread::stopThread(&thread, 5000)); }

    void start()
    {
        clock.start();
        thread.start();
    }
    bool has(const QString& event) const { return events.contains(event); }
    qint64 at(const QString& event) const { return times.value(events.indexOf(event), -1); }
    // Done: the object deleted itself and its thread ended.
    bool over() const { return destroyed && thread.isFinished(); }

    QThread thread;
    std::atomic<bool> destroyed{false};
    QElapsedTimer clock;
    QStringList events;
    QList<qint64> times;

signals:
    void abortTest();

private:
    void record(const QString& event)
    {
        events << event;
        times << clock.elapsed();
    }
};

int countLines(const LogCapture& log, const QString& start)
{
    int n = 0;
    for (const QString& line : log.lines()) {
        if (line.startsWith(start))
            ++n;
    }
    return n;
}

const QString kPortsLine = QStringLiteral("ZemloTestThread current ports: ");

// Plugs the cables when asked for them.
void plugInOrder(Rig& rig, CableRun& run)
{
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("merch-wait")), 5000);
    rig.plugMerch();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("ui-wait")), 5000);
    rig.plugUi();
}

// Stages of a test at which it can be aborted or the program can quit.
enum Stage { MerchWait, UiWait, MerchTest, OpenRetry, UiTest };

// Brings a test to the stage; the held port keeps the merchandiser cable's
// port busy for OpenRetry.
void reachStage(Rig& rig, CableRun& run, Stage stage, const LogCapture& log, QSerialPort& held)
{
    if (stage == UiTest) {
        setComRetry(30000);
        rig.startEmulation();
    }
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("merch-wait")), 5000);
    if (stage == MerchWait) {
        QTest::qWait(2 * kScanMs);
        return;
    }
    rig.plugMerch();
    if (stage == OpenRetry)
        QVERIFY(hold(held, rig.merchCable()));
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("ui-wait")), 5000);
    if (stage == UiWait) {
        QTest::qWait(2 * kScanMs);
        return;
    }
    rig.plugUi();
    switch (stage) {
    case MerchTest:
        // Polls go out and nobody answers.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("ZemloTestThread::testMerchPort ")), 5000);
        QTest::qWait(3 * kPollMs);
        break;
    case OpenRetry:
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("ZemloTestThread retry later...")), 5000);
        QTest::qWait(300);
        break;
    case UiTest:
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("ZemloTestThread::testZemloUiPort ")), 8000);
        QTest::qWait(200);
        break;
    default:
        break;
    }
}

} // namespace

class TestZemloTestThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void results_data();
    void results();
    void answers_data();
    void answers();
    void multipleThenReplug();
    void swapBetweenScans();
    void openRetried_data();
    void openRetried();
    void abortAtEveryStage_data();
    void abortAtEveryStage();
    void quitDuringTest_data();
    void quitDuringTest();
    void throughControllerApi();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableDictionary> m_dictionary; // keeps this thread's connection
};

void TestZemloTestThread::initTestCase()
{
    QSqlCipher::registerDriver();
    ZemloMerchThread::registerTypes();
    QuencoComPort::registerTypes();
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_dictionary = std::make_unique<TableDictionary>();
    QVERIFY(DatabaseHelper::initializeDatabase()); // the worker logs system messages
}

void TestZemloTestThread::init()
{
    setComRetry(kComRetryMs);
}

void TestZemloTestThread::cleanupTestCase()
{
    qunsetenv("TIDEWELL_EXTRA_SERIAL_PORTS");
}

void TestZemloTestThread::results_data()
{
    QTest::addColumn<bool>("emulation");
    QTest::addColumn<bool>("worker");
    QTest::addColumn<QString>("complete");
    QTest::newRow("both cables answer") << true << true << "complete 1100";
    QTest::newRow("merchandiser silent") << false << true << "complete 0101";
    QTest::newRow("UI silent") << true << false << "complete 1001";
    QTest::newRow("both silent") << false << false << "complete 0001";
}

// Plugged in order, each cable is found and tested; a silent one runs out of
// its time and the other is still tested.
void TestZemloTestThread::results()
{
    QFETCH(bool, emulation);
    QFETCH(bool, worker);
    QFETCH(QString, complete);

    Rig rig;
    rig.startPeers(emulation, worker);
    LogCapture log;
    CableRun run;
    run.start();
    plugInOrder(rig, run);
    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 15000);
    QCOMPARE(run.events, QStringList({"merch-wait", "ui-wait", "starting", complete, "finished"}));
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread merch port: ") + rig.merchCable()));
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread UI port: ") + rig.uiCable()));
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread FINISHED")));
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread::~ZemloTestThread DESTRUCTOR")));

    // The UI test waits two of the worker's search intervals.
    if (!worker) {
        const qint64 uiStart = run.at(QStringLiteral("starting"));
        const qint64 uiTime = run.at(complete) - uiStart;
        QVERIFY2(uiTime >= 2 * kComRetryMs * 95 / 100, qPrintable(QString::number(uiTime)));
    }
    // Both ports were let go (the worker's search opens them too).
    rig.worker.reset();
    QVERIFY(canOpen(rig.merchCable()));
    QVERIFY(canOpen(rig.uiCable()));
}

void TestZemloTestThread::answers_data()
{
    QTest::addColumn<QByteArray>("merchReply"); // to every 0xF7 poll
    QTest::addColumn<QByteArray>("uiFrame");    // sent to the UI port now and then
    QTest::addColumn<QString>("complete");
    const QByteArray good = QByteArray::fromHex("f60afc01");
    const QByteArray request = QByteArray::fromHex("01");
    QTest::newRow("F6 xx FC 01, request 01") << good << request << "complete 1100";
    QTest::newRow("any second byte") << QByteArray::fromHex("f6ccfc01") << request << "complete 1100";
    QTest::newRow("F6 xx FC 00") << QByteArray::fromHex("f60afc00") << request << "complete 0101";
    QTest::newRow("three bytes") << QByteArray::fromHex("f60afc") << request << "complete 0101";
    QTest::newRow("request 01 on the merchandiser port") << request << request << "complete 0101";
    QTest::newRow("merchandiser answer on the UI port") << good << good << "complete 1001";
    QTest::newRow("empty frame on the UI port") << good << QByteArray() << "complete 1001";
}

// What counts as an answer: peers of our own on the far ends send exactly
// the given frames.
void TestZemloTestThread::answers()
{
    QFETCH(QByteArray, merchReply);
    QFETCH(QByteArray, uiFrame);
    QFETCH(QString, complete);

    Rig rig;
    setComRetry(300);
    QuencoComPort display;
    QUENCO_PORT_SET_CLASS s;
    s.portName = rig.merchFar();
    s.rxAddress = QCA_MERCHANDISER;
    s.txAddress = QCA_CONTROLLER;
    QCOMPARE(display.open(s, false), 0);
    connect(&display, &QuencoComPort::rxDataReady, &display, [&](const QByteArray& poll) {
        if (poll == QByteArray(1, char(0xF7)))
            display.txData(reinterpret_cast<const unsigned char*>(merchReply.constData()), merchReply.size());
    });
    QuencoComPort program;
    s.portName = rig.uiFar();
    s.rxAddress = QCA_UI_PROGRAM;
    s.txAddress = QCA_CONTROLLER;
    QCOMPARE(program.open(s, false), 0);
    QTimer sender;
    connect(&sender, &QTimer::timeout, &program, [&] {
        program.txData(reinterpret_cast<const unsigned char*>(uiFrame.constData()), uiFrame.size());
    });
    sender.start(100);

    CableRun run;
    run.start();
    plugInOrder(rig, run);
    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 10000);
    QCOMPARE(run.events, QStringList({"merch-wait", "ui-wait", "starting", complete, "finished"}));
}

// Two adapters between two scans: neither is taken, both become known, the
// wait goes on; each taken out and plugged in again then counts as new. The
// port list is logged only when it changes.
void TestZemloTestThread::multipleThenReplug()
{
    Rig rig;
    rig.plugMerch();
    rig.plugUi();
    setPorts({rig.merchFar(), rig.uiFar()});
    rig.startPeers(true, true);
    LogCapture log;
    CableRun run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("merch-wait")), 5000);
    QCOMPARE(countLines(log, kPortsLine), 1);

    setPorts(rig.all()); // both at once
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("ZemloTestThread: Detected multiple new ports: ")), 3000);
    QTest::qWait(5 * kScanMs);
    QVERIFY(!run.has(QStringLiteral("ui-wait")));
    QVERIFY(!log.contains(QStringLiteral("ZemloTestThread merch port: ")));
    QCOMPARE(countLines(log, kPortsLine), 2);

    // Out and in again: now it is the one new port.
    QVERIFY(rig.merchPair->unplug(PortId::NullA));
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log, kPortsLine), 3, 3000);
    rig.plugMerch();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("ui-wait")), 3000);
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread merch port: ") + rig.merchCable()));

    QTest::qWait(5 * kScanMs);
    QCOMPARE(countLines(log, kPortsLine), 4);
    QVERIFY(rig.uiPair->unplug(PortId::NullA));
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log, kPortsLine), 5, 3000);
    rig.plugUi();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("starting")), 3000);
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread UI port: ") + rig.uiCable()));
    QCOMPARE(countLines(log, kPortsLine), 6);

    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 10000);
    QVERIFY(run.has(QStringLiteral("complete 1100")));
}

// One adapter out and another in between two scans: the new one is taken
// although the list kept its length.
void TestZemloTestThread::swapBetweenScans()
{
    Rig rig;
    rig.plugMerch();
    rig.plugUi();
    setPorts({rig.merchCable()});
    LogCapture log;
    CableRun run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("merch-wait")), 5000);
    QTest::qWait(2 * kScanMs);
    setPorts({rig.uiCable()});
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("ui-wait")), 3000);
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread merch port: ") + rig.uiCable()));
    emit run.abortTest();
    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 3000);
}

void TestZemloTestThread::openRetried_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QString>("complete");
    QTest::newRow("port freed in time") << 600 << "complete 1001";
    QTest::newRow("port held past the test time") << 3 * kMerchTestMs << "complete 0001";
}

// A port that cannot be opened yet is opened again every 100 ms until its
// test's time runs out; its test time counts from the open.
void TestZemloTestThread::openRetried()
{
    QFETCH(int, holdMs);
    QFETCH(QString, complete);

    Rig rig;
    setComRetry(200);
    rig.startEmulation();
    LogCapture log;
    CableRun run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("merch-wait")), 5000);
    rig.plugMerch();
    QSerialPort held;
    QVERIFY(hold(held, rig.merchCable()));
    QTimer::singleShot(holdMs, &held, [&held] { held.close(); });
    QTRY_VERIFY_WITH_TIMEOUT(run.has(QStringLiteral("ui-wait")), 5000);
    rig.plugUi();
    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 15000);
    QCOMPARE(run.events, QStringList({"merch-wait", "ui-wait", "starting", complete, "finished"}));
    QCOMPARE(countLines(log, QStringLiteral("ZemloTestThread retry later...")), 1);
    if (holdMs < kMerchTestMs)
        QVERIFY(log.contains(QStringLiteral("ZemloTestThread opened ") + rig.merchCable()));
    // The UI test still ran.
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread::testZemloUiPort ") + rig.uiCable()));
}

void TestZemloTestThread::abortAtEveryStage_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("events");
    const QString aborted = QStringLiteral("complete 0010");
    QTest::newRow("waiting for the merchandiser cable")
        << int(MerchWait) << QStringList({"merch-wait", "starting", aborted, "finished"});
    QTest::newRow("waiting for the UI cable")
        << int(UiWait) << QStringList({"merch-wait", "ui-wait", "starting", aborted, "finished"});
    QTest::newRow("merchandiser test")
        << int(MerchTest) << QStringList({"merch-wait", "ui-wait", "starting", aborted, "finished"});
    QTest::newRow("open retry")
        << int(OpenRetry) << QStringList({"merch-wait", "ui-wait", "starting", aborted, "finished"});
    QTest::newRow("UI test") << int(UiTest)
                             << QStringList({"merch-wait", "ui-wait", "starting", "complete 1010", "finished"});
}

// An abort ends the test from any stage at once; the remaining steps are
// skipped and no port stays open.
void TestZemloTestThread::abortAtEveryStage()
{
    QFETCH(int, stage);
    QFETCH(QStringList, events);

    Rig rig;
    LogCapture log;
    QSerialPort held;
    CableRun run(ZemloTestThread::kMerchTestMs);
    reachStage(rig, run, Stage(stage), log, held);
    emit run.abortTest();
    QTRY_VERIFY_WITH_TIMEOUT(run.over(), 2000);
    QCOMPARE(run.events, events);
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread::abort")));
    QCOMPARE(log.contains(QStringLiteral("ZemloTestThread::testZemloUiPort")), stage == UiTest);
    held.close();
    QVERIFY(canOpen(rig.merchCable()) || stage == MerchWait);
    QVERIFY(canOpen(rig.uiCable()) || stage <= UiWait);
}

void TestZemloTestThread::quitDuringTest_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("byApplication"); // else by the thread's owner
    // The application keeps the threads it was given: one row only.
    QTest::newRow("waiting, owner stops it") << int(MerchWait) << false;
    QTest::newRow("merchandiser test, application quits") << int(MerchTest) << true;
    QTest::newRow("open retry, owner stops it") << int(OpenRetry) << false;
    QTest::newRow("UI test, owner stops it") << int(UiTest) << false;
}

// The program quitting in the middle of a test: the thread ends within a
// bound, the test reports itself aborted and deletes itself.
void TestZemloTestThread::quitDuringTest()
{
    QFETCH(int, stage);
    QFETCH(bool, byApplication);

    Rig rig;
    LogCapture log;
    QSerialPort held;
    CableRun run(ZemloTestThread::kMerchTestMs);
    reachStage(rig, run, Stage(stage), log, held);

    QElapsedTimer clock;
    clock.start();
    if (byApplication) {
        auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        app->setThreadStopTimeoutMs(2000);
        app->appendThread(&run.thread);
        app->shutdownThreads();
        // It counts a thread as ended once it is finishing; the finish
        // (which deletes the test object) may still be under way.
        QVERIFY(run.thread.wait(1000));
    } else {
        QVERIFY(ZemloTestThread::stopThread(&run.thread, 2000));
    }
    // Holds on a loaded 2-core machine: the test's waits are event loops that
    // the abort or the quit ends at once; only scheduling latency remains.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(run.destroyed);
    QTRY_VERIFY(run.has(QStringLiteral("finished")));
    // "complete" and the four flags: merchandiser, UI, aborted, time-out.
    const QString complete = run.events.filter(QStringLiteral("complete")).value(0);
    QCOMPARE(complete.size(), 13);
    QCOMPARE(complete.at(11), QLatin1Char('1'));
    QVERIFY(log.contains(QStringLiteral("ZemloTestThread: thread quitting")));
}

// As the pages run it: zemloCon starts one test at a time, relays its
// signals and aborts it; its destruction at program exit ends a running test.
void TestZemloTestThread::throughControllerApi()
{
    Rig rig;
    LogCapture log;
    QStringList relayed;
    ZemloEventPublisher publisher;
    auto control = std::make_unique<ZemloControl>(&publisher);
    ZemloControl* c = control.get();
    connect(c, &ZemloControl::waitingForMerchCable, c, [&] { relayed << "merch-wait"; });
    connect(c, &ZemloControl::waitingForUiCable, c, [&] { relayed << "ui-wait"; });
    connect(c, &ZemloControl::startingTest, c, [&] { relayed << "starting"; });
    connect(c, &ZemloControl::testComplete, c, [&](bool merch, bool ui, bool aborted, bool timeout) {
        relayed << QStringLiteral("complete %1%2%3%4").arg(int(merch)).arg(int(ui)).arg(int(aborted)).arg(int(timeout));
    });

    control->abortCableTest(); // no test: reaches nobody
    control->startCableTest();
    QTRY_COMPARE_WITH_TIMEOUT(relayed, QStringList{"merch-wait"}, 5000);
    control->startCableTest();
    QVERIFY(log.contains(QStringLiteral("ZemloControl::startCableTest already running")));
    rig.plugMerch();
    QTRY_COMPARE_WITH_TIMEOUT(relayed, QStringList({"merch-wait", "ui-wait"}), 5000);
    control->abortCableTest();
    QTRY_COMPARE_WITH_TIMEOUT(relayed, QStringList({"merch-wait", "ui-wait", "starting", "complete 0010"}), 3000);
    QCOMPARE(countLines(log, QStringLiteral("ZemloTestThread::ZemloTestThread CONSTRUCTOR")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log, QStringLiteral("ZemloTestThread::~ZemloTestThread DESTRUCTOR")), 1, 3000);

    // A new test once the thread has ended, and the program quits during it.
    relayed.clear();
    QTRY_VERIFY_WITH_TIMEOUT((control->startCableTest(), relayed.contains("merch-wait")), 5000);
    QCOMPARE(countLines(log, QStringLiteral("ZemloTestThread::ZemloTestThread CONSTRUCTOR")), 2);
    control.reset();
    QCOMPARE(countLines(log, QStringLiteral("ZemloTestThread::~ZemloTestThread DESTRUCTOR")), 2);
    QVERIFY(!log.contains(QStringLiteral("the cable test did not end in time")));
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv); // the controller API's bus endpoint
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SingleApplication app(argc, argv);
    TestZemloTestThread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zemlotestthread.moc"
