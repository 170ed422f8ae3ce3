// The controller worker's queue, run loop and plain command handlers.
#include "zemlothread.h"

#include "systemmessagesext.h"
#include "uiconfig.h"
#include "zemlomerchthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <array>

// Starts true so the first search of the process logs its steps. open() sets it to the result of
// each search, so after a failed search the following ones stay quiet until one succeeds.
std::atomic<bool> ZemloThread::s_logOnce{true};

namespace {

// One past the last command. It is the size the handler table must have and the bound execute()
// checks a command against.
constexpr int kCommandCount = ZCE_GET_ENH_STATUS + 1;

// A table indexed by position, sized by its entries, so that a missing or
// extra entry fails the static_assert beside it.
template <typename T, std::size_t N>
std::array<T, N> positionalTable(const T (&entries)[N])
{
    // Copies the braced entries in order. N comes from the initializer itself, so a table's length
    // is its count of entries, and the static_assert beside each table compares that count with
    // the enum.
    std::array<T, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = entries[i];
    return table;
}

void logLine(const QString& text)
{
    // noquote prints the text as it stands, without the quotes and escapes qDebug adds to a
    // QString.
    qDebug().noquote() << text;
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

ZemloThread::ZemloThread(QObject* parent)
    : QObject(parent)
    , m_com(this)
    , m_waitLoop(this)
    , m_runner(this)
    , m_fsm(this)
    , m_merch(this)
{
    // The state machine gets the same runner that takeNext() draws steps from, so its sequences
    // run in this worker's queue.
    m_fsm.setRunner(&m_runner);
    // These types travel through queued connections between threads, such as notify and the
    // merchandiser's state, so they must be registered.
    qRegisterMetaType<SHARED_ZEMLO_MESSAGE>("SHARED_ZEMLO_MESSAGE");
    qRegisterMetaType<MERCH_STATUS_CLASS>("MERCH_STATUS_CLASS");
    // Read once here. run() starts no merchandiser link on a gateway system, and
    // deriveMerchStatus() passes the same test on.
    m_systemType = UiConfig::getInstance()->getSystemType();
    m_merch.setFactory([] { return new ZemloMerchThread(); });
    // The merchandiser link's port is left out of the controller's search, so the two never open
    // the same port.
    connect(&m_merch, &ZemloMerchSupervisor::portKnown, this, [this](const QString& port) {
        m_portSearch.exclude(port);
    });
    // A state reported by the link re-derives the status and queues a merchandiser status read.
    connect(&m_merch, &ZemloMerchSupervisor::stateReported, this, &ZemloThread::deriveMerchStatus);
    connect(this, &ZemloThread::uiPortInUse, &m_merch, &ZemloMerchSupervisor::uiPortInUse);
}

ZemloThread::~ZemloThread()
{
    logLine(QStringLiteral("ZemloThread DESTRUCTOR"));
    // The link ends first. The queues are then cleared under the same mutex every queue access
    // takes.
    endMerchThread();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_fsmQueue.clear();
    m_pageQueue.clear();
    m_tailQueue.clear();
}

QString ZemloThread::commandToString(ZEMLO_COMMAND_ENUM eCommand)
{
    static const auto names = positionalTable<const char*>({
        "ZCE_NONE", "ZCE_OPEN", "ZCE_CLOSE", "ZCE_GET_VERSION", "ZCE_SET_FACTORY_MODE", "ZCE_GET_RT_CLOCK",
        "ZCE_SET_RT_CLOCK", "ZCE_GET_FREQ_VOLT", "ZCE_GET_COMPRESSOR_SENSOR", "ZCE_GET_STATUS", "ZCE_GET_STATE",
        "ZCE_GET_CONFIG", "ZCE_SET_CONFIG", "ZCE_GET_OPTION", "ZCE_SET_OPTION", "ZCE_GET_ERRORS",
        "ZCE_GET_ERROR_LOG", "ZCE_CLEAR_ERROR_LOG", "ZCE_SEND_COMMAND", "ZCE_GET_BARREL_DATA", "ZCE_GET_TOTAL",
        "ZCE_SET_SCREEN", "ZCE_REFRESH_SCREEN", "ZCE_PRESS_KEY", "ZCE_GET_MERCH_STATUS", "ZCE_RESET_ERRORS",
        "ZCE_SET_BARREL", "ZCE_SET_DEFROST", "ZCE_SET_SPIN", "ZCE_SET_PURGE", "ZCE_SET_FILL", "ZCE_SET_BRIX",
        "ZCE_GET_ALL_CONFIG", "ZCE_SET_ALL_CONFIG", "ZCE_CAL_MOTOR"});
    static_assert(std::tuple_size<decltype(names)>::value == ZCE_CAL_MOTOR + 1, "one name per command");
    // Any value outside the table, negative ones included, gives "INVALID" and the number; e.g. -1
    // gives "INVALID -1".
    const int n = int(eCommand);
    if (n >= 0 && n < int(names.size()))
        return QString::fromLatin1(names[n]);
    return QStringLiteral("INVALID %1").arg(n);
}

void ZemloThread::setPortTimings(int answerWindowMs, int spacingMs)
{
    // The search copies m_candidate for every port it tries, so these timings take effect at the
    // next search, not on a port already open.
    m_candidate.maxRxWait = answerWindowMs;
    m_candidate.minTxInterval = spacingMs;
}

// --- stopping ----------------------------------------------------------------

bool ZemloThread::stopThread(QThread* thread, unsigned long waitMs)
{
    // A null thread counts as stopped.
    if (!thread)
        return true;
    // The worker leaves its loop on either, also from inside a transaction
    // or a database wait; the worker object itself is not touched, it may
    // already be gone.
    thread->requestInterruption();
    // Interruption makes stopping() true inside the worker. quit ends the thread's event loop, and
    // a running m_waitLoop.exec() then returns -1.
    thread->quit();
    if (thread->wait(waitMs))
        return true;
    logLine(QStringLiteral("ZemloThread::stopThread: the worker thread still runs after %1 ms; left running")
                .arg(waitMs));
    // The QThread still runs here, so the caller must keep it alive.
    return false;
}

void ZemloThread::stop()
{
    logLine(QStringLiteral("ZemloThread stop"));
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // stopping() reads this flag from any thread.
        m_stop = true;
    }
    // Null until run() has started; then only the flag ends the loop, at its first check.
    QThread* runThread = m_runThread.load();
    if (runThread)
        runThread->requestInterruption();
    // On the worker's own thread the waits end at once. From any other thread, exitWaits is queued
    // into the thread this object lives in, where the wait loops run.
    if (runThread && QThread::currentThread() == runThread)
        exitWaits();
    else
        QMetaObject::invokeMethod(this, [this] { exitWaits(); }, Qt::QueuedConnection);
}

bool ZemloThread::stopping() const
{
    // Either the flag or an interruption request on the calling thread. The run loop checks it,
    // and the port search and the merchandiser start use it as their cancel test.
    return m_stop.load() || QThread::currentThread()->isInterruptionRequested();
}

void ZemloThread::exitWaits()
{
    m_waitLoop.exit(0);
    m_merch.exitWait();
}

// --- queue -------------------------------------------------------------------

void ZemloThread::request(SHARED_ZEMLO_MESSAGE pMesg)
{
    enqueue(pMesg, Source::Page);
}

void ZemloThread::internalRequest(SHARED_ZEMLO_MESSAGE pMesg, bool bInternal)
{
    // bInternal puts polls and follow-ups at the tail. Otherwise the record goes to the state
    // machine's queue, which runs before the API's requests.
    enqueue(pMesg, bInternal ? Source::Tail : Source::Fsm);
}

void ZemloThread::enqueue(const SHARED_ZEMLO_MESSAGE& pMesg, Source source)
{
    // A null record is dropped without waking the worker.
    if (!pMesg)
        return;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    switch (source) {
    case Source::Fsm:
        m_fsmQueue.append(pMesg);
        break;
    case Source::Page:
        m_pageQueue.append(pMesg);
        break;
    case Source::Tail:
        m_tailQueue.append(pMesg);
        break;
    }
    const int waiting = m_fsmQueue.size() + m_pageQueue.size() + m_tailQueue.size();
    int peak = s_queuePeak.load();
    // Raises the process-wide peak only when this count is higher. On failure
    // compare_exchange_weak reloads peak: with waiting 5 and peak 3 it stores 5, and it stops once
    // any worker has stored 5 or more.
    while (waiting > peak && !s_queuePeak.compare_exchange_weak(peak, waiting)) {
    }
    // Only the worker's sleep ends here; a start-up wait for the
    // merchandiser link goes on.
    m_waitLoop.exit(0);
}

void ZemloThread::queueFollowUp(ZEMLO_COMMAND_ENUM eCommand)
{
    {
        // The lock must end before enqueue(), which takes the same non-recursive mutex itself.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (const SHARED_ZEMLO_MESSAGE& waiting : qAsConst(m_tailQueue)) {
            if (waiting->eCommand == eCommand)
                return;
        }
    }
    enqueue(ZEMLO_MESSAGE_STRUCT::create(eCommand), Source::Tail);
}

