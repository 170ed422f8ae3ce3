// The merchandiser display emulation in its own thread against the simulated
// controller's merchandiser poller on pseudo-terminals: the port search with
// the saved port, the answers to the polls, the status it reads, the
// supervision with its new searches and failure reports, unplugging, and how
// the thread ends. The waits are shortened where a test needs to see several
// of them.

#include "fakebin.h"
#include "programlog.h"
#include "qsqlcipherdriver.h"
#include "simfixture.h"
#include "tabledictionary.h"
#include "tablesysmesgext.h"
#include "storeworker.h"
#include "testroot.h"
#include "zemlomerchthread.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

using zsim::MerchFault;
using zsim::PortId;

namespace {

QString text(const MERCH_STATUS_CLASS& s)
{
    QStringList barrels;
    for (int b : s.barrels)
        barrels << QString::number(b);
    return QStringLiteral("%1;%2").arg(s.sysStatus).arg(barrels.join(QLatin1Char(',')));
}

const QString kCommError = QStringLiteral("259;4,4,4,4");

zsim::Options pollerOptions(int periodMs = 100)
{
    zsim::Options o;
    o.ui = false;
    o.merchPeriodMs = periodMs;
    return o;
}

void setBoard(SimBoard& board, int sys, std::array<int, 4> barrels)
{
    board->withBoard([&](zsim::Board& b) {
        b.sysState = uint8_t(sys);
        for (int i = 0; i < 4; ++i)
            b.barrelState[i] = uint8_t(barrels[i]);
        return 0;
    });
}

void setPorts(const QStringList& ports)
{
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", ports.join(QLatin1Char(':')).toLocal8Bit());
}

// The rows of the link's system message (SM_ID_ZEMLO_ER_SYSTEM_COMM_485)
// after row `afterId`, oldest first, as "state:text:pending".
QStringList linkRows(int afterId = 0)
{
    const QVariant rows = DatabaseBase::genericGetMapList(
        QStringLiteral("SELECT state, text, pending FROM systemMessagesExt WHERE msg_id = 7063 AND id > ? ORDER BY id"),
        QVariantList{afterId});
    QStringList out;
    for (const QVariant& row : rows.toList()) {
        const QVariantList r = row.toList();
        out << QStringLiteral("%1:%2:%3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
    }
    return out;
}

int lastRowId()
{
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT coalesce(max(id), 0) FROM systemMessagesExt")).toInt();
}

// The link in its own thread, as the controller worker runs it; its signals
// are recorded in the test's thread with their arrival times.
class MerchLink : public QObject
{
public:
    explicit MerchLink(int probeMs = 1000, int supervisionMs = 5000, int retryMs = 30000)
    {
        merch = new ZemloMerchThread;
        merch->setProbeWait(probeMs);
        merch->setSupervisionPeriod(supervisionMs);
        merch->setRetryWait(retryMs);
        merch->moveToThread(&thread);
        connect(&thread, &QThread::started, merch, &ZemloMerchThread::run);
        connect(&thread, &QThread::finished, merch, &QObject::deleteLater);
        connect(merch, &ZemloMerchThread::merchandiserRunning, this, [this](const QString& port) {
            running << port;
            runningAt << clock.elapsed();
        });
        connect(merch, &ZemloMerchThread::merchandiserDisconnected, this, [this] { ++disconnected; });
        connect(merch, &ZemloMerchThread::merchandiserState, this, [this](const MERCH_STATUS_CLASS& s) {
            states << text(s);
            statesAt << clock.elapsed();
        });
    }
    ~MerchLink() override { QVERIFY(finish()); }

    void start()
    {
        clock.start();
        thread.start();
    }
    // Ends the thread as the program does at exit (the link is deleted in
    // its own thread as the thread ends); false when that took longer than
    // timeoutMs.
    bool finish(int timeoutMs = 3000)
    {
        if (!thread.isRunning() && !thread.isFinished()) {
            delete merch;
            return true;
        }
        thread.quit();
        return thread.wait(timeoutMs);
    }
    int statesSince(int from, const QString& s) const { return states.mid(from).count(s); }

    QThread thread;
    QPointer<ZemloMerchThread> merch;
    QElapsedTimer clock;
    QStringList running;
    QList<qint64> runningAt;
    int disconnected = 0;
    QStringList states;
    QList<qint64> statesAt;
};

} // namespace

class TestZemloMerchThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    // First: the log flag is set at start and after every working link.
    void savedPortFoundAlone();
    void silentSavedPortProbesEveryOtherPort();
    void pollsAnsweredAndStatusRead();
    void faultyPolls();
    void lineNoiseBounded_data();
    void lineNoiseBounded();
    void foreignSourceNotCounted();
    void silenceSearchesAndReportsFailure();
    void unplugAndReplug();
    void quitIsBounded();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableDictionary> m_dictionary; // keeps this thread's connection
};

