#pragma once

#include "zemlomessage.h"
#include "zemlosequencerunner.h"

#include <QObject>
#include <QState>
#include <QStateMachine>
#include <QTimer>
#include <QVector>

// Decides which request goes to the controller board next, for the worker
// ZemloThread that owns it and in whose thread it runs: it connects and reads
// the board's identity and set-up once per connection (versions, clock,
// configuration, options, error log), then polls six kinds of live data in a
// fixed cycle with a pause between cycles, gives an installed key sequence
// its turn ahead of the polls, and after any failed request waits and
// connects again.
//
// It sends nothing itself: each request goes out with zemloRequest (a fresh
// record every time) and its outcome comes back through zemloResponse, where
// only the result of the very request in flight counts. The steps and pauses
// of a sequence are its runner's (ZemloSequenceRunner), from which the worker
// takes them directly; the machine only waits in RunSequence for its end.
//
//   Open -> Version -> GetRTC -> Config -> Options -> ErrorLog -> SendRequest
//   SendRequest: success -> SendRequest, loop -> WaitLoop,
//                an installed sequence -> RunSequence
//   RunSequence: sequence finished -> SendRequest, step failed -> WaitRetry
//   WaitLoop: time-out or newSequence -> SendRequest
//   any request state: error -> WaitRetry; WaitRetry: time-out or newSequence -> Open
class ZemloThreadFSM : public QObject
{
    Q_OBJECT
public:
    explicit ZemloThreadFSM(QObject* parent = nullptr);

    // The runner of the key sequences (not owned, in this thread); set
    // before start. Without one no sequence runs.
    void setRunner(ZemloSequenceRunner* runner);
    // Starts the machine; it enters Open in a later pass of the event loop.
    void start();

    int retryInterval() const { return m_retryInterval; }
    int pollInterval() const { return m_pollInterval; }

signals:
    void zemloRequest(SHARED_ZEMLO_MESSAGE pMesg, bool bInternal);
    void loop();
    void success();
    void error();
    void newSequence();
    void sequenceTurn();

public slots:
    void zemloResponse(SHARED_ZEMLO_MESSAGE pMesg);
    void enterOpen();
    void enterVersion();
    void enterConfig();
    void enterOptions();
    void enterErrorLog();
    void enterGetRTC();
    void enterSendRequest();
    void enterWaitRetry();
    void enterWaitLoop();
    void enterRunSequence();
    void exitWait();

private:
    void send(const SHARED_ZEMLO_MESSAGE& request, bool bInternal);
    void sendConnectionRead(ZEMLO_COMMAND_ENUM command);

    int m_retryInterval = 30000;
    int m_pollInterval = 5000;
    ZEMLO_COMMAND_ENUM m_awaited = ZCE_NONE;
    quint64 m_awaitedId = 0;       // identity of the request in flight; 0 for none
    QStateMachine m_machine;
    QVector<SHARED_ZEMLO_MESSAGE> m_pollList;
    int m_pollIndex = 0;
    ZemloSequenceRunner* m_runner = nullptr;
    QState* m_sendRequest = nullptr;
    QState* m_runSequence = nullptr;
    QState* m_waitRetry = nullptr;
    QTimer m_waitTimer;
};
