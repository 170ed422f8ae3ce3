// The controller worker in its thread against the simulated board: the
// start-up order and spacing, page requests and key sequences in the queue,
// every request answered once with its own record, each line fault with its
// retry, unplugging and plugging the UI port, the merchandiser status, and a
// bounded quit in every situation that used to hang.
#include "clock.h"
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "sysmsgsenums.h"
#include "tablesysmesgext.h"
#include "testroot.h"
#include "uiconfig.h"
#include "workerrig.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using zsim::PortId;
using zsim::UiFault;

namespace {

const QStringList kStartUp{"01", "01", "05", "11", "15", "1b01"};
const QStringList kCycle{"0d", "0f", "21", "19", "0b", "09"};

QString hexOf(const zsim::Request& r)
{
    return QString::fromLatin1(bytes(r.payload).toHex());
}

int countIn(const QStringList& list, const QString& item)
{
    return int(list.count(item));
}

int comm232(const char* condition)
{
    return DatabaseBase::genericGetColumn(
               QStringLiteral("SELECT count(*) FROM systemMessagesExt WHERE msg_id = %1 AND %2")
                   .arg(int(SysMsgsEnums::SM_ID_ZEMLO_ER_SYSTEM_COMM_232))
                   .arg(QLatin1String(condition)))
        .toInt();
}

} // namespace

class ZemloThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpOrderAndSpacing();
    void pageRequestsRunNextInOrder();
    void keySequences_data();
    void keySequences();
    void sequencesAnsweredOnceInOrder();
    void staleErrorReportIsNotTheMachines();
    void plainHandlersAndFollowUps();
    void faults_data();
    void faults();
    void unplugAndReplug();
    void merchandiserStatus();
    void merchandiserPortLeftAlone();
    void merchandiserWaitEndsOnlyOnTheLink();
    void gatewayStatus();
    void realMerchandiserLink();
    void quitBounds_data();
    void quitBounds();

private:
    TestRoot m_root;
    std::unique_ptr<TableSysMesgExt> m_table; // this thread's connection
    std::unique_ptr<LogCapture> m_log;
};

void ZemloThreadTest::initTestCase()
{
    QSqlCipher::registerDriver();
    QVERIFY(m_root.isValid());
    SqlQuery::lockRetryMs = 20;
    DatabaseHelper helper;
    QVERIFY(DatabaseHelper::initializeDatabase());
    m_table = std::make_unique<TableSysMesgExt>();
    UiConfig::getInstance()->setSystemType(UiConfig::ZEMLO);
}

void ZemloThreadTest::init()
{
    ZemloThread::s_logOnce = true;
    m_log = std::make_unique<LogCapture>();
}

void ZemloThreadTest::cleanup()
{
    if (m_log)
        QVERIFY(!m_log->contains(QStringLiteral("QThread: Destroyed while thread is still running")));
    m_log.reset();
    SqlQuery::lockRetryMs = 20;
}

// --- start-up ------------------------------------------------------------------

void ZemloThreadTest::startUpOrderAndSpacing()
{
    WorkerRig::Options o;
    o.spacing = 60;
    o.poll = 400;
    WorkerRig rig(o);
    rig.start();
    QVERIFY(rig.waitForJournal(18, 20000));
    QCOMPARE(rig.journal().mid(0, 18), kStartUp + kCycle + kCycle);

    // The board stamps a request when its thread reads it, a little after
    // the driver's write; on a loaded machine a late stamp of one request's
    // end shortens the gap seen before the next. Without the spacing the gaps
    // would be the reply's few milliseconds.
    const double slack = 30;
    const std::vector<zsim::Request> j = rig.board->journal();
    for (size_t i = 1; i < 18; ++i) {
        const double gap = msBetween(j[i - 1].last, j[i].first);
        QVERIFY2(gap >= 60 - slack, qPrintable(QStringLiteral("gap %1 ms before %2").arg(gap).arg(hexOf(j[i]))));
    }
    QVERIFY(msBetween(j[11].last, j[12].first) >= 400 - slack); // the poll interval

    // The connection report, then every result in its own record.
    QTRY_VERIFY(rig.results.size() >= 14);
    QVERIFY(rig.countResults(ZCE_NONE, true, true) >= 1);
    QSet<const void*> records;
    for (const SHARED_ZEMLO_MESSAGE& r : qAsConst(rig.results)) {
        records.insert(r.data());
        if (r->eCommand != ZCE_NONE)
            QVERIFY(r->bConnected);
    }
    QCOMPARE(records.size(), rig.results.size());
    const int state = rig.findResult([](const SHARED_ZEMLO_MESSAGE& r) { return r->eCommand == ZCE_GET_STATE; });
    QVERIFY(state >= 0);
    QCOMPARE(rig.results[state]->spState->barrelState.size(), 4);
    QVERIFY(m_log->contains(QStringLiteral("ZemloThread::CONNECTED ") + rig.board.path()));
    QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("zemloUiPort")), rig.board.path());
}

