#pragma once

#include "zemlocom.h"
#include "zemlomerchsupervisor.h"
#include "zemlomessage.h"
#include "zemloportsearch.h"
#include "zemlorecords.h"
#include "zemlosequencerunner.h"
#include "zemlothreadfsm.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class SystemMessagesExt;

// The controller worker: lives in its own QThread, owns the driver of the
// controller's UI port, takes requests from the controller API and from its
// state machine ZemloThreadFSM, runs them one at a time through a handler per
// command and reports every result with notify.
//
// Queue: the steps of a running key sequence (taken from its runner,
// ZemloSequenceRunner) and the state machine's connection reads run first,
// then the requests of the controller API (`request`) in the order
// they came, then the polls and the worker's own follow-up reads. A request
// that would start a sequence (barrel functions, reset, whole configuration,
// enhanced status) waits while another sequence runs, so that every request
// is answered exactly once, with its own record and its real result.
//
// Also here: the connection (zemlothread_connection.cpp; the search itself is
// ZemloPortSearch's) with the merchandiser link's start and status (watched
// by ZemloMerchSupervisor), and the barrel key sequences
// (zemlothread_sequences.cpp).
//
// Stopping: the stop() slot, an interruption request on the worker's thread
// or QThread::quit() each end the worker: it leaves its loop between
// transactions and during every wait (the driver and the database give up
// their waits in a thread asked to stop), ends the merchandiser link, emits
// finished and ends its thread. stopThread() does this for the worker's
// owner with a bounded wait.
class ZemloThread : public QObject
{
    Q_OBJECT
public:
    explicit ZemloThread(QObject* parent = nullptr);
    ~ZemloThread() override;

    // Name of a command as in ZEMLO_COMMAND_ENUM for 0 to 34, else
    // "INVALID " and the number.
    static QString commandToString(ZEMLO_COMMAND_ENUM eCommand);

    // For the worker's owner at quit, from its own thread: asks the worker's
    // thread to stop (interruption and quit) and waits for it at most
    // waitMs. False, logged, when the thread still runs at the limit: the
    // caller must then leave the thread object alive (a running QThread must
    // never be destroyed).
    static bool stopThread(QThread* thread, unsigned long waitMs);

    // The merchandiser link, a ZemloMerchThread unless set otherwise: a
    // QObject with the signals merchandiserRunning(QString),
    // merchandiserDisconnected(), merchandiserState(MERCH_STATUS_CLASS),
    // finished() and the slots run() and excludePort(QString). The factory
    // builds it without parent; set it before the thread starts. An empty
    // factory or a null link: no merchandiser link.
    using MerchFactory = ZemloMerchSupervisor::Factory;
    void setMerchFactory(MerchFactory factory) { m_merch.setFactory(std::move(factory)); }

    // The line the worker searches and talks on: the system's serial ports
    // unless set otherwise (an in-process board in tests). ports lists the
    // names a search tries, transport opens them. Set before the thread starts.
    using PortLister = ZemloPortSearch::PortLister;
    void setLine(PortLister ports, std::unique_ptr<ZemloTransport> transport)
    {
        m_portSearch.setLister(std::move(ports));
        m_com.setTransport(std::move(transport));
    }

    // Timings; the defaults are the system's. Set before the thread starts.
    void setPortTimings(int answerWindowMs, int spacingMs);
    void setMerchStartWait(int ms) { m_merch.setStartWait(ms); }
    void setMerchQuitWait(int ms) { m_merch.setQuitWait(ms); }
    void setKeyReleaseInterval(long ms) { m_com.setKeyReleaseInterval(ms); }

    // The state machine and the sequence runner; their intervals come from
    // the settings.
    ZemloThreadFSM& fsm() { return m_fsm; }
    ZemloSequenceRunner& runner() { return m_runner; }

    // Diagnostics: the most requests that waited at once in the queues of
    // any worker of the process since the last call.
    static int takeQueuePeak() { return s_queuePeak.exchange(0); }

signals:
    void notify(SHARED_ZEMLO_MESSAGE pMesg);
    void finished();
    void internalReq(SHARED_ZEMLO_MESSAGE pMesg, bool bInternal);
    // The port the controller answers on, for the merchandiser link's
    // excludePort: its search must leave that port alone.
    void uiPortInUse(QString strPort);

public slots:
    void request(SHARED_ZEMLO_MESSAGE pMesg);
    void internalRequest(SHARED_ZEMLO_MESSAGE pMesg, bool bInternal);
    // Thread-safe: may be called directly from any thread.
    void stop();
    void run();
    void fsmSequenceComplete(bool bSuccess, int nSeqId);

    void merchandiserRunning(QString strPort);
    void merchandiserDisconnected();
    void merchandiserState(MERCH_STATUS_CLASS sMerchStatus);
    void merchTimeout();

private:
    using Handler = bool (ZemloThread::*)(SHARED_ZEMLO_MESSAGE);
    enum class Source { Fsm, Page, Tail };

    // queue and run loop
    void enqueue(const SHARED_ZEMLO_MESSAGE& pMesg, Source source);
    // A read of the worker's own at the tail, unless one of that command
    // already waits there: its result, read when it runs, is as new.
    void queueFollowUp(ZEMLO_COMMAND_ENUM eCommand);
    bool hasRunnable() const; // queue mutex held
    SHARED_ZEMLO_MESSAGE takeNext();
    void execute(const SHARED_ZEMLO_MESSAGE& pMesg);
    void afterErrors(const SHARED_ZEMLO_MESSAGE& pMesg);
    void wake();
    void exitWaits();
    bool stopping() const;
    SHARED_ZEMLO_MESSAGE report(ZEMLO_COMMAND_ENUM eCommand, bool bSuccess, bool bConnected);
    bool connected() const { return !m_portSettings.portName.isEmpty(); }
    static bool startsSequence(const SHARED_ZEMLO_MESSAGE& pMesg);

