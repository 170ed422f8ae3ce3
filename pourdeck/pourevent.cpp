/*
 * Implements the pour program's process-wide bus endpoint. Construction registers the service
 * name, exports the scriptable members, asks whether the hardware manager's name has an owner, and
 * subscribes peer signals to slots. The slots show or hide m_viewer or re-emit the peer signals
 * for the pages. The show and hide slots share the re-activate timer, which asks the window for
 * activation once a second while it runs. Hardware calls go through PeerCall, either blocking or
 * as pending calls whose replies the static answer helpers read. The pour command and the
 * availability check serialize on m_mutex.
 */
#include "pourevent.h"

#include "busquitcheck.h"
#include "peercall.h"
#include "systemmessage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QThread>

#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.tidewell.pourdeck");
const QString kWrenchdeck = QStringLiteral("org.tidewell.wrenchdeck");
const QString kValvekeep = QStringLiteral("org.tidewell.valvekeep");
const QString kReelcast = QStringLiteral("org.tidewell.reelcast");
const QString kRoot = QStringLiteral("/");

const int kReactivateIntervalMs = 1000;
// Only an unsigned answer equal to this value confirms a pour; any other value, 0 included, counts
// as unconfirmed.
const uint kPourConfirmed = 3;
// With 2 attempts, pour makes at most two uiMFVPour calls, pausing after each unconfirmed one.
const int kPourAttempts = 2;

QList<QVariant> pourArguments(const POUR_INFO& info)
{
    // Order on the wire is pourTime, valves, num; a stopPour of board 2 sends {0, 0, 2}.
    return {info.pourTime, info.valves, info.num};
}

} // namespace

Event* Event::s_instance = nullptr;

Event* Event::createInstance()
{
    // A second call returns the existing instance without touching the bus again.
    if (!s_instance)
        s_instance = new Event;
    return s_instance;
}

Event* Event::instance()
{
    return s_instance;
}

void Event::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

Event::Event()
{
    m_reactivateTimer.setInterval(kReactivateIntervalMs);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // A failed registration is only logged; the object is still exported and subscribed.
    if (!bus.registerService(kService))
        qCritical().noquote() << "DBUS SERVICE NOT REGISTERED: " + bus.lastError().message();
    // Only Q_SCRIPTABLE signals and slots are exported, so the other public slots cannot be called
    // over the bus.
    if (!bus.registerObject(kRoot, this,
                            QDBusConnection::ExportScriptableSignals | QDBusConnection::ExportScriptableSlots))
        qCritical().noquote() << "DBUS OBJECT NOT REGISTERED: " + bus.lastError().message();

    QElapsedTimer clock;
    clock.start();
    // Whether the manager is on the bus is the bus's own answer, within the
    // program's bound.
    const bool present = PeerCall::hasOwner(kValvekeep, valvekeepCallTimeoutMs);
    // The log line carries the elapsed time of the owner check, which waits at most
    // valvekeepCallTimeoutMs.
    qDebug().noquote() << QStringLiteral("[%1 ms] Connected org.tidewell.valvekeep: %2")
                              .arg(clock.elapsed())
                              .arg(present ? "true" : "false");

    // A subscription names the sender's well-known name: the bus delivers
    // only what the owner of that name sent.
    bus.connect(kReelcast, kRoot, kReelcast, QStringLiteral("showWrenchdeck"), this,
                SLOT(showWrenchdeckReceived()));
    bus.connect(kValvekeep, kRoot, kValvekeep, QStringLiteral("boardMFVAvailable"), this,
                SLOT(boardMFVAvailable(uint, uint)));
    bus.connect(kWrenchdeck, kRoot, kWrenchdeck, QStringLiteral("showPourdeck"), this, SLOT(showPourdeck()));
    // This subscribes to this process's own name, so a quitApp signal sent by the owner of
    // kService also reaches quitApp.
    bus.connect(kService, kRoot, kService, QStringLiteral("quitApp"), this, SLOT(quitApp()));
    bus.connect(kWrenchdeck, kRoot, kWrenchdeck, QStringLiteral("showWrenchdeck"), this,
                SLOT(showWrenchdeckReceived()));
    bus.connect(kWrenchdeck, kRoot, kWrenchdeck, QStringLiteral("zemloState"), this,
                SLOT(zemloState(uint, uint, uint, uint, uint)));
    // Connected straight to a signal, so demoMode reaches the pages with no slot in between.
    bus.connect(kWrenchdeck, kRoot, kWrenchdeck, QStringLiteral("demoMode"), this, SIGNAL(demoMode(bool)));
}

Event::~Event() = default;

void Event::setViewer(QQuickWindow* viewer)
{
    m_viewer = viewer;
    // Qt::UniqueConnection keeps a second setViewer with the same window from adding a second
    // requestActivate connection.
    connect(&m_reactivateTimer, &QTimer::timeout, viewer, &QWindow::requestActivate, Qt::UniqueConnection);
    m_reactivateTimer.start();
}

void Event::setUIFlags(UI_FLAGS flags)
{
    m_uiFlags = flags;
}

bool Event::areYouAlive()
{
    return true;
}

void Event::showPourdeck()
{
    // The window first, then the page's reload (which never waits for the
    // store: a locked one leaves the page as it was until it can read).
    if (m_viewer) {
        // Only portion control goes full screen; otherwise the window keeps the state left by the
        // last hide, which is WindowNoState.
        if (m_uiFlags == UI_FLAGS_PORTION_CONTROL)
            m_viewer->setWindowState(Qt::WindowFullScreen);
        m_viewer->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_viewer->setVisible(true);
    }
    // Restarted even without a viewer; the timer then fires with nothing connected.
    m_reactivateTimer.start();
    emit refreshPourdeck();
}

