// The controller worker's port search and connection, and the start and
// status of the merchandiser link.
#include "zemlothread.h"

#include "systemmessagesext.h"
#include "tabledictionary.h"
#include "uiconfig.h"

#include <QDebug>
#include <QMetaEnum>
#include <QThread>

namespace {

// Dictionary key of the controller's last port. The search tries it first, and startMerchThread()
// passes it to the merchandiser link.
const QString kUiPortKey = QStringLiteral("zemloUiPort");

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

template <typename E>
QString enumName(int value)
{
    // valueToKey gives null for a value the enum lacks, and the number is printed instead.
    const char* key = QMetaEnum::fromType<E>().valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

QString describe(const ZEMLO_COM_PORT_STRUCT& p)
{
    return QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8")
        .arg(p.portName)
        .arg(p.baud)
        .arg(enumName<QSerialPort::DataBits>(p.dataBits), enumName<QSerialPort::StopBits>(p.stopBits),
             enumName<QSerialPort::Parity>(p.parity), enumName<QSerialPort::FlowControl>(p.flowControl))
        .arg(p.maxRxWait)
        .arg(p.minTxInterval);
}

} // namespace

// --- connection ----------------------------------------------------------------

bool ZemloThread::open(SHARED_ZEMLO_MESSAGE)
{
    // Read once, so the whole open either logs or stays quiet, even if another worker changes the
    // flag meanwhile.
    const bool logOnce = s_logOnce.load();
    if (logOnce)
        logLine(QStringLiteral("ZemloThread::open"));

    // A connection that still answers is kept.
    if (m_com.isOpen() && connected()) {
        // A copy, because open(port, …) writes the settings back into m_portSettings. Name and
        // baud match, so it only checks the versions without reopening.
        ZEMLO_COM_PORT_STRUCT stored = m_portSettings;
        if (open(stored, logOnce))
            return true;
    }
    // A failed check is followed by a search, unless a stop was asked for.
    if (stopping())
        return false;

    const QString saved = TableDictionary::getDictionaryValue(kUiPortKey);
    // Starts at the saved port. Each name is tried with m_candidate's settings, and the search
    // gives up when stopping() turns true.
    const QString opened = m_portSearch.search(
        saved, logOnce,
        [this, logOnce](const QString& name) {
            ZEMLO_COM_PORT_STRUCT candidate = m_candidate;
            candidate.portName = name;
            return open(candidate, logOnce);
        },
        [this] { return stopping(); });
    // Only a port found is saved, so a failed search keeps the last good port for the next try.
    if (!opened.isEmpty())
        TableDictionary::setDictionaryValue(kUiPortKey, opened);
    if (stopping())
        return false;

    const bool result = !opened.isEmpty();
    if (result) {
        // Resolves a pending communication error; else a one-off event.
        m_log->logMessage(SysMsgsEnums::SM_MOD_WRENCHDECK, SysMsgsEnums::SM_SEV_CRITICAL,
                          SysMsgsEnums::SM_STATE_EVENT, SysMsgsEnums::SM_ID_ZEMLO_ER_SYSTEM_COMM_232, opened);
        logLine(QStringLiteral("ZemloThread COMM ERROR"));
        deriveMerchStatus();
    } else if (logOnce) {
        m_log->logMessage(SysMsgsEnums::SM_MOD_WRENCHDECK, SysMsgsEnums::SM_SEV_CRITICAL,
                          SysMsgsEnums::SM_STATE_ACTIVE, SysMsgsEnums::SM_ID_ZEMLO_ER_SYSTEM_COMM_232,
                          m_portSettings.portName);
        reportDisconnected();
        logLine(QStringLiteral("ZemloThread COMM ERROR"));
        deriveMerchStatus();
    }
    // Set from this search's result.
    s_logOnce = result;
    return result;
}

bool ZemloThread::open(ZEMLO_COM_PORT_STRUCT& port, bool bLog)
{
    const bool quiet = !bLog;
    bool ok = true;
    // Same name and baud on an open port: no reopen. The version read alone shows whether the
    // controller still answers.
    if (m_com.isOpen() && m_portSettings.portName == port.portName && m_portSettings.baud == port.baud) {
        if (bLog)
            logLine(QStringLiteral("ZemloThread::open checking connection ") + describe(port));
    } else {
        if (bLog)
            logLine(QStringLiteral("ZemloThread::open port: ") + describe(port));
        m_com.close(quiet);
        // Any port open before is closed first, so at most one is open.
        ok = m_com.open(port, quiet);
    }
    // The version read is the test that a controller answers on this port.
    ZEMLO_VERSIONS_CLASS versions;
    if (ok)
        ok = m_com.getVersions(versions, quiet);

    if (ok) {
        logLine(QStringLiteral("ZemloThread:: Zemlo UI Version: %1, %2, %3, %4")
                    .arg(versions.uiBoard, versions.ioBoard, versions.motorBoard, versions.statusBoard));
        logLine(QStringLiteral("ZemloThread:: connected: ") + describe(port));
        logLine(QStringLiteral("ZemloThread::CONNECTED ") + port.portName);
        // From here connected() is true.
        m_portSettings = port;
        // Reset, so the next loss is reported again.
        m_disconnectReported = false;
        emit notify(report(ZCE_NONE, true, true));
        // The merchandiser link must leave this port alone.
        emit uiPortInUse(port.portName);
        return true;
    }

    m_com.close(quiet);
    // A candidate port that never was the connection fails without a report.
    if (!connected())
        return false;
    if (bLog)
        logLine(QStringLiteral("ZemloThread::DISCONNECTED ") + m_portSettings.portName);
    // Clearing the name makes connected() false before the report.
    m_portSettings.portName.clear();
    reportDisconnected();
    return false;
}

void ZemloThread::reportDisconnected()
{
    // One report per loss: the failed check and the failed search that
    // follows it are the same event.
    if (m_disconnectReported)
        return;
    m_disconnectReported = true;
    emit notify(report(ZCE_NONE, false, false));
    // A loss also ends the API's waiting requests as failed.
    dropRequests();
}

void ZemloThread::dropRequests()
{
    // What was asked of the board that is gone ends here, as failed: run on
    // the next connection it would act long after its page was told that it
    // failed. The running sequence answers its request itself.
    m_runner.abandon();
    // Only the page queue is dropped; the state machine's reads and the tail stay.
    QList<SHARED_ZEMLO_MESSAGE> waiting;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Swapped under the lock and reported outside it, since a slot of notify that queues a
        // request would take the same mutex.
        waiting.swap(m_pageQueue);
    }
    for (const SHARED_ZEMLO_MESSAGE& request : qAsConst(waiting)) {
        request->bSuccess = false;
        request->bConnected = false;
        emit notify(request);
    }
}

