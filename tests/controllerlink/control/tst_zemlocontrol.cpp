// The controller API of the pages fed with result records: cache, change
// signals, accessors, extended log rows, controller tables, totals cycle,
// page requests, clock events, merchandiser follow-up and publication (at a
// bus peer) and status snapshots (at a snapshot-socket client). The worker
// is stopped right after construction so that only the fed results count.
#include "controlfixture.h"
#include "event.h"
#include "lockholder.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "secrets.h"
#include "storeworker.h"
#include "tablezemlo.h"
#include "uiconfig.h"
#include "zemloconfigqml.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"

#include <QGuiApplication>
#include <functional>
#include <mutex>

using E = ZemloEnums;
using Rows = QList<QVariantList>;

namespace {

// Lines come from the worker threads too.
QStringList g_log;
// A standard mutex: the thread checker sees it (Qt of the system is not built
// with the checker, so it cannot see a QMutex).
std::mutex g_logLock;
// The handler that was installed before capture; capture passes every message on to it so output
// still reaches where it went before, and cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;
// Message handler for the whole process: keeps a copy of every message text under g_logLock, then
// hands the message on. logged() searches these copies and makeControl empties them.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        // A copy of its own: the text's buffer is Qt's, shared through a
        // count the thread checker cannot see, and freed by the writing
        // thread when its qDebug() ends.
        std::lock_guard<std::mutex> locker(g_logLock);
        g_log << QString(text.constData(), text.size());
    }
    // The previous handler runs outside the lock, so a handler that logs again re-enters capture
    // without blocking on the non-recursive std::mutex.
    if (g_previous)
        g_previous(type, context, text);
}

// True as soon as any message captured since the last makeControl contains the text as a
// substring; the lock keeps worker threads from appending while the list is walked.
bool logged(const QString& text)
{
    std::lock_guard<std::mutex> locker(g_logLock);
    // qAsConst keeps the range loop from detaching the shared list while it is being read.
    for (const QString& l : qAsConst(g_log)) {
        if (l.contains(text))
            return true;
    }
    return false;
}

// A result record as the worker would hand it back: the command, whether it succeeded and whether
// the board was connected. The helpers below build on it and add each command's payload.
SHARED_ZEMLO_MESSAGE result(ZEMLO_COMMAND_ENUM command, bool success = true, bool connected = false)
{
    SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(command);
    m->bSuccess = success;
    m->bConnected = connected;
    return m;
}

// The system state followed by one value per barrel; getState reads it back in that order, so {8,
// {8, 1, 0, 12}} gives "8,8,1,0,12".
SHARED_ZEMLO_MESSAGE stateResult(int sys, QVector<int> barrels, bool success = true)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_STATE, success);
    m->spState.reset(new ZEMLO_STATE_CLASS{sys, barrels});
    return m;
}

// Compressor 1 on, refrigeration active, all four syrups present and four barrels with default
// flags; getSysStatus of it lists the true keys "compOn1,refrigActive".
ZEMLO_STATUS_CLASS plainStatus()
{
    ZEMLO_STATUS_CLASS s;
    s.compOn = {true, false};
    s.refrigActive = true;
    s.syrupOut = {false, false, false, false};
    s.barrels.resize(4);
    return s;
}

// Copies the given status into the record, so the caller can keep editing its own instance for the
// next row.
SHARED_ZEMLO_MESSAGE statusResult(const ZEMLO_STATUS_CLASS& s)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_STATUS);
    m->spStatus.reset(new ZEMLO_STATUS_CLASS(s));
    return m;
}

// Active errors in the order given; the cache keeps only some of them, as the "errors, status
// board left out" row shows.
SHARED_ZEMLO_MESSAGE errorsResult(QVector<E::ZEMLO_ERROR_ENUM> errors)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_ERRORS);
    m->spErrors.reset(new QVector<E::ZEMLO_ERROR_ENUM>(errors));
    return m;
}

// Error log entries of code, start and end; an invalid end marks an entry that is still active.
SHARED_ZEMLO_MESSAGE errorLogResult(QVector<ZEMLO_ERROR_CLASS> log)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_ERROR_LOG);
    m->spErrorLog.reset(new QVector<ZEMLO_ERROR_CLASS>(log));
    return m;
}

// Merchandiser status of the system and four barrels; connected decides whether the control first
// asks for the enhanced status before publishing.
SHARED_ZEMLO_MESSAGE merchResult(int sys, QVector<E::MERCH_BRL_STAT_ENUM> barrels, bool connected = false)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_MERCH_STATUS, true, connected);
    m->spMerchStatus.reset(new MERCH_STATUS_CLASS);
    m->spMerchStatus->sysStatus = sys;
    m->spMerchStatus->barrels = barrels;
    return m;
}

// Only the barrel count varies; the compressor sensor flags, motor types and viscosity set points
// are fixed, and configRows expects exactly these values in zemloConfig, e.g. lo {true,false}
// stored as C1_LO "1" and C2_LO "0".
SHARED_ZEMLO_MESSAGE configResult(int numBarrels)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_CONFIG);
    m->spConfig.reset(new ZEMLO_CONFIG_CLASS);
    m->spConfig->numBarrels = numBarrels;
    m->spConfig->numCompressors = 2;
    m->spConfig->compLowSensEn = {true, false};
    m->spConfig->compHighSensEn = {false, true};
    m->spConfig->motorType = {1, 2, 1, 2};
    m->spConfig->viscositySetPoint = {20, 21, 22, 23};
    return m;
}

// Fixed option values; their four syrup types become the B1..B4 type rows "0" to "3" in
// configRows.
SHARED_ZEMLO_MESSAGE optionResult()
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_OPTION);
    m->spOption.reset(new ZEMLO_OPTION_CLASS);
    m->spOption->tempFormat = E::ZOTEMP_C;
    m->spOption->dateFormat = E::ZOD_EU;
    m->spOption->timeFormat = E::ZOTIME_24;
    m->spOption->merchLight = E::ZOM_SLEEP;
    m->spOption->syrupType = {0, 1, 2, 3};
    return m;
}

// Four version strings, the last being the status board's; on a Zemlo system that last one is
// stored as "n/i" whatever it says.
SHARED_ZEMLO_MESSAGE versionsResult(const QString& status = QStringLiteral("1.4"))
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_VERSION);
    m->spVersions.reset(new ZEMLO_VERSIONS_CLASS{"3.12", "2.5", "1.7", status});
    return m;
}

// An invalid QDateTime here stands for a controller clock that could not be read, as clockJumps
// feeds it.
SHARED_ZEMLO_MESSAGE clockResult(const QDateTime& t)
{
    SHARED_ZEMLO_MESSAGE m = result(ZCE_GET_RT_CLOCK);
    m->spRtc.reset(new QDateTime(t));
    return m;
}

// Comma-separated numbers; an empty list gives an empty string, which is what the rows expect for
// accessors with nothing cached.
QString join(const QList<int>& l)
{
    QStringList s;
    for (int v : l)
        s << QString::number(v);
    return s.join(',');
}

// The controller's writes are done by the store worker: these read what it
// has written of all that was handed to it.
QString configValue(int id)
{
    // Waits for the store worker first: without it the read could run before the controller's
    // write reached the table.
    StoreWorker::waitIdle();
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT value FROM zemloConfig WHERE id = ?"), QVariantList{id})
        .toString();
}

// The iot_synced flag of a config row: 1 while the row matches what was synced, 0 once the
// controller changed its value.
int configSynced(int id)
{
    StoreWorker::waitIdle();
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT iot_synced FROM zemloConfig WHERE id = ?"),
                                          QVariantList{id})
        .toInt();
}

