/*
 * Drives the controller board from the UI thread through a ZemloThread worker that lives on its
 * own thread, plus a separate thread that is started only for a cable test. Requests are built as
 * shared messages and emitted through zemloRequest, so they reach the worker queued. Every result
 * comes back through zemloNotify. It updates the connection state and totals collection, logs and
 * stores the result in m_results, emits one change signal per changed record, sends snapshots and
 * follow-up requests, and drives the merchandiser status chain. It then answers the page that
 * asked. The get* accessors only read m_results and never talk to the worker.
 */
#include "zemlocontrol.h"

#include "tabledictionary.h"
#include "uiconfig.h"
#include "zemloconfigqml.h"
#include "zemlopublisher.h"
#include "zemlothread.h"

#include "zemlotestthread.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

#include <limits>

namespace {

using E = ZemloEnums;

// Builds a QList with the same elements in the same order, for the config object's list setters.
QList<bool> toList(const QVector<bool>& v)
{
    return QList<bool>(v.begin(), v.end());
}

QList<int> toList(const QVector<int>& v)
{
    return QList<int>(v.begin(), v.end());
}

} // namespace

// Every signal is wired before the worker thread starts on the last line, so no result from the
// worker's first run can go unheard; the cable-test thread is only created here.
ZemloControl::ZemloControl(ZemloPublisher* publisher, QObject* parent)
    : QObject(parent)
    , m_publisher(publisher)
    , m_workerThread(new QThread)
    , m_testThread(new QThread)
    , m_recorder(0)
{
    m_workerThread->setObjectName(QStringLiteral("ZemloWorker"));
    m_testThread->setObjectName(QStringLiteral("ZemloCableTest"));
    m_systemType = UiConfig::getInstance()->getSystemType();
    m_recorder.setSystemType(m_systemType);

    // The worker has no parent so it can be moved to its thread; on finished it quits that thread
    // and is deleted there through deleteLater.
    ZemloThread* worker = new ZemloThread;
    worker->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::started, worker, &ZemloThread::run);
    connect(worker, &ZemloThread::finished, m_workerThread, &QThread::quit);
    connect(worker, &ZemloThread::finished, worker, &QObject::deleteLater);
    // The worker lives in another thread, so request and stop are queued and run in the worker's
    // own loop, never on this thread.
    connect(this, &ZemloControl::zemloRequest, worker, &ZemloThread::request);
    connect(this, &ZemloControl::zemloStop, worker, &ZemloThread::stop);
    connect(worker, &ZemloThread::notify, this, &ZemloControl::zemloNotify);
    connect(worker, &ZemloThread::finished, this, &ZemloControl::zemloFinished);

    if (m_publisher) {
        // Negative codes travel as their two's-complement value.
        connect(this, &ZemloControl::merchStatus, m_publisher, &ZemloPublisher::publishMerchStatus);
        connect(m_publisher, &ZemloPublisher::mainIsRunning, this, &ZemloControl::sendMerchStatus);
        connect(m_publisher, &ZemloPublisher::demoMode, this, &ZemloControl::demoMode);
        connect(m_publisher, &ZemloPublisher::iotConnected, this, &ZemloControl::iotConnected);
    }
    // On each tick the totals helper picks which total to ask for next, and requestTotal sends it.
    connect(&m_totals.timer(), &QTimer::timeout, this, &ZemloControl::totalsTimeout);

    // "0", a negative or a non-numeric text turns the periodic snapshot off.
    m_snapshotInterval =
        TableDictionary::getDictionaryValue(QStringLiteral("zemloSnapRate"), QStringLiteral("600000")).toInt();
    qDebug() << "ZemloControl snapshot timer: " << m_snapshotInterval;
    connect(&m_snapshotTimer, &QTimer::timeout, this, &ZemloControl::sendSnapshot);
    if (m_snapshotInterval > 0)
        m_snapshotTimer.start(m_snapshotInterval);

    // zemloTotalsRate is in minutes and zemloTotalsRetry in seconds: the defaults 15 and 60 give
    // 900000 ms and 60000 ms.
    m_totals.setIntervals(TableDictionary::getDictionaryValue(QStringLiteral("zemloTotalsRate"), 15) * 60000,
                          TableDictionary::getDictionaryValue(QStringLiteral("zemloTotalsRetry"), 60) * 1000);

    m_recorder.moduleStart();

    m_workerThread->start(QThread::InheritPriority);
}