bool ZemloThread::startsSequence(const SHARED_ZEMLO_MESSAGE& pMesg)
{
    // These commands start a key sequence. fsmSequenceComplete answers them when it ends, not
    // execute().
    switch (pMesg->eCommand) {
    case ZCE_RESET_ERRORS:
    case ZCE_SET_BARREL:
    case ZCE_SET_DEFROST:
    case ZCE_SET_SPIN:
    case ZCE_SET_PURGE:
    case ZCE_SET_FILL:
    case ZCE_SET_BRIX:
    case ZCE_GET_ALL_CONFIG:
    case ZCE_CAL_MOTOR:
    case ZCE_GET_ENH_STATUS:
        return true;
    default:
        return false;
    }
}

bool ZemloThread::hasRunnable() const
{
    // Same order as takeNext(). The two must stay in step, or the loop would wake for an item
    // takeNext() does not hand out, or sleep on one it would.
    if (m_runner.hasStep() || !m_fsmQueue.isEmpty())
        return true;
    // A request that starts a sequence waits for the running one to end.
    if (!m_pageQueue.isEmpty() && !(m_pendingRequest && startsSequence(m_pageQueue.first())))
        return true;
    return !m_tailQueue.isEmpty();
}

SHARED_ZEMLO_MESSAGE ZemloThread::takeNext()
{
    // The runner is this thread's own: no lock for it.
    if (m_runner.hasStep())
        return m_runner.next();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_fsmQueue.isEmpty())
        return m_fsmQueue.takeFirst();
    if (!m_pageQueue.isEmpty() && !(m_pendingRequest && startsSequence(m_pageQueue.first())))
        return m_pageQueue.takeFirst();
    if (!m_tailQueue.isEmpty())
        return m_tailQueue.takeFirst();
    // Null when nothing may run now; run() then skips the turn.
    return SHARED_ZEMLO_MESSAGE();
}

