/*
 * Wires ten QState objects into the connection-and-poll cycle. Each state's entered signal calls
 * one enter slot, which either sends one read through zemloRequest or picks the next transition by
 * emitting loop or sequenceTurn. Transitions fire on this object's own success and error signals,
 * which zemloResponse emits only for the request whose id matches m_awaitedId. One single-shot
 * m_waitTimer serves both WaitLoop and WaitRetry and is stopped when either is left. The runner's
 * transitions out of RunSequence are added later in setRunner, which is why three of the states
 * are kept as members.
 */
#include "zemlothreadfsm.h"

#include "tabledictionary.h"

#include <QDebug>
#include <QSignalTransition>

ZemloThreadFSM::ZemloThreadFSM(QObject* parent)
    : QObject(parent)
    , m_machine(this)
    , m_waitTimer(this)
{
    // Both intervals are in milliseconds and come from the settings store. They default to 30 s
    // between reconnect attempts and 5 s between poll cycles.
    m_retryInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloComRetry"), 30000);
    m_pollInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloPollInterval"), 5000);

    // These are templates. enterSendRequest sends a requestCopy of each, so every poll goes out as
    // its own record.
    for (ZEMLO_COMMAND_ENUM command : {ZCE_GET_STATUS, ZCE_GET_STATE, ZCE_GET_BARREL_DATA, ZCE_GET_ERRORS,
                                       ZCE_GET_COMPRESSOR_SENSOR, ZCE_GET_FREQ_VOLT})
        m_pollList << ZEMLO_MESSAGE_STRUCT::create(command);

    // Single-shot, because each wait state starts it once on entry.
    m_waitTimer.setSingleShot(true);
    m_waitTimer.setTimerType(Qt::PreciseTimer);

    auto* open = new QState(&m_machine);
    auto* version = new QState(&m_machine);
    auto* getRtc = new QState(&m_machine);
    auto* config = new QState(&m_machine);
    auto* options = new QState(&m_machine);
    auto* errorLog = new QState(&m_machine);
    auto* sendRequest = new QState(&m_machine);
    auto* waitLoop = new QState(&m_machine);
    auto* runSequence = new QState(&m_machine);
    auto* waitRetry = new QState(&m_machine);
    // Kept as members because setRunner adds transitions to these states after construction.
    m_runSequence = runSequence;
    m_sendRequest = sendRequest;
    m_waitRetry = waitRetry;
    open->setObjectName(QStringLiteral("Open"));
    version->setObjectName(QStringLiteral("Version"));
    getRtc->setObjectName(QStringLiteral("GetRTC"));
    config->setObjectName(QStringLiteral("Config"));
    options->setObjectName(QStringLiteral("Options"));
    errorLog->setObjectName(QStringLiteral("ErrorLog"));
    sendRequest->setObjectName(QStringLiteral("SendRequest"));
    waitLoop->setObjectName(QStringLiteral("WaitLoop"));
    runSequence->setObjectName(QStringLiteral("RunSequence"));
    waitRetry->setObjectName(QStringLiteral("WaitRetry"));

    connect(open, &QState::entered, this, &ZemloThreadFSM::enterOpen);
    connect(version, &QState::entered, this, &ZemloThreadFSM::enterVersion);
    connect(getRtc, &QState::entered, this, &ZemloThreadFSM::enterGetRTC);
    connect(config, &QState::entered, this, &ZemloThreadFSM::enterConfig);
    connect(options, &QState::entered, this, &ZemloThreadFSM::enterOptions);
    connect(errorLog, &QState::entered, this, &ZemloThreadFSM::enterErrorLog);
    connect(sendRequest, &QState::entered, this, &ZemloThreadFSM::enterSendRequest);
    connect(waitLoop, &QState::entered, this, &ZemloThreadFSM::enterWaitLoop);
    connect(runSequence, &QState::entered, this, &ZemloThreadFSM::enterRunSequence);
    connect(waitRetry, &QState::entered, this, &ZemloThreadFSM::enterWaitRetry);
    // Both waits share m_waitTimer. Stopping it on exit means that a wait left early through
    // newSequence leaves no timer running.
    for (QState* wait : {waitLoop, waitRetry})
        connect(wait, &QState::exited, this, &ZemloThreadFSM::exitWait);

    open->addTransition(this, &ZemloThreadFSM::success, version);
    version->addTransition(this, &ZemloThreadFSM::success, getRtc);
    getRtc->addTransition(this, &ZemloThreadFSM::success, config);
    config->addTransition(this, &ZemloThreadFSM::success, options);
    options->addTransition(this, &ZemloThreadFSM::success, errorLog);
    errorLog->addTransition(this, &ZemloThreadFSM::success, sendRequest);
    // A self-transition: each success re-enters SendRequest, so enterSendRequest runs again and
    // sends the next poll.
    sendRequest->addTransition(this, &ZemloThreadFSM::success, sendRequest);
    // Any failed read, whether in the set-up chain or in the poll cycle, leads to WaitRetry and
    // from there to a fresh Open.
    for (QState* s : {open, version, getRtc, config, options, errorLog, sendRequest})
        s->addTransition(this, &ZemloThreadFSM::error, waitRetry);
    sendRequest->addTransition(this, &ZemloThreadFSM::loop, waitLoop);
    sendRequest->addTransition(this, &ZemloThreadFSM::sequenceTurn, runSequence);
    waitLoop->addTransition(&m_waitTimer, &QTimer::timeout, sendRequest);
    // newSequence cuts a poll pause short, so a new sequence starts without waiting up to the poll
    // interval. In WaitRetry it starts the reconnect at once.
    waitLoop->addTransition(this, &ZemloThreadFSM::newSequence, sendRequest);
    waitRetry->addTransition(&m_waitTimer, &QTimer::timeout, open);
    waitRetry->addTransition(this, &ZemloThreadFSM::newSequence, open);

    m_machine.setInitialState(open);
}