// --- queue -----------------------------------------------------------------------

void ZemloThreadTest::pageRequestsRunNextInOrder()
{
    WorkerRig rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    // The next request (a poll) is answered late; two page requests arrive
    // while it is on the line.
    rig.board->inject(UiFault::Delay, 1, 150);
    const size_t n = rig.journalSize();
    QVERIFY(rig.waitForJournal(n + 1));
    const QString poll = rig.journal(n).first();
    const SHARED_ZEMLO_MESSAGE versions = rig.send(ZCE_GET_VERSION);
    const SHARED_ZEMLO_MESSAGE clock = rig.send(ZCE_GET_RT_CLOCK);
    QVERIFY(rig.waitForAnswer(clock));
    QVERIFY(rig.waitForJournal(n + 4));
    const QStringList after = rig.journal(n).mid(0, 4);
    QCOMPARE(after.mid(0, 3), (QStringList{poll, "01", "05"}));
    QVERIFY(kCycle.contains(after[3]));
    // First come, first answered, each with its own record.
    const int a = rig.results.indexOf(versions);
    const int b = rig.results.indexOf(clock);
    QVERIFY(a >= 0 && a < b);
    QVERIFY(versions->bSuccess && clock->bSuccess);
    QCOMPARE(versions->spVersions->uiBoard, QStringLiteral("3.12"));
    QVERIFY(clock->spRtc->isValid());
}

void ZemloThreadTest::keySequences_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("barrel");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("frames");  // from the redraw to the state read
    QTest::addColumn<int>("barrelState");     // of that barrel afterwards, as reported
    QTest::addColumn<bool>("ok");

    const QString down = QStringLiteral("290002");
    const QString up = QStringLiteral("290000");
    auto keys = [&](const char* screen, int downs, const char* key) {
        QStringList f{"27", QString::fromLatin1(screen)};
        for (int i = 0; i < downs; ++i)
            f << down << up;
        f << QString::fromLatin1(key) << up << "0f";
        return f;
    };
    QTest::newRow("barrel 2 on") << int(ZCE_SET_BARREL) << 2 << true << keys("2502", 2, "290040") << 1 << true;
    QTest::newRow("barrel 0 off") << int(ZCE_SET_BARREL) << 0 << false << keys("2502", 0, "290080") << 0 << true;
    QTest::newRow("defrost 1, off keys as on") << int(ZCE_SET_DEFROST) << 1 << false << keys("2502", 1, "290020")
                                               << 3 << true;
    QTest::newRow("spin 3") << int(ZCE_SET_SPIN) << 3 << true << keys("250b", 3, "290020") << 2 << true;
    QTest::newRow("purge 1") << int(ZCE_SET_PURGE) << 1 << true << keys("250b", 1, "290080") << 6 << true;
    QTest::newRow("fill 0") << int(ZCE_SET_FILL) << 0 << false << keys("250b", 0, "290040") << 7 << true;
    QTest::newRow("brix 2 on") << int(ZCE_SET_BRIX) << 2 << true << keys("250e", 2, "290080") << 11 << true;
    QTest::newRow("brix 2 off") << int(ZCE_SET_BRIX) << 2 << false << keys("250e", 2, "290040") << 1 << true;
    // The board spins a barrel under calibration; it is reported calibrating.
    QTest::newRow("motor calibration 1") << int(ZCE_CAL_MOTOR) << 1 << true << keys("250f", 1, "290040") << 12
                                         << true;
    QTest::newRow("motor calibration off") << int(ZCE_CAL_MOTOR) << 1 << false << QStringList() << -1 << false;
    QTest::newRow("barrel 4 of 4") << int(ZCE_SET_BARREL) << 4 << true << QStringList() << -1 << false;
    QTest::newRow("barrel -1") << int(ZCE_SET_BARREL) << -1 << true << QStringList() << -1 << false;
    QTest::newRow("barrel 1000") << int(ZCE_SET_SPIN) << 1000 << true << QStringList() << -1 << false;
}