void TestZemloMerchThread::initTestCase()
{
    QSqlCipher::registerDriver();
    ZemloMerchThread::registerTypes();
    QuencoComPort::registerTypes();
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_dictionary = std::make_unique<TableDictionary>();
    QVERIFY(TableDictionary::initializeTable());
    QVERIFY(TableSysMesgExt::initializeTable());
}

void TestZemloMerchThread::init()
{
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = 'zemloMerchPort'")));
}

void TestZemloMerchThread::cleanupTestCase()
{
    qunsetenv("TIDEWELL_EXTRA_SERIAL_PORTS");
}

void TestZemloMerchThread::savedPortFoundAlone()
{
    SimBoard controller(pollerOptions(250));
    SimBoard silent(pollerOptions(0));
    const QString port = controller.path(PortId::Merch);
    const QString other = silent.path(PortId::Merch);
    setPorts({other, port});
    QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("zemloMerchPort"), port));

    const int rowsBefore = lastRowId();
    LogCapture log;
    MerchLink link;
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running, QStringList{port}, 5000);
    // Found on the first poll, before the 1000 ms probe of the saved port ran out.
    QVERIFY2(link.runningAt.first() < 1000, qPrintable(QString::number(link.runningAt.first())));
    QVERIFY(log.contains(QStringLiteral("ZemloMerchThread starting...")));
    QVERIFY(log.contains(QStringLiteral("QuencoComPort::open ") + port));
    QVERIFY(!log.contains(QStringLiteral("QuencoComPort::open ") + other));
    QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("zemloMerchPort")), port);
    QCOMPARE(linkRows(rowsBefore), QStringList{QStringLiteral("0:%1:0").arg(port)});
    QCOMPARE(link.disconnected, 0);
}

void TestZemloMerchThread::silentSavedPortProbesEveryOtherPort()
{
    SimBoard silent(pollerOptions(0));
    SimBoard excluded(pollerOptions(100)); // polls too, but the search must leave it alone
    SimBoard controller(pollerOptions(100));
    const QString saved = silent.path(PortId::Merch);
    const QString uiPort = excluded.path(PortId::Merch);
    const QString port = controller.path(PortId::Merch);
    setPorts({saved, uiPort, port});
    QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("zemloMerchPort"), saved));

    LogCapture log;
    MerchLink link(400);
    link.merch->excludePort(uiPort);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running, QStringList{port}, 5000);
    // The saved port alone, then every port that is not excluded.
    QCOMPARE(log.lines().filter(QStringLiteral("QuencoComPort::open ") + saved).size(), 2);
    QVERIFY(!log.contains(QStringLiteral("QuencoComPort::open ") + uiPort));
    QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("zemloMerchPort")), port);
    QCOMPARE(excluded->polls().front().problem, std::string("no reply"));
}

void TestZemloMerchThread::pollsAnsweredAndStatusRead()
{
    SimBoard controller(pollerOptions(50));
    setBoard(controller, 5, {8, 8, 0, 1});
    setPorts({controller.path(PortId::Merch)});
    MerchLink link(1000);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(link.states, QStringList{"5;8,8,0,1"}, 3000);

    // Every poll after the search answered as the display does; the same
    // status again emits nothing.
    controller->clearPolls();
    QTRY_VERIFY_WITH_TIMEOUT(controller->polls().size() >= 24, 5000);
    QTest::qWait(100);
    const auto polls = controller->polls();
    std::set<int> codes;
    for (const zsim::Poll& p : polls) {
        if (!p.closed)
            continue;
        QVERIFY2(p.ok, p.problem.c_str());
        codes.insert(p.payload.at(0));
    }
    QCOMPARE(codes, (std::set<int>{0x23, 0xF7, 0xFF}));
    QCOMPARE(link.states, QStringList{"5;8,8,0,1"});

    // A change is emitted once.
    setBoard(controller, 8, {1, 2, 3, 11});
    QTRY_COMPARE(link.states.size(), 2);
    QTest::qWait(300);
    QCOMPARE(link.states, QStringList({"5;8,8,0,1", "8;1,2,3,11"}));

    // A short status poll reads the missing bytes as 0.
    controller->inject(MerchFault::ShortStatus);
    QTRY_COMPARE(link.states.size(), 4);
    QCOMPARE(link.states.mid(2), QStringList({"8;0,0,0,0", "8;1,2,3,11"}));
    QCOMPARE(link.disconnected, 0);
}

