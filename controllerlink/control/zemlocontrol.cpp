#include "zemlocontrol.h"

#include "event.h"
#include "idletimer.h"
#include "systemmessagesext.h"
#include "tabledictionary.h"
#include "uiconfig.h"
#include "zemloconfigqml.h"
#include "zemlothread.h"

#include "zemlotestthread.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

namespace {

using E = ZemloEnums;

constexpr int kSevTrace = 0;
constexpr int kSevInfo = 2;
constexpr int kSevCritical = 5;
constexpr int kMesgModuleStart = 2;
constexpr int kMesgRtc = 7500;

// Message ids of the status flags, logged when they change.
constexpr int kMesgCompOn = 7250;
constexpr int kMesgSysFlags[] = {7252, 7253, 7254, 7255}; // defrostSuspend, defrostActive, refrigActive, factoryTest
constexpr int kMesgBarrelFlags[] = {7462, 7466, 7470, 7474, 7478, 7482, 7486, 7490};

QString onOff(bool b)
{
    return b ? QStringLiteral("ON") : QStringLiteral("OFF");
}

bool barrelFlags(const ZEMLO_BARREL_STATUS_CLASS& b, int i)
{
    switch (i) {
    case 0: return b.prodLow;
    case 1: return b.dispensingProd;
    case 2: return b.fillEnabled;
    case 3: return b.stallRecover;
    case 4: return b.motorOn;
    case 5: return b.dispensingCo2;
    case 6: return b.refrigOn;
    default: return b.refrigPulldown;
    }
}

bool sysFlag(const ZEMLO_STATUS_CLASS& s, int i)
{
    switch (i) {
    case 0: return s.defrostSuspend;
    case 1: return s.defrostActive;
    case 2: return s.refrigActive;
    default: return s.factoryTest;
    }
}

bool equal(const ZEMLO_VERSIONS_CLASS& a, const ZEMLO_VERSIONS_CLASS& b)
{
    return a.uiBoard == b.uiBoard && a.ioBoard == b.ioBoard && a.motorBoard == b.motorBoard
        && a.statusBoard == b.statusBoard;
}

bool equal(const QDateTime& a, const QDateTime& b)
{
    return a == b;
}

bool equal(const ZEMLO_FREQ_VOLT_CLASS& a, const ZEMLO_FREQ_VOLT_CLASS& b)
{
    return a.freq == b.freq && a.volt == b.volt;
}

bool equal(const ZEMLO_COMP_CLASS& a, const ZEMLO_COMP_CLASS& b)
{
    return a.lowValid == b.lowValid && a.highValid == b.highValid && a.lowValue == b.lowValue
        && a.highValue == b.highValue;
}

bool equal(const ZEMLO_BARREL_STATUS_CLASS& a, const ZEMLO_BARREL_STATUS_CLASS& b)
{
    for (int i = 0; i < 8; ++i) {
        if (barrelFlags(a, i) != barrelFlags(b, i))
            return false;
    }
    return true;
}

bool equal(const ZEMLO_STATUS_CLASS& a, const ZEMLO_STATUS_CLASS& b)
{
    if (a.compOn != b.compOn || a.defrostSuspend != b.defrostSuspend || a.defrostActive != b.defrostActive
        || a.refrigActive != b.refrigActive || a.factoryTest != b.factoryTest || a.h2Out != b.h2Out
        || a.co2Out != b.co2Out || a.syrupOut != b.syrupOut || a.barrels.size() != b.barrels.size())
        return false;
    for (int i = 0; i < a.barrels.size(); ++i) {
        if (!equal(a.barrels.at(i), b.barrels.at(i)))
            return false;
    }
    return true;
}

bool equal(const ZEMLO_STATE_CLASS& a, const ZEMLO_STATE_CLASS& b)
{
    return a.sysState == b.sysState && a.barrelState == b.barrelState;
}

bool equal(const ZEMLO_CONFIG_CLASS& a, const ZEMLO_CONFIG_CLASS& b)
{
    return a == b;
}

bool equal(const ZEMLO_OPTION_CLASS& a, const ZEMLO_OPTION_CLASS& b)
{
    return a.tempFormat == b.tempFormat && a.dateFormat == b.dateFormat && a.timeFormat == b.timeFormat
        && a.merchLight == b.merchLight && a.syrupType == b.syrupType;
}

bool equal(const QVector<E::ZEMLO_ERROR_ENUM>& a, const QVector<E::ZEMLO_ERROR_ENUM>& b)
{
    return a == b;
}

bool equal(const QVector<ZEMLO_ERROR_CLASS>& a, const QVector<ZEMLO_ERROR_CLASS>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).error != b.at(i).error || a.at(i).setTime != b.at(i).setTime
            || a.at(i).clearTime != b.at(i).clearTime)
            return false;
    }
    return true;
}

