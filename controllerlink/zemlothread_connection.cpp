// The controller worker's port search and connection, and the start and
// status of the merchandiser link.
#include "zemlothread.h"

#include "systemmessagesext.h"
#include "tabledictionary.h"
#include "uiconfig.h"

#include <QDebug>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

namespace {

const QString kUiPortKey = QStringLiteral("zemloUiPort");

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

template <typename E>
QString enumName(int value)
{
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
    const bool logOnce = s_logOnce.load();
    if (logOnce)
        logLine(QStringLiteral("ZemloThread::open"));

    // A connection that still answers is kept.
    if (m_com.isOpen() && connected()) {
        ZEMLO_COM_PORT_STRUCT stored = m_portSettings;
        if (open(stored, logOnce))
            return true;
    }
    if (stopping())
        return false;

    const QString saved = TableDictionary::getDictionaryValue(kUiPortKey);
    const QString opened = m_portSearch.search(
        saved, logOnce,
        [this, logOnce](const QString& name) {
            ZEMLO_COM_PORT_STRUCT candidate = m_candidate;
            candidate.portName = name;
            return open(candidate, logOnce);
        },
        [this] { return stopping(); });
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
    s_logOnce = result;
    return result;
}

bool ZemloThread::open(ZEMLO_COM_PORT_STRUCT& port, bool bLog)
{
    const bool quiet = !bLog;
    bool ok = true;
    if (m_com.isOpen() && m_portSettings.portName == port.portName && m_portSettings.baud == port.baud) {
        if (bLog)
            logLine(QStringLiteral("ZemloThread::open checking connection ") + describe(port));
    } else {
        if (bLog)
            logLine(QStringLiteral("ZemloThread::open port: ") + describe(port));
        m_com.close(quiet);
        ok = m_com.open(port, quiet);
    }
    ZEMLO_VERSIONS_CLASS versions;
    if (ok)
        ok = m_com.getVersions(versions, quiet);

    if (ok) {
        logLine(QStringLiteral("ZemloThread:: Zemlo UI Version: %1, %2, %3, %4")
                    .arg(versions.uiBoard, versions.ioBoard, versions.motorBoard, versions.statusBoard));
        logLine(QStringLiteral("ZemloThread:: connected: ") + describe(port));
        logLine(QStringLiteral("ZemloThread::CONNECTED ") + port.portName);
        m_portSettings = port;
        m_disconnectReported = false;
        emit notify(report(ZCE_NONE, true, true));
        emit uiPortInUse(port.portName);
        return true;
    }

    m_com.close(quiet);
    if (!connected())
        return false;
    if (bLog)
        logLine(QStringLiteral("ZemloThread::DISCONNECTED ") + m_portSettings.portName);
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
}

// --- merchandiser link ---------------------------------------------------------------

void ZemloThread::startMerchThread()
{
    QObject* link = m_merchFactory ? m_merchFactory() : nullptr;
    if (!link) {
        logLine(QStringLiteral("ZemloThread::startMerchThread: no merchandiser link"));
        return;
    }
    // No parent: a thread that will not end is left alive, never destroyed.
    m_merchThread = new QThread();
    m_merchThread->setObjectName(QStringLiteral("ZemloMerchThread"));
    link->moveToThread(m_merchThread);

    bool ok = true;
    ok &= bool(connect(m_merchThread, SIGNAL(started()), link, SLOT(run())));
    ok &= bool(connect(link, SIGNAL(finished()), m_merchThread, SLOT(quit())));
    ok &= bool(connect(link, SIGNAL(finished()), link, SLOT(deleteLater())));
    ok &= bool(connect(link, SIGNAL(merchandiserRunning(QString)), this, SLOT(merchandiserRunning(QString))));
    ok &= bool(connect(link, SIGNAL(merchandiserDisconnected()), this, SLOT(merchandiserDisconnected())));
    ok &= bool(connect(link, SIGNAL(merchandiserState(MERCH_STATUS_CLASS)), this,
                       SLOT(merchandiserState(MERCH_STATUS_CLASS))));
    ok &= bool(connect(this, SIGNAL(uiPortInUse(QString)), link, SLOT(excludePort(QString))));
    // The link goes in its own thread as that thread ends, after every
    // event loop in it has returned (never inside a nested wait of its
    // search), so that its timers and port are closed where they live.
    connect(m_merchThread, &QThread::finished, link, &QObject::deleteLater, Qt::DirectConnection);
    if (!ok)
        logLine(QStringLiteral("ZemloThread::startMerchThread: the merchandiser link lacks a signal or slot"));

    // The controller's port of the last connection is not the merchandiser's;
    // told before the link's first search (its thread is not running yet).
    const QString saved = TableDictionary::getDictionaryValue(kUiPortKey);
    if (!saved.isEmpty())
        QMetaObject::invokeMethod(link, "excludePort", Qt::DirectConnection, Q_ARG(QString, saved));

    m_merchWaiting = true;
    m_merchThread->start(QThread::InheritPriority);
    QTimer::singleShot(m_merchStartWaitMs, this, &ZemloThread::merchTimeout);
    // Only the link's own report, its time-out or a stop end this wait.
    if (!stopping() && m_merchWaitLoop.exec() < 0)
        m_stop = true;
    m_merchWaiting = false;
}

void ZemloThread::endMerchThread()
{
    if (!m_merchThread)
        return;
    // The link may be inside a nested wait of its search: it is deleted by
    // its thread's end (see startMerchThread), not by a deleteLater posted
    // now that such a wait could run under its own feet.
    m_merchThread->quit();
    if (m_merchThread->wait(static_cast<unsigned long>(m_merchQuitWaitMs))) {
        delete m_merchThread;
    } else
        logLine(QStringLiteral("ZemloThread: the merchandiser thread still runs after %1 ms; left running")
                    .arg(m_merchQuitWaitMs));
    m_merchThread = nullptr;
}

void ZemloThread::merchandiserRunning(QString strPort)
{
    logLine(QStringLiteral("ZemloThread::merchandiserRunning: ") + strPort);
    m_merchPort = strPort;
    m_portSearch.exclude(strPort);
    m_merchWaitLoop.exit(0);
}

void ZemloThread::merchandiserDisconnected()
{
    // The link's first search found nothing: no reason to wait longer.
    if (m_merchWaiting)
        m_merchWaitLoop.exit(0);
}

void ZemloThread::merchTimeout()
{
    m_merchWaitLoop.exit(0);
}

void ZemloThread::merchandiserState(MERCH_STATUS_CLASS sMerchStatus)
{
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels = sMerchStatus.barrels;
    barrels.resize(4);
    for (int i = sMerchStatus.barrels.size(); i < 4; ++i)
        barrels[i] = ZemloEnums::MBS_UNKNOWN;
    m_merchReported = sMerchStatus.sysStatus;
    m_merchReportedBarrels = barrels;
    deriveMerchStatus();
}

void ZemloThread::deriveMerchStatus()
{
    // From what the link last reported, never from an earlier derivation:
    // the link reports changes only.
    int status = m_merchReported;
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels = m_merchReportedBarrels;
    if (m_systemType == UiConfig::ZEMLOGATEWAY) {
        status = ZemloEnums::MSS_RUN_MODE;
        barrels = QVector<ZemloEnums::MERCH_BRL_STAT_ENUM>(4, ZemloEnums::MBS_BRL_COOL);
    }
    if (!connected() || (m_systemType != UiConfig::ZEMLOGATEWAY && m_merchPort.isEmpty()))
        status = ZemloEnums::MSS_COMM_ERROR;

    if (status != m_merchStatus || barrels != m_merchBarrels) {
        QStringList names;
        for (ZemloEnums::MERCH_BRL_STAT_ENUM b : qAsConst(barrels))
            names << enumName<ZemloEnums::MERCH_BRL_STAT_ENUM>(b);
        logLine(QStringLiteral("ZemloThread::merchandiserState %1 %2")
                    .arg(enumName<ZemloEnums::MERCH_SYS_STAT_ENUM>(status), names.join(QLatin1Char(' '))));
    }
    m_merchStatus = status;
    m_merchBarrels = barrels;
    queueFollowUp(ZCE_GET_MERCH_STATUS);
}

bool ZemloThread::getMerchStat(SHARED_ZEMLO_MESSAGE pMesg)
{
    pMesg->spMerchStatus = QSharedPointer<MERCH_STATUS_CLASS>::create();
    pMesg->spMerchStatus->sysStatus = m_merchStatus;
    pMesg->spMerchStatus->barrels = m_merchBarrels;
    return true;
}