void TestZemloMerchThread::faultyPolls()
{
    SimBoard controller(pollerOptions(40));
    setPorts({controller.path(PortId::Merch)});
    MerchLink link(1000);
    link.merch->setUnexpectedLogInterval(400);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 1, 5000);

    // Unknown codes: not answered, one line per code and interval.
    LogCapture log;
    controller->clearPolls();
    controller->inject(MerchFault::UnknownCode, 30);
    QTRY_VERIFY_WITH_TIMEOUT(controller->polls().size() >= 34, 5000);
    const QStringList lines = log.lines().filter(QStringLiteral("ZemloMerchThread Unexpected command: "));
    QVERIFY2(lines.size() >= 2 && lines.size() <= 5, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.first(), QStringLiteral("ZemloMerchThread Unexpected command: 42"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("ZemloMerchThread Unexpected command: 42 (")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" times)")));

    // A bad CRC is logged, a frame for another display dropped silently;
    // neither is answered (the simulator checks that no reply came).
    log.clear();
    controller->inject(MerchFault::BadCrc);
    controller->inject(MerchFault::ForeignDestination);
    controller->inject(MerchFault::WrongSource);
    QTRY_VERIFY(log.contains(QStringLiteral("QuencoComPort deframe failed CRC deframed: dest 0x1c0, src 0x140")));
    QTest::qWait(500);
    QCOMPARE(log.lines().filter(QStringLiteral("QuencoComPort")).size(), 2);
    for (const zsim::Poll& p : controller->polls()) {
        if (p.closed)
            QVERIFY2(p.ok, (p.fault + ": " + p.problem).c_str());
    }
    QCOMPARE(link.disconnected, 0);
}

void TestZemloMerchThread::lineNoiseBounded_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("4000 bytes of C0 01 in one piece") << int(MerchFault::Garbage) << 1 << 4000 << 40;
    QTest::newRow("one broken frame 1100 times") << int(MerchFault::BrokenStart) << 1100 << -1 << 10;
}

// Whatever comes down the line, the log stays short, never repeats one line
// into the flood reboot, and the link answers the polls after it.
void TestZemloMerchThread::lineNoiseBounded()
{
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(int, value);
    QFETCH(int, periodMs);

    FakeBin bin;
    bin.addRecorder(QStringLiteral("reboot"));
    SimBoard controller(pollerOptions(periodMs));
    setPorts({controller.path(PortId::Merch)});
    MerchLink link(1000, 600000);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 1, 5000);
    {
        ProgramLog log;
        controller->clearPolls();
        controller->inject(MerchFault(fault), count, value);
        // The faulty polls, then ten good ones.
        QTRY_VERIFY_WITH_TIMEOUT(controller->polls().size() >= size_t(count + 10), 120000);
        QTest::qWait(4 * periodMs);
        QVERIFY2(log.size() < 1024 * 1024, qPrintable(QString::number(log.size())));
        QCOMPARE(log.count(QStringLiteral("Message flood detected")), 0);
        QVERIFY2(log.longestRun() <= 1000, qPrintable(QString::number(log.longestRun())));
        // One line per kind of fault and minute, the repeats counted.
        QVERIFY2(log.count(QStringLiteral("QuencoComPort")) <= 4,
                 qPrintable(QString::number(log.count(QStringLiteral("QuencoComPort")))));
        const auto polls = controller->polls();
        int answered = 0;
        for (size_t i = size_t(count); i < polls.size(); ++i) {
            if (polls[i].closed && polls[i].fault.empty() && polls[i].ok)
                ++answered;
        }
        QVERIFY2(answered >= 8, qPrintable(QString::number(answered)));
    }
    QVERIFY(StoreWorker::waitIdle());
    QCOMPARE(bin.calls(QStringLiteral("reboot")), QStringList());
    QCOMPARE(link.disconnected, 0);
}

void TestZemloMerchThread::foreignSourceNotCounted()
{
    SimBoard controller(pollerOptions(100));
    setPorts({controller.path(PortId::Merch)});
    MerchLink link(300, 600, 300);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 1, 5000);
    // Only polls from another source for 2.5 s: the link counts as silent.
    controller->inject(MerchFault::WrongSource, 25);
    QTRY_VERIFY_WITH_TIMEOUT(link.disconnected >= 1, 4000);
    QVERIFY(link.states.contains(kCommError));
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 2, 5000);
}

