#pragma once

#include "zemlomessage.h"

#include <QObject>
#include <QState>
#include <QStateMachine>
#include <QTimer>
#include <QVector>

// Decides which request goes to the controller board next, for the worker
// ZemloThread that owns it and in whose thread it runs: it connects and reads
// the board's identity and set-up once per connection (versions, clock,
// configuration, options, error log), then polls six kinds of live data in a
// fixed cycle with a pause between cycles, runs key sequences ahead of the
// polls, and after any failed request waits and connects again.
//
// It sends nothing itself: each request goes out with zemloRequest (a fresh
// record every time) and its outcome comes back through zemloResponse, where
// only the result of the very request in flight counts.
//
//   Open -> Version -> GetRTC -> Config -> Options -> ErrorLog -> SendRequest
//   SendRequest: success -> SendRequest, loop -> WaitLoop, noop -> WaitNoOp
//   WaitLoop, WaitNoOp: time-out or newSequence -> SendRequest
//   any request state: error -> WaitRetry; WaitRetry: time-out or newSequence -> Open
class ZemloThreadFSM : public QObject
{
    Q_OBJECT
public:
    explicit ZemloThreadFSM(QObject* parent = nullptr);

    // Starts the machine; it enters Open in a later pass of the event loop.
    void start();
    // Installs a sequence of requests (a ZCE_NONE step is a pause of the
    // no-op interval) reported at its end with sequenceComplete(.., nSeqId);
    // a sequence still running is reported failed first.
    void setSequence(QVector<SHARED_ZEMLO_MESSAGE>& seq, int nSeqId);

    bool hasSequence() const { return !m_sequence.isEmpty(); }
    int retryInterval() const { return m_retryInterval; }
    int pollInterval() const { return m_pollInterval; }
    int noOpInterval() const { return m_noOpInterval; }

signals:
    void sequenceComplete(bool bSuccess, int nSeqId);
    void zemloRequest(SHARED_ZEMLO_MESSAGE pMesg, bool bInternal);
    void loop();
    void success();
    void error();
    void newSequence();
    void noop();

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
    void enterWaitNoOp();
    void exitWait();

private:
    void send(const SHARED_ZEMLO_MESSAGE& request, bool bInternal);
    void sendConnectionRead(ZEMLO_COMMAND_ENUM command);
    void abandonSequence();

    int m_retryInterval = 30000;
    int m_pollInterval = 5000;
    int m_noOpInterval = 1000;
    ZEMLO_COMMAND_ENUM m_awaited = ZCE_NONE;
    quint64 m_awaitedId = 0;       // identity of the request in flight; 0 for none
    QStateMachine m_machine;
    QVector<SHARED_ZEMLO_MESSAGE> m_pollList;
    int m_pollIndex = 0;
    QVector<SHARED_ZEMLO_MESSAGE> m_sequence;
    int m_sequenceIndex = 0;
    int m_sequenceId = 0;
    QTimer m_waitTimer;
};
