#include "zemlomerchsupervisor.h"

#include <QDebug>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

namespace {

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

} // namespace

ZemloMerchSupervisor::Status ZemloMerchSupervisor::derive(const Status& reported, bool controllerConnected,
                                                          bool gateway, bool merchPortKnown)
{
    Status s = reported;
    if (gateway) {
        s.sys = ZemloEnums::MSS_RUN_MODE;
        s.barrels = QVector<ZemloEnums::MERCH_BRL_STAT_ENUM>(4, ZemloEnums::MBS_BRL_COOL);
    }
    if (!controllerConnected || (!gateway && !merchPortKnown))
        s.sys = ZemloEnums::MSS_COMM_ERROR;
    return s;
}

ZemloMerchSupervisor::ZemloMerchSupervisor(QObject* parent)
    : QObject(parent)
    , m_waitLoop(this)
{
    qRegisterMetaType<MERCH_STATUS_CLASS>("MERCH_STATUS_CLASS");
    m_reported.barrels = QVector<ZemloEnums::MERCH_BRL_STAT_ENUM>(4, ZemloEnums::MBS_UNKNOWN);
    m_status = m_reported;
}

ZemloMerchSupervisor::~ZemloMerchSupervisor()
{
    end();
}

bool ZemloMerchSupervisor::start(const QString& uiPort, const std::function<bool()>& stopping)
{
    QObject* link = m_factory ? m_factory() : nullptr;
    if (!link) {
        logLine(QStringLiteral("ZemloThread::startMerchThread: no merchandiser link"));
        return true;
    }
    // No parent: a thread that will not end is left alive, never destroyed.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("ZemloMerchThread"));
    link->moveToThread(m_thread);

    bool ok = true;
    ok &= bool(connect(m_thread, SIGNAL(started()), link, SLOT(run())));
    ok &= bool(connect(link, SIGNAL(finished()), m_thread, SLOT(quit())));
    ok &= bool(connect(link, SIGNAL(finished()), link, SLOT(deleteLater())));
    ok &= bool(connect(link, SIGNAL(merchandiserRunning(QString)), this, SLOT(merchandiserRunning(QString))));
    ok &= bool(connect(link, SIGNAL(merchandiserDisconnected()), this, SLOT(merchandiserDisconnected())));
    ok &= bool(connect(link, SIGNAL(merchandiserState(MERCH_STATUS_CLASS)), this,
                       SLOT(merchandiserState(MERCH_STATUS_CLASS))));
    ok &= bool(connect(this, SIGNAL(uiPortInUse(QString)), link, SLOT(excludePort(QString))));
    // The link goes in its own thread as that thread ends, after every
    // event loop in it has returned (never inside a nested wait of its
    // search), so that its timers and port are closed where they live.
    connect(m_thread, &QThread::finished, link, &QObject::deleteLater, Qt::DirectConnection);
    if (!ok)
        logLine(QStringLiteral("ZemloThread::startMerchThread: the merchandiser link lacks a signal or slot"));

    // The controller's port of the last connection is not the merchandiser's;
    // told before the link's first search (its thread is not running yet).
    if (!uiPort.isEmpty())
        QMetaObject::invokeMethod(link, "excludePort", Qt::DirectConnection, Q_ARG(QString, uiPort));

    m_waiting = true;
    m_thread->start(QThread::InheritPriority);
    QTimer::singleShot(m_startWaitMs, this, &ZemloMerchSupervisor::merchTimeout);
    // Only the link's own report, its time-out or a stop end this wait.
    bool quit = false;
    if (!(stopping && stopping()) && m_waitLoop.exec() < 0)
        quit = true;
    m_waiting = false;
    return !quit;
}

void ZemloMerchSupervisor::end()
{
    if (!m_thread)
        return;
    // The link may be inside a nested wait of its search: it is deleted by
    // its thread's end (see start), not by a deleteLater posted now that
    // such a wait could run under its own feet.
    m_thread->quit();
    if (m_thread->wait(static_cast<unsigned long>(m_quitWaitMs)))
        delete m_thread;
    else
        logLine(QStringLiteral("ZemloThread: the merchandiser thread still runs after %1 ms; left running")
                    .arg(m_quitWaitMs));
    m_thread = nullptr;
}

void ZemloMerchSupervisor::merchandiserRunning(QString strPort)
{
    logLine(QStringLiteral("ZemloThread::merchandiserRunning: ") + strPort);
    m_port = strPort;
    emit portKnown(strPort);
    m_waitLoop.exit(0);
}

void ZemloMerchSupervisor::merchandiserDisconnected()
{
    // The link's first search found nothing: no reason to wait longer.
    if (m_waiting)
        m_waitLoop.exit(0);
}

void ZemloMerchSupervisor::merchTimeout()
{
    m_waitLoop.exit(0);
}

void ZemloMerchSupervisor::merchandiserState(MERCH_STATUS_CLASS sMerchStatus)
{
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels = sMerchStatus.barrels;
    barrels.resize(4);
    for (int i = sMerchStatus.barrels.size(); i < 4; ++i)
        barrels[i] = ZemloEnums::MBS_UNKNOWN;
    m_reported.sys = sMerchStatus.sysStatus;
    m_reported.barrels = barrels;
    emit stateReported();
}

void ZemloMerchSupervisor::update(bool controllerConnected, bool gateway)
{
    // From what the link last reported, never from an earlier derivation:
    // the link reports changes only.
    const Status s = derive(m_reported, controllerConnected, gateway, !m_port.isEmpty());
    if (s.sys != m_status.sys || s.barrels != m_status.barrels) {
        QStringList names;
        for (ZemloEnums::MERCH_BRL_STAT_ENUM b : qAsConst(s.barrels))
            names << enumName<ZemloEnums::MERCH_BRL_STAT_ENUM>(b);
        logLine(QStringLiteral("ZemloThread::merchandiserState %1 %2")
                    .arg(enumName<ZemloEnums::MERCH_SYS_STAT_ENUM>(s.sys), names.join(QLatin1Char(' '))));
    }
    m_status = s;
}