void TestZemloMerchThread::silenceSearchesAndReportsFailure()
{
    SimBoard controller(pollerOptions(50));
    setBoard(controller, 8, {1, 1, 1, 1});
    const QString port = controller.path(PortId::Merch);
    setPorts({port});
    const int probe = 200, supervision = 500, retry = 700;
    MerchLink link(probe, supervision, retry);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.states, QStringList{"8;1,1,1,1"}, 5000);

    const int rowsBefore = lastRowId();
    LogCapture log;
    const qint64 silentFrom = link.clock.elapsed();
    controller->inject(MerchFault::Silence, 1, 5000);
    // A supervision period without a frame starts a search, which fails:
    // the saved port alone, then every port, each waits one probe.
    QTRY_COMPARE_WITH_TIMEOUT(link.disconnected, 1, 3000);
    QCOMPARE(link.states.last(), kCommError);
    const qint64 failedAfter = link.statesAt.last() - silentFrom;
    QVERIFY2(failedAfter >= supervision && failedAfter <= 2 * supervision + 2 * probe + 500,
             qPrintable(QString::number(failedAfter)));
    QVERIFY(log.contains(QStringLiteral("ZemloMerchThread::findMerchPort in")));

    // Failure reported again after every retry, quietly.
    QTRY_VERIFY_WITH_TIMEOUT(link.disconnected >= 3, 4000);
    const int firstFailure = link.states.indexOf(kCommError);
    QCOMPARE(link.statesSince(firstFailure, kCommError), link.disconnected);
    for (int i = firstFailure + 1; i < link.states.size() && link.states[i] == kCommError; ++i) {
        const qint64 gap = link.statesAt[i] - link.statesAt[i - 1];
        QVERIFY2(gap >= retry + 2 * probe - 50 && gap <= retry + 2 * probe + 600, qPrintable(QString::number(gap)));
    }
    QCOMPARE(log.lines().filter(QStringLiteral("ZemloMerchThread::findMerchPort in")).size(), 1);
    // The link's message went active once.
    QCOMPARE(linkRows(rowsBefore), QStringList{"2::1"});

    // The controller returns: found again, and its first status is emitted
    // although it equals the one before the failure.
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 2, 5000);
    QTRY_COMPARE(link.states.last(), QStringLiteral("8;1,1,1,1"));
    // ... and resolved: the active row is no longer pending.
    QTRY_COMPARE(linkRows(rowsBefore), QStringList({"2::0", QStringLiteral("5:%1:0").arg(port)}));
}

void TestZemloMerchThread::unplugAndReplug()
{
    SimBoard controller(pollerOptions(50));
    setBoard(controller, 8, {8, 8, 8, 8});
    const QString port = controller.path(PortId::Merch);
    setPorts({port});
    MerchLink link(200, 500, 500);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(link.states, QStringList{"8;8,8,8,8"}, 5000);

    LogCapture log;
    QVERIFY(controller->unplug(PortId::Merch));
    QTRY_COMPARE_WITH_TIMEOUT(link.states.last(), kCommError, 3000);
    // The hung-up port did not fail read after read meanwhile. (The search
    // that follows also opens the machine's own serial ports; one that
    // another process holds says so once, which is not this port's error.)
    QVERIFY2(log.lines().filter(QStringLiteral("QuencoComPort ERROR port %1:").arg(port)).size() <= 1,
             qPrintable(log.lines().filter(QStringLiteral("QuencoComPort ERROR port")).join(QLatin1Char('\n'))));
    QVERIFY(controller->plug(PortId::Merch));
    QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 2, 5000);
    QCOMPARE(link.running.last(), port);
    QTRY_COMPARE(link.states.last(), QStringLiteral("8;8,8,8,8"));
    controller->clearPolls();
    QTRY_VERIFY(controller->polls().size() >= 6);
    QTest::qWait(100);
    for (const zsim::Poll& p : controller->polls()) {
        if (p.closed)
            QVERIFY2(p.ok, p.problem.c_str());
    }
}

// The 1000 ms bound holds on a loaded 2-core machine: every wait of the link
// is an event loop that its stop or the thread's quit ends at once, so only
// scheduling latency (milliseconds) stands between the request and the end.
void TestZemloMerchThread::quitIsBounded()
{
    setPorts({});
    QElapsedTimer clock;
    {
        // In the middle of a long probe wait.
        MerchLink link(20000);
        link.start();
        QTest::qWait(300);
        clock.start();
        QVERIFY(link.finish(2000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(50);
        QVERIFY(link.states.isEmpty()); // no failure reported on the way out
    }
    {
        // While running, by its stop slot.
        SimBoard controller(pollerOptions(50));
        setPorts({controller.path(PortId::Merch)});
        MerchLink link(1000);
        link.start();
        QTRY_COMPARE_WITH_TIMEOUT(link.running.size(), 1, 5000);
        LogCapture log;
        clock.start();
        QMetaObject::invokeMethod(link.merch, &ZemloMerchThread::stop, Qt::QueuedConnection);
        QVERIFY(link.thread.wait(2000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(log.contains(QStringLiteral("ZemloMerchThread::stop")));
    }
    {
        // Stopped during the retry wait after a failed search.
        MerchLink link(100, 500, 20000);
        link.start();
        QTRY_COMPARE_WITH_TIMEOUT(link.disconnected, 1, 3000);
        clock.start();
        QVERIFY(link.finish(2000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
}

QTEST_GUILESS_MAIN(TestZemloMerchThread)
#include "tst_zemlomerchthread.moc"