void ZemloThread::wake()
{
    m_waitLoop.exit(0);
}

SHARED_ZEMLO_MESSAGE ZemloThread::report(ZEMLO_COMMAND_ENUM eCommand, bool bSuccess, bool bConnected)
{
    // A fresh record that answers no request, used for connection reports and for the error read
    // after a failure.
    SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(eCommand);
    m->bSuccess = bSuccess;
    m->bConnected = bConnected;
    return m;
}

// --- run loop ----------------------------------------------------------------

void ZemloThread::run()
{
    logLine(QStringLiteral("ZemloThread started..."));
    m_running = true;
    // stop() uses this to interrupt the thread and to choose between a direct and a queued
    // exitWaits.
    m_runThread = QThread::currentThread();
    // The message log writes through this thread's own connection.
    m_log = std::make_unique<SystemMessagesExt>();

    // startMerchThread() sets m_stop when the link fails to start, so the loop below then ends at
    // its first check.
    if (m_systemType != UiConfig::ZEMLOGATEWAY && !stopping())
        startMerchThread();

    // These connections are made in the worker's own thread, after the link's start. The state
    // machine's reads land in the fsm or tail queue through internalRequest.
    connect(&m_fsm, &ZemloThreadFSM::zemloRequest, this, &ZemloThread::internalRequest);
    connect(&m_runner, &ZemloSequenceRunner::sequenceComplete, this, &ZemloThread::fsmSequenceComplete);
    // A runner with a new step wakes the sleeping loop.
    connect(&m_runner, &ZemloSequenceRunner::ready, this, &ZemloThread::wake);
    // Every result sent with notify also reaches the state machine.
    connect(this, &ZemloThread::notify, &m_fsm, &ZemloThreadFSM::zemloResponse);
    m_fsm.start();
    logLine(QStringLiteral("ZemloThread starting loop... running %1 stop %2")
                .arg(QLatin1String(boolText(m_running)), QLatin1String(boolText(m_stop))));

    while (m_running) {
        if (stopping())
            break;
        bool runnable;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // hasRunnable() needs the queue mutex held.
            runnable = hasRunnable();
        }
        if (!runnable) {
            // -1: the thread itself was told to quit; every later wait
            // would return at once, so that is a stop as well.
            if (m_waitLoop.exec() < 0)
                m_stop = true;
        } else {
            // With work waiting, pending events are still handled once per command. These include
            // stop's queued exitWaits and queued requests, so they are not starved while the
            // queues stay full.
            QCoreApplication::processEvents();
        }
        if (stopping()) {
            logLine(QStringLiteral("ZemloThread quit"));
            break;
        }
        const SHARED_ZEMLO_MESSAGE next = takeNext();
        if (next)
            execute(next);
    }

    m_running = false;
    endMerchThread();
    // Released in the thread that built it.
    m_log.reset();
    logLine(QStringLiteral("ZemloThread FINISHED"));
    emit finished();
    // The thread has nothing else to run; it ends also while its owner
    // waits for it without an event loop.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        QThread::currentThread()->quit();
}