    // handlers (zemlothread.cpp)
    bool doNothing(SHARED_ZEMLO_MESSAGE pMesg);
    bool unsupported(SHARED_ZEMLO_MESSAGE pMesg);
    bool setConfig(SHARED_ZEMLO_MESSAGE pMesg);
    bool setOption(SHARED_ZEMLO_MESSAGE pMesg);
    bool setAllConfig(SHARED_ZEMLO_MESSAGE pMesg);
    bool getVersions(SHARED_ZEMLO_MESSAGE pMesg);
    bool setFactoryMode(SHARED_ZEMLO_MESSAGE pMesg);
    bool getRTC(SHARED_ZEMLO_MESSAGE pMesg);
    bool getFreqVolt(SHARED_ZEMLO_MESSAGE pMesg);
    bool getCompSensors(SHARED_ZEMLO_MESSAGE pMesg);
    bool getStatus(SHARED_ZEMLO_MESSAGE pMesg);
    bool getState(SHARED_ZEMLO_MESSAGE pMesg);
    bool getConfig(SHARED_ZEMLO_MESSAGE pMesg);
    bool getOption(SHARED_ZEMLO_MESSAGE pMesg);
    bool getErrors(SHARED_ZEMLO_MESSAGE pMesg);
    bool getErrorLog(SHARED_ZEMLO_MESSAGE pMesg);
    bool clearErrorLog(SHARED_ZEMLO_MESSAGE pMesg);
    bool getBarrelVT(SHARED_ZEMLO_MESSAGE pMesg);
    bool getTotal(SHARED_ZEMLO_MESSAGE pMesg);
    bool setScreen(SHARED_ZEMLO_MESSAGE pMesg);
    bool refreshScreen(SHARED_ZEMLO_MESSAGE pMesg);
    bool pressKey(SHARED_ZEMLO_MESSAGE pMesg);

    // connection and merchandiser link (zemlothread_connection.cpp)
    bool open(SHARED_ZEMLO_MESSAGE pMesg);
    bool open(ZEMLO_COM_PORT_STRUCT& port, bool bLog);
    void startMerchThread();
    void endMerchThread();
    bool getMerchStat(SHARED_ZEMLO_MESSAGE pMesg);
    void deriveMerchStatus();
    void reportDisconnected();
    // Ends every request of the controller API not yet carried out as failed.
    void dropRequests();

    // key sequences (zemlothread_sequences.cpp)
    // Starts the key sequence of a barrel function (zemlokeysequences.h).
    bool barrelKeySequence(const SHARED_ZEMLO_MESSAGE& pMesg);
    bool validBarrel(const SHARED_ZEMLO_MESSAGE& pMesg) const;
    void startSequence(const SHARED_ZEMLO_MESSAGE& pMesg, QVector<SHARED_ZEMLO_MESSAGE>& seq);
    void checkCalibration(ZEMLO_STATE_CLASS& state);
    bool resetErrors(SHARED_ZEMLO_MESSAGE pMesg);
    bool setBarrelOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool setDefrostOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool setSpinOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool setPurgeOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool setFillOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool setBrixOn(SHARED_ZEMLO_MESSAGE pMesg);
    bool getAllConfig(SHARED_ZEMLO_MESSAGE pMesg);
    bool calMotor(SHARED_ZEMLO_MESSAGE pMesg);
    bool getEnhStatus(SHARED_ZEMLO_MESSAGE pMesg);

    // --- members ---
    ZemloCom m_com;
    ZEMLO_COM_PORT_STRUCT m_portSettings;   // empty port name: not connected
    ZEMLO_COM_PORT_STRUCT m_candidate;      // settings a search tries on each port
    mutable std::mutex m_queueMutex;
    QEventLoop m_waitLoop;                  // the worker sleeps here while nothing is runnable
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<QThread*> m_runThread{nullptr};
    std::unique_ptr<SystemMessagesExt> m_log; // built in the worker's thread by run()
    QVector<int> m_calibratingBarrels;
    QList<SHARED_ZEMLO_MESSAGE> m_fsmQueue;  // connection reads
    QList<SHARED_ZEMLO_MESSAGE> m_pageQueue; // the controller API's requests
    QList<SHARED_ZEMLO_MESSAGE> m_tailQueue; // polls and follow-up reads
    QVector<ZemloEnums::ZEMLO_ERROR_ENUM> m_lastErrors;
    int m_pendingSequence = 0;               // command of the running sequence, 0 for none
    SHARED_ZEMLO_MESSAGE m_pendingRequest;   // the request the running sequence answers
    int m_numBarrels = 4;                    // from the controller's configuration
    ZemloSequenceRunner m_runner;
    ZemloThreadFSM m_fsm;
    int m_systemType = 0;                    // UiConfig::SystemType, read at construction

    ZemloMerchSupervisor m_merch;            // the merchandiser link and its status
    ZemloPortSearch m_portSearch;            // the controller among the serial ports

    bool m_disconnectReported = false;       // one report per loss of the connection

    // A search logs its steps and reports its failure only after a success
    // (and at the first search); shared by every worker of the process.
    static std::atomic<bool> s_logOnce;
    static inline std::atomic<int> s_queuePeak{0};

    friend class ZemloThreadTest;
};