bool equal(const QVector<ZEMLO_BARREL_DATA_CLASS>& a, const QVector<ZEMLO_BARREL_DATA_CLASS>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).viscosity != b.at(i).viscosity || a.at(i).temperature != b.at(i).temperature)
            return false;
    }
    return true;
}

bool equal(const MERCH_STATUS_CLASS& a, const MERCH_STATUS_CLASS& b)
{
    return a.sysStatus == b.sysStatus && a.barrels == b.barrels;
}

// Replaces the cached record by the result's when they differ. `first` is
// set when the cache held none of this kind.
template <typename T>
bool replace(QSharedPointer<T>& cached, const QSharedPointer<T>& result, bool* first)
{
    if (!result)
        return false;
    *first = cached.isNull();
    if (cached && equal(*cached, *result))
        return false;
    cached = result;
    return true;
}

QList<bool> toList(const QVector<bool>& v)
{
    return QList<bool>(v.begin(), v.end());
}

QList<int> toList(const QVector<int>& v)
{
    return QList<int>(v.begin(), v.end());
}

} // namespace

ZemloControl::ZemloControl(QObject* parent)
    : QObject(parent)
    , m_workerThread(new QThread)
    , m_testThread(new QThread)
    , m_cache(ZEMLO_MESSAGE_STRUCT::create(ZCE_NONE))
    , m_log(new SystemMessagesExt(this))
    , m_table(new TableZemlo(this))
{
    m_workerThread->setObjectName(QStringLiteral("ZemloWorker"));
    m_testThread->setObjectName(QStringLiteral("ZemloCableTest"));
    m_systemType = UiConfig::getInstance()->getSystemType();

    ZemloThread* worker = new ZemloThread;
    worker->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::started, worker, &ZemloThread::run);
    connect(worker, &ZemloThread::finished, m_workerThread, &QThread::quit);
    connect(worker, &ZemloThread::finished, worker, &QObject::deleteLater);
    connect(this, &ZemloControl::zemloRequest, worker, &ZemloThread::request);
    connect(this, &ZemloControl::zemloStop, worker, &ZemloThread::stop);
    connect(worker, &ZemloThread::notify, this, &ZemloControl::zemloNotify);
    connect(worker, &ZemloThread::finished, this, &ZemloControl::zemloFinished);

    Event* event = Event::getInstance();
    // Negative codes travel as their two's-complement value.
    connect(this, &ZemloControl::merchStatus, event, &Event::merchStatus);
    connect(event, &Event::mainIsRunning, this, &ZemloControl::sendMerchStatus);
    connect(event, &Event::demoMode, this, &ZemloControl::demoMode);
    connect(event, &Event::iotConnected, this, &ZemloControl::iotConnected);
    connect(&m_totalsTimer, &QTimer::timeout, this, &ZemloControl::totalsTimeout);

    // "0", a negative or a non-numeric text turns the periodic snapshot off.
    m_snapshotInterval =
        TableDictionary::getDictionaryValue(QStringLiteral("zemloSnapRate"), QStringLiteral("600000")).toInt();
    qDebug() << "ZemloControl snapshot timer: " << m_snapshotInterval;
    connect(&m_snapshotTimer, &QTimer::timeout, this, &ZemloControl::sendSnapshot);
    if (m_snapshotInterval > 0)
        m_snapshotTimer.start(m_snapshotInterval);

    m_totalsRateMs = TableDictionary::getDictionaryValue(QStringLiteral("zemloTotalsRate"), 15) * 60000;
    m_totalsRetryMs = TableDictionary::getDictionaryValue(QStringLiteral("zemloTotalsRetry"), 60) * 1000;

    logZemlo(kSevInfo, kMesgModuleStart, -1);

    m_workerThread->start(QThread::InheritPriority);
}