// Which accessor a table row checks, and how its answer reads as text.
QString accessor(ZemloControl* c, const QString& name)
{
    // Maps a row's accessor name to a call and to text; the barrel index is the name's last digit
    // and is zero-based, so "getBarrelData1" reads the second barrel, {42, -1}, as "42,-1".
    if (name == "getState")
        return join(c->getState());
    if (name == "getErrors")
        return join(c->getErrors());
    if (name == "getFreqVolt")
        return join(c->getFreqVolt());
    if (name == "getCompSensors")
        return join(c->getCompSensors());
    if (name == "getBarrelData1")
        return join(c->getBarrelData(1));
    if (name == "getBarrelData9")
        return join(c->getBarrelData(9));
    if (name == "getVersions")
        return c->getVersions().join(',');
    if (name.startsWith("getBarrelStatus")) {
        // right(1) takes a single digit, so only indices 0 to 9 can be named; "getBarrelStatus7"
        // asks for an index past the four barrels.
        const QVariantMap m = c->getBarrelStatus(name.right(1).toInt());
        QStringList keys;
        // Only the keys whose value is true; QVariantMap iterates in key order, so the text comes
        // out alphabetical, like "motorOn,refrigOn,syrupOut".
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.value().toBool())
                keys << it.key();
        }
        return keys.join(',');
    }
    if (name == "getSysStatus") {
        const QVariantMap m = c->getSysStatus();
        QStringList keys;
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.value().toBool())
                keys << it.key();
        }
        return keys.join(',');
    }
    // An unknown name yields "?", which matches no expected value, so a misspelled row fails
    // rather than passing.
    return QStringLiteral("?");
}

// The change signals whose emissions results counts; any other signal the control sends is left
// out of its comparison.
const QStringList kChangeSignals{"versionsChanged", "statusChanged",     "stateChanged",  "barrelDataChanged",
                                 "errorsChanged",   "freqVoltChanged",   "compSensorsChanged", "configChanged",
                                 "rtcChanged",      "merchStatusChanged", "requestComplete"};

} // namespace

// Records what the controller API sends out, in place of the bus endpoint.
class RecordingPublisher : public ZemloPublisher
{
public:
    // One line per call, in order: "merch" with the five numbers, "snapshot" with the document's
    // sys_state, or "idle".
    QStringList sent;
    // What snapshotReady answers; publisherStandIn turns it off to check that no snapshot is sent
    // then.
    bool ready = true;

    void publishMerchStatus(uint status, uint b1, uint b2, uint b3, uint b4) override
    {
        // Each number is cast to int before formatting, so the text compares directly with a later
        // identical publication.
        sent << QStringLiteral("merch %1 %2 %3 %4 %5").arg(int(status)).arg(int(b1)).arg(int(b2)).arg(int(b3)).arg(int(b4));
    }
    bool snapshotReady() override { return ready; }
    void sendSnapshot(const QString& text) override
    {
        // Only sys_state is kept, e.g. "snapshot 7210" after a state result with system state 8.
        const QJsonObject doc = QJsonDocument::fromJson(text.toUtf8()).object();
        sent << QStringLiteral("snapshot %1").arg(doc.value("sys_state").toString());
    }
    void restartIdleTimer() override { sent << QStringLiteral("idle"); }
};

using Feed = QList<SHARED_ZEMLO_MESSAGE>;
// Lets a QTest data column hold a list of records fed before the one under test.
Q_DECLARE_METATYPE(Feed)

class TestZemloControl : public QObject
{
    Q_OBJECT

    ControlDb db;
    PeerProcess pourdeck;
    // Made on first need and shared by every control created without a publisher of the test's
    // own.
    std::unique_ptr<ZemloEventPublisher> eventPublisher;

    // A controller API whose worker has already ended; it publishes through
    // the bus endpoint unless given another publisher.
    std::unique_ptr<ZemloControl> makeControl(ZemloPublisher* publisher = nullptr)
    {
        {
            // Emptied before each control so logged() sees only its lines; without it the previous
            // control's "zemloFinished" line would end the wait below at once.
            std::lock_guard<std::mutex> locker(g_logLock);
            g_log.clear();
        }
        if (!publisher) {
            if (!eventPublisher)
                eventPublisher = std::make_unique<ZemloEventPublisher>();
            publisher = eventPublisher.get();
        }
        auto control = std::make_unique<ZemloControl>(publisher);
        // Armed before the stop so any isConnectedChanged that the worker delivers before ending
        // is caught.
        QSignalSpy connected(control.get(), &ZemloControl::isConnectedChanged);
        emit control->zemloStop();
        // A worker that never stops only warns, so the test goes on and fails on whatever it then
        // checks.
        if (!QTest::qWaitFor([] { return logged("ZemloControl::zemloFinished"); }, 20000))
            qWarning() << "the worker did not stop";
        // Delivers the worker's queued signals to the control before the spy is looked at.
        QCoreApplication::processEvents();
        // Nothing of the worker may have reached the control.
        if (!connected.isEmpty())
            qWarning() << "the worker reported before it stopped";
        return control;
    }

    // The records sent in zemloRequest, in order; tests answer one by setting bSuccess on it and
    // feeding that same record back through zemloNotify.
    static QList<SHARED_ZEMLO_MESSAGE> requests(QSignalSpy& spy)
    {
        QList<SHARED_ZEMLO_MESSAGE> list;
        for (const QList<QVariant>& args : spy)
            list << args.at(0).value<SHARED_ZEMLO_MESSAGE>();
        return list;
    }

    // How many of the sent requests ask for the enhanced status, the follow-up a connected
    // merchandiser status triggers.
    static int enhancedRequests(QSignalSpy& spy)
    {
        int n = 0;
        for (const SHARED_ZEMLO_MESSAGE& m : requests(spy))
            n += m->eCommand == ZCE_GET_ENH_STATUS ? 1 : 0;
        return n;
    }

    // The zemloState lines the peer printed, once count have arrived (or
    // after the time-out).
    QStringList peerStates(int count, int timeoutMs = 3000)
    {
        // Polls the peer's pending lines for state signals until count of them are there or the
        // time runs out, and returns what it has, possibly fewer.
        QStringList states;
        QTest::qWaitFor(
            [&] {
                states = pourdeck.pending().filter(QRegularExpression("^signal zemloState "));
                return states.size() >= count;
            },
            timeoutMs);
        // Cleared on time-out too, so each call counts only lines printed after the previous one.
        pourdeck.clear();
        return states;
    }

private slots:
    void initTestCase()
    {
        // Installed before the database and the peer start, so everything they log is captured.
        g_previous = qInstallMessageHandler(capture);
        // A snapshot rate of 0 means no periodic document; a totals retry of 1 gives the
        // one-second retry totalsCycle waits for.
        QVERIFY(db.setUp({{"zemloSnapRate", "0"}, {"zemloTotalsRetry", "1"}}));
        // No serial port for the worker: it must find nothing.
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", QByteArray());
        QVERIFY(pourdeck.start({"--own", "pourdeck"}));
        Event::getInstance();
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
    }