// --- merchandiser link ---------------------------------------------------------------

void ZemloThread::startMerchThread()
{
    // The controller's port of the last connection is not the merchandiser's.
    const QString saved = TableDictionary::getDictionaryValue(kUiPortKey);
    // A link that fails to start stops the worker.
    if (!m_merch.start(saved, [this] { return stopping(); }))
        m_stop = true;
}

void ZemloThread::endMerchThread()
{
    m_merch.end();
}

void ZemloThread::merchandiserRunning(QString strPort)
{
    m_merch.merchandiserRunning(strPort);
}

void ZemloThread::merchandiserDisconnected()
{
    m_merch.merchandiserDisconnected();
}

void ZemloThread::merchTimeout()
{
    m_merch.merchTimeout();
}

void ZemloThread::merchandiserState(MERCH_STATUS_CLASS sMerchStatus)
{
    m_merch.merchandiserState(sMerchStatus);
}

void ZemloThread::deriveMerchStatus()
{
    m_merch.update(connected(), m_systemType == UiConfig::ZEMLOGATEWAY);
    // The status read waits at most once in the tail.
    queueFollowUp(ZCE_GET_MERCH_STATUS);
}

bool ZemloThread::getMerchStat(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spMerchStatus = QSharedPointer<MERCH_STATUS_CLASS>::create();
    // Copies the supervisor's current status. It always succeeds and never touches the port.
    pMesg->spMerchStatus->sysStatus = m_merch.current().sys;
    pMesg->spMerchStatus->barrels = m_merch.current().barrels;
    return true;
}