void ZemloThread::execute(const SHARED_ZEMLO_MESSAGE& pMesg)
{
    // Indexed by ZEMLO_COMMAND_ENUM, in its order. For example, index 2 (ZCE_CLOSE), 6
    // (ZCE_SET_RT_CLOCK) and 18 (ZCE_SEND_COMMAND) map to unsupported.
    static const auto handlers = positionalTable<Handler>({
        &ZemloThread::doNothing,      &ZemloThread::open,           &ZemloThread::unsupported,
        &ZemloThread::getVersions,    &ZemloThread::setFactoryMode, &ZemloThread::getRTC,
        &ZemloThread::unsupported,    &ZemloThread::getFreqVolt,    &ZemloThread::getCompSensors,
        &ZemloThread::getStatus,      &ZemloThread::getState,       &ZemloThread::getConfig,
        &ZemloThread::setConfig,      &ZemloThread::getOption,      &ZemloThread::setOption,
        &ZemloThread::getErrors,      &ZemloThread::getErrorLog,    &ZemloThread::clearErrorLog,
        &ZemloThread::unsupported,    &ZemloThread::getBarrelVT,    &ZemloThread::getTotal,
        &ZemloThread::setScreen,      &ZemloThread::refreshScreen,  &ZemloThread::pressKey,
        &ZemloThread::getMerchStat,   &ZemloThread::resetErrors,    &ZemloThread::setBarrelOn,
        &ZemloThread::setDefrostOn,   &ZemloThread::setSpinOn,      &ZemloThread::setPurgeOn,
        &ZemloThread::setFillOn,      &ZemloThread::setBrixOn,      &ZemloThread::getAllConfig,
        &ZemloThread::setAllConfig,   &ZemloThread::calMotor,       &ZemloThread::getEnhStatus});
    // The assert catches a wrong count, not a wrong order; reordering the enum needs this table
    // reordered too.
    static_assert(std::tuple_size<decltype(handlers)>::value == kCommandCount, "one handler per command");

    // Cleared first, so a record that is run again or whose handler throws reads as failed.
    pMesg->bSuccess = false;
    const int command = int(pMesg->eCommand);
    bool ok = false;
    if (command < 0 || command >= kCommandCount) {
        logLine(QStringLiteral("ZemloThread invalid command: %1").arg(command));
    } else {
        try {
            ok = (this->*handlers[command])(pMesg);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("ZemloThread %1 failed: %2")
                        .arg(commandToString(pMesg->eCommand), QString::fromLocal8Bit(e.what())));
            ok = false;
        }
    }
    pMesg->bSuccess = ok;
    // Read after the handler, so an open that succeeded or a check that failed shows in this
    // record.
    pMesg->bConnected = connected();

    if (command == ZCE_OPEN)
        deriveMerchStatus();
    else if (command == ZCE_GET_ERRORS)
        afterErrors(pMesg);
    else if (command == ZCE_GET_STATE && pMesg->spState && !m_calibratingBarrels.isEmpty())
        checkCalibration(*pMesg->spState);

    // A started sequence is reported when it ends.
    if (ok && pMesg == m_pendingRequest)
        return;

    emit notify(pMesg);

    if (!ok) {
        // Every failure is followed by the controller's active errors
        // (empty when it does not answer).
        const SHARED_ZEMLO_MESSAGE errors = report(ZCE_GET_ERRORS, false, connected());
        // Runs at once on this thread, ahead of the queues, through the same driver.
        getErrors(errors);
        errors->bConnected = connected();
        emit notify(errors);
    }

    // A step of the running sequence: the runner goes on (or ends it).
    m_runner.stepResult(pMesg);
}