void Event::showWrenchdeckReceived()
{
    // Stopped first, so the hidden window is not asked for activation while the other program is
    // in front.
    m_reactivateTimer.stop();
    if (m_viewer) {
        m_viewer->setWindowState(Qt::WindowNoState);
        m_viewer->setFlags(Qt::FramelessWindowHint);
        m_viewer->setVisible(false);
    }
    emit clearMenuResources();
}

void Event::menuClicked()
{
    // The re-activate timer keeps running: the next showPourdeck brings the
    // window back.
    if (m_viewer) {
        m_viewer->setWindowState(Qt::WindowNoState);
        m_viewer->setFlags(Qt::FramelessWindowHint);
        m_viewer->setVisible(false);
    }
    qDebug() << "load service menu";
    // Emits the exported signal on the bus, so the service program can take over the screen.
    emit showWrenchdeck();
    emit clearMenuResources();
}

void Event::userActive()
{
    emit activity();
}

void Event::mainIsRunning()
{
    emit mainRunning();
}

void Event::zemloState(uint status, uint b1, uint b2, uint b3, uint b4)
{
    emit qmlZemloState(status, b1, b2, b3, b4);
}

void Event::boardMFVAvailable(uint address, uint available)
{
    emit qmlMFVAvailable(address, available);
}

void Event::quitApp()
{
    // When the check refuses, the request is dropped. Otherwise shutTheAppDown reaches the
    // application's quitApp, which the application object connects.
    if (!BusQuitCheck::allowQuit(*this))
        return;
    emit shutTheAppDown();
}

bool Event::callValvekeep(const char* what, const QString& method, const QList<QVariant>& args,
                          uint* value, int timeoutMs)
{
    return PeerCall::unsignedAnswer(what, PeerCall::call(kValvekeep, method, args, timeoutMs), value);
}

void Event::checkMFVAvailability()
{
    // The lock is held only for sending, because the answers come back as signals.
    QMutexLocker lock(&m_mutex);
    // The answers come later as boardMFVAvailable signals.
    PeerCall::send(kValvekeep, QStringLiteral("uiGetMFVAvailability"), {}, valvekeepCallTimeoutMs);
}

bool Event::mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num)
{
    qDebug() << "Config" << waterDelayOn << waterDelayOff << num;
    uint value = 0;
    if (callValvekeep("mfvConfig", QStringLiteral("uiMFVConfig"), {waterDelayOn, waterDelayOff, num}, &value))
        qDebug() << value;
    // value stays 0 when the answer is an error, so false covers both an error and an answer of 0;
    // an answer of 5 gives true.
    return value != 0;
}

QDBusPendingCall Event::sendMfvConfig(uint waterDelayOn, uint waterDelayOff, uint num)
{
    qDebug() << "Config" << waterDelayOn << waterDelayOff << num;
    return PeerCall::send(kValvekeep, QStringLiteral("uiMFVConfig"), {waterDelayOn, waterDelayOff, num},
                          valvekeepCallTimeoutMs);
}

bool Event::mfvConfigAnswer(const QDBusMessage& reply)
{
    uint value = 0;
    if (PeerCall::unsignedAnswer("mfvConfig", reply, &value))
        qDebug() << value;
    return value != 0;
}

void Event::logPourCommand(const POUR_INFO& info)
{
    // pourTime is in tenths of a second and divided as an integer: 130 logs as 13 seconds, and 15
    // logs as 1.
    qDebug().nospace() << "Start a pour from MFV " << info.num << " for" << info.pourTime / 10
                       << " seconds from valves" << info.valves;
}

QDBusPendingCall Event::sendPour(const POUR_INFO& info)
{
    return PeerCall::send(kValvekeep, QStringLiteral("uiMFVPour"), pourArguments(info), valvekeepCallTimeoutMs);
}

bool Event::pourConfirmed(const QDBusMessage& reply)
{
    uint value = 0;
    // The value is compared only when the answer could be read as unsigned.
    return PeerCall::unsignedAnswer("pour", reply, &value) && value == kPourConfirmed;
}

bool Event::pourOnce(const POUR_INFO& info, int timeoutMs)
{
    uint value = 0;
    return callValvekeep("pour", QStringLiteral("uiMFVPour"), pourArguments(info), &value, timeoutMs)
           && value == kPourConfirmed;
}

bool Event::pour(const POUR_INFO& info)
{
    // The lock spans every attempt and pause, so an availability check from another thread waits
    // up to two call timeouts plus two pauses.
    QMutexLocker lock(&m_mutex);
    logPourCommand(info);

    for (int attempt = 1; attempt <= kPourAttempts; ++attempt) {
        if (pourOnce(info, valvekeepCallTimeoutMs))
            return true;
        // The pause also follows the last failed attempt, before the failure is reported.
        QThread::msleep(pourRetryPauseMs);
    }
    logPourNotConfirmed();
    return false;
}

void Event::logPourNotConfirmed()
{
    qDebug() << "!!! POUR COMMAND FAILED TO GET CONFIRMATION !!!";
    SystemMessage::Message message;
    // The service is taken from the application name, which the application object sets.
    message.service = SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName());
    message.type = SystemMessage::TypeError;
    message.text = QStringLiteral("Pour command not confirmed");
    message.time = QDateTime::currentDateTime();
    // Handed to the store worker: a pour thread never waits for the store.
    SystemMessage::Status::post(message);
}