    // The 42 rows: synced when created, untouched by a second start, not
    // synced once the controller changed them.
    void configRows()
    {
        // After setUp all 42 config rows are synced; initialising the table again must leave that
        // count unchanged.
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(*) FROM zemloConfig WHERE iot_synced = 1").toInt(), 42);
        QVERIFY(TableZemlo::initializeTable());
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(*) FROM zemloConfig WHERE iot_synced = 1").toInt(), 42);

        auto control = makeControl();
        // The Zemlo has no status board.
        const QString statusVersion =
            UiConfig::getInstance()->getSystemType() == UiConfig::ZEMLO ? QStringLiteral("n/i") : QStringLiteral("1.4");
        // Versions, config and options together fill every row listed in expected.
        control->zemloNotify(versionsResult());
        control->zemloNotify(configResult(4));
        control->zemloNotify(optionResult());
        const QMap<int, QString> expected{
            {ZCFG_SW_LCD, "3.12"}, {ZCFG_SW_IO, "2.5"},     {ZCFG_SW_MTR, "1.7"},   {ZCFG_SW_STAT, statusVersion},
            {ZCFG_BRL_CNT, "4"},   {ZCFG_CMP_CNT, "2"},     {ZCFG_TEMP_TYPE, "1"},  {ZCFG_DATE_TYPE, "1"},
            {ZCFG_TIME_TYPE, "1"}, {ZCFG_POS_ON, "2"},      {ZCFG_C1_LO_ON, "1"},   {ZCFG_C1_HI_ON, "0"},
            {ZCFG_C2_LO_ON, "0"},  {ZCFG_C2_HI_ON, "1"},    {ZCFG_MTR1_TYPE, "1"},  {ZCFG_MTR2_TYPE, "2"},
            {ZCFG_MTR3_TYPE, "1"}, {ZCFG_MTR4_TYPE, "2"},   {ZCFG_VISC_SET_1, "20"}, {ZCFG_VISC_SET_2, "21"},
            {ZCFG_VISC_SET_3, "22"}, {ZCFG_VISC_SET_4, "23"}, {ZCFG_B1_TYPE, "0"},  {ZCFG_B2_TYPE, "1"},
            {ZCFG_B3_TYPE, "2"},   {ZCFG_B4_TYPE, "3"},
        };
        // Each id from 0 to ZCFG_COUNT: the fed rows hold the expected value and are unsynced,
        // every other row stays synced.
        for (int id = 0; id < ZCFG_COUNT; ++id) {
            QCOMPARE(configValue(id), expected.value(id));
            QCOMPARE(configSynced(id), expected.contains(id) ? 0 : 1);
        }

        // The same values again write nothing.
        QVERIFY(DatabaseBase::genericQuery("UPDATE zemloConfig SET iot_synced = 1"));
        control->resync();
        control->zemloNotify(versionsResult());
        control->zemloNotify(configResult(4));
        control->zemloNotify(optionResult());
        QVERIFY(StoreWorker::waitIdle());
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(*) FROM zemloConfig WHERE iot_synced = 1").toInt(), 42);
    }

    // The barrel count reaches the pages only when a dispenser can have it;
    // the controller's raw value is stored either way.
    void barrelCount_data()
    {
        // The rows run in order, so "0" and "200" start from the 2 the first row applied and must
        // leave it; "4" then changes it once, from 2 to 4.
        QTest::addColumn<int>("fed");
        QTest::addColumn<int>("applied");
        QTest::addColumn<bool>("refused");
        QTest::newRow("2") << 2 << 2 << false;
        QTest::newRow("0") << 0 << 2 << true;
        QTest::newRow("200") << 200 << 2 << true;
        QTest::newRow("4") << 4 << 4 << false;
    }

    void barrelCount()
    {
        QFETCH(int, fed);
        QFETCH(int, applied);
        QFETCH(bool, refused);
        auto control = makeControl();
        UiConfig* config = UiConfig::getInstance();
        QSignalSpy changed(config, &UiConfig::numBarrelsChanged);
        const int before = config->getNumBarrels();
        control->zemloNotify(configResult(fed));
        QCOMPARE(config->getNumBarrels(), applied);
        // before is read per row: a row that applies the count already held emits no
        // numbersChanged signal.
        QCOMPARE(changed.count(), before == applied ? 0 : 1);
        // The raw value is stored even when refused, e.g. "200".
        QCOMPARE(configValue(ZCFG_BRL_CNT), QString::number(fed));
        QCOMPARE(logged("num barrels not applied, out of range"), refused);
    }

    void configObject()
    {
        auto control = makeControl();
        ZemloConfigQml object;
        // Before any config result the control has nothing to fill the object with, so both calls
        // fail.
        QVERIFY(!control->getConfig(&object));
        QVERIFY(!control->setConfig(&object));

        control->zemloNotify(configResult(4));
        SignalCounter signals_(&object);
        QVERIFY(control->getConfig(&object));
        // lo "10" and hi "01" are compLowSensEn {true,false} and compHighSensEn {false,true};
        // every syrup is 0 because no option result has been fed yet.
        QCOMPARE(object.asString(), QStringLiteral("comps: 2, barrels: 4, lo: 10, hi: 01, temp: 0, [motor,visc,syrup]: "
                                                   "[1,20,0],[2,21,0],[1,22,0],[2,23,0],"));
        QCOMPARE(signals_.emitted(), (QStringList{"compHighSensEnChanged", "compLowSensEnChanged", "dataChanged",
                                                  "motorTypeChanged", "numBarrelsChanged", "numCompressorsChanged",
                                                  "viscositySetPointChanged"}));
        control->zemloNotify(optionResult());
        signals_.clear();
        // After the options only the option-backed properties change, plus dataChanged.
        QVERIFY(control->getConfig(&object));
        QCOMPARE(signals_.emitted(), (QStringList{"dataChanged", "dateFormatChanged", "merchLightChanged",
                                                  "syrupTypeChanged", "tempFormatChanged", "timeFormatChanged"}));
        QCOMPARE(object.merchLight(), E::ZOM_SLEEP);
        signals_.clear();
        QVERIFY(control->getConfig(&object));
        // A second fill with the same data emits nothing, so the object signals only real changes.
        QVERIFY(signals_.emitted().isEmpty());
        QVERIFY(!control->setConfig(&object));
    }

    void statusVersionOnZemlo()
    {
        UiConfig* config = UiConfig::getInstance();
        const auto type = UiConfig::SystemType(config->getSystemType());
        // The system type is switched for this case only and restored after the control's scope
        // ends.
        config->setSystemType(UiConfig::ZEMLO);
        {
            auto control = makeControl();
            control->zemloNotify(versionsResult("9.9"));
            // The status version fed is "9.9", yet a Zemlo stores "n/i".
            QCOMPARE(configValue(ZCFG_SW_STAT), QStringLiteral("n/i"));
        }
        config->setSystemType(type);
    }

    // The first result, connected or not, emits isConnectedChanged; a
    // connected one starts a cycle over the 39 totals, one request after
    // each answer, the missing answer asked again after the retry time.
    void totalsCycle()
    {
        // Emptied so the counts below are of this cycle alone.
        QVERIFY(DatabaseBase::genericQuery("DELETE FROM zemloTotals"));
        auto control = makeControl();
        QSignalSpy connected(control.get(), &ZemloControl::isConnectedChanged);
        QSignalSpy sent(control.get(), &ZemloControl::zemloRequest);
        QVERIFY(!control->isConnected());

        // A failed result still reports the board as connected: the control becomes connected,
        // signals once, has no frequency or voltage (-1,-1) and asks for total 0.
        control->zemloNotify(result(ZCE_GET_FREQ_VOLT, false, true));
        QCOMPARE(connected.count(), 1);
        QVERIFY(control->isConnected());
        QCOMPARE(control->getFreqVolt(), (QList<int>{-1, -1}));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(requests(sent).at(0)->eCommand, ZCE_GET_TOTAL);
        QCOMPARE(int(requests(sent).at(0)->eTotal), 0);

        // No answer: asked again after the retry time (1 s here).
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 3000);
        QCOMPARE(int(requests(sent).at(1)->eTotal), 0);
        sent.clear();