void ZemloThread::afterErrors(const SHARED_ZEMLO_MESSAGE& pMesg)
{
    // A null or empty list both mean that no error is active.
    const QVector<ZemloEnums::ZEMLO_ERROR_ENUM>* result = pMesg->spErrors.data();
    bool changed = false;
    // Elementwise comparison: [A] to [A,B] is a change, [A] to [A] is none, [A] to empty is a
    // change, and empty to empty is none.
    if (result && !result->isEmpty()) {
        if (*result != m_lastErrors) {
            m_lastErrors = *result;
            changed = true;
        }
    } else if (!m_lastErrors.isEmpty()) {
        m_lastErrors.clear();
        changed = true;
    }
    if (changed) {
        // On each change the clock and the error log are read, each waiting at most once in the
        // tail.
        queueFollowUp(ZCE_GET_RT_CLOCK);
        queueFollowUp(ZCE_GET_ERROR_LOG);
    }
}

void ZemloThread::fsmSequenceComplete(bool bSuccess, int nSeqId)
{
    // The end of another sequence, or an end with no request waiting, is ignored.
    if (!m_pendingRequest || nSeqId != m_pendingSequence)
        return;
    // The request that started the sequence is its answer.
    const SHARED_ZEMLO_MESSAGE answered = m_pendingRequest;
    // Cleared before notify, so hasRunnable() lets a waiting sequence request run again once
    // wake() ends the sleep.
    m_pendingRequest.reset();
    m_pendingSequence = 0;
    answered->bSuccess = bSuccess;
    answered->bConnected = connected();
    emit notify(answered);
    wake(); // a request that waited for this sequence may run now
}

// --- plain handlers --------------------------------------------------------------

bool ZemloThread::doNothing(SHARED_ZEMLO_MESSAGE)
{
    // ZCE_NONE succeeds without touching the port.
    return true;
}