ZemloControl::~ZemloControl()
{
    // The threads must be stopped here because destroying a QThread that still runs aborts the
    // program.
    stopThreads();
}

void ZemloControl::stopThreads()
{
    // The timers stop first so no snapshot or totals request fires while the threads are going
    // down.
    m_snapshotTimer.stop();
    m_totals.timer().stop();

    // A thread that does not end in time is left running and its objects
    // leaked: destroying a running QThread aborts the program.
    if (m_testThread->isRunning()) {
        // abortTest asks the test object to end its work; quit then ends the thread's event loop,
        // and wait bounds the whole stop to stopTimeoutMs.
        emit abortTest();
        m_testThread->quit();
        if (!m_testThread->wait(unsigned(stopTimeoutMs))) {
            qWarning() << "ZemloControl: the cable test did not end in time; its thread is left running";
            // Deleting a null pointer does nothing, so the delete below frees the thread when it
            // stopped or never ran, and skips it when it was left running.
            m_testThread = nullptr;
        }
    }
    delete m_testThread;

    // The worker deletes itself in its own thread when its loop ends: it is
    // told to stop through the queued signal, never called from here.
    emit zemloStop();
    // A worker thread that does not stop in time is not deleted, for the same reason as the test
    // thread.
    if (!ZemloThread::stopThread(m_workerThread, unsigned(stopTimeoutMs))) {
        qWarning() << "ZemloControl: the controller worker did not stop in time; its thread is left running";
        return;
    }
    delete m_workerThread;
}

bool ZemloControl::isConnected() const
{
    // The connection flag is kept in the result cache and is set only by zemloNotify.
    return m_results.isConnected();
}

SHARED_ZEMLO_MESSAGE ZemloControl::newRequest(ZEMLO_COMMAND_ENUM command)
{
    return ZEMLO_MESSAGE_STRUCT::create(command);
}

// --- requests ---------------------------------------------------------------

int ZemloControl::pageRequest(const SHARED_ZEMLO_MESSAGE& request)
{
    // Only the newest page request is tracked for requestComplete: a newer request replaces it, so
    // the older one never gets that signal. Every request still gets requestFinished through
    // m_pageRequests.
    m_pendingUiCommand = request->eCommand;
    m_pendingUiRequest = request->nRequestId;
    // The worker answers every request with its own record; the number
    // follows it there.
    if (m_lastPageRequest == std::numeric_limits<int>::max())
        m_lastPageRequest = 0;
    // Numbers wrap to 1 after INT_MAX, never reaching 0 or going negative: at INT_MAX the counter
    // is reset to 0 and then incremented to 1.
    const int number = ++m_lastPageRequest;
    // Keyed by the request id; zemloNotify removes the entry when the result carrying that id
    // arrives.
    m_pageRequests.insert(request->nRequestId, number);
    emit zemloRequest(request);
    return number;
}

int ZemloControl::setBarrelFunction(ZEMLO_COMMAND_ENUM command, int nBarrel, bool bOn)
{
    // Every barrel command has the same shape: a barrel index and an on flag. calMotor passes its
    // start flag as bOn.
    SHARED_ZEMLO_MESSAGE request = newRequest(command);
    request->nBarrel = nBarrel;
    request->bOn = bOn;
    return pageRequest(request);
}

int ZemloControl::setBarrelOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_BARREL, nBarrel, bOn);
}

int ZemloControl::setDefrostOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_DEFROST, nBarrel, bOn);
}

int ZemloControl::setSpinOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_SPIN, nBarrel, bOn);
}

