#pragma once

#include "peercall.h"
#include "pourqueue.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

// The pour program's endpoint on the D-Bus session bus.
//
// Owns the name "org.tidewell.pourdeck" with one object at "/"; its
// scriptable signals (showWrenchdeck, activity, mainRunning) and its one
// scriptable slot (quitApp) are the whole exported interface. Shows and
// hides the pour window when the service program or the video player asks,
// relays the merchandiser status, demo mode and valve-board availability to
// the page, and makes the calls to the hardware manager
// "org.tidewell.valvekeep" for the pour pipeline.
//
// Process-wide: created while the application object is built (so the name
// is owned before any page loads), deleted by main after the event loop.
// Lives in the GUI thread; pour, mfvConfig and checkMFVAvailability are also
// called from the Valvekeep worker thread. The pages reach it as the context
// property `event`. (The service program has its own class of the same name
// in core/; the two are never linked into one program.)
class Event : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tidewell.pourdeck")

public:
    enum UI_FLAGS {
        UI_FLAGS_NORMAL = 0,
        UI_FLAGS_PORTION_CONTROL = 1, // the window goes full screen when shown
    };

    // The instance, created (with its bus name) when missing.
    static Event* createInstance();
    // The instance, or null before createInstance and after destroyInstance.
    static Event* instance();
    static void destroyInstance();

    // Longest wait for one answer of the hardware manager (uiMFVPour,
    // uiMFVConfig), and for the bus's answer whether the manager is there.
    // A manager that confirms a pour only once its valves are open may take
    // a second or more; the pour pipeline's worker does not wait for these
    // answers (see Valvekeep), so the bound holds nothing else up.
    static constexpr int valvekeepCallTimeoutMs = PeerCall::timeoutMs;
    // Pause after a pour attempt that was not confirmed.
    static constexpr int pourRetryPauseMs = 100;

    // The window to show, hide and keep active; not owned.
    void setViewer(QQuickWindow* viewer);
    void setUIFlags(UI_FLAGS flags);
    int uiFlags() const { return m_uiFlags; }

    // Calls on the hardware manager; see the .cpp for their replies. The
    // blocking ones wait at most valvekeepCallTimeoutMs per call.
    void checkMFVAvailability();
    bool mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    bool pour(const POUR_INFO& info);

    // The same calls without waiting, for the pour pipeline's worker: the
    // answer (or the time-out's error) comes to the returned call, and
    // mfvConfigAnswer and pourConfirmed read it as the blocking calls do.
    QDBusPendingCall sendMfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    QDBusPendingCall sendPour(const POUR_INFO& info);
    static bool mfvConfigAnswer(const QDBusMessage& reply);
    static bool pourConfirmed(const QDBusMessage& reply);
    // One uiMFVPour call, waiting at most timeoutMs for its answer.
    bool pourOnce(const POUR_INFO& info, int timeoutMs);
    // The start line of a pour command.
    static void logPourCommand(const POUR_INFO& info);
    // A pour command that stays unconfirmed after its attempts: a log line
    // and a short-log message.
    static void logPourNotConfirmed();

    Q_INVOKABLE void menuClicked();
    Q_INVOKABLE void userActive();
    Q_INVOKABLE void mainIsRunning();

signals:
    void clearMenuResources();
    void qmlMFVAvailable(uint address, uint available);
    void refreshPourdeck();
    void shutTheAppDown();
    void qmlZemloState(uint status, uint b1, uint b2, uint b3, uint b4);
    void demoMode(bool bEnabled);

    // Exported on the bus.
    Q_SCRIPTABLE void showWrenchdeck();
    Q_SCRIPTABLE void activity();
    Q_SCRIPTABLE void mainRunning();

public slots:
    bool areYouAlive();
    void showPourdeck();
    void showWrenchdeckReceived();
    void zemloState(uint status, uint b1, uint b2, uint b3, uint b4);
    void boardMFVAvailable(uint address, uint available);
    // The only method callable over the bus.
    Q_SCRIPTABLE void quitApp();

private:
    Event();
    ~Event() override;
    Q_DISABLE_COPY(Event)

    // One blocking call answered by one unsigned value; false with 0 when
    // the answer is an error or no unsigned value.
    bool callValvekeep(const char* what, const QString& method, const QList<QVariant>& args,
                       uint* value, int timeoutMs = valvekeepCallTimeoutMs);

    static Event* s_instance;

    QPointer<QQuickWindow> m_viewer;
    // Keeps the availability check and the pour command (with its retry)
    // from overlapping, whichever thread calls them.
    QMutex m_mutex;
    QTimer m_reactivateTimer;
    int m_uiFlags = UI_FLAGS_NORMAL;
};
