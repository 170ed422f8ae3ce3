#include "zemlothreadfsm.h"

#include "tabledictionary.h"

#include <QDebug>
#include <QSignalTransition>

ZemloThreadFSM::ZemloThreadFSM(QObject* parent)
    : QObject(parent)
    , m_machine(this)
    , m_waitTimer(this)
{
    m_retryInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloComRetry"), 30000);
    m_pollInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloPollInterval"), 5000);
    m_noOpInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloSeqNoOp"), 1000);

    for (ZEMLO_COMMAND_ENUM command : {ZCE_GET_STATUS, ZCE_GET_STATE, ZCE_GET_BARREL_DATA, ZCE_GET_ERRORS,
                                       ZCE_GET_COMPRESSOR_SENSOR, ZCE_GET_FREQ_VOLT})
        m_pollList << ZEMLO_MESSAGE_STRUCT::create(command);

    m_waitTimer.setSingleShot(true);
    // The pauses of a key sequence add up; keep each to its length.
    m_waitTimer.setTimerType(Qt::PreciseTimer);

    auto* open = new QState(&m_machine);
    auto* version = new QState(&m_machine);
    auto* getRtc = new QState(&m_machine);
    auto* config = new QState(&m_machine);
    auto* options = new QState(&m_machine);
    auto* errorLog = new QState(&m_machine);
    auto* sendRequest = new QState(&m_machine);
    auto* waitLoop = new QState(&m_machine);
    auto* waitNoOp = new QState(&m_machine);
    auto* waitRetry = new QState(&m_machine);
    open->setObjectName(QStringLiteral("Open"));
    version->setObjectName(QStringLiteral("Version"));
    getRtc->setObjectName(QStringLiteral("GetRTC"));
    config->setObjectName(QStringLiteral("Config"));
    options->setObjectName(QStringLiteral("Options"));
    errorLog->setObjectName(QStringLiteral("ErrorLog"));
    sendRequest->setObjectName(QStringLiteral("SendRequest"));
    waitLoop->setObjectName(QStringLiteral("WaitLoop"));
    waitNoOp->setObjectName(QStringLiteral("WaitNoOp"));
    waitRetry->setObjectName(QStringLiteral("WaitRetry"));

    connect(open, &QState::entered, this, &ZemloThreadFSM::enterOpen);
    connect(version, &QState::entered, this, &ZemloThreadFSM::enterVersion);
    connect(getRtc, &QState::entered, this, &ZemloThreadFSM::enterGetRTC);
    connect(config, &QState::entered, this, &ZemloThreadFSM::enterConfig);
    connect(options, &QState::entered, this, &ZemloThreadFSM::enterOptions);
    connect(errorLog, &QState::entered, this, &ZemloThreadFSM::enterErrorLog);
    connect(sendRequest, &QState::entered, this, &ZemloThreadFSM::enterSendRequest);
    connect(waitLoop, &QState::entered, this, &ZemloThreadFSM::enterWaitLoop);
    connect(waitNoOp, &QState::entered, this, &ZemloThreadFSM::enterWaitNoOp);
    connect(waitRetry, &QState::entered, this, &ZemloThreadFSM::enterWaitRetry);
    for (QState* wait : {waitLoop, waitNoOp, waitRetry})
        connect(wait, &QState::exited, this, &ZemloThreadFSM::exitWait);

    open->addTransition(this, &ZemloThreadFSM::success, version);
    version->addTransition(this, &ZemloThreadFSM::success, getRtc);
    getRtc->addTransition(this, &ZemloThreadFSM::success, config);
    config->addTransition(this, &ZemloThreadFSM::success, options);
    options->addTransition(this, &ZemloThreadFSM::success, errorLog);
    errorLog->addTransition(this, &ZemloThreadFSM::success, sendRequest);
    sendRequest->addTransition(this, &ZemloThreadFSM::success, sendRequest);
    for (QState* s : {open, version, getRtc, config, options, errorLog, sendRequest})
        s->addTransition(this, &ZemloThreadFSM::error, waitRetry);
    sendRequest->addTransition(this, &ZemloThreadFSM::loop, waitLoop);
    sendRequest->addTransition(this, &ZemloThreadFSM::noop, waitNoOp);
    waitLoop->addTransition(&m_waitTimer, &QTimer::timeout, sendRequest);
    waitLoop->addTransition(this, &ZemloThreadFSM::newSequence, sendRequest);
    waitNoOp->addTransition(&m_waitTimer, &QTimer::timeout, sendRequest);
    waitNoOp->addTransition(this, &ZemloThreadFSM::newSequence, sendRequest);
    waitRetry->addTransition(&m_waitTimer, &QTimer::timeout, open);
    waitRetry->addTransition(this, &ZemloThreadFSM::newSequence, open);

    m_machine.setInitialState(open);
}

void ZemloThreadFSM::start()
{
    m_machine.start();
}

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
    if (!m_sequence.isEmpty()) {
        if (m_sequenceIndex >= m_sequence.size()) {
            const int id = m_sequenceId;
            m_sequenceIndex = 0;
            m_sequence.clear();
            emit sequenceComplete(true, id);
        } else {
            // Every step goes out as a record of its own.
            const SHARED_ZEMLO_MESSAGE step = m_sequence.at(m_sequenceIndex++)->requestCopy();
            if (step->eCommand == ZCE_NONE) {
                m_awaited = ZCE_NONE;
                m_awaitedId = 0;
                emit noop();
            } else {
                send(step, false);
            }
            return;
        }
    }
    if (m_pollIndex < m_pollList.size()) {
        send(m_pollList.at(m_pollIndex++)->requestCopy(), true);
        return;
    }
    m_pollIndex = 0;
    emit loop();
}

void ZemloThreadFSM::abandonSequence()
{
    if (m_sequence.isEmpty())
        return;
    const int id = m_sequenceId;
    m_sequenceIndex = 0;
    m_sequence.clear();
    emit sequenceComplete(false, id);
}

void ZemloThreadFSM::enterWaitRetry()
{
    abandonSequence();
    m_waitTimer.start(m_retryInterval);
}

void ZemloThreadFSM::enterWaitLoop()
{
    if (m_pollInterval >= 0)
        m_waitTimer.start(m_pollInterval);
}

void ZemloThreadFSM::enterWaitNoOp()
{
    if (m_noOpInterval >= 0)
        m_waitTimer.start(m_noOpInterval);
}

void ZemloThreadFSM::exitWait()
{
    m_waitTimer.stop();
}

void ZemloThreadFSM::setSequence(QVector<SHARED_ZEMLO_MESSAGE>& seq, int nSeqId)
{
    if (!m_sequence.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ZemloThreadFSM::setSequence new %1, terminate %2")
                                  .arg(nSeqId)
                                  .arg(m_sequenceId);
        abandonSequence();
    }
    m_sequence = seq;
    m_sequenceId = nSeqId;
    m_sequenceIndex = 0;
    emit newSequence();
}