ZemloControl::~ZemloControl()
{
    stopThreads();
}

void ZemloControl::stopThreads()
{
    m_snapshotTimer.stop();
    m_totalsTimer.stop();

    // A thread that does not end in time is left running and its objects
    // leaked: destroying a running QThread aborts the program.
    if (m_testThread->isRunning()) {
        emit abortTest();
        m_testThread->quit();
        if (!m_testThread->wait(unsigned(stopTimeoutMs))) {
            qWarning() << "ZemloControl: the cable test did not end in time; its thread is left running";
            m_testThread = nullptr;
        }
    }
    delete m_testThread;

    // The worker deletes itself in its own thread when its loop ends: it is
    // told to stop through the queued signal, never called from here.
    emit zemloStop();
    if (!ZemloThread::stopThread(m_workerThread, unsigned(stopTimeoutMs))) {
        qWarning() << "ZemloControl: the controller worker did not stop in time; its thread is left running";
        return;
    }
    delete m_workerThread;
}

bool ZemloControl::isConnected() const
{
    return m_cache->bConnected;
}

SHARED_ZEMLO_MESSAGE ZemloControl::newRequest(ZEMLO_COMMAND_ENUM command)
{
    return ZEMLO_MESSAGE_STRUCT::create(command);
}

void ZemloControl::logZemlo(int severity, int mesgId, int element, const QString& text)
{
    m_log->logEvent(SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM, SysMsgsEnums::SYS_MSG_SEVERITY(severity),
                    SysMsgsEnums::SYS_MSG_ID(mesgId), element, text);
}

ZemloStatus::View ZemloControl::view() const
{
    ZemloStatus::View v;
    v.freqVolt = m_cache->spFreqVolt.data();
    v.compSensors = m_cache->spCompSensors.data();
    v.status = m_cache->spStatus.data();
    v.state = m_cache->spState.data();
    v.errors = m_cache->spErrors.data();
    v.barrelData = m_cache->spBarrelData.data();
    v.merch = m_cache->spMerchStatus.data();
    return v;
}

// --- requests ---------------------------------------------------------------

void ZemloControl::pageRequest(const SHARED_ZEMLO_MESSAGE& request)
{
    m_pendingUiCommand = request->eCommand;
    m_pendingUiRequest = request->nRequestId;
    emit zemloRequest(request);
}

void ZemloControl::setBarrelFunction(ZEMLO_COMMAND_ENUM command, int nBarrel, bool bOn)
{
    SHARED_ZEMLO_MESSAGE request = newRequest(command);
    request->nBarrel = nBarrel;
    request->bOn = bOn;
    pageRequest(request);
}

void ZemloControl::setBarrelOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_BARREL, nBarrel, bOn);
}

void ZemloControl::setDefrostOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_DEFROST, nBarrel, bOn);
}

void ZemloControl::setSpinOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_SPIN, nBarrel, bOn);
}

void ZemloControl::setPurgeOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_PURGE, nBarrel, bOn);
}

void ZemloControl::setFillOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_FILL, nBarrel, bOn);
}

void ZemloControl::setBrixOn(int nBarrel, bool bOn)
{
    setBarrelFunction(ZCE_SET_BRIX, nBarrel, bOn);
}

void ZemloControl::calMotor(int nBarrel, bool bStart)
{
    setBarrelFunction(ZCE_CAL_MOTOR, nBarrel, bStart);
}