void ZemloThreadTest::keySequences()
{
    QFETCH(int, command);
    QFETCH(int, barrel);
    QFETCH(bool, on);
    QFETCH(QStringList, frames);
    QFETCH(int, barrelState);
    QFETCH(bool, ok);

    WorkerRig rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    const size_t n = rig.journalSize();
    const int firstResult = rig.results.size();
    const SHARED_ZEMLO_MESSAGE request = rig.send(ZEMLO_COMMAND_ENUM(command), barrel, on);
    QVERIFY(rig.waitForAnswer(request));
    QCOMPARE(request->bSuccess, ok);
    QTest::qWait(200);
    QCOMPARE(rig.answers(request), 1);

    QStringList seen = rig.journal(n);
    const int redraw = seen.indexOf(QStringLiteral("27"));
    if (!ok) {
        QCOMPARE(redraw, -1);
        // Failed at once, followed by the active errors.
        const int at = rig.results.indexOf(request);
        QTRY_VERIFY_WITH_TIMEOUT(at + 1 < rig.results.size(), 10000);
        QCOMPARE(rig.results[at + 1]->eCommand, ZCE_GET_ERRORS);
        return;
    }
    QVERIFY(redraw >= 0);
    // The steps one after the other, no poll in between.
    QCOMPARE(seen.mid(redraw, frames.size()), frames);
    // The state read comes back right before the completion.
    const int done = rig.results.indexOf(request);
    QVERIFY(done > firstResult);
    int read = done - 1;
    while (read > firstResult && rig.results[read]->eCommand != ZCE_GET_STATE)
        --read;
    QCOMPARE(rig.results[read]->eCommand, ZCE_GET_STATE);
    QCOMPARE(rig.results[read]->spState->barrelState.at(barrel), barrelState);
    if (command == ZCE_CAL_MOTOR)
        QCOMPARE(rig.results[read]->spState->sysState, int(ZemloEnums::ZSS_MOTOR_CAL));
}

void ZemloThreadTest::sequencesAnsweredOnceInOrder()
{
    WorkerRig rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.board->withBoard([](zsim::Board& b) {
        b.raiseError(13);
        b.raiseError(47);
        return 0;
    });
    // The worker learns the two errors from its next error poll.
    const int from = rig.results.size();
    QVERIFY(rig.waitForResult(
                [](const SHARED_ZEMLO_MESSAGE& r) {
                    return r->eCommand == ZCE_GET_ERRORS && r->bSuccess && r->spErrors && r->spErrors->size() == 2;
                },
                from)
            >= 0);
    const size_t n = rig.journalSize();
    const QList<SHARED_ZEMLO_MESSAGE> requests{
        rig.send(ZCE_SET_BARREL, 1, false), rig.send(ZCE_SET_BARREL, 1, true), rig.send(ZCE_GET_ENH_STATUS),
        rig.send(ZCE_RESET_ERRORS), rig.send(ZCE_GET_ALL_CONFIG)};
    QVERIFY(rig.waitForAnswer(requests.last(), 20000));
    QTest::qWait(300);
    int last = -1;
    for (const SHARED_ZEMLO_MESSAGE& r : requests) {
        QCOMPARE(rig.answers(r), 1);
        QVERIFY(r->bSuccess);
        const int at = rig.results.indexOf(r);
        QVERIFY(at > last);
        last = at;
    }
    // The sequences ran whole, one after the other.
    const QStringList seen = rig.journal(n);
    const QString barrelOff = QStringLiteral("27,2502,290002,290000,290080,290000,0f");
    const QString barrelOn = QStringLiteral("27,2502,290002,290000,290040,290000,0f");
    const QString reset = QStringLiteral("27,2505,290040,290000,290040,290000,0f");
    const QString joined = seen.join(QLatin1Char(','));
    const int a = joined.indexOf(barrelOff);
    const int b = joined.indexOf(barrelOn);
    const int c = joined.indexOf(QStringLiteral("0f,0d,19"), b);
    const int d = joined.indexOf(reset, c);
    const int e = joined.indexOf(QStringLiteral("11,15"), d);
    QVERIFY2(a >= 0 && a < b && b < c && c < d && d < e, qPrintable(joined));
    QVERIFY(rig.board->withBoard([](zsim::Board& bd) { return bd.activeErrors.empty(); }));
}