        // Each answer for total i asks for total i + 1, so answers 0 to 38 produce 38 requests for
        // totals 1 to 38 and none after the last.
        for (int i = 0; i < 39; ++i) {
            SHARED_ZEMLO_MESSAGE answer = result(ZCE_GET_TOTAL, true, true);
            answer->eTotal = E::ZEMLO_TOTALS_ENUM(i);
            // The last total is the largest 32-bit unsigned value, read back as a 64-bit integer
            // so no sign is lost.
            answer->ulTotalValue = i == 38 ? 4294967295u : 1000u + unsigned(i);
            control->zemloNotify(answer);
            if (i == 10) {
                // An answer for another total is stored but moves nothing.
                SHARED_ZEMLO_MESSAGE stray = result(ZCE_GET_TOTAL, true, true);
                stray->eTotal = E::ZTE_BARREL_4_ERROR_TIME;
                stray->ulTotalValue = 7;
                control->zemloNotify(stray);
            }
        }
        const QList<SHARED_ZEMLO_MESSAGE> asked = requests(sent);
        QCOMPARE(asked.size(), 38);
        for (int i = 0; i < 38; ++i) {
            QCOMPARE(asked.at(i)->eCommand, ZCE_GET_TOTAL);
            QCOMPARE(int(asked.at(i)->eTotal), i + 1);
        }
        QVERIFY(StoreWorker::waitIdle());
        // One row per total: the stray answer adds no row beside the 39 of the cycle.
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(*) FROM zemloTotals").toInt(), 39);
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(DISTINCT total_id) FROM zemloTotals").toInt(), 39);
        // Total 36 was answered with 1000 + 36.
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT value FROM zemloTotals WHERE total_id = 36").toInt(), 1036);
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT value FROM zemloTotals WHERE total_id = 38").toLongLong(),
                 4294967295LL);
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT total_name FROM zemloTotals WHERE total_id = 37").toString(),
                 QStringLiteral("c2_on"));
        // Every stored total is waiting to be synced.
        QCOMPARE(DatabaseBase::genericGetColumn("SELECT count(*) FROM zemloTotals WHERE iot_synced = 0").toInt(), 39);

        // The cycle is complete: the next one waits the rate (minutes).
        sent.clear();
        // Longer than the one-second retry: a finished cycle asks nothing until the next one is
        // due.
        QTest::qWait(1500);
        QCOMPARE(sent.count(), 0);

        // A disconnection stops collecting; a reconnection starts over.
        control->zemloNotify(result(ZCE_GET_STATE, false, false));
        QCOMPARE(connected.count(), 2);
        QVERIFY(logged("ZemloControl: Stop collecting totals"));
        // Reconnected: a third signal and a new cycle from total 0.
        control->zemloNotify(result(ZCE_GET_STATE, false, true));
        QCOMPARE(connected.count(), 3);
        QCOMPARE(requests(sent).size(), 1);
        QCOMPARE(int(requests(sent).at(0)->eTotal), 0);
        control->zemloNotify(result(ZCE_GET_STATE, false, false));
    }

    void results_data()
    {
        QTest::addColumn<Feed>("setup");
        QTest::addColumn<SHARED_ZEMLO_MESSAGE>("fed");
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("accessorName");
        QTest::addColumn<QString>("accessorValue");

        // Numbers of the level and state columns as messageRows returns them; TRACE and EVENT are
        // both 0.
        const int INFO = 2, TRACE = 0, CRIT = 5, EVENT = 0, ACTIVE = 2, RESOLVED = 5;
        // The text of rows that carry none.
        const QString none;

        // One system row (element -1) and one row per barrel, listed from barrel 4 to 1; here
        // barrel 1's value 8 gives 7346 and barrel 4's value 12 gives 7358.
        QTest::newRow("first state") << Feed{} << stateResult(8, {8, 1, 0, 12}) << QStringList{"stateChanged"}
                                     << Rows{{7210, -1, INFO, EVENT, none}, {7358, 4, INFO, EVENT, none},
                                             {7314, 3, INFO, EVENT, none}, {7318, 2, INFO, EVENT, none},
                                             {7346, 1, INFO, EVENT, none}}
                                     << "getState" << "8,8,1,0,12";
        // Only barrel 3 moved, from 0 to 2, so only its row is written.
        QTest::newRow("only barrel 3 changed")
            << Feed{stateResult(8, {8, 1, 0, 12})} << stateResult(8, {8, 1, 2, 12}) << QStringList{"stateChanged"}
            << Rows{{7322, 3, INFO, EVENT, none}} << "getState" << "8,8,1,2,12";
        // A repeat of the cached state signals nothing and writes nothing.
        QTest::newRow("same state") << Feed{stateResult(8, {8, 1, 0, 12})} << stateResult(8, {8, 1, 0, 12})
                                    << QStringList{} << Rows{} << "getState" << "8,8,1,0,12";
        // Values such as 42 and 9 still write rows, and getState returns them unchanged.
        QTest::newRow("states without a row")
            << Feed{} << stateResult(42, {9, 8, 8, 8}) << QStringList{"stateChanged"}
            << Rows{{7201, -1, INFO, EVENT, none}, {7346, 4, INFO, EVENT, none}, {7346, 3, INFO, EVENT, none},
                    {7346, 2, INFO, EVENT, none}, {7310, 1, INFO, EVENT, none}}
            << "getState" << "42,9,8,8,8";
        // A failed result leaves the cache empty: no signal, no row, an empty getState.
        QTest::newRow("failed state") << Feed{} << stateResult(8, {8, 8, 8, 8}, false) << QStringList{} << Rows{}
                                      << "getState" << "";

        {
            // The first status writes six rows for compressors and supplies and eight rows for
            // each of the four barrels, 38 in all, each with ON or OFF.
            Rows first{{7250, 1, TRACE, EVENT, "ON"}, {7250, 2, TRACE, EVENT, "OFF"}, {7252, -1, TRACE, EVENT, "OFF"},
                       {7253, -1, TRACE, EVENT, "OFF"}, {7254, -1, TRACE, EVENT, "ON"},
                       {7255, -1, TRACE, EVENT, "OFF"}};
            for (int b = 1; b <= 4; ++b) {
                for (int id : {7462, 7466, 7470, 7474, 7478, 7482, 7486, 7490})
                    first << QVariantList{id, b, TRACE, EVENT, "OFF"};
            }
            QTest::newRow("first status") << Feed{} << statusResult(plainStatus()) << QStringList{"statusChanged"}
                                          << first << "getSysStatus" << "compOn1,refrigActive";
        }
        {
            ZEMLO_STATUS_CLASS s = plainStatus();
            s.co2Out = true;
            s.h2Out = true;
            s.syrupOut[1] = true;
            // Supply changes alone update the cache and signal, but write no row.
            QTest::newRow("only supplies changed") << Feed{statusResult(plainStatus())} << statusResult(s)
                                                   << QStringList{"statusChanged"} << Rows{} << "getSysStatus"
                                                   << "co2Out,compOn1,h2Out,refrigActive";
            s = plainStatus();
            s.barrels[1].refrigOn = true;
            s.barrels[1].motorOn = true;
            s.syrupOut[1] = true;
            // barrels[1] is barrel 2 in the rows (element 2) and index 1 for getBarrelStatus;
            // syrupOut[1] shows up among its keys.
            QTest::newRow("two flags of barrel 2")
                << Feed{statusResult(plainStatus())} << statusResult(s) << QStringList{"statusChanged"}
                << Rows{{7478, 2, TRACE, EVENT, "ON"}, {7486, 2, TRACE, EVENT, "ON"}} << "getBarrelStatus1"
                << "motorOn,refrigOn,syrupOut";
            // The same status again signals nothing; index 7 is past the barrels and reads back as
            // the single key "n/a".
            QTest::newRow("barrel status out of range")
                << Feed{statusResult(s)} << statusResult(s) << QStringList{} << Rows{} << "getBarrelStatus7" << "n/a";
        }
        // Of the three errors fed, getErrors lists two: the status board's error is left out.
        QTest::newRow("errors, status board left out")
            << Feed{} << errorsResult({E::ZERR_HOT_GAS_BARREL_2, E::ZERR_STATUS_COMM, E::ZERR_LOW_VOLTAGE})
            << QStringList{"errorsChanged"} << Rows{} << "getErrors" << "1,14";
        // The same error list again signals nothing.
        QTest::newRow("same errors") << Feed{errorsResult({E::ZERR_H2O_OUT})} << errorsResult({E::ZERR_H2O_OUT})
                                     << QStringList{} << Rows{} << "getErrors" << "47";

        const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1700000000);
        const QDateTime t2 = QDateTime::fromSecsSinceEpoch(1700000600);
        // The first entry has an end, so it writes an active and a resolved row at t1 and t2; the
        // status-board entry writes none; low voltage writes one active row at t2.
        const QVector<ZEMLO_ERROR_CLASS> log{{E::ZERR_HOT_GAS_BARREL_2, t1, t2},
                                             {E::ZERR_STATUS_COMM, t1, QDateTime()},
                                             {E::ZERR_LOW_VOLTAGE, t2, QDateTime()}};
        QTest::newRow("error log") << Feed{} << errorLogResult(log) << QStringList{"errorsChanged"}
                                   << Rows{{7001, 2, CRIT, ACTIVE, "1700000000"}, {7001, 2, CRIT, RESOLVED, "1700000600"},
                                           {7015, -1, CRIT, ACTIVE, "1700000600"}}
                                   << "getErrors" << "";
        // Entries already seen write nothing again: only the added entry gives a row.
        QTest::newRow("error log read again with a new entry")
            << Feed{errorLogResult(log)}
            << errorLogResult(log + QVector<ZEMLO_ERROR_CLASS>{{E::ZERR_COMM, t2, QDateTime()}})
            << QStringList{"errorsChanged"} << Rows{{7000, -1, CRIT, ACTIVE, "1700000600"}} << "getErrors" << "";

        {
            SHARED_ZEMLO_MESSAGE fv = result(ZCE_GET_FREQ_VOLT);
            fv->spFreqVolt.reset(new ZEMLO_FREQ_VOLT_CLASS{60, 121});
            QTest::newRow("freq and volt") << Feed{} << fv << QStringList{"freqVoltChanged"} << Rows{}
                                           << "getFreqVolt" << "60,121";
            SHARED_ZEMLO_MESSAGE comp = result(ZCE_GET_COMPRESSOR_SENSOR);
            // With the second flag vector's first value false the second reading reads -1;
            // goneBoard, with both true, reads "310,1200".
            comp->spCompSensors.reset(new ZEMLO_COMP_CLASS{{true, true}, {false, true}, {310, 1}, {1200, 2}});
            QTest::newRow("compressor sensors") << Feed{} << comp << QStringList{"compSensorsChanged"} << Rows{}
                                                << "getCompSensors" << "310,-1";
            SHARED_ZEMLO_MESSAGE data = result(ZCE_GET_BARREL_DATA);
            data->spBarrelData.reset(new QVector<ZEMLO_BARREL_DATA_CLASS>{{40, -2}, {42, -1}, {38, 0}, {41, 3}});
            QTest::newRow("barrel data") << Feed{} << data << QStringList{"barrelDataChanged"} << Rows{}
                                         << "getBarrelData1" << "42,-1";
            // An index past the data gives an empty answer, though the signal still comes for the
            // data itself.
            QTest::newRow("barrel data out of range")
                << Feed{} << data << QStringList{"barrelDataChanged"} << Rows{} << "getBarrelData9" << "";
        }
        QTest::newRow("versions") << Feed{} << versionsResult() << QStringList{"versionsChanged"} << Rows{}
                                  << "getVersions" << "3.12,2.5,1.7,1.4";
        // A failed versions result leaves all four as "n/a" and signals nothing.
        QTest::newRow("no versions yet") << Feed{} << result(ZCE_GET_VERSION, false) << QStringList{} << Rows{}
                                         << "getVersions" << "n/a,n/a,n/a,n/a";
        // These rows check only the signal; getState is empty because no state was fed.
        QTest::newRow("options") << Feed{} << optionResult() << QStringList{"configChanged"} << Rows{}
                                 << "getState" << "";
        QTest::newRow("merchandiser status")
            << Feed{} << merchResult(E::MSS_RUN_MODE, {E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_OFF})
            << QStringList{"merchStatusChanged"} << Rows{} << "getState" << "";
    }

    void results()
    {
        QFETCH(Feed, setup);
        QFETCH(SHARED_ZEMLO_MESSAGE, fed);
        QFETCH(QStringList, signalNames);
        QFETCH(Rows, rows);
        QFETCH(QString, accessorName);
        QFETCH(QString, accessorValue);

        auto owner = makeControl();
        ZemloControl* control = owner.get();
        for (const SHARED_ZEMLO_MESSAGE& m : setup)
            control->zemloNotify(m);
        // Taken after the setup feed, and the counter starts after it too, so only the fed
        // result's signals and rows are compared.
        const int lastRow = lastMessageId();
        SignalCounter counter(control);
        control->zemloNotify(fed);
        QCOMPARE(counter.emitted(kChangeSignals), signalNames);
        QCOMPARE(messageRows(lastRow), rows);
        // The whole map is compared here, stricter than the accessor text, which would also read
        // "n/a".
        if (accessorName == "getBarrelStatus7")
            QCOMPARE(control->getBarrelStatus(7), (QVariantMap{{"n/a", true}}));
        else
            QCOMPARE(accessor(control, accessorName), accessorValue);
    }

    // The board's connection lost: what it gives while it runs reads as
    // missing (with the kind's change signal) until it gives it again;
    // versions stay.
    void goneBoard_data()
    {
        QTest::addColumn<SHARED_ZEMLO_MESSAGE>("reading");
        QTest::addColumn<QString>("accessorName");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("gone");

        SHARED_ZEMLO_MESSAGE fv = result(ZCE_GET_FREQ_VOLT);
        fv->spFreqVolt.reset(new ZEMLO_FREQ_VOLT_CLASS{60, 120});
        // After the loss a reading reads as missing: "-1,-1" for frequency and voltage, "-2,-2"
        // for compressor sensors, "n/a" for the status, empty for the rest.
        QTest::newRow("freq and volt") << fv << "getFreqVolt" << "freqVoltChanged" << "60,120" << "-1,-1";
        QTest::newRow("state") << stateResult(8, {8, 1, 0, 12}) << "getState" << "stateChanged" << "8,8,1,0,12" << "";
        QTest::newRow("active errors") << errorsResult({E::ZERR_MOTOR_STALL_BARREL_2}) << "getErrors"
                                       << "errorsChanged" << "32" << "";
        ZEMLO_STATUS_CLASS status = plainStatus();
        QTest::newRow("status") << statusResult(status) << "getSysStatus" << "statusChanged"
                                << "compOn1,refrigActive" << "n/a";
        SHARED_ZEMLO_MESSAGE data = result(ZCE_GET_BARREL_DATA);
        data->spBarrelData.reset(new QVector<ZEMLO_BARREL_DATA_CLASS>{{40, -2}, {42, -1}, {38, 0}, {41, 3}});
        QTest::newRow("barrel data") << data << "getBarrelData1" << "barrelDataChanged" << "42,-1" << "";
        SHARED_ZEMLO_MESSAGE comp = result(ZCE_GET_COMPRESSOR_SENSOR);
        comp->spCompSensors.reset(new ZEMLO_COMP_CLASS{{true, true}, {true, true}, {310, 1}, {1200, 2}});
        QTest::newRow("compressor sensors") << comp << "getCompSensors" << "compSensorsChanged" << "310,1200"
                                            << "-2,-2";
        QTest::newRow("clock") << clockResult(QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1))) << "getRtc"
                               << "rtcChanged" << "2026-05-04 03:02:01" << "";
        // Versions keep their value and have no signal to expect.
        QTest::newRow("versions stay") << versionsResult() << "getVersions" << "" << "3.12,2.5,1.7,1.4"
                                       << "3.12,2.5,1.7,1.4";
    }
    void goneBoard()
    {
        QFETCH(SHARED_ZEMLO_MESSAGE, reading);
        QFETCH(QString, accessorName);
        QFETCH(QString, signalName);
        QFETCH(QString, current);
        QFETCH(QString, gone);
        // getRtc has no entry in accessor, so the clock is read here, to the second.
        auto read = [&](ZemloControl* c) {
            if (accessorName != QLatin1String("getRtc"))
                return accessor(c, accessorName);
            return c->getRtc().toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        };

        auto owner = makeControl();
        ZemloControl* control = owner.get();
        // Connected first, and the reading marked connected, so the reading itself is not taken
        // for a disconnection.
        control->zemloNotify(result(ZCE_NONE, true, true));
        reading->bConnected = true;
        control->zemloNotify(reading);
        QCOMPARE(read(control), current);

        SignalCounter counter(control);
        // A failed result with connected false is the loss of the board.
        control->zemloNotify(result(ZCE_NONE, false, false));
        QCOMPARE(read(control), gone);
        // An empty signal name expects no emission at all.
        QCOMPARE(counter.emitted(QStringList{signalName}), signalName.isEmpty() ? QStringList() : QStringList{signalName});

        // Back: the same reading is current again, and said so.
        control->zemloNotify(result(ZCE_NONE, true, true));
        SignalCounter again(control);
        // A separate record equal to the first reading: after the loss it must make the value
        // current again and signal, though it equals what was cached before.
        SHARED_ZEMLO_MESSAGE same = reading->requestCopy();
        *same = *reading;
        control->zemloNotify(same);
        QCOMPARE(read(control), current);
        QCOMPARE(again.emitted(QStringList{signalName}), signalName.isEmpty() ? QStringList() : QStringList{signalName});
    }

    // Resync empties the cache and reads again what the connection read
    // once; the polls bring the rest.
    void resyncReadsBack()
    {
        auto control = makeControl();
        control->zemloNotify(versionsResult());
        control->zemloNotify(configResult(4));
        QSignalSpy sent(control.get(), &ZemloControl::zemloRequest);
        // Empties the cache, so versions read "n/a" at once, and asks again in this order for
        // versions, clock, config and options.
        control->resync();
        QCOMPARE(control->getVersions(), (QStringList{"n/a", "n/a", "n/a", "n/a"}));
        QList<int> asked;
        for (const SHARED_ZEMLO_MESSAGE& r : requests(sent))
            asked << r->eCommand;
        QCOMPARE(asked, (QList<int>{ZCE_GET_VERSION, ZCE_GET_RT_CLOCK, ZCE_GET_CONFIG, ZCE_GET_OPTION}));
    }

    // Requests of two pages outstanding at once: each ends once, with its
    // own number and its own result, whichever is answered first.
    void ownResults_data()
    {
        QTest::addColumn<bool>("firstOk");
        QTest::addColumn<bool>("secondOk");
        QTest::addColumn<bool>("inOrder");
        QTest::newRow("first fails, answered first") << false << true << true;
        QTest::newRow("first fails, answered last") << false << true << false;
        QTest::newRow("second fails, answered first") << true << false << false;
    }
    void ownResults()
    {
        QFETCH(bool, firstOk);
        QFETCH(bool, secondOk);
        QFETCH(bool, inOrder);
        auto control = makeControl();
        QSignalSpy sent(control.get(), &ZemloControl::zemloRequest);
        QSignalSpy finished(control.get(), &ZemloControl::requestFinished);
        // Each page request returns its own positive number, which requestFinished carries with
        // its result.
        const int barrel = control->setBarrelOn(0, true);
        const int config = control->requestConfig();
        QVERIFY(barrel > 0 && config > 0 && barrel != config);
        const QList<SHARED_ZEMLO_MESSAGE> asked = requests(sent);
        QCOMPARE(asked.size(), 2);
        // The result of each request is set on the outgoing record before it is fed back.
        asked.at(0)->bSuccess = firstOk;
        asked.at(1)->bSuccess = secondOk;
        // A result of the same command that is no page's request ends none.
        control->zemloNotify(result(ZCE_SET_BARREL, true));
        control->zemloNotify(inOrder ? asked.at(0) : asked.at(1));
        control->zemloNotify(inOrder ? asked.at(1) : asked.at(0));
        // The first record fed a second time ends nothing, so each request finishes exactly once.
        control->zemloNotify(asked.at(0)); // answered twice: ends nothing more
        QList<QVariantList> ends;
        for (const QList<QVariant>& args : finished)
            ends << QVariantList{args.at(0), args.at(1)};
        const QVariantList first{barrel, firstOk};
        const QVariantList second{config, secondOk};
        // requestFinished's number and success, in the order the answers were fed.
        QCOMPARE(ends, inOrder ? (QList<QVariantList>{first, second}) : (QList<QVariantList>{second, first}));
    }

    void pageRequests()
    {
        auto control = makeControl();
        QSignalSpy sent(control.get(), &ZemloControl::zemloRequest);
        QSignalSpy complete(control.get(), &ZemloControl::requestComplete);

        // The worker answers each request with its own record.
        auto answer = [&](const SHARED_ZEMLO_MESSAGE& request, bool success) {
            request->bSuccess = success;
            control->zemloNotify(request);
        };
        control->setBarrelOn(1, true);
        control->setBarrelOn(2, true);
        control->setSpinOn(2, false);
        QList<SHARED_ZEMLO_MESSAGE> asked = requests(sent);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(0)->eCommand, ZCE_SET_BARREL);
        QCOMPARE(asked.at(0)->nBarrel, 1);
        QCOMPARE(asked.at(0)->bOn, true);
        QCOMPARE(asked.at(2)->eCommand, ZCE_SET_SPIN);
        QCOMPARE(asked.at(2)->nBarrel, 2);
        QCOMPARE(asked.at(2)->bOn, false);
        // Only the newest page request is answered, by its own result.
        answer(asked.at(0), true);
        answer(asked.at(1), true);
        control->zemloNotify(result(ZCE_SET_SPIN, true));
        QCOMPARE(complete.count(), 0);
        answer(asked.at(2), false);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.at(0).at(0).toBool(), false);
        answer(asked.at(2), true);
        QCOMPARE(complete.count(), 1);

        // Two requests of the same command: the first one's result is not
        // taken for the second's.
        sent.clear();
        complete.clear();
        // Two requests of one command: the first's answer is not taken for the second, whose own
        // answer then completes.
        control->setBarrelOn(0, true);
        control->setBarrelOn(0, false);
        answer(requests(sent).at(0), true);
        QCOMPARE(complete.count(), 0);
        answer(requests(sent).at(1), true);
        QCOMPARE(complete.count(), 1);

        // Each call and the command its one request must carry; requestConfig sends
        // ZCE_GET_ALL_CONFIG and must return a non-zero number.
        const struct
        {
            std::function<void()> call;
            ZEMLO_COMMAND_ENUM command;
        } calls[] = {
            {[&] { control->setDefrostOn(0, true); }, ZCE_SET_DEFROST},
            {[&] { control->setPurgeOn(3, true); }, ZCE_SET_PURGE},
            {[&] { control->setFillOn(0, false); }, ZCE_SET_FILL},
            {[&] { control->setBrixOn(1, true); }, ZCE_SET_BRIX},
            {[&] { control->calMotor(2, true); }, ZCE_CAL_MOTOR},
            {[&] { QVERIFY(control->requestConfig()); }, ZCE_GET_ALL_CONFIG},
        };
        for (const auto& c : calls) {
            sent.clear();
            complete.clear();
            c.call();
            QCOMPARE(requests(sent).size(), 1);
            QCOMPARE(requests(sent).at(0)->eCommand, c.command);
            answer(requests(sent).at(0), true);
            QCOMPARE(complete.count(), 1);
            QCOMPARE(complete.at(0).at(0).toBool(), true);
        }

        // Resetting empties the active errors at once.
        control->zemloNotify(errorsResult({E::ZERR_TCO_OPEN}));
        QCOMPARE(control->getErrors(), (QList<int>{E::ZERR_TCO_OPEN}));
        QSignalSpy errors(control.get(), &ZemloControl::errorsChanged);
        sent.clear();
        // The errors are cleared and signalled before any answer comes, then ZCE_RESET_ERRORS is
        // sent.
        control->resetErrors();
        QCOMPARE(errors.count(), 1);
        QVERIFY(control->getErrors().isEmpty());
        QCOMPARE(requests(sent).at(0)->eCommand, ZCE_RESET_ERRORS);
    }

    // The clock offset moves by more than 5 s: one critical event. An
    // invalid controller clock is no jump and keeps the offset.
    void clockJumps()
    {
        auto control = makeControl();
        const int lastRow = lastMessageId();
        const QDateTime now = QDateTime::currentDateTime();
        // Offsets of 3 s and then 4 s move by 1 s, under the 5 s limit, so no event.
        control->zemloNotify(clockResult(now.addSecs(3)));
        control->zemloNotify(clockResult(now.addSecs(4)));
        QVERIFY(messageRows(lastRow).isEmpty());
        // The offset moves from about 4 s to about 3603 s: one event with message 7500, no
        // element, level 5.
        control->zemloNotify(clockResult(now.addSecs(3603)));
        QTRY_COMPARE(messageRows(lastRow).size(), 1);
        const QVariantList event = messageRows(lastRow).at(0);
        QCOMPARE(event.mid(0, 4), (QVariantList{7500, -1, 5, 0}));
        // The text holds the controller's time and the new offset in seconds; the offset gets a
        // second of slack because now was taken before the calls.
        const QStringList text = event.at(4).toString().split(',');
        QCOMPARE(text.size(), 2);
        QCOMPARE(text.at(0).toLongLong(), now.addSecs(3603).toSecsSinceEpoch());
        QVERIFY(qAbs(text.at(1).toLongLong() - 3603) <= 1);

        QSignalSpy rtc(control.get(), &ZemloControl::rtcChanged);
        // An invalid clock still signals rtcChanged but keeps the offset, so 3604 s afterwards is
        // a move of about 1 s and writes no second event.
        control->zemloNotify(clockResult(QDateTime()));
        QCOMPARE(rtc.count(), 1);
        QVERIFY(logged("invalid controller clock"));
        control->zemloNotify(clockResult(QDateTime::currentDateTime().addSecs(3604)));
        QCOMPARE(messageRows(lastRow).size(), 1);
    }

    void merchandiserFollowUp()
    {
        auto control = makeControl();
        QSignalSpy sent(control.get(), &ZemloControl::zemloRequest);
        QSignalSpy published(control.get(), &ZemloControl::merchStatus);
        const QVector<E::MERCH_BRL_STAT_ENUM> run{E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN};

        // Without a merchandiser status nothing is published.
        control->sendMerchStatus();
        QCOMPARE(published.count(), 0);
        QVERIFY(logged("ZemloControl::sendMerchStatus NO STATUS AVAILABLE!!!!"));

        // Connected: the enhanced status is read first and publishes.
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, run, true));
        QCOMPARE(published.count(), 0);
        QCOMPARE(enhancedRequests(sent), 1);
        // Another status while that read waits asks for no second one.
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, run, true));
        QCOMPARE(enhancedRequests(sent), 1);
        // A state change while the enhanced read is pending publishes nothing of its own.
        control->zemloNotify(stateResult(E::ZSS_PRE_SLEEP_MODE, {8, 8, 8, 8}));
        QCOMPARE(published.count(), 0);
        sent.clear();
        // The answer publishes, with the system state taken from the latest state result:
        // pre-sleep.
        control->zemloNotify(result(ZCE_GET_ENH_STATUS, true, true));
        QCOMPARE(published.count(), 1);
        QCOMPARE(published.at(0).at(0).toUInt(), uint(E::MSS_PRE_SLEEP_MODE));
        QCOMPARE(enhancedRequests(sent), 0);
        // Not pending any more: a changed state publishes itself.
        control->zemloNotify(stateResult(E::ZSS_RUN_MODE, {8, 8, 8, 8}));
        QCOMPARE(published.count(), 2);
        QCOMPARE(published.at(1).at(0).toUInt(), uint(E::MSS_RUN_MODE));

        // A failing enhanced read is tried at most three times per status.
        published.clear();
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, {E::MBS_BRL_RUN, E::MBS_BRL_OFF, E::MBS_BRL_RUN,
                                                            E::MBS_BRL_RUN}, true));
        QCOMPARE(enhancedRequests(sent), 1);
        // After the first and second failure the read is asked again, after the third it is not:
        // three requests, and each failed answer publishes the status, the last with barrel 2 off.
        for (int i = 0; i < 3; ++i)
            control->zemloNotify(result(ZCE_GET_ENH_STATUS, false, true));
        QCOMPARE(enhancedRequests(sent), 3);
        QCOMPARE(published.count(), 3);
        QCOMPARE(published.last().at(2).toUInt(), uint(E::MBS_BRL_OFF));

        // Not connected: published at once, nothing asked.
        sent.clear();
        published.clear();
        // Disconnected: published at once, with no enhanced read.
        control->zemloNotify(merchResult(E::MSS_OFF_MODE, run, false));
        QCOMPARE(published.count(), 1);
        QCOMPARE(enhancedRequests(sent), 0);

        // Demo mode mutes; leaving it publishes at once.
        published.clear();
        control->demoMode(true);
        // Barrel 1's state 12 is published later as calibrating, in the second argument.
        control->zemloNotify(stateResult(E::ZSS_MOTOR_CAL, {12, 8, 8, 8}));
        control->sendMerchStatus();
        QCOMPARE(published.count(), 0);
        // Leaving demo mode publishes the status held back while it lasted.
        control->demoMode(false);
        QCOMPARE(published.count(), 1);
        QCOMPARE(published.at(0).at(1).toUInt(), uint(E::MBS_CALIBRATING));
        QVERIFY(logged("ZemloControl::demoMode false"));
    }

    // What goes out, and what comes in, through a publisher of the test's
    // own: no bus, no socket.
    void publisherStandIn()
    {
        RecordingPublisher out;
        auto control = makeControl(&out);
        const QVector<E::MERCH_BRL_STAT_ENUM> run{E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN};

        // A stored change sends a snapshot; a status without a merchandiser
        // status publishes nothing.
        out.sent.clear();
        // A stored state change sends one snapshot; its sys_state is 7210, the message of system
        // state 8.
        control->zemloNotify(stateResult(8, {8, 2, 8, 8}));
        QCOMPARE(out.sent, QStringList{"snapshot 7210"});
        out.sent.clear();
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, run));
        // A merchandiser status of a disconnected board publishes exactly once.
        QCOMPARE(out.sent.filter("merch ").size(), 1);
        const QString published = out.sent.filter("merch ").first();

        // The pour program's start asks again; demo mode mutes until it ends.
        out.sent.clear();
        // The publisher's own signals are emitted as the bus would deliver them; the start of the
        // pour program republishes the last line unchanged.
        emit out.mainIsRunning();
        QCOMPARE(out.sent, QStringList{published});
        out.sent.clear();
        emit out.demoMode(true);
        emit out.mainIsRunning();
        QVERIFY(out.sent.isEmpty());
        emit out.demoMode(false);
        QCOMPARE(out.sent, QStringList{published});

        // The connectivity agent's arrival sends a snapshot, when it can read.
        out.sent.clear();
        // The connectivity agent's arrival sends a snapshot while snapshotReady is true; with it
        // false, neither that nor an explicit sendSnapshot sends anything.
        emit out.iotConnected(true);
        QCOMPARE(out.sent, QStringList{"snapshot 7210"});
        out.ready = false;
        out.sent.clear();
        emit out.iotConnected(true);
        control->sendSnapshot();
        QVERIFY(out.sent.isEmpty());

        // A barrel dispensing outside a defrost restarts the idle timer.
        ZEMLO_STATUS_CLASS s = plainStatus();
        // barrels[1] dispenses with no defrost flag set.
        s.barrels[1].dispensingProd = true;
        control->zemloNotify(statusResult(s));
        QVERIFY(out.sent.contains("idle"));
    }

    // The publication cases as the pour program receives them on the bus.
    void publicationAtPeer_data()
    {
        QTest::addColumn<Feed>("feed");
        QTest::addColumn<QString>("line");
        const auto R = E::MBS_BRL_RUN;
        const QVector<E::MERCH_BRL_STAT_ENUM> run{R, R, R, R};
        const QVector<E::MERCH_BRL_STAT_ENUM> supply{R, R, E::MBS_BRL_SUPPLY_ERR, R};
        ZEMLO_STATUS_CLASS pulldown = plainStatus();
        pulldown.barrels[0].refrigPulldown = true;
        // Each row's last record decides the published line: system state first, then the four
        // barrels.
        QTest::newRow("pre-sleep") << Feed{merchResult(E::MSS_RUN_MODE, run), stateResult(20, {8, 8, 8, 8})}
                                   << "signal zemloState 257 8 8 8 8";
        QTest::newRow("calibrating barrel pulling down")
            << Feed{merchResult(E::MSS_RUN_MODE, run), stateResult(8, {12, 12, 8, 8}), statusResult(pulldown)}
            << "signal zemloState 8 10 257 8 8";
        QTest::newRow("hot gas and low voltage")
            << Feed{merchResult(E::MSS_RUN_MODE, run), errorsResult({E::ZERR_HOT_GAS_BARREL_2, E::ZERR_LOW_VOLTAGE})}
            << "signal zemloState 262 8 258 8 8";
        QTest::newRow("syrup out") << Feed{merchResult(E::MSS_RUN_MODE, supply), errorsResult({E::ZERR_SYRUP_OUT_BARREL_1})}
                                   << "signal zemloState 8 268 8 268 8";
        QTest::newRow("syrup and water out")
            << Feed{merchResult(E::MSS_RUN_MODE, supply),
                    errorsResult({E::ZERR_SYRUP_OUT_BARREL_1, E::ZERR_H2O_OUT})}
            << "signal zemloState 265 268 8 5 8";
        QTest::newRow("status board") << Feed{merchResult(E::MSS_RUN_MODE, run), errorsResult({E::ZERR_STATUS_COMM})}
                                      << "signal zemloState 270 8 8 8 8";
        QTest::newRow("unknown") << Feed{merchResult(E::MSS_UNKNOWN, {E::MBS_UNKNOWN, R, R, R})}
                                 << "signal zemloState 4294967295 4294967295 8 8 8";
    }

    void publicationAtPeer()
    {
        QFETCH(Feed, feed);
        QFETCH(QString, line);
        auto control = makeControl();
        // Waits, then syncs and clears the peer, so lines from earlier cases are not counted here.
        QTest::qWait(300); // what earlier tests published has arrived
        QVERIFY(pourdeck.sync());
        pourdeck.clear();
        for (const SHARED_ZEMLO_MESSAGE& m : feed)
            control->zemloNotify(m);
        // One state line per fed record is expected; only the last is compared.
        const QStringList states = peerStates(feed.size());
        QCOMPARE(states.size(), feed.size());
        QCOMPARE(states.last(), line);

        // Two calls without a change both publish.
        control->sendMerchStatus();
        control->sendMerchStatus();
        QCOMPARE(peerStates(2), (QStringList{line, line}));
    }

    // Another program holds the store (30 s at most) while a barrel's state
    // changes: the state reaches the pour program while the lock lasts, and
    // the event is written once the lock is gone.
    void publishedWhileLocked()
    {
        auto control = makeControl();
        // What this case published is not left to the next one.
        auto drain = qScopeGuard([this] {
            // The guard runs on every exit, including a failed QVERIFY, so the next case starts
            // with an empty peer.
            pourdeck.sync();
            pourdeck.clear();
        });
        const auto R = E::MBS_BRL_RUN;
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, {R, R, R, R}));
        control->zemloNotify(stateResult(E::ZSS_RUN_MODE, {8, 8, 8, 8}));
        // The baseline line, published before the store is locked.
        QVERIFY(!pourdeck.waitFor("signal zemloState 8 8 8 8 8").isNull());
        // Taken before the lock, while the store worker can still finish.
        const int lastRow = lastMessageId();
        LockHolder lock;
        QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase(), 10000, 30));
        control->zemloNotify(stateResult(E::ZSS_RUN_MODE, {E::ZBS_MOTOR_CAL, 8, 8, 8}));
        // Still held after the notify: the result did not wait for the store.
        QVERIFY2(lock.holding(), "the result waited for the lock");
        QVERIFY(!pourdeck.waitFor("signal zemloState 8 257 8 8 8").isNull());
        QVERIFY(lock.holding());
        lock.release();
        // Once the lock is released the single event for barrel 1 is written.
        const QList<QVariantList> rows = messageRows(lastRow);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(1).toInt(), 1); // barrel 1
    }

    // Demo mode raised on the bus endpoint mutes the publication.
    void demoModeAtPeer()
    {
        auto control = makeControl();
        Event* event = Event::getInstance();
        control->zemloNotify(merchResult(E::MSS_RUN_MODE, {E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN,
                                                            E::MBS_BRL_RUN}));
        QCOMPARE(peerStates(1).size(), 1);
        // Demo mode set on the bus endpoint itself; its direct merchStatus still reaches the peer,
        // while the control's publication of the new state and of mainIsRunning stays muted.
        event->setDemoMode(true);
        event->merchStatus(3, 0, 0, 0, 0);
        control->zemloNotify(stateResult(20, {8, 8, 8, 8}));
        emit event->mainIsRunning();
        QCOMPARE(peerStates(2, 1500), QStringList{"signal zemloState 3 0 0 0 0"});
        // Leaving demo mode publishes the state fed while muted.
        event->setDemoMode(false);
        QCOMPARE(peerStates(1), QStringList{"signal zemloState 257 8 8 8 8"});
        // The pour program asking for the state gets it.
        emit event->mainIsRunning();
        QCOMPARE(peerStates(1), QStringList{"signal zemloState 257 8 8 8 8"});
    }

    void snapshots()
    {
        auto control = makeControl();
        SnapshotClient client;
        QVERIFY(client.connect());
        // A document as soon as the agent connects.
        QJsonObject doc = client.nextDocument();
        // The first document comes as soon as the client connects: 74 keys, no barrel state yet,
        // and a time within 5 s of now.
        QCOMPARE(doc.size(), 74);
        QCOMPARE(doc.value("b1_state").toString(), QStringLiteral("n/a"));
        QVERIFY(qAbs(doc.value("time").toString().toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);

        // Stored changes send one; frequent readings only their first.
        control->zemloNotify(stateResult(8, {8, 2, 8, 8}));
        doc = client.nextDocument();
        QCOMPARE(doc.value("b2_state").toString(), QStringLiteral("7322"));
        QCOMPARE(doc.value("sys_state").toString(), QStringLiteral("7210"));
        control->zemloNotify(stateResult(8, {8, 2, 8, 8}));
        SHARED_ZEMLO_MESSAGE fv = result(ZCE_GET_FREQ_VOLT);
        fv->spFreqVolt.reset(new ZEMLO_FREQ_VOLT_CLASS{60, 120});
        control->zemloNotify(fv);
        QCOMPARE(client.nextDocument().value("volt").toString(), QStringLiteral("120"));
        fv = result(ZCE_GET_FREQ_VOLT);
        fv->spFreqVolt.reset(new ZEMLO_FREQ_VOLT_CLASS{60, 121});
        control->zemloNotify(fv);
        QCOMPARE(control->getFreqVolt(), (QList<int>{60, 121}));
        // The error change sends the next document, which carries the latest cached reading, volt
        // 121, and the errors with their element, e.g. "7001,2".
        control->zemloNotify(errorsResult({E::ZERR_STATUS_COMM, E::ZERR_HOT_GAS_BARREL_2}));
        doc = client.nextDocument();
        QCOMPARE(doc.value("volt").toString(), QStringLiteral("121"));
        QCOMPARE(doc.value("error1").toString(), QStringLiteral("7061"));
        QCOMPARE(doc.value("error2").toString(), QStringLiteral("7001,2"));
        QCOMPARE(doc.value("error3").toString(), QString());
        // The snapshot rate is 0: no periodic document.
        QVERIFY(client.nextFrame(1200).isNull());

        // A periodic document with a rate above 0.
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("zemloSnapRate"), QStringLiteral("300")));
        control = makeControl();
        // Drops documents that were queued before the periodic ones are awaited.
        client.drain();
        QVERIFY(!client.nextFrame(2000).isNull());
        QVERIFY(!client.nextFrame(2000).isNull());
        // Back to 0, control gone and client disconnected; waits until the endpoint reports no
        // socket client.
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("zemloSnapRate"), QStringLiteral("0")));
        control.reset();
        client.socket().disconnectFromServer();
        QTRY_VERIFY(!Event::getInstance()->udsReady());
        // Without a client nothing is built.
        control = makeControl();
        // With no client connected the call must return without sending.
        control->sendSnapshot();
    }
};

int main(int argc, char** argv)
{
    // Called with the arguments before the application object exists.
    PrivateBus::ensure(argc, argv);
    QGuiApplication app(argc, argv);
    TestZemloControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zemlocontrol.moc"
