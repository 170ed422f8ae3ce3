#pragma once

#include "peerlog.h"

#include <QDBusContext>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;

// The service program's endpoint on the D-Bus session bus and its snapshot
// server.
//
// Owns the name "org.tidewell.wrenchdeck" with one object at "/", whose
// scriptable signals and slots are the whole exported interface. Relays the
// signals of the pour program, the video player and the hardware manager as
// Qt signals, calls the hardware manager and the video player for the pages
// (each call with the program's own short bound; see PeerCall), and serves
// the local snapshot socket to one client (the connectivity agent).
// What the client sends is read and dropped; a client that does not read
// has at most kMaxSnapshotBacklog bytes waiting for it, beyond which whole
// frames are skipped until it reads again.
// Lives in the GUI thread; reached through getInstance() and, by the pages,
// as the context property `event`.
class Event : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tidewell.wrenchdeck")

public:
    static constexpr qint64 kMaxSnapshotBacklog = 64 * 1024;

    static Event* getInstance();

    // Whether a bus client running as callerUid may stop a program that runs
    // as ownUid: only the same user or root.
    static bool mayQuit(uint callerUid, uint ownUid);

signals:
    // Exported on the bus.
    Q_SCRIPTABLE void initReelcast();
    Q_SCRIPTABLE void setPlaylist(QString url);
    Q_SCRIPTABLE void showPourdeck();
    Q_SCRIPTABLE void showWrenchdeck();
    Q_SCRIPTABLE void zemloState(uint status, uint b1, uint b2, uint b3, uint b4);
    Q_SCRIPTABLE void demoMode(bool bEnabled);

    // Inside the program only.
    void qmlLoadUI();
    void boardMFVAvailable(uint address, uint available);
    void shutTheAppDown();
    void activityDetected();
    void mainIsRunning();
    void iotConnected(bool bState);
    // The answer to requestMFVVersion: "major.minor", or "" when the
    // hardware manager gave none.
    void mfvVersion(int boardNumber, const QString& version);
    // The answer to startPour number `id`: whether the hardware manager
    // confirmed the pour (no answer within PeerCall::timeoutMs: false).
    void pourAnswered(int id, bool confirmed);

public slots:
    void loadUI();
    void mainRunning();
    Q_SCRIPTABLE void quitApp();
    void merchStatus(const int& status, const int& b1, const int& b2, const int& b3, const int& b4);
    void socketConnected();
    void socketDisconnected();
    void socketError(QLocalSocket::LocalSocketError qlsError);
    void socketReadReady();
    // Wait at most PeerCall::timeoutMs for the hardware manager's answer;
    // no answer counts as not done.
    bool pour(uint pourTime, uint valves, uint num);
    bool mfvConfig(uint waterOnDelay, uint waterOffDelay, uint num);
    // pour without waiting: the call's number (above 0), and pourAnswered
    // brings the answer.
    int startPour(uint pourTime, uint valves, uint num);
    void initializeReelcast();
    // Waits for no answer.
    void sendVideoPlaylist(QString url);
    // Waits for no answer: mfvVersion brings it.
    void requestMFVVersion(int boardNumber);
    void menuInvisible();
    void checkMfvStatus();
    void showSelf();
    void setDemoMode(bool bEnabled);
    void sendSnapshot(QString strJson);
    bool udsReady();

private:
    Event();
    ~Event() override;
    Q_DISABLE_COPY(Event)

    // A call on the hardware manager answered by one unsigned value, waiting
    // at most PeerCall::timeoutMs; false with *value 0 on a bus error, no
    // answer in time or a reply of another type.
    bool callValvekeep(const char* what, const QString& method, const QList<QVariant>& args,
                       uint* value);
    void startSnapshotServer();

    int m_lastPourId = 0;
    QLocalServer* m_snapshotServer = nullptr;
    // Not owned: the socket deletes itself once it has disconnected.
    QPointer<QLocalSocket> m_snapshotClient;
    // What the snapshot client sends, and frames it is too slow to take.
    PeerLog m_snapshotLog;
};