void ZemloThreadTest::staleErrorReportIsNotTheMachines()
{
    WorkerRig::Options o;
    o.spacing = 120;
    WorkerRig rig(o);
    rig.start();
    QVERIFY(rig.waitConnected());
    // Wait for the state poll, then hold the barrel-data poll on the line
    // while a page request that fails comes in: its error report goes out
    // while the machine awaits its own error poll.
    QVERIFY(QTest::qWaitFor([&] { return rig.journal().last() == QLatin1String("0f"); }, 10000));
    rig.board->inject(UiFault::Delay, 1, 150);
    const size_t n = rig.journalSize();
    QVERIFY(rig.waitForJournal(n + 1));
    QCOMPARE(rig.journal(n).first(), QStringLiteral("21"));
    const SHARED_ZEMLO_MESSAGE page = rig.send(ZCE_SET_CONFIG);
    QVERIFY(rig.waitForAnswer(page));
    QVERIFY(!page->bSuccess);
    QVERIFY(rig.waitForJournal(n + 6, 10000));
    QCOMPARE(rig.journal(n).mid(0, 6), (QStringList{"21", "19", "19", "0b", "09", "0d"}));
    const int at = rig.results.indexOf(page);
    // The error poll's result may still be on its way on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(at + 1 < rig.results.size(), 10000);
    QCOMPARE(rig.results[at + 1]->eCommand, ZCE_GET_ERRORS);
    QVERIFY(!rig.results[at + 1]->bSuccess);
    // No reconnection: no versions probe.
    QTest::qWait(1500);
    QCOMPARE(countIn(rig.journal(n), QStringLiteral("01")), 0);
}

void ZemloThreadTest::plainHandlersAndFollowUps()
{
    QCOMPARE(ZemloThread::commandToString(ZCE_NONE), QStringLiteral("ZCE_NONE"));
    QCOMPARE(ZemloThread::commandToString(ZCE_CAL_MOTOR), QStringLiteral("ZCE_CAL_MOTOR"));
    QCOMPARE(ZemloThread::commandToString(ZCE_GET_ENH_STATUS), QStringLiteral("INVALID 35"));

    WorkerRig rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    size_t n = rig.journalSize();
    for (ZEMLO_COMMAND_ENUM c : {ZCE_SET_CONFIG, ZCE_SET_OPTION, ZCE_SET_ALL_CONFIG, ZCE_CLOSE, ZCE_SET_RT_CLOCK,
                                 ZCE_SEND_COMMAND, ZEMLO_COMMAND_ENUM(36)}) {
        const SHARED_ZEMLO_MESSAGE m = rig.send(c);
        QVERIFY(rig.waitForAnswer(m));
        QVERIFY(!m->bSuccess);
        QTRY_VERIFY(rig.results.indexOf(m) + 1 < rig.results.size());
        QCOMPARE(rig.results[rig.results.indexOf(m) + 1]->eCommand, ZCE_GET_ERRORS);
    }
    QVERIFY(m_log->contains(QStringLiteral("ZemloThread invalid command: 36")));
    for (const QString& code : rig.journal(n))
        QVERIFY2(!QStringList({"13", "17", "07", "1f"}).contains(code.left(2)), qPrintable(code));

    SHARED_ZEMLO_MESSAGE total = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_TOTAL);
    total->eTotal = ZemloEnums::ZTE_BARREL_1_REFRIGERATION_TIME;
    emit rig.toWorker(total);
    QVERIFY(rig.waitForAnswer(total));
    QCOMPARE(total->ulTotalValue, quint32(6005));

    // A changed list of active errors brings the clock and the error log,
    // once; an unchanged one does not; an emptied one does again.
    n = rig.journalSize();
    rig.board->withBoard([](zsim::Board& b) {
        b.raiseError(20);
        return 0;
    });
    // Until an error poll after the clock read: the unchanged list.
    auto pollAfterClock = [&rig](size_t from) {
        const QStringList seen = rig.journal(from);
        const int clock = seen.indexOf(QStringLiteral("05"));
        return clock >= 0 && seen.lastIndexOf(QStringLiteral("19")) > clock;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pollAfterClock(n), 10000);
    QStringList seen = rig.journal(n);
    int errorPolls = countIn(seen, QStringLiteral("19"));
    QVERIFY(errorPolls >= 2);
    QCOMPARE(countIn(seen, QStringLiteral("05")), 1);
    QVERIFY(seen.indexOf(QStringLiteral("05")) > seen.indexOf(QStringLiteral("19")));
    n = rig.journalSize();
    rig.board->withBoard([](zsim::Board& b) {
        b.clearError(20);
        return 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(pollAfterClock(n), 10000);
    seen = rig.journal(n);
    QCOMPARE(countIn(seen, QStringLiteral("05")), 1);
}

// --- faults ------------------------------------------------------------------------

void ZemloThreadTest::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("value");
    QTest::newRow("no answer") << int(UiFault::NoAnswer) << -1;
    QTest::newRow("bad CRC") << int(UiFault::BadCrc) << -1;
    QTest::newRow("one byte more") << int(UiFault::Long) << -1;
    QTest::newRow("one byte less") << int(UiFault::Short) << -1;
    QTest::newRow("wrong response code") << int(UiFault::WrongCode) << -1;
    QTest::newRow("echoed header") << int(UiFault::Echo) << -1;
    QTest::newRow("missing end byte") << int(UiFault::NoEnd) << -1;
    QTest::newRow("answer too late") << int(UiFault::Delay) << 400;
    QTest::newRow("bytes too slow") << int(UiFault::Slow) << 60;
}