void ZemloThreadFSM::setRunner(ZemloSequenceRunner* runner)
{
    m_runner = runner;
    if (!runner)
        return;
    // The runner's newSequence is forwarded as this object's own signal, which drives the WaitLoop
    // and WaitRetry transitions.
    connect(runner, &ZemloSequenceRunner::newSequence, this, &ZemloThreadFSM::newSequence);
    // The runner's steps and pauses are its own; the machine learns the end.
    m_runSequence->addTransition(runner, &ZemloSequenceRunner::finished, m_sendRequest);
    m_runSequence->addTransition(runner, &ZemloSequenceRunner::stepFailed, m_waitRetry);
}

void ZemloThreadFSM::start()
{
    m_machine.start();
}

// Records the command and id before emitting, so the response is matched even when it arrives
// during the emission.
void ZemloThreadFSM::send(const SHARED_ZEMLO_MESSAGE& request, bool bInternal)
{
    m_awaited = request->eCommand;
    m_awaitedId = request->nRequestId;
    emit zemloRequest(request, bInternal);
}

void ZemloThreadFSM::sendConnectionRead(ZEMLO_COMMAND_ENUM command)
{
    send(ZEMLO_MESSAGE_STRUCT::create(command), false);
}

void ZemloThreadFSM::zemloResponse(SHARED_ZEMLO_MESSAGE pMesg)
{
    // Results of other requests (the pages', the worker's own reports, late
    // ones) pass by; so does a pause step's.
    if (!pMesg || m_awaitedId == 0 || pMesg->nRequestId != m_awaitedId)
        return;
    // Clearing the id first means a repeated answer with the same id is ignored, and only one of
    // success or error is emitted per request.
    m_awaitedId = 0;
    if (pMesg->bSuccess)
        emit success();
    else
        emit error();
}

void ZemloThreadFSM::enterOpen()
{
    sendConnectionRead(ZCE_OPEN);
}

void ZemloThreadFSM::enterVersion()
{
    sendConnectionRead(ZCE_GET_VERSION);
}

void ZemloThreadFSM::enterGetRTC()
{
    sendConnectionRead(ZCE_GET_RT_CLOCK);
}

void ZemloThreadFSM::enterConfig()
{
    sendConnectionRead(ZCE_GET_CONFIG);
}

void ZemloThreadFSM::enterOptions()
{
    sendConnectionRead(ZCE_GET_OPTION);
}

void ZemloThreadFSM::enterErrorLog()
{
    sendConnectionRead(ZCE_GET_ERROR_LOG);
}

void ZemloThreadFSM::enterSendRequest()
{
    // An installed sequence runs ahead of the polls; the poll cycle goes on
    // where it stood once it has ended.
    if (m_runner && m_runner->hasSequence()) {
        // Clearing the awaited id makes zemloResponse ignore every result while RunSequence runs;
        // the runner reports the end of the sequence itself.
        m_awaited = ZCE_NONE;
        m_awaitedId = 0;
        emit sequenceTurn();
        return;
    }
    // With six polls, indices 0 to 5 are sent one per entry. On the seventh entry the index goes
    // back to 0 and loop moves the machine to WaitLoop.
    if (m_pollIndex < m_pollList.size()) {
        send(m_pollList.at(m_pollIndex++)->requestCopy(), true);
        return;
    }
    m_pollIndex = 0;
    emit loop();
}

void ZemloThreadFSM::enterRunSequence()
{
    // Reached only after enterSendRequest found m_runner set and holding a sequence, so the
    // pointer is not null here.
    m_runner->begin();
}

void ZemloThreadFSM::enterWaitRetry()
{
    // The runner is told to abandon on every entry to WaitRetry, whether the failure came from a
    // sequence step or from a poll.
    if (m_runner)
        m_runner->abandon();
    m_waitTimer.start(m_retryInterval);
}

void ZemloThreadFSM::enterWaitLoop()
{
    // A negative poll interval starts no timer, so only newSequence moves WaitLoop on.
    if (m_pollInterval >= 0)
        m_waitTimer.start(m_pollInterval);
}

void ZemloThreadFSM::exitWait()
{
    m_waitTimer.stop();
}