int ZemloControl::setPurgeOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_PURGE, nBarrel, bOn);
}

int ZemloControl::setFillOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_FILL, nBarrel, bOn);
}

int ZemloControl::setBrixOn(int nBarrel, bool bOn)
{
    return setBarrelFunction(ZCE_SET_BRIX, nBarrel, bOn);
}

int ZemloControl::calMotor(int nBarrel, bool bStart)
{
    return setBarrelFunction(ZCE_CAL_MOTOR, nBarrel, bStart);
}

int ZemloControl::resetErrors()
{
    // The errors are dropped and errorsChanged is emitted at once, so pages clear their list
    // before the board answers the reset.
    m_results.dropErrors();
    emit errorsChanged();
    return pageRequest(newRequest(ZCE_RESET_ERRORS));
}

int ZemloControl::requestConfig()
{
    return pageRequest(newRequest(ZCE_GET_ALL_CONFIG));
}

bool ZemloControl::getConfig(ZemloConfigQml* pConfig)
{
    if (!pConfig)
        return false;
    // Either record may be missing. Only the fields of the present ones are written, the others
    // stay as pConfig had them, and the result is true when at least one record was applied.
    const ZEMLO_CONFIG_CLASS* config = m_results.records().spConfig.data();
    const ZEMLO_OPTION_CLASS* option = m_results.records().spOption.data();
    if (config) {
        pConfig->setNumCompressors(config->numCompressors);
        pConfig->setNumBarrels(config->numBarrels);
        pConfig->setCompLowSensEn(toList(config->compLowSensEn));
        pConfig->setCompHighSensEn(toList(config->compHighSensEn));
        pConfig->setViscositySetPoint(toList(config->viscositySetPoint));
        pConfig->setMotorType(toList(config->motorType));
    }
    if (option) {
        // The stored integers are cast straight to the enum types.
        pConfig->setTempFormat(E::ZEMOP_TEMP_ENUM(option->tempFormat));
        pConfig->setDateFormat(E::ZEMOP_DATE_ENUM(option->dateFormat));
        pConfig->setTimeFormat(E::ZEMOP_TIME_ENUM(option->timeFormat));
        pConfig->setMerchLight(E::ZEMOP_MERCH_ENUM(option->merchLight));
        pConfig->setSyrupType(toList(option->syrupType));
    }
    return config || option;
}

bool ZemloControl::setConfig(ZemloConfigQml* pConfig)
{
    Q_UNUSED(pConfig)
    return false;
}

void ZemloControl::resync()
{
    // These four requests are emitted directly rather than through pageRequest, so they raise no
    // requestFinished or requestComplete.
    m_results.clear();
    // The error log is read again when the active errors change.
    for (ZEMLO_COMMAND_ENUM command : {ZCE_GET_VERSION, ZCE_GET_RT_CLOCK, ZCE_GET_CONFIG, ZCE_GET_OPTION})
        emit zemloRequest(newRequest(command));
}

void ZemloControl::startCableTest()
{
    // Only one cable test runs at a time; the same QThread is reused for each test, with a new
    // test object each time.
    if (m_testThread->isRunning()) {
        qDebug() << "ZemloControl::startCableTest already running";
        return;
    }
    // The test object is deleted in its thread when it finishes, which also drops its connections,
    // so each run wires its own object.
    ZemloTestThread* test = new ZemloTestThread;
    test->moveToThread(m_testThread);
    connect(m_testThread, &QThread::started, test, &ZemloTestThread::run);
    connect(test, &ZemloTestThread::finished, m_testThread, &QThread::quit);
    connect(test, &ZemloTestThread::finished, test, &QObject::deleteLater);
    connect(this, &ZemloControl::abortTest, test, &ZemloTestThread::abort);
    connect(test, &ZemloTestThread::waitingForMerchCable, this, &ZemloControl::waitingForMerchCable);
    connect(test, &ZemloTestThread::waitingForUiCable, this, &ZemloControl::waitingForUiCable);
    connect(test, &ZemloTestThread::startingTest, this, &ZemloControl::startingTest);
    connect(test, &ZemloTestThread::testComplete, this, &ZemloControl::testComplete);
    m_testThread->start(QThread::InheritPriority);
}