void ZemloThreadTest::faults()
{
    QFETCH(int, fault);
    QFETCH(int, value);
    WorkerRig::Options o;
    o.retry = 1000;
    WorkerRig rig(o);
    rig.start();
    QVERIFY(rig.waitConnected());
    const int from = rig.results.size();
    const size_t n = rig.journalSize();
    rig.board->inject(UiFault(fault), 1, value);

    // A failed result, then the active errors.
    const int failed = rig.waitForResult(
        [](const SHARED_ZEMLO_MESSAGE& r) { return !r->bSuccess && r->eCommand != ZCE_NONE; }, from);
    QVERIFY(failed >= 0);
    const ZEMLO_COMMAND_ENUM poll = rig.results[failed]->eCommand;
    QTRY_VERIFY(rig.results.size() > failed + 1);
    QCOMPARE(rig.results[failed + 1]->eCommand, ZCE_GET_ERRORS);
    QVERIFY(!rig.results[failed + 1]->bSuccess);
    const qint64 failedAt = rig.resultTimes[failed];

    // The retry wait, then one probe and the connection reads again.
    QVERIFY(QTest::qWaitFor([&] { return rig.journal(n).contains(QStringLiteral("01")); }, 5000));
    const qint64 probeAt = rig.clock.elapsed();
    QVERIFY2(probeAt - failedAt >= 1000 - 50, qPrintable(QStringLiteral("%1 ms").arg(probeAt - failedAt)));
    QVERIFY(rig.waitForJournal(rig.journalSize() + 6));
    QStringList seen = rig.journal(n);
    const int probe = seen.indexOf(QStringLiteral("01"));
    QCOMPARE(seen.mid(probe, 6), kStartUp);
    // Before the probe: the faulty request, its error report and the
    // follow-up reads of a changed error list only.
    for (const QString& s : seen.mid(0, probe))
        QVERIFY2(kCycle.contains(s) || s == QLatin1String("05") || s.startsWith(QLatin1String("1b")),
                 qPrintable(s));
    // No retry storm: nothing but polls for two more retry intervals.
    QTest::qWait(2000);
    seen = rig.journal(n);
    QCOMPARE(countIn(seen, QStringLiteral("01")), 2);
    QCOMPARE(rig.countResults(ZCE_NONE, false, false, from), 0);
    Q_UNUSED(poll);
}