void ZemloControl::resetErrors()
{
    m_cache->spErrors.reset();
    emit errorsChanged();
    pageRequest(newRequest(ZCE_RESET_ERRORS));
}

bool ZemloControl::requestConfig()
{
    pageRequest(newRequest(ZCE_GET_ALL_CONFIG));
    return true;
}

bool ZemloControl::getConfig(ZemloConfigQml* pConfig)
{
    if (!pConfig)
        return false;
    const ZEMLO_CONFIG_CLASS* config = m_cache->spConfig.data();
    const ZEMLO_OPTION_CLASS* option = m_cache->spOption.data();
    if (config) {
        pConfig->setNumCompressors(config->numCompressors);
        pConfig->setNumBarrels(config->numBarrels);
        pConfig->setCompLowSensEn(toList(config->compLowSensEn));
        pConfig->setCompHighSensEn(toList(config->compHighSensEn));
        pConfig->setViscositySetPoint(toList(config->viscositySetPoint));
        pConfig->setMotorType(toList(config->motorType));
    }
    if (option) {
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
    m_cache = ZEMLO_MESSAGE_STRUCT::create(ZCE_NONE);
}

void ZemloControl::startCableTest()
{
    if (m_testThread->isRunning()) {
        qDebug() << "ZemloControl::startCableTest already running";
        return;
    }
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
    emit abortTest();
}

void ZemloControl::zemloFinished()
{
    qDebug() << "ZemloControl::zemloFinished";
}

// --- accessors --------------------------------------------------------------

QStringList ZemloControl::getVersions()
{
    const ZEMLO_VERSIONS_CLASS* v = m_cache->spVersions.data();
    if (!v)
        return QStringList{QStringLiteral("n/a"), QStringLiteral("n/a"), QStringLiteral("n/a"), QStringLiteral("n/a")};
    return {v->uiBoard, v->ioBoard, v->motorBoard, v->statusBoard};
}

QVariantMap ZemloControl::getSysStatus()
{
    const ZEMLO_STATUS_CLASS* s = m_cache->spStatus.data();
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
    const ZEMLO_STATUS_CLASS* s = m_cache->spStatus.data();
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
    const ZEMLO_STATE_CLASS* s = m_cache->spState.data();
    if (!s)
        return {};
    QList<int> state{s->sysState};
    for (int i = 0; i < 4; ++i)
        state << s->barrelState.value(i, E::ZBS_UNKNOWN);
    return state;
}

QList<int> ZemloControl::getBarrelData(int nBarrelNum)
{
    const auto* d = m_cache->spBarrelData.data();
    // A barrel the data does not hold reads like missing data.
    if (!d || nBarrelNum < 0 || nBarrelNum >= d->size())
        return {};
    return {d->at(nBarrelNum).viscosity, d->at(nBarrelNum).temperature};
}

QList<int> ZemloControl::getErrors()
{
    QList<int> errors;
    if (const auto* e = m_cache->spErrors.data()) {
        for (const E::ZEMLO_ERROR_ENUM code : *e) {
            if (code != E::ZERR_STATUS_COMM)
                errors << code;
        }
    }
    return errors;
}

QList<int> ZemloControl::getFreqVolt()
{
    const ZEMLO_FREQ_VOLT_CLASS* fv = m_cache->spFreqVolt.data();
    if (!fv)
        return {-1, -1};
    return {fv->freq, fv->volt};
}

QList<int> ZemloControl::getCompSensors()
{
    const ZEMLO_COMP_CLASS* c = m_cache->spCompSensors.data();
    if (!c)
        return {-2, -2};
    return {c->lowValid.value(0) ? c->lowValue.value(0, -1) : -1,
            c->highValid.value(0) ? c->highValue.value(0, -1) : -1};
}

QVariant ZemloControl::getRtc()
{
    const QDateTime* rtc = m_cache->spRtc.data();
    if (!rtc || !rtc->isValid())
        return QVariant();
    return *rtc;
}

// --- results ----------------------------------------------------------------

void ZemloControl::zemloNotify(SHARED_ZEMLO_MESSAGE msg)
{
    if (!msg)
        return;
    const ZEMLO_MESSAGE_STRUCT& result = *msg;

    // 1. Connection.
    if (m_firstRun || result.bConnected != m_cache->bConnected) {
        m_cache->bConnected = result.bConnected;
        m_firstRun = false;
        if (result.bConnected) {
            qDebug() << "ZemloControl: Start collecting totals";
            m_totalsIndex = E::ZTE_COUNT;
            m_totalsStarted = true;
            totalsTimeout();
        } else if (m_totalsStarted) {
            qDebug() << "ZemloControl: Stop collecting totals";
            m_totalsStarted = false;
            m_totalsTimer.stop();
            m_totalsIndex = E::ZTE_COUNT;
        }
        emit isConnectedChanged();
    }

    // 2. to 8. A failed result changes nothing.
    if (result.bSuccess) {
        if (result.eCommand == ZCE_GET_TOTAL) {
            handleTotal(result);
        } else {
            logChanges(result);
            bool first = false;
            if (storeResult(result, &first)) {
                const bool frequent = result.eCommand == ZCE_GET_FREQ_VOLT
                    || result.eCommand == ZCE_GET_COMPRESSOR_SENSOR || result.eCommand == ZCE_GET_BARREL_DATA;
                if (!frequent || first)
                    sendSnapshot();
                followUp(result);
            }
        }
    }

    // 9. Merchandiser status.
    if (result.eCommand == ZCE_GET_MERCH_STATUS || result.eCommand == ZCE_GET_ENH_STATUS)
        merchFollowUp(result);

    // 10. The pages' request, answered by its own result only (an earlier
    // request of the same command is not taken for it).
    if (m_pendingUiCommand != ZCE_NONE && m_pendingUiCommand == result.eCommand
        && m_pendingUiRequest == result.nRequestId) {
        m_pendingUiCommand = ZCE_NONE;
        emit requestComplete(result.bSuccess);
    }
}

void ZemloControl::logChanges(const ZEMLO_MESSAGE_STRUCT& result)
{
    if (result.eCommand == ZCE_GET_STATE && result.spState) {
        const ZEMLO_STATE_CLASS& now = *result.spState;
        const ZEMLO_STATE_CLASS* before = m_cache->spState.data();
        if (!before || before->sysState != now.sysState)
            logZemlo(kSevInfo, ZemloStatus::sysStateMessage(now.sysState), -1);
        for (int i = now.barrelState.size() - 1; i >= 0; --i) {
            if (!before || i >= before->barrelState.size() || before->barrelState.at(i) != now.barrelState.at(i))
                logZemlo(kSevInfo, ZemloStatus::barrelStateMessage(now.barrelState.at(i)), i + 1);
        }
    } else if (result.eCommand == ZCE_GET_STATUS && result.spStatus) {
        const ZEMLO_STATUS_CLASS& now = *result.spStatus;
        const ZEMLO_STATUS_CLASS* before = m_cache->spStatus.data();
        for (int c = 0; c < 2 && c < now.compOn.size(); ++c) {
            if (!before || c >= before->compOn.size() || before->compOn.at(c) != now.compOn.at(c))
                logZemlo(kSevTrace, kMesgCompOn, c + 1, onOff(now.compOn.at(c)));
        }
        for (int f = 0; f < 4; ++f) {
            if (!before || sysFlag(*before, f) != sysFlag(now, f))
                logZemlo(kSevTrace, kMesgSysFlags[f], -1, onOff(sysFlag(now, f)));
        }
        for (int b = 0; b < now.barrels.size(); ++b) {
            const ZEMLO_BARREL_STATUS_CLASS& flags = now.barrels.at(b);
            const bool had = before && b < before->barrels.size();
            for (int f = 0; f < 8; ++f) {
                if (!had || barrelFlags(before->barrels.at(b), f) != barrelFlags(flags, f))
                    logZemlo(kSevTrace, kMesgBarrelFlags[f], b + 1, onOff(barrelFlags(flags, f)));
            }
        }
    }
}

bool ZemloControl::storeResult(const ZEMLO_MESSAGE_STRUCT& r, bool* first)
{
    ZEMLO_MESSAGE_STRUCT& c = *m_cache;
    switch (r.eCommand) {
    case ZCE_GET_VERSION:
        if (!replace(c.spVersions, r.spVersions, first))
            return false;
        emit versionsChanged();
        return true;
    case ZCE_GET_RT_CLOCK:
        if (!replace(c.spRtc, r.spRtc, first))
            return false;
        emit rtcChanged();
        return true;
    case ZCE_GET_FREQ_VOLT:
        if (!replace(c.spFreqVolt, r.spFreqVolt, first))
            return false;
        emit freqVoltChanged();
        return true;
    case ZCE_GET_COMPRESSOR_SENSOR:
        if (!replace(c.spCompSensors, r.spCompSensors, first))
            return false;
        emit compSensorsChanged();
        return true;
    case ZCE_GET_STATUS:
        if (!replace(c.spStatus, r.spStatus, first))
            return false;
        emit statusChanged();
        return true;
    case ZCE_GET_STATE:
        if (!replace(c.spState, r.spState, first))
            return false;
        emit stateChanged();
        return true;
    case ZCE_GET_CONFIG:
        if (!replace(c.spConfig, r.spConfig, first))
            return false;
        emit configChanged();
        return true;
    case ZCE_GET_OPTION:
        if (!replace(c.spOption, r.spOption, first))
            return false;
        emit configChanged();
        return true;
    case ZCE_GET_ERRORS:
        if (!replace(c.spErrors, r.spErrors, first))
            return false;
        emit errorsChanged();
        return true;
    case ZCE_GET_ERROR_LOG:
        if (!replace(c.spErrorLog, r.spErrorLog, first))
            return false;
        emit errorsChanged();
        return true;
    case ZCE_GET_BARREL_DATA:
        if (!replace(c.spBarrelData, r.spBarrelData, first))
            return false;
        emit barrelDataChanged();
        return true;
    case ZCE_GET_MERCH_STATUS:
        if (!replace(c.spMerchStatus, r.spMerchStatus, first))
            return false;
        emit merchStatusChanged();
        return true;
    default:
        return false;
    }
}

void ZemloControl::followUp(const ZEMLO_MESSAGE_STRUCT& r)
{
    switch (r.eCommand) {
    case ZCE_GET_STATUS: {
        const ZEMLO_STATUS_CLASS& s = *m_cache->spStatus;
        bool dispensing = false;
        for (int b = 0; b < 4 && b < s.barrels.size(); ++b)
            dispensing = dispensing || s.barrels.at(b).dispensingProd;
        if (!s.defrostActive && dispensing) {
            qDebug() << "DISPENSING???";
            IdleTimer::getInstance()->restart();
        }
        if (!m_merchRequestPending)
            sendMerchStatus();
        break;
    }
    case ZCE_GET_STATE:
    case ZCE_GET_ERRORS:
        if (!m_merchRequestPending)
            sendMerchStatus();
        break;
    case ZCE_GET_VERSION: {
        const ZEMLO_VERSIONS_CLASS& v = *m_cache->spVersions;
        m_table->saveConfig(ZCFG_SW_MTR, v.motorBoard);
        m_table->saveConfig(ZCFG_SW_IO, v.ioBoard);
        m_table->saveConfig(ZCFG_SW_LCD, v.uiBoard);
        m_table->saveConfig(ZCFG_SW_STAT, m_systemType == UiConfig::ZEMLO ? QStringLiteral("n/i") : v.statusBoard);
        break;
    }
    case ZCE_GET_RT_CLOCK: {
        const QDateTime& controller = *m_cache->spRtc;
        // A board with a dead clock answers with a date that cannot be
        // right: it has no offset and is no clock jump.
        if (!controller.isValid()) {
            qDebug() << "zemloControl:: ZCE_GET_RT_CLOCK invalid controller clock";
            break;
        }
        const qint64 offset = QDateTime::currentDateTime().secsTo(controller);
        const std::optional<qint64> previous = m_clockOffset;
        m_clockOffset = offset;
        qDebug().noquote() << "zemloControl:: ZCE_GET_RT_CLOCK " + controller.toString(Qt::ISODate)
                + ", offset = " + QString::number(offset);
        if (previous && qAbs(offset - *previous) > 5) {
            m_log->logMessage(SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM, SysMsgsEnums::SM_SEV_CRITICAL,
                              SysMsgsEnums::SM_STATE_EVENT, SysMsgsEnums::SYS_MSG_ID(kMesgRtc),
                              QString::number(controller.toSecsSinceEpoch()) + QLatin1Char(',')
                                  + QString::number(offset),
                              nullptr);
        }
        break;
    }
    case ZCE_GET_CONFIG: {
        const ZEMLO_CONFIG_CLASS& c = *m_cache->spConfig;
        m_table->saveConfig(ZCFG_BRL_CNT, c.numBarrels);
        m_table->saveConfig(ZCFG_CMP_CNT, c.numCompressors);
        m_table->saveConfig(ZCFG_C1_LO_ON, int(c.compLowSensEn.value(0)));
        m_table->saveConfig(ZCFG_C2_LO_ON, int(c.compLowSensEn.value(1)));
        m_table->saveConfig(ZCFG_C1_HI_ON, int(c.compHighSensEn.value(0)));
        m_table->saveConfig(ZCFG_C2_HI_ON, int(c.compHighSensEn.value(1)));
        const ZEMLO_CONFIG_ENUM motors[] = {ZCFG_MTR1_TYPE, ZCFG_MTR2_TYPE, ZCFG_MTR3_TYPE, ZCFG_MTR4_TYPE};
        const ZEMLO_CONFIG_ENUM viscosities[] = {ZCFG_VISC_SET_1, ZCFG_VISC_SET_2, ZCFG_VISC_SET_3, ZCFG_VISC_SET_4};
        for (int i = 0; i < 4; ++i)
            m_table->saveConfig(motors[i], c.motorType.value(i));
        for (int i = 0; i < 4; ++i)
            m_table->saveConfig(viscosities[i], c.viscositySetPoint.value(i));
        UiConfig* config = UiConfig::getInstance();
        if (c.numBarrels != config->getNumBarrels()) {
            // Only a barrel count a dispenser can have reaches the pages.
            if (c.numBarrels < 1 || c.numBarrels > 4) {
                qWarning() << "ZCE_GET_CONFIG num barrels not applied, out of range:" << c.numBarrels;
            } else {
                qDebug() << "ZCE_GET_CONFIG num barrels changed:" << c.numBarrels;
                config->setNumBarrels(c.numBarrels);
                config->saveToDb();
            }
        }
        break;
    }
    case ZCE_GET_OPTION: {
        const ZEMLO_OPTION_CLASS& o = *m_cache->spOption;
        m_table->saveConfig(ZCFG_TEMP_TYPE, o.tempFormat);
        m_table->saveConfig(ZCFG_DATE_TYPE, o.dateFormat);
        m_table->saveConfig(ZCFG_TIME_TYPE, o.timeFormat);
        m_table->saveConfig(ZCFG_POS_ON, o.merchLight);
        const ZEMLO_CONFIG_ENUM types[] = {ZCFG_B1_TYPE, ZCFG_B2_TYPE, ZCFG_B3_TYPE, ZCFG_B4_TYPE};
        for (int i = 0; i < 4; ++i)
            m_table->saveConfig(types[i], o.syrupType.value(i));
        break;
    }
    case ZCE_GET_ERROR_LOG:
        processErrorLog();
        break;
    default:
        break;
    }
}

void ZemloControl::handleTotal(const ZEMLO_MESSAGE_STRUCT& r)
{
    m_table->saveTotal(int(r.eTotal), r.ulTotalValue);
    if (int(r.eTotal) != m_totalsIndex)
        return;
    ++m_totalsIndex;
    if (m_totalsIndex > E::ZTE_COUNT - 1) {
        m_totalsTimer.setSingleShot(false);
        m_totalsTimer.start(m_totalsRateMs);
        return;
    }
    m_totalsTimer.start(m_totalsRetryMs);
    SHARED_ZEMLO_MESSAGE request = newRequest(ZCE_GET_TOTAL);
    request->eTotal = E::ZEMLO_TOTALS_ENUM(m_totalsIndex);
    emit zemloRequest(request);
}

void ZemloControl::totalsTimeout()
{
    if (m_totalsIndex == E::ZTE_COUNT) {
        m_totalsIndex = 0;
        m_totalsTimer.setSingleShot(false);
        m_totalsTimer.start(m_totalsRetryMs);
    }
    SHARED_ZEMLO_MESSAGE request = newRequest(ZCE_GET_TOTAL);
    request->eTotal = E::ZEMLO_TOTALS_ENUM(m_totalsIndex);
    emit zemloRequest(request);
}

void ZemloControl::requestEnhancedStatus()
{
    ++m_limitedAttempts;
    m_merchRequestPending = true;
    emit zemloRequest(newRequest(ZCE_GET_ENH_STATUS));
}

void ZemloControl::merchFollowUp(const ZEMLO_MESSAGE_STRUCT& r)
{
    if (m_cache->spMerchStatus) {
        ZemloStatus::MerchCodes cached;
        ZemloStatus::View merchOnly;
        merchOnly.merch = m_cache->spMerchStatus.data();
        ZemloStatus::merchCodes(merchOnly, &cached);
        qDebug().noquote() << "zemloControl:: *MERCH_STATUS " + ZemloStatus::merchCodesText(cached);
    }
    if (r.eCommand == ZCE_GET_MERCH_STATUS && r.bConnected) {
        // One enhanced read at a time: the one still waiting brings the
        // newest status too.
        if (!m_merchRequestPending)
            requestEnhancedStatus();
        return;
    }
    m_merchRequestPending = false;
    sendMerchStatus();
    if ((r.eCommand == ZCE_GET_MERCH_STATUS || (!r.bSuccess && m_limitedAttempts <= 2)) && r.bConnected)
        requestEnhancedStatus();
    else
        m_limitedAttempts = 0;
}

void ZemloControl::processErrorLog()
{
    const auto* log = m_cache->spErrorLog.data();
    if (!log)
        return;
    for (const ZEMLO_ERROR_CLASS& entry : *log) {
        if (entry.error == E::ZERR_STATUS_COMM && m_systemType != UiConfig::ZEMLOGATEWAY)
            continue;
        const ZemloStatus::ErrorMessage id = ZemloStatus::errorMessage(entry.error);
        SYS_MESG_STRUCT message;
        message.time = QDateTime();
        message.severity = SysMsgsEnums::SM_SEV_CRITICAL;
        message.module = SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM;
        message.mesgId = SysMsgsEnums::SYS_MSG_ID(id.mesgId);
        message.element = id.element;
        message.state = SysMsgsEnums::SM_STATE_ACTIVE;
        message.text = QString::number(entry.setTime.toSecsSinceEpoch());
        m_log->logUniqueMesg(message);
        if (!entry.clearTime.isNull()) {
            message.state = SysMsgsEnums::SM_STATE_RESOLVED;
            message.text = QString::number(entry.clearTime.toSecsSinceEpoch());
            m_log->logUniqueMesg(message);
        }
    }
}

// --- merchandiser status and snapshot ---------------------------------------

void ZemloControl::sendMerchStatus()
{
    if (m_demo)
        return;
    ZemloStatus::MerchCodes codes;
    if (!ZemloStatus::merchCodes(view(), &codes)) {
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
    Event* event = Event::getInstance();
    if (!event->udsReady())
        return;
    event->sendSnapshot(ZemloStatus::snapshotText(view(), QDateTime::currentSecsSinceEpoch()));
}

void ZemloControl::iotConnected(bool bState)
{
    if (bState)
        sendSnapshot();
}