void ZemloControl::abortCableTest()
{
    // The signal reaches a test object only while one is alive and connected; with no test running
    // it does nothing.
    emit abortTest();
}

void ZemloControl::zemloFinished()
{
    qDebug() << "ZemloControl::zemloFinished";
}

// --- accessors --------------------------------------------------------------

QStringList ZemloControl::getVersions()
{
    // Each of the four boards reads "n/a" until a versions record has been stored.
    const ZEMLO_VERSIONS_CLASS* v = m_results.records().spVersions.data();
    if (!v)
        return QStringList{QStringLiteral("n/a"), QStringLiteral("n/a"), QStringLiteral("n/a"), QStringLiteral("n/a")};
    return {v->uiBoard, v->ioBoard, v->motorBoard, v->statusBoard};
}

QVariantMap ZemloControl::getSysStatus()
{
    const ZEMLO_STATUS_CLASS* s = m_results.view().status;
    // A missing status is a map with the single key "n/a" set to true, so callers check for that
    // key rather than for an empty map.
    if (!s)
        return {{QStringLiteral("n/a"), true}};
    return {
        {QStringLiteral("compOn1"), s->compOn.value(0)},
        {QStringLiteral("compOn2"), s->compOn.value(1)},
        {QStringLiteral("defrostSuspend"), s->defrostSuspend},
        {QStringLiteral("defrostActive"), s->defrostActive},
        {QStringLiteral("refrigActive"), s->refrigActive},
        {QStringLiteral("factoryTest"), s->factoryTest},
        {QStringLiteral("h2Out"), s->h2Out},
        {QStringLiteral("co2Out"), s->co2Out},
    };
}

QVariantMap ZemloControl::getBarrelStatus(int nBarrelNum)
{
    const ZEMLO_STATUS_CLASS* s = m_results.view().status;
    // A barrel the status does not hold reads like a missing status.
    if (!s || nBarrelNum < 0 || nBarrelNum >= s->barrels.size())
        return {{QStringLiteral("n/a"), true}};
    const ZEMLO_BARREL_STATUS_CLASS& b = s->barrels.at(nBarrelNum);
    return {
        {QStringLiteral("syrupOut"), s->syrupOut.value(nBarrelNum)},
        {QStringLiteral("prodLow"), b.prodLow},
        {QStringLiteral("dispensingProd"), b.dispensingProd},
        {QStringLiteral("fillEnabled"), b.fillEnabled},
        {QStringLiteral("stallRecover"), b.stallRecover},
        {QStringLiteral("motorOn"), b.motorOn},
        {QStringLiteral("dispensingCo2"), b.dispensingCo2},
        {QStringLiteral("refrigOn"), b.refrigOn},
        {QStringLiteral("refrigPulldown"), b.refrigPulldown},
    };
}

QList<int> ZemloControl::getState()
{
    const ZEMLO_STATE_CLASS* s = m_results.view().state;
    if (!s)
        return {};
    // With a state record the list always holds five entries: the system state, then four barrel
    // states padded with ZBS_UNKNOWN. Two stored barrels give [sys, b0, b1, UNKNOWN, UNKNOWN]; no
    // record gives an empty list.
    QList<int> state{s->sysState};
    for (int i = 0; i < 4; ++i)
        state << s->barrelState.value(i, E::ZBS_UNKNOWN);
    return state;
}

QList<int> ZemloControl::getBarrelData(int nBarrelNum)
{
    const auto* d = m_results.view().barrelData;
    // A barrel the data does not hold reads like missing data.
    if (!d || nBarrelNum < 0 || nBarrelNum >= d->size())
        return {};
    // The pair is viscosity first, then temperature.
    return {d->at(nBarrelNum).viscosity, d->at(nBarrelNum).temperature};
}