void ZemloThreadTest::unplugAndReplug()
{
    WorkerRig::Options o;
    o.retry = 700;
    WorkerRig rig(o);
    rig.start();
    QVERIFY(rig.waitConnected());
    const int before = comm232("state = 2");
    const int from = rig.results.size();
    QVERIFY(rig.board->unplug(PortId::Ui));
    // Three retries with the port gone.
    QTest::qWait(3 * 700 + 1500);
    QCOMPARE(rig.countResults(ZCE_NONE, false, false, from), 1);
    // The worker writes its message rows after it reported the loss.
    QTRY_COMPARE(comm232("state = 2") - before, 1);
    QTRY_COMPARE(comm232("pending = 1"), 1);

    const int replug = rig.results.size();
    QElapsedTimer t;
    t.start();
    QVERIFY(rig.board->plug(PortId::Ui));
    QVERIFY(rig.waitForResult(
                [](const SHARED_ZEMLO_MESSAGE& r) { return r->eCommand == ZCE_NONE && r->bSuccess && r->bConnected; },
                replug, 5000)
            >= 0);
    // Within the retry interval and one search (the board's port first).
    QVERIFY2(t.elapsed() < 700 + 1000, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
    // The row that resolves the error comes after the connected result.
    QTRY_COMPARE(comm232("pending = 1"), 0);
    QTRY_VERIFY(comm232("state = 5") >= 1);
    QCOMPARE(rig.countResults(ZCE_NONE, false, false, from), 1);
    const size_t n = rig.journalSize();
    QVERIFY(rig.waitForJournal(n + 6));
}

// --- merchandiser link -------------------------------------------------------------------

void ZemloThreadTest::merchandiserStatus()
{
    auto lastMerch = [](WorkerRig& rig) {
        MERCH_STATUS_CLASS s;
        for (const SHARED_ZEMLO_MESSAGE& r : qAsConst(rig.results)) {
            if (r->eCommand == ZCE_GET_MERCH_STATUS && r->spMerchStatus)
                s = *r->spMerchStatus;
        }
        return s;
    };
    {
        // A steady link reports once, before the controller is found: the
        // status is derived afresh from that report on connection.
        WorkerRig::Options o;
        o.merchReports = true;
        o.merchFirst = merchStatus(5, {8, 8, 0, 1});
        WorkerRig rig(o);
        rig.start();
        QVERIFY(rig.waitConnected());
        QTRY_COMPARE(lastMerch(rig).sysStatus, 5);
        QCOMPARE(lastMerch(rig).barrels.size(), 4);
        QCOMPARE(int(lastMerch(rig).barrels[0]), 8);
        QCOMPARE(int(lastMerch(rig).barrels[3]), 1);
        // The link was told the controller's port, before and after.
        QVERIFY(rig.merch.load());
        QTRY_COMPARE(rig.merch.load()->excluded(), (QStringList{rig.board.path(), rig.board.path()}));
        // A change reaches the status; losing the controller makes it a
        // communication error, finding it again the link's status.
        QMetaObject::invokeMethod(rig.merch.load(), "report", Qt::QueuedConnection,
                                  Q_ARG(MERCH_STATUS_CLASS, merchStatus(6, {3, 3, 3, 3})));
        QTRY_COMPARE(lastMerch(rig).sysStatus, 6);
        // A burst of reports is read once more, not once each: the read
        // waiting in the queue takes the newest status when it runs.
        QTest::qWait(200);
        const int from = rig.results.size();
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(rig.merch.load(), "report", Qt::QueuedConnection,
                                      Q_ARG(MERCH_STATUS_CLASS, merchStatus(6, {3, 3, 3, i})));
        QTRY_COMPARE(int(lastMerch(rig).barrels[3]), 4);
        QTest::qWait(300);
        QCOMPARE(rig.countResults(ZCE_GET_MERCH_STATUS, true, true, from), 1);
        QVERIFY(rig.board->unplug(PortId::Ui));
        QTRY_COMPARE_WITH_TIMEOUT(lastMerch(rig).sysStatus, int(ZemloEnums::MSS_COMM_ERROR), 5000);
        QVERIFY(rig.board->plug(PortId::Ui));
        QTRY_COMPARE_WITH_TIMEOUT(lastMerch(rig).sysStatus, 6, 5000);
    }
    {
        // No merchandiser port: a communication error whatever it sends.
        WorkerRig::Options o;
        o.merchMode = MerchStandIn::NotFound;
        o.merchReports = true;
        o.merchFirst = merchStatus(8, {1, 1, 1, 1});
        WorkerRig rig(o);
        rig.start();
        QVERIFY(rig.waitConnected(5000)); // the start wait ended on the link's report
        // The status read queued on connection.
        QTRY_VERIFY(rig.findResult([](const SHARED_ZEMLO_MESSAGE& r) {
            return r->eCommand == ZCE_GET_MERCH_STATUS && r->bConnected && r->spMerchStatus;
        }) >= 0);
        QCOMPARE(lastMerch(rig).sysStatus, int(ZemloEnums::MSS_COMM_ERROR));
        QCOMPARE(int(lastMerch(rig).barrels[0]), 1);
    }
}

void ZemloThreadTest::merchandiserPortLeftAlone()
{
    SimBoard other(uiOnly());
    WorkerRig::Options o;
    o.saveUiPort = false;
    WorkerRig rig(o);
    o.merchPort = other.path();
    o.extraPorts = other.path() + QLatin1Char(':') + rig.board.path();
    rig.opt = o;
    rig.start();
    QVERIFY(rig.waitConnected(20000));
    QVERIFY(other->journal().empty());
    QVERIFY(!m_log->contains(QStringLiteral("Attempting to open port: ") + other.path()));
    QVERIFY(m_log->contains(QStringLiteral("ZemloThread::merchandiserRunning: ") + other.path()));
}

void ZemloThreadTest::merchandiserWaitEndsOnlyOnTheLink()
{
    WorkerRig::Options o;
    o.merchMode = MerchStandIn::Silent;
    o.merchStartWait = 1500;
    WorkerRig rig(o);
    rig.start();
    QTest::qWait(200);
    const SHARED_ZEMLO_MESSAGE versions = rig.send(ZCE_GET_VERSION);
    QVERIFY(rig.waitForJournal(1, 5000));
    QVERIFY2(rig.clock.elapsed() >= 1500 - 50, qPrintable(QStringLiteral("%1 ms").arg(rig.clock.elapsed())));
    QVERIFY(rig.waitForAnswer(versions));
    QVERIFY(versions->bSuccess);
}

void ZemloThreadTest::gatewayStatus()
{
    UiConfig::getInstance()->setSystemType(UiConfig::ZEMLOGATEWAY);
    {
        WorkerRig rig;
        rig.start();
        QVERIFY(rig.waitConnected());
        QTRY_VERIFY(rig.findResult([](const SHARED_ZEMLO_MESSAGE& r) {
            return r->eCommand == ZCE_GET_MERCH_STATUS && r->spMerchStatus
                && r->spMerchStatus->sysStatus == ZemloEnums::MSS_RUN_MODE
                && r->spMerchStatus->barrels
                == QVector<ZemloEnums::MERCH_BRL_STAT_ENUM>(4, ZemloEnums::MBS_BRL_COOL);
        }) >= 0);
        QCOMPARE(rig.merchMade.load(), 0); // no merchandiser link on the gateway
    }
    UiConfig::getInstance()->setSystemType(UiConfig::ZEMLO);
}

// The real link against the simulator's merchandiser poller: each side
// leaves the other's port alone, and the status is the board's.
void ZemloThreadTest::realMerchandiserLink()
{
    WorkerRig::Options o;
    o.realMerchLink = true;
    WorkerRig rig(o, zsim::Options());
    rig.opt.extraPorts = rig.board.path(PortId::Merch) + QLatin1Char(':') + rig.board.path(PortId::Ui);
    rig.start();
    QVERIFY(rig.waitConnected(20000));
    QVERIFY(m_log->contains(QStringLiteral("ZemloThread::merchandiserRunning: ") + rig.board.path(PortId::Merch)));
    QTRY_VERIFY_WITH_TIMEOUT(rig.findResult([](const SHARED_ZEMLO_MESSAGE& r) {
        return r->eCommand == ZCE_GET_MERCH_STATUS && r->bConnected && r->spMerchStatus
            && r->spMerchStatus->sysStatus == ZemloEnums::MSS_RUN_MODE
            && r->spMerchStatus->barrels == QVector<ZemloEnums::MERCH_BRL_STAT_ENUM>(4, ZemloEnums::MBS_BRL_COOL);
    }) >= 0, 10000);
    QCOMPARE(rig.board->badMerchFrames(), size_t(0));
    QVERIFY(!m_log->contains(QStringLiteral("Attempting to open port: ") + rig.board.path(PortId::Merch)));
    const qint64 took = rig.stop(10000);
    QVERIFY2(took >= 0 && took <= 250 + 500 + 300, qPrintable(QStringLiteral("quit took %1 ms").arg(took)));
    QVERIFY(!m_log->contains(QStringLiteral("Timers cannot be stopped from another thread")));
}

// --- quit --------------------------------------------------------------------------

void ZemloThreadTest::quitBounds_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("boundMs");
    // Answer window plus 500 ms: the window is 250 ms unless said otherwise.
    QTest::newRow("idle") << "idle" << 250 + 500;
    QTest::newRow("silent transaction") << "silent" << 1000 + 500;
    QTest::newRow("50-entry error-log read") << "errorlog" << 250 + 500;
    QTest::newRow("merchandiser start wait") << "merchwait" << 250 + 500;
    QTest::newRow("database write lock") << "locked" << 250 + 500;
    QTest::newRow("thread told to quit") << "threadquit" << 250 + 500;
    QTest::newRow("stop slot, queued") << "stopslot" << 250 + 500;
}