bool ZemloThread::unsupported(SHARED_ZEMLO_MESSAGE)
{
    // Fails, so execute() follows the record with an error read.
    return false;
}

bool ZemloThread::setConfig(SHARED_ZEMLO_MESSAGE)
{
    // These set commands fail here every time, each failure followed by an error read.
    return false;
}

bool ZemloThread::setOption(SHARED_ZEMLO_MESSAGE)
{
    return false;
}

bool ZemloThread::setAllConfig(SHARED_ZEMLO_MESSAGE)
{
    return false;
}

bool ZemloThread::getVersions(SHARED_ZEMLO_MESSAGE pMesg)
{
    // A new record on each run, so a message run twice never keeps the data of its first read.
    pMesg->spVersions = QSharedPointer<ZEMLO_VERSIONS_CLASS>::create();
    return m_com.getVersions(*pMesg->spVersions);
}

bool ZemloThread::setFactoryMode(SHARED_ZEMLO_MESSAGE pMesg)
{
    return m_com.setFactoryMode(pMesg->bFactoryMode);
}

bool ZemloThread::getRTC(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spRtc = QSharedPointer<QDateTime>::create();
    return m_com.getRtClock(*pMesg->spRtc);
}

bool ZemloThread::getFreqVolt(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spFreqVolt = QSharedPointer<ZEMLO_FREQ_VOLT_CLASS>::create();
    return m_com.getFreqVolt(*pMesg->spFreqVolt);
}

bool ZemloThread::getCompSensors(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spCompSensors = QSharedPointer<ZEMLO_COMP_CLASS>::create();
    return m_com.getCompressorSensor(*pMesg->spCompSensors);
}

bool ZemloThread::getStatus(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spStatus = QSharedPointer<ZEMLO_STATUS_CLASS>::create();
    return m_com.getStatus(*pMesg->spStatus);
}

bool ZemloThread::getState(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spState = QSharedPointer<ZEMLO_STATE_CLASS>::create();
    return m_com.getState(*pMesg->spState);
}

bool ZemloThread::getConfig(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spConfig = QSharedPointer<ZEMLO_CONFIG_CLASS>::create();
    if (!m_com.getConfig(*pMesg->spConfig))
        return false;
    // The barrel functions check their barrel index against this.
    m_numBarrels = qBound(0, pMesg->spConfig->numBarrels, 4);
    return true;
}

bool ZemloThread::getOption(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spOption = QSharedPointer<ZEMLO_OPTION_CLASS>::create();
    return m_com.getOption(*pMesg->spOption);
}

bool ZemloThread::getErrors(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spErrors = QSharedPointer<QVector<ZemloEnums::ZEMLO_ERROR_ENUM>>::create();
    return m_com.getErrors(*pMesg->spErrors);
}

bool ZemloThread::getErrorLog(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spErrorLog = QSharedPointer<QVector<ZEMLO_ERROR_CLASS>>::create();
    return m_com.getErrorLog(*pMesg->spErrorLog);
}

bool ZemloThread::clearErrorLog(SHARED_ZEMLO_MESSAGE)
{
    return m_com.clearErrorLog();
}

bool ZemloThread::getBarrelVT(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spBarrelData = QSharedPointer<QVector<ZEMLO_BARREL_DATA_CLASS>>::create();
    return m_com.getBarrelData(*pMesg->spBarrelData);
}

bool ZemloThread::getTotal(SHARED_ZEMLO_MESSAGE pMesg)
{
    return m_com.getTotals(pMesg->eTotal, pMesg->ulTotalValue);
}

bool ZemloThread::setScreen(SHARED_ZEMLO_MESSAGE pMesg)
{
    return m_com.setScreen(pMesg->eScreen);
}

bool ZemloThread::refreshScreen(SHARED_ZEMLO_MESSAGE)
{
    return m_com.refreshScreen();
}

bool ZemloThread::pressKey(SHARED_ZEMLO_MESSAGE pMesg)
{
    return m_com.pressKey(pMesg->eKey);
}