QList<int> ZemloControl::getErrors()
{
    QList<int> errors;
    if (const auto* e = m_results.view().errors) {
        for (const E::ZEMLO_ERROR_ENUM code : *e) {
            // ZERR_STATUS_COMM is kept in the cache but never shown in the pages' error list.
            if (code != E::ZERR_STATUS_COMM)
                errors << code;
        }
    }
    return errors;
}

QList<int> ZemloControl::getFreqVolt()
{
    const ZEMLO_FREQ_VOLT_CLASS* fv = m_results.view().freqVolt;
    // -1, -1 means no frequency and voltage record has been stored yet.
    if (!fv)
        return {-1, -1};
    return {fv->freq, fv->volt};
}

QList<int> ZemloControl::getCompSensors()
{
    const ZEMLO_COMP_CLASS* c = m_results.view().compSensors;
    // Only the first compressor is reported. -2 means no sensor record at all; -1 means a record
    // exists but that sensor is not valid or has no value.
    if (!c)
        return {-2, -2};
    return {c->lowValid.value(0) ? c->lowValue.value(0, -1) : -1,
            c->highValid.value(0) ? c->highValue.value(0, -1) : -1};
}

QVariant ZemloControl::getRtc()
{
    // A null or invalid clock gives an empty QVariant.
    const QDateTime* rtc = m_results.rtc();
    if (!rtc || !rtc->isValid())
        return QVariant();
    return *rtc;
}

// --- results ----------------------------------------------------------------

void ZemloControl::zemloNotify(SHARED_ZEMLO_MESSAGE msg)
{
    // A null result is ignored entirely.
    if (!msg)
        return;
    const ZEMLO_MESSAGE_STRUCT& result = *msg;

    // 1. Connection.
    if (m_firstRun || result.bConnected != m_results.isConnected()) {
        // The first result never counts as a loss; a loss is only a change from connected to
        // disconnected.
        const bool lost = !m_firstRun && m_results.isConnected();
        m_results.setConnected(result.bConnected);
        m_firstRun = false;
        if (result.bConnected) {
            qDebug() << "ZemloControl: Start collecting totals";
            m_totals.start();
            // The first total is asked for at once instead of after a full interval.
            totalsTimeout();
        } else if (m_totals.started()) {
            qDebug() << "ZemloControl: Stop collecting totals";
            m_totals.stop();
        }
        // connectionLost runs after the flag is cleared, so its snapshot already shows the board
        // as disconnected.
        if (lost)
            connectionLost();
        emit isConnectedChanged();
    }

    // 2. to 8. A failed result changes nothing.
    if (result.bSuccess) {
        // Totals are read in a chain: each stored total makes the helper name the next one, and a
        // negative index ends the chain in requestTotal.
        if (result.eCommand == ZCE_GET_TOTAL) {
            m_recorder.saveTotal(int(result.eTotal), result.ulTotalValue);
            requestTotal(m_totals.received(int(result.eTotal)));
        } else {
            // This runs before store(), so the log lines are taken against the cache as it stood
            // before this result.
            for (const ZemloResultCache::LogLine& line : m_results.changes(result))
                m_recorder.log(line);
            bool first = false;
            const ZemloResultCache::Change change = m_results.store(result, &first);
            if (change != ZemloResultCache::NoChange) {
                emitChange(change);
                // Polled readings would send a snapshot on every poll, so they send one only the
                // first time they are stored; every other change sends one each time.
                const bool frequent = result.eCommand == ZCE_GET_FREQ_VOLT
                    || result.eCommand == ZCE_GET_COMPRESSOR_SENSOR || result.eCommand == ZCE_GET_BARREL_DATA;
                if (!frequent || first)
                    sendSnapshot();
                // Follow-ups run only when the store changed something, so an unchanged record
                // triggers no extra requests or recorder writes.
                followUp(result);
            }
        }
    }

    // 9. Merchandiser status.
    if (result.eCommand == ZCE_GET_MERCH_STATUS || result.eCommand == ZCE_GET_ENH_STATUS)
        merchFollowUp(result);

    // 10. The pages' requests, each answered by its own result only (an
    // earlier request of the same command is not taken for it).
    const auto page = m_pageRequests.find(result.nRequestId);
    // The entry is erased so each request id is answered once.
    if (page != m_pageRequests.end()) {
        const int number = page.value();
        m_pageRequests.erase(page);
        emit requestFinished(number, result.bSuccess);
    }
    // Both the command and the id must match, so a result for an older request of the same command
    // cannot complete the newest one.
    if (m_pendingUiCommand != ZCE_NONE && m_pendingUiCommand == result.eCommand
        && m_pendingUiRequest == result.nRequestId) {
        m_pendingUiCommand = ZCE_NONE;
        emit requestComplete(result.bSuccess);
    }
}