void ZemloThreadTest::quitBounds()
{
    QFETCH(QString, situation);
    QFETCH(int, boundMs);
    // The slack covers scheduling on a loaded 2-core machine: every wait of the
    // worker is an event loop or a port wait that the stop ends at once.
    constexpr int kSlack = 300;

    WorkerRig::Options o;
    o.poll = 5000;
    if (situation == QLatin1String("silent"))
        o.answerWindow = 1000;
    if (situation == QLatin1String("errorlog"))
        o.spacing = 100;
    if (situation == QLatin1String("merchwait"))
        o.merchMode = MerchStandIn::Silent;
    WorkerRig rig(o);
    if (situation == QLatin1String("errorlog")) {
        rig.board->withBoard([](zsim::Board& b) {
            const std::time_t now = std::time(nullptr);
            for (int i = 0; i < 50; ++i)
                b.addLogEntry(uint8_t(i % 40), now - 3600 + i, 0);
            return 0;
        });
    }

    std::unique_ptr<QProcess> locker;
    if (situation == QLatin1String("locked")) {
        SqlQuery::lockRetryMs = 500;
        rig.build(); // reads its settings before the lock
        locker = std::make_unique<QProcess>();
        locker->start(QStringLiteral(WORKER_HELPER), {QStringLiteral("lock"), QStringLiteral("20000")});
        QVERIFY(locker->waitForReadyRead(20000));
        QCOMPARE(locker->readLine().trimmed(), QByteArray("locked"));
    }
    rig.start();

    if (situation == QLatin1String("idle")) {
        QVERIFY(rig.waitConnected());
        QTest::qWait(300);
    } else if (situation == QLatin1String("silent")) {
        QVERIFY(rig.waitConnected());
        rig.board->inject(UiFault::NoAnswer, 1);
        const size_t n = rig.journalSize();
        QVERIFY(rig.waitForJournal(n + 1));
        QTest::qWait(50);
    } else if (situation == QLatin1String("errorlog")) {
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.journal().filter(QRegularExpression(QStringLiteral("^1b"))).size() >= 5; }, 20000));
    } else if (situation == QLatin1String("merchwait")) {
        QTest::qWait(500);
        QVERIFY(rig.journal().isEmpty());
    } else if (situation == QLatin1String("locked")) {
        QVERIFY(QTest::qWaitFor([&] { return m_log->contains(QStringLiteral("database is locked, waiting")); },
                                10000));
    }

    qint64 took;
    if (situation == QLatin1String("threadquit") || situation == QLatin1String("stopslot")) {
        QVERIFY(rig.waitConnected());
        QElapsedTimer t;
        t.start();
        if (situation == QLatin1String("threadquit"))
            rig.thread.quit(); // the thread alone, no stop
        else
            QMetaObject::invokeMethod(rig.worker, "stop", Qt::QueuedConnection);
        QVERIFY(rig.thread.wait(static_cast<unsigned long>(boundMs + kSlack)));
        took = t.elapsed();
        rig.worker = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
        took = rig.stop(10000);
    }
    QVERIFY2(took >= 0, "the worker thread did not end");
    qInfo().noquote() << QStringLiteral("quit took %1 ms").arg(took);
    QVERIFY2(took <= boundMs + kSlack, qPrintable(QStringLiteral("quit took %1 ms").arg(took)));
    QVERIFY(m_log->contains(QStringLiteral("ZemloThread FINISHED")));
    QVERIFY(!m_log->contains(QStringLiteral("still runs after")));
    // The merchandiser link went with its thread, in that thread.
    QCOMPARE(rig.merchDestroyed.load(), rig.merchMade.load());
    QVERIFY(!m_log->contains(QStringLiteral("Timers cannot be stopped from another thread")));
    if (locker) {
        locker->kill();
        locker->waitForFinished();
    }
}

QTEST_GUILESS_MAIN(ZemloThreadTest)
#include "tst_zemlothread.moc"