void ZemloControl::connectionLost()
{
    // The board's live data is not current any more: the pages and the
    // connectivity agent see it as missing until the board gives it again.
    for (const ZemloResultCache::Change change : m_results.markStale())
        emitChange(change);
    // The snapshot is sent after the records are marked stale, so the published state shows the
    // live data as missing.
    sendSnapshot();
}

void ZemloControl::emitChange(ZemloResultCache::Change change)
{
    // Each cache change kind maps to one notify signal; NoChange emits nothing.
    switch (change) {
    case ZemloResultCache::Versions: emit versionsChanged(); break;
    case ZemloResultCache::Rtc: emit rtcChanged(); break;
    case ZemloResultCache::FreqVolt: emit freqVoltChanged(); break;
    case ZemloResultCache::CompSensors: emit compSensorsChanged(); break;
    case ZemloResultCache::Status: emit statusChanged(); break;
    case ZemloResultCache::State: emit stateChanged(); break;
    case ZemloResultCache::Config: emit configChanged(); break;
    case ZemloResultCache::Errors: emit errorsChanged(); break;
    case ZemloResultCache::BarrelData: emit barrelDataChanged(); break;
    case ZemloResultCache::MerchStatus: emit merchStatusChanged(); break;
    case ZemloResultCache::NoChange: break;
    }
}

void ZemloControl::followUp(const ZEMLO_MESSAGE_STRUCT& r)
{
    const ZEMLO_MESSAGE_STRUCT& cache = m_results.records();
    switch (r.eCommand) {
    case ZCE_GET_STATUS: {
        const ZEMLO_STATUS_CLASS& s = *cache.spStatus;
        bool dispensing = false;
        // At most four barrels are checked, even if the status holds more.
        for (int b = 0; b < 4 && b < s.barrels.size(); ++b)
            dispensing = dispensing || s.barrels.at(b).dispensingProd;
        // Product dispensed outside a defrost restarts the publisher's idle timer.
        if (!s.defrostActive && dispensing) {
            qDebug() << "DISPENSING???";
            if (m_publisher)
                m_publisher->restartIdleTimer();
        }
        // While an enhanced read is pending, its answer sends the merchandiser status, so none is
        // sent here.
        if (!m_merchRequestPending)
            sendMerchStatus();
        break;
    }
    case ZCE_GET_STATE:
    case ZCE_GET_ERRORS:
        if (!m_merchRequestPending)
            sendMerchStatus();
        break;
    case ZCE_GET_VERSION:
        // Each stored record is passed to the recorder, which keeps it or checks it.
        m_recorder.saveVersions(*cache.spVersions);
        break;
    case ZCE_GET_RT_CLOCK:
        m_recorder.checkClock(*cache.spRtc);
        break;
    case ZCE_GET_CONFIG:
        m_recorder.saveConfig(*cache.spConfig);
        break;
    case ZCE_GET_OPTION:
        m_recorder.saveOption(*cache.spOption);
        break;
    case ZCE_GET_ERROR_LOG:
        processErrorLog();
        break;
    default:
        break;
    }
}

void ZemloControl::requestTotal(int total)
{
    // A negative index means there is no total to ask for.
    if (total < 0)
        return;
    SHARED_ZEMLO_MESSAGE request = newRequest(ZCE_GET_TOTAL);
    request->eTotal = E::ZEMLO_TOTALS_ENUM(total);
    emit zemloRequest(request);
}

void ZemloControl::totalsTimeout()
{
    requestTotal(m_totals.timeout());
}

void ZemloControl::requestEnhancedStatus()
{
    // Counts consecutive enhanced reads; merchFollowUp resets it when the chain ends.
    ++m_limitedAttempts;
    m_merchRequestPending = true;
    emit zemloRequest(newRequest(ZCE_GET_ENH_STATUS));
}

void ZemloControl::merchFollowUp(const ZEMLO_MESSAGE_STRUCT& r)
{
    // The cached merchandiser codes are logged on every result of either command, failed ones
    // included.
    if (const MERCH_STATUS_CLASS* merch = m_results.records().spMerchStatus.data()) {
        ZemloStatus::MerchCodes cached;
        ZemloStatus::View merchOnly;
        merchOnly.merch = merch;
        ZemloStatus::merchCodes(merchOnly, &cached);
        qDebug().noquote() << "zemloControl:: *MERCH_STATUS " + ZemloStatus::merchCodesText(cached);
    }
    // A connected merchandiser status answer only starts an enhanced read; the enhanced answer
    // then publishes the codes.
    if (r.eCommand == ZCE_GET_MERCH_STATUS && r.bConnected) {
        // One enhanced read at a time: the one still waiting brings the
        // newest status too.
        if (!m_merchRequestPending)
            requestEnhancedStatus();
        return;
    }
    m_merchRequestPending = false;
    sendMerchStatus();
    // Only a connected, failed enhanced read is retried, because a merchandiser result that gets
    // this far is a disconnected one. Attempts count 1, 2, 3: after the third failure, 3 > 2, so
    // the counter resets and at most three enhanced reads run in a row.
    if ((r.eCommand == ZCE_GET_MERCH_STATUS || (!r.bSuccess && m_limitedAttempts <= 2)) && r.bConnected)
        requestEnhancedStatus();
    else
        m_limitedAttempts = 0;
}

void ZemloControl::processErrorLog()
{
    if (const auto* log = m_results.records().spErrorLog.data())
        m_recorder.logErrorLog(*log);
}

// --- merchandiser status and snapshot ---------------------------------------

void ZemloControl::sendMerchStatus()
{
    // In demo mode nothing is published; leaving demo mode publishes the current codes at once.
    if (m_demo)
        return;
    ZemloStatus::MerchCodes codes;
    // Nothing is emitted while the cached records do not yet give the codes.
    if (!ZemloStatus::merchCodes(m_results.view(), &codes)) {
        qDebug() << "ZemloControl::sendMerchStatus NO STATUS AVAILABLE!!!!";
        return;
    }
    qDebug().noquote() << "ZemloControl::sendMerchStatus EMIT: " + ZemloStatus::merchCodesText(codes);
    emit merchStatus(uint(codes.sys), uint(codes.barrels[0]), uint(codes.barrels[1]), uint(codes.barrels[2]),
                     uint(codes.barrels[3]));
}

void ZemloControl::demoMode(bool bEnabled)
{
    qDebug().noquote() << QStringLiteral("ZemloControl::demoMode ") + (bEnabled ? "true" : "false");
    m_demo = bEnabled;
    if (!bEnabled)
        sendMerchStatus();
}

void ZemloControl::sendSnapshot()
{
    // A snapshot is dropped, not queued, while there is no publisher or the publisher is not
    // ready; a later IoT connection sends a fresh one.
    if (!m_publisher || !m_publisher->snapshotReady())
        return;
    // The snapshot is stamped with the current time in seconds since the epoch.
    m_publisher->sendSnapshot(ZemloStatus::snapshotText(m_results.view(), QDateTime::currentSecsSinceEpoch()));
}

void ZemloControl::iotConnected(bool bState)
{
    if (bState)
        sendSnapshot();
}
